// Static utility operations of the toolkit: conversions between value text
// and binary values, date-time arithmetic and base 64.
//
// Text results point into toolkit-owned strings that stay valid until the
// next call of the same kind (numbers and dates share one string, base 64
// has another); callers copy them under the toolkit lock.
#pragma once

#include "xmp/XMP_Const.h"

class XMPMeta;

class XMPUtils {
 public:
  XMPUtils() = delete;

  // Binary values to text. An empty or null format means the default
  // ("%d", "%lld", "%f"); a client format must hold exactly one conversion
  // of the value's kind.
  static void ConvertFromBool(bool binValue, XMP_StringPtr* strValue, XMP_StringLen* strSize);
  static void ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                             XMP_StringLen* strSize);
  static void ConvertFromInt64(XMP_Int64 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                               XMP_StringLen* strSize);
  static void ConvertFromFloat(double binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                               XMP_StringLen* strSize);
  static void ConvertFromDate(const DateTimeRecord& binValue, XMP_StringPtr* strValue,
                              XMP_StringLen* strSize);

  // Text to binary values.
  static bool ConvertToBool(XMP_StringPtr strValue);
  static XMP_Int32 ConvertToInt(XMP_StringPtr strValue);
  static XMP_Int64 ConvertToInt64(XMP_StringPtr strValue);
  static double ConvertToFloat(XMP_StringPtr strValue);
  static void ConvertToDate(XMP_StringPtr strValue, DateTimeRecord* binValue);

  // Date-time arithmetic.
  static void CurrentDateTime(DateTimeRecord* time);
  static void SetTimeZone(DateTimeRecord* time);
  static void ConvertToUTCTime(DateTimeRecord* time);
  static void ConvertToLocalTime(DateTimeRecord* time);
  static int CompareDateTime(const DateTimeRecord& left, const DateTimeRecord& right);

  // Base 64 (standard alphabet, '=' padding, lines of 76 characters).
  static void EncodeToBase64(XMP_StringPtr rawStr, XMP_StringLen rawLen, XMP_StringPtr* encodedStr,
                             XMP_StringLen* encodedLen);
  static void DecodeFromBase64(XMP_StringPtr encodedStr, XMP_StringLen encodedLen,
                               XMP_StringPtr* rawStr, XMP_StringLen* rawLen);

  // Path composition. Results point into a toolkit-owned string that stays
  // valid until the next composition.
  static void ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                   XMP_Index itemIndex, XMP_StringPtr* fullPath,
                                   XMP_StringLen* pathSize);
  static void ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                     XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                     XMP_StringPtr* fullPath, XMP_StringLen* pathSize);
  static void ComposeQualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                   XMP_StringPtr qualNS, XMP_StringPtr qualName,
                                   XMP_StringPtr* fullPath, XMP_StringLen* pathSize);
  static void ComposeLangSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_StringPtr langName, XMP_StringPtr* fullPath,
                                  XMP_StringLen* pathSize);
  static void ComposeFieldSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                   XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                   XMP_StringPtr fieldValue, XMP_StringPtr* fullPath,
                                   XMP_StringLen* pathSize);

  // An array as one line of text (items quoted where needed), and back.
  static void CatenateArrayItems(const XMPMeta& xmpObj, XMP_StringPtr schemaNS,
                                 XMP_StringPtr arrayName, XMP_StringPtr separator,
                                 XMP_StringPtr quotes, XMP_OptionBits options,
                                 XMP_StringPtr* catedStr, XMP_StringLen* catedLen);
  static void SeparateArrayItems(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                 XMP_OptionBits options, XMP_StringPtr catedStr);

  // Whole property sets. Internal properties (those that describe the file
  // rather than its content) are left alone unless kXMPUtil_DoAllProperties
  // is given.
  static void RemoveProperties(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               XMP_OptionBits options);
  static void AppendProperties(const XMPMeta& source, XMPMeta* dest, XMP_OptionBits options);
  // Empty destination texts stand for the source's; the options are unused.
  static void DuplicateSubtree(const XMPMeta& source, XMPMeta* dest, XMP_StringPtr sourceNS,
                               XMP_StringPtr sourceRoot, XMP_StringPtr destNS,
                               XMP_StringPtr destRoot, XMP_OptionBits options);

  // XMP for JPEG files: a standard packet of at most 65000 bytes and, when
  // the metadata does not fit, an extended packet with its MD5 digest. The
  // texts point into toolkit-owned strings valid until the next packaging.
  static void PackageForJPEG(const XMPMeta& xmpObj, XMP_StringPtr* stdStr, XMP_StringLen* stdLen,
                             XMP_StringPtr* extStr, XMP_StringLen* extLen, XMP_StringPtr* digestStr,
                             XMP_StringLen* digestLen);
  static void MergeFromJPEG(XMPMeta* fullXMP, const XMPMeta& extendedXMP);

  // Several files edited together. The multi object keeps the properties
  // all merged files agree on; the transient schema records which
  // top-level properties differ, the union of list properties and the range
  // of date properties. It is never meant to be stored.
  static void MergeIntoMultiXMP(const XMPMeta& fileXMP, XMPMeta* multiXMP);
  static void ApplyMultiXMP(const XMPMeta& multiXMP, XMPMeta* fileXMP);
  // With an empty property name, every entry of the schema goes.
  static void RemoveDifferences(XMPMeta* multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName);
  static bool IsPropertyDiffering(const XMPMeta& multiXMP, XMP_StringPtr schemaNS,
                                  XMP_StringPtr propName);
  // The path of the merged list in the toolkit-owned path string.
  static bool GetMergedListPath(const XMPMeta& multiXMP, XMP_StringPtr schemaNS,
                                XMP_StringPtr propName, XMP_StringPtr* listPath,
                                XMP_StringLen* pathSize);
  static bool GetDateRange(const XMPMeta& multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                           DateTimeRecord* oldest, DateTimeRecord* newest);
  // Parses a packet into an empty object and drops its transient schema.
  static void LoadWorkingXMP(XMPMeta* workingXMP, XMP_StringPtr buffer, XMP_StringLen length);

  // The toolkit-wide result strings and document settings start empty.
  static bool Initialize();
  static void Terminate();
};

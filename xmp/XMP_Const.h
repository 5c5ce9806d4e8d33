// Basic types, option bits and error ids shared by the whole XMP toolkit.
#pragma once

#include <cstddef>
#include <cstdint>

using XMP_Int8 = int8_t;
using XMP_Int16 = int16_t;
using XMP_Int32 = int32_t;
using XMP_Int64 = int64_t;
using XMP_Uns8 = uint8_t;
using XMP_Uns16 = uint16_t;
using XMP_Uns32 = uint32_t;
using XMP_Uns64 = uint64_t;

using XMP_StringPtr = const char*;  // zero-terminated UTF-8 unless a length goes with it
using XMP_StringLen = std::size_t;
using XMP_Index = int32_t;
using XMP_OptionBits = uint32_t;

// ---------------------------------------------------------------------------
// Option bits. The same word is a node's flags and the options argument of
// most toolkit operations.

inline constexpr XMP_OptionBits kXMP_NoOptions = 0;

// Bit values are unique within a group at most, not across groups: 0x00000002 is also
// kXMP_UTF16Bit, kXMPUtil_ReplaceOldValues and kIterSkip_Siblings. A word must be read with the
// constants of the operation it belongs to.
inline constexpr XMP_OptionBits kXMP_PropValueIsURI = 0x00000002;
inline constexpr XMP_OptionBits kXMP_PropHasQual = 0x00000010;
inline constexpr XMP_OptionBits kXMP_PropIsQual = 0x00000020;
inline constexpr XMP_OptionBits kXMP_PropHasLang = 0x00000040;
inline constexpr XMP_OptionBits kXMP_PropHasType = 0x00000080;
inline constexpr XMP_OptionBits kXMP_PropValueIsStruct = 0x00000100;
inline constexpr XMP_OptionBits kXMP_PropValueIsArray = 0x00000200;
inline constexpr XMP_OptionBits kXMP_PropIsOrdered = 0x00000400;
inline constexpr XMP_OptionBits kXMP_PropIsAlt = 0x00000800;
inline constexpr XMP_OptionBits kXMP_PropIsLangAlt = 0x00001000;
inline constexpr XMP_OptionBits kXMP_PropIsCompact = 0x00002000;
inline constexpr XMP_OptionBits kXMP_InsertBefore = 0x00004000;
inline constexpr XMP_OptionBits kXMP_InsertAfter = 0x00008000;
// The same bit as kXMP_InsertAfter. One word cannot carry both meanings, and an insert option left
// in a word read as node flags would look like kXMP_NodeIsImplicit.
inline constexpr XMP_OptionBits kXMP_NodeIsImplicit = 0x00008000;
inline constexpr XMP_OptionBits kXMP_PropIsAlias = 0x00010000;
inline constexpr XMP_OptionBits kXMP_PropHasAliases = 0x00020000;
inline constexpr XMP_OptionBits kXMP_PropIsInternal = 0x00040000;
inline constexpr XMP_OptionBits kXMP_PropIsStable = 0x00100000;
inline constexpr XMP_OptionBits kXMP_PropIsDerived = 0x00200000;
inline constexpr XMP_OptionBits kXMP_PropIsStale = 0x00400000;
inline constexpr XMP_OptionBits kXMP_CommasInItems = 0x10000000;
inline constexpr XMP_OptionBits kXMP_ClearExisting = 0x20000000;
// The top bit of the word, which is why option words have to stay unsigned.
inline constexpr XMP_OptionBits kXMP_NodeIsSchema = 0x80000000;

// The mask is 0x00001E00. A nonzero result from it does not tell which form an array has; test the
// single bits for that.
inline constexpr XMP_OptionBits kXMP_ArrayFormBits =
    kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt;
// The mask is 0x00001F00, so a flag word with none of these bits describes neither a struct nor an
// array.
inline constexpr XMP_OptionBits kXMP_CompositeBits = kXMP_ArrayFormBits | kXMP_PropValueIsStruct;

// Serialisation options. The low three bits choose the output encoding.
inline constexpr XMP_OptionBits kXMP_LittleEndianBit = 0x00000001;
// Big-endian is the form without kXMP_LittleEndianBit: UTF-16 is 2 for big and 3 for little,
// UTF-32 is 4 and 5.
inline constexpr XMP_OptionBits kXMP_UTF16Bit = 0x00000002;
inline constexpr XMP_OptionBits kXMP_UTF32Bit = 0x00000004;
inline constexpr XMP_OptionBits kXMP_EncodingMask = 0x00000007;
// Being 0, this cannot be tested with a bitwise and; mask the options with kXMP_EncodingMask and
// compare the result.
inline constexpr XMP_OptionBits kXMP_EncodeUTF8 = 0;
inline constexpr XMP_OptionBits kXMP_EncodeUTF16Big = kXMP_UTF16Bit;
inline constexpr XMP_OptionBits kXMP_EncodeUTF16Little = kXMP_UTF16Bit | kXMP_LittleEndianBit;
inline constexpr XMP_OptionBits kXMP_EncodeUTF32Big = kXMP_UTF32Bit;
inline constexpr XMP_OptionBits kXMP_EncodeUTF32Little = kXMP_UTF32Bit | kXMP_LittleEndianBit;
// Formatting options start above the encoding mask, so they can be combined with an encoding.
inline constexpr XMP_OptionBits kXMP_OmitPacketWrapper = 0x00000010;
inline constexpr XMP_OptionBits kXMP_ReadOnlyPacket = 0x00000020;
inline constexpr XMP_OptionBits kXMP_UseCompactFormat = 0x00000040;
inline constexpr XMP_OptionBits kXMP_UseGroupedFormat = 0x00000080;
inline constexpr XMP_OptionBits kXMP_IncludeThumbnailPad = 0x00000100;
inline constexpr XMP_OptionBits kXMP_ExactPacketLength = 0x00000200;
inline constexpr XMP_OptionBits kXMP_OmitAllFormatting = 0x00000800;

// Options of the property-set utilities.
inline constexpr XMP_OptionBits kXMPUtil_DoAllProperties = 0x00000001;
inline constexpr XMP_OptionBits kXMPUtil_ReplaceOldValues = 0x00000002;
inline constexpr XMP_OptionBits kXMPUtil_DeleteEmptyValues = 0x00000004;
// The same value as kIterOption_WithAliases, unlike the other property-set options, which use the
// low bits.
inline constexpr XMP_OptionBits kXMPUtil_IncludeAliases = 0x00000800;

// Options of the iterator.
inline constexpr XMP_OptionBits kIterOption_ClassMask = 0x000000FF;  // only 0 (properties)
// Iterator options start above kIterOption_ClassMask, so they leave the class bits untouched.
inline constexpr XMP_OptionBits kIterOption_ChildrenOnly = 0x00000100;
inline constexpr XMP_OptionBits kIterOption_LeavesOnly = 0x00000200;
inline constexpr XMP_OptionBits kIterOption_LeafNameOnly = 0x00000400;
inline constexpr XMP_OptionBits kIterOption_WithAliases = 0x00000800;
inline constexpr XMP_OptionBits kIterOption_NoQualifiers = 0x00001000;

// Skip options.
inline constexpr XMP_OptionBits kIterSkip_Subtree = 0x00000001;
// Skip options form a word of their own; their values overlap the class bits of the iterator
// options.
inline constexpr XMP_OptionBits kIterSkip_Siblings = 0x00000002;

// ---------------------------------------------------------------------------
// Error ids carried by XMP_Error.

inline constexpr XMP_Int32 kXMPError_NotInThisBuild = 2;
// The date code raises this for malformed text and invalid zone fields, and kXMPError_BadValueText
// for empty text.
inline constexpr XMP_Int32 kXMPError_BadArgument = 4;
inline constexpr XMP_Int32 kXMPError_BadValueText = 5;
inline constexpr XMP_Int32 kXMPError_CheckFailed = 7;
inline constexpr XMP_Int32 kXMPError_NotImplemented = 8;
inline constexpr XMP_Int32 kXMPError_Internal = 9;
// Raised by SetTimeZone when the clock gives no usable time.
inline constexpr XMP_Int32 kXMPError_External = 11;
inline constexpr XMP_Int32 kXMPError_StdException = 13;
inline constexpr XMP_Int32 kXMPError_UnknownException = 14;
inline constexpr XMP_Int32 kXMPError_BadSchema = 101;
inline constexpr XMP_Int32 kXMPError_BadPath = 102;
inline constexpr XMP_Int32 kXMPError_BadOptions = 103;
inline constexpr XMP_Int32 kXMPError_BadIndex = 104;
inline constexpr XMP_Int32 kXMPError_Serialize = 107;
inline constexpr XMP_Int32 kXMPError_TooLargeForJPEG = 110;
inline constexpr XMP_Int32 kXMPError_BadXML = 201;
inline constexpr XMP_Int32 kXMPError_BadRDF = 202;
inline constexpr XMP_Int32 kXMPError_BadXMP = 203;

// ---------------------------------------------------------------------------
// A date-time value. A record whose year, month and day are all 0 is a time
// without a date; zoneSign is +1 east of UTC, -1 west, 0 for UTC or no zone.

struct DateTimeRecord {
  // May be negative, as date text can begin with '-'. Year 0 with a nonzero month or day still
  // counts as a date.
  XMP_Int32 year = 0;
  // In a record with a year, month 0 or day 0 means that the part is not given, so "2024-05" is
  // year 2024, month 5, day 0.
  XMP_Int32 month = 0;
  XMP_Int32 day = 0;
  XMP_Int32 hour = 0;
  XMP_Int32 minute = 0;
  XMP_Int32 second = 0;
  // Holds the direction of the offset; zoneHour and zoneMinute are not negative. Three and a half
  // hours west is -1, 3, 30.
  XMP_Int32 zoneSign = 0;
  XMP_Int32 zoneHour = 0;
  XMP_Int32 zoneMinute = 0;
  // Declared last but the smallest unit; 0 to 999999999 after normalising.
  XMP_Int32 nanosecond = 0;
};

inline constexpr XMP_Int32 kXMP_TimeEastOfUTC = +1;
// Equal to the default of zoneSign, so a fresh record cannot be told from one in UTC.
inline constexpr XMP_Int32 kXMP_TimeIsUTC = 0;
inline constexpr XMP_Int32 kXMP_TimeWestOfUTC = -1;

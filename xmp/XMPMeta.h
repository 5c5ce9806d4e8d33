// One XMP object: a data tree of XMP_Node objects under a root node.
#pragma once

#include "xmp/XMPCore_Impl.h"
#include "xmp/XMPMeta_Init.h"
#include "xmp/XMP_Const.h"

class XMLParserAdapter;

// Options of XMPMeta::ParseFromBuffer.
inline constexpr XMP_OptionBits kXMP_RequireXMPMeta = 0x00000001;
inline constexpr XMP_OptionBits kXMP_ParseMoreBuffers = 0x00000002;
inline constexpr XMP_OptionBits kXMP_ParseStrictAliasing = 0x00000004;
// A parse length meaning: up to the terminating zero byte.
inline constexpr XMP_StringLen kXMP_UseNullTermination = ~XMP_StringLen(0);

class XMPMeta {
 public:
  XMPMeta();
  virtual ~XMPMeta();

  XMPMeta(const XMPMeta&) = delete;
  XMPMeta& operator=(const XMPMeta&) = delete;

  // A deep copy; no options are defined.
  XMPMeta* Clone(XMP_OptionBits options) const;

  // Puts the whole tree into canonical order.
  void Sort();

  // The pointer stays valid until the object changes.
  void GetObjectName(XMP_StringPtr* namePtr, XMP_StringLen* nameLen) const;
  // The name must be valid UTF-8.
  void SetObjectName(XMP_StringPtr name);

  // Fills the object from a serialised packet, given in one buffer or in
  // consecutive calls with kXMP_ParseMoreBuffers; the object stays empty
  // until the last call. Any failure leaves it empty.
  void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen xmpSize, XMP_OptionBits options);

  // Toolkit start-up and shut-down, nested by a count; memory procedures of
  // the client are refused.
  static bool Initialize(bool memoryProcsGiven = false);
  static void Terminate();
  static void GetToolkitVersion(XMP_VersionInfo* info);

  // Namespace registry. Returned texts point into the registry.
  static bool RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                XMP_StringPtr* registeredPrefix, XMP_StringLen* prefixSize);
  static bool GetNamespacePrefix(XMP_StringPtr namespaceURI, XMP_StringPtr* namespacePrefix,
                                 XMP_StringLen* prefixSize);
  static bool GetNamespaceURI(XMP_StringPtr namespacePrefix, XMP_StringPtr* namespaceURI,
                              XMP_StringLen* uriSize);
  static void DeleteNamespace(XMP_StringPtr namespaceURI);

  // Aliases.
  static void RegisterAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr actualNS,
                            XMP_StringPtr actualProp, XMP_OptionBits arrayForm);
  static bool ResolveAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr* actualNS,
                           XMP_StringLen* nsSize, XMP_StringPtr* actualProp,
                           XMP_StringLen* propSize, XMP_OptionBits* arrayForm);
  static void DeleteAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp);

  // Properties. Returned values point into the tree and stay valid until it
  // changes.
  bool GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr* propValue,
                   XMP_StringLen* valueSize, XMP_OptionBits* options) const;
  void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                   XMP_OptionBits options);
  bool DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const;
  void DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName);

  // Arrays; item indexes are 1-based, -1 is the last item.
  XMP_Index CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const;
  void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                       XMP_StringPtr itemValue, XMP_OptionBits itemOptions);
  void SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                    XMP_StringPtr itemValue, XMP_OptionBits options);
  bool GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                    XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                    XMP_OptionBits* options) const;
  bool DoesArrayItemExist(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                          XMP_Index itemIndex) const;
  void DeleteArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex);

  // Struct fields.
  bool GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, XMP_StringPtr* fieldValue, XMP_StringLen* valueSize,
                      XMP_OptionBits* options) const;
  void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, XMP_StringPtr fieldValue, XMP_OptionBits options);
  bool DoesStructFieldExist(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                            XMP_StringPtr fieldName) const;
  void DeleteStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                         XMP_StringPtr fieldName);

  // Qualifiers.
  bool GetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                    XMP_StringPtr qualName, XMP_StringPtr* qualValue, XMP_StringLen* valueSize,
                    XMP_OptionBits* options) const;
  void SetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                    XMP_StringPtr qualName, XMP_StringPtr qualValue, XMP_OptionBits options);
  bool DoesQualifierExist(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                          XMP_StringPtr qualName) const;
  void DeleteQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                       XMP_StringPtr qualName);

  // Language alternatives.
  bool GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                        XMP_StringPtr* actualLang, XMP_StringLen* langSize,
                        XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                        XMP_OptionBits* options) const;
  void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                        XMP_StringPtr itemValue, XMP_OptionBits options);

  // Typed access; getters throw when the property is not simple.
  bool GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool* propValue,
                        XMP_OptionBits* options) const;
  bool GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32* propValue,
                       XMP_OptionBits* options) const;
  bool GetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64* propValue,
                         XMP_OptionBits* options) const;
  bool GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double* propValue,
                         XMP_OptionBits* options) const;
  bool GetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName, DateTimeRecord* propValue,
                        XMP_OptionBits* options) const;
  void SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                        XMP_OptionBits options);
  void SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                       XMP_OptionBits options);
  void SetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 propValue,
                         XMP_OptionBits options);
  void SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                         XMP_OptionBits options);
  void SetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                        const DateTimeRecord& propValue, XMP_OptionBits options);

  // Writes the tree as a packet into the toolkit-owned output string, valid
  // until the next serialisation. Empty newline and indent texts take the
  // defaults. Alt-text arrays get their "x-default" item first on the way.
  void SerializeToBuffer(XMP_StringPtr* rdfString, XMP_StringLen* rdfSize, XMP_OptionBits options,
                         XMP_StringLen padding, XMP_StringPtr newline, XMP_StringPtr indent,
                         XMP_Index baseIndent) const;

  // Diagnostic dumps; each returns the first non-zero status of outProc.
  XMP_Int32 DumpObject(XMP_TextOutputProc outProc, void* refCon) const;
  static XMP_Int32 DumpNamespaces(XMP_TextOutputProc outProc, void* refCon);
  static XMP_Int32 DumpAliases(XMP_TextOutputProc outProc, void* refCon);

  // Entries without an implementation; each throws id 8.
  static void DumpPropertyTraits(XMP_TextOutputProc outProc, void* refCon);
  void SetObjectOptions(XMP_OptionBits options);
  void MarkStaleProperties(XMP_OptionBits options);
  static void RegisterPropertyTraits(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                     XMP_OptionBits options);
  static void SetGlobalOptions(XMP_OptionBits options);

  XMP_Int32 refCount = 0;                    // client references
  XMP_Uns32 writerVersion = 0;               // toolkit version of the last parsed packet
  XMP_Node tree;                             // root: the object name, schema nodes as children
  XMLParserAdapter* parseAdapter = nullptr;  // owned; set while a parse is fed in pieces
};

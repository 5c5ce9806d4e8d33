// The namespace registry and the alias table.

#include <algorithm>
#include <cstring>
#include <utility>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// Decodes the code point at p. A sequence cut short by `end` meets a zero
// byte, as a reader of a zero-terminated text would, and fails as bad data.
UTF32Unit ReadCodePoint(const char* p, const char* end, size_t* used) {
  // Needs p < end, because the first byte is read before any length check; CheckXMLName's loop
  // condition ensures this.
  const auto* bytes = reinterpret_cast<const UTF8Unit*>(p);
  if (bytes[0] < 0x80) {
    *used = 1;
    return bytes[0];
  }
  // Bytes past the end of the range stay zero here. A three-byte character with only E2 82 left is
  // decoded as E2 82 00 00, and the zero cannot serve as a continuation byte.
  UTF8Unit sequence[4] = {0, 0, 0, 0};
  // At most end - p bytes are copied, so the decoder can be offered four units without reading
  // beyond the caller's text.
  std::memcpy(sequence, bytes, std::min<size_t>(4, size_t(end - p)));
  UTF32Unit codePoint = 0;
  ReadCodePointUTF8(sequence, 4, &codePoint, used);
  // Zero consumed units is the decoder's failure signal. Throwing on it also guarantees that
  // CheckXMLName moves forward on every pass.
  if (*used == 0) XMP_Throw(kXMPError_BadArgument, "Invalid UTF-8 data byte");
  return codePoint;
}

// Follows the XML rules for the first character of a name, but without the colon, since a colon
// here separates prefix from local name. The gaps between ranges matter: 0xD7 and 0xF7 are the
// multiplication and division signs, which are not letters.
bool IsNameStartChar(UTF32Unit cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
  return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
         (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) ||
         (cp >= 0x200C && cp <= 0x200D) || (cp >= 0x2070 && cp <= 0x218F) ||
         (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF) ||
         (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0xEFFFF);
}

// Later characters may also be digits, '-', '.', the middle dot and combining marks, so "a1"
// passes and "1a" does not.
bool IsNameChar(UTF32Unit cp) {
  if (IsNameStartChar(cp)) return true;
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || cp == '-' || cp == '.';
  return cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

// Registry prefixes are stored with their colon, so both "dc" and "dc:" become "dc:". An empty
// prefix becomes ":" alone, which RegisterNamespace then refuses as an empty name.
std::string WithColon(XMP_StringPtr prefix) {
  std::string text = prefix;
  if (text.empty() || text.back() != ':') text += ':';
  return text;
}

// Drops the prefix actually assigned and the flag telling whether it is the suggested one. A
// built-in whose prefix is already taken is therefore registered under a numbered one without
// complaint.
void RegisterOneNamespace(XMP_StringPtr uri, XMP_StringPtr prefix) {
  XMP_StringPtr registered = nullptr;
  XMP_StringLen length = 0;
  XMPMeta::RegisterNamespace(uri, prefix, &registered, &length);
}

struct BuiltInNamespace {
  const char* prefix;
  const char* uri;
};

// Prefixes stand here without the colon, which RegisterNamespace adds. Order matters if two
// entries ever share a prefix: the earlier one keeps it and the later one gets a numbered form.
constexpr BuiltInNamespace kStandardNamespaces[] = {
    {"xml", kXMP_NS_XML},
    {"rdf", kXMP_NS_RDF},
    {"dc", kXMP_NS_DC},
    {"xap", kXMP_NS_XMP},
    {"pdf", kXMP_NS_PDF},
    {"graviel", kXMP_NS_Graviel},
    {"album", kXMP_NS_Album},
    {"exif", kXMP_NS_EXIF},
    {"aux", kXMP_NS_EXIF_Aux},
    {"tiff", kXMP_NS_TIFF},
    {"png", kXMP_NS_PNG},
    {"jpeg", kXMP_NS_JPEG},
    {"jp2k", kXMP_NS_JP2K},
    {"fks", kXMP_NS_FennickSettings},
    {"asf", kXMP_NS_ASF},
    {"wav", kXMP_NS_WAV},
    {"bmsp", kXMP_NS_StockPhoto},
    {"pxmp", kXMP_NS_PlainXMP},
    {"xmpx", kXMP_NS_Transient},
    {"xapRights", kXMP_NS_XMP_Rights},
    {"xapMM", kXMP_NS_XMP_MM},
    {"xapBJ", kXMP_NS_XMP_BJ},
    {"xmpNote", kXMP_NS_XMP_Note},
    {"xmpDM", kXMP_NS_DM},
    {"xapT", kXMP_NS_XMP_Text},
    {"xapTPg", kXMP_NS_XMP_PagedFile},
    {"xapG", kXMP_NS_XMP_Graphics},
    {"xapGImg", kXMP_NS_XMP_Image},
    {"stFnt", kXMP_NS_XMP_Font},
    {"stDim", kXMP_NS_XMP_Dimensions},
    {"stEvt", kXMP_NS_XMP_ResourceEvent},
    {"stRef", kXMP_NS_XMP_ResourceRef},
    {"stVer", kXMP_NS_XMP_ST_Version},
    {"stJob", kXMP_NS_XMP_ST_Job},
    {"stMfs", kXMP_NS_XMP_ManifestItem},
    {"xmpidq", kXMP_NS_XMP_IdentifierQual},
    {"Iptc4xmpCore", kXMP_NS_IPTCCore},
    {"pdfaSchema", kXMP_NS_PDFA_Schema},
    {"pdfaProperty", kXMP_NS_PDFA_Property},
    {"pdfaType", kXMP_NS_PDFA_Type},
    {"pdfaField", kXMP_NS_PDFA_Field},
    {"pdfaid", kXMP_NS_PDFA_ID},
    {"pdfaExtension", kXMP_NS_PDFA_Extension},
    {"pdfx", kXMP_NS_PDFX},
    {"pdfxid", kXMP_NS_PDFX_ID},
    {"x", kXMP_NS_Meta},
    {"iX", kXMP_NS_iX},
};

// The form decides what an alias stands for: kSimple means the whole actual property, kOrdered its
// first item, kAltText its x-default item.
constexpr XMP_OptionBits kSimple = 0;
constexpr XMP_OptionBits kOrdered = kXMP_PropIsOrdered;
constexpr XMP_OptionBits kAltText = kXMP_PropIsLangAlt;

// One row becomes one RegisterAlias call. The form describes the actual property, not the alias,
// and must agree with any registration already stored for the same alias.
struct BuiltInAlias {
  const char* aliasNS;
  const char* aliasProp;
  const char* actualNS;
  const char* actualProp;
  XMP_OptionBits arrayForm;
};

// Author and Authors share one actual property but differ in form: Author reaches only creator[1],
// while Authors stands for the entire creator array.
constexpr BuiltInAlias kXMPAliases[] = {
    {kXMP_NS_XMP, "Author", kXMP_NS_DC, "creator", kOrdered},
    {kXMP_NS_XMP, "Authors", kXMP_NS_DC, "creator", kSimple},
    {kXMP_NS_XMP, "Description", kXMP_NS_DC, "description", kSimple},
    {kXMP_NS_XMP, "Format", kXMP_NS_DC, "format", kSimple},
    {kXMP_NS_XMP, "Keywords", kXMP_NS_DC, "subject", kSimple},
    {kXMP_NS_XMP, "Locale", kXMP_NS_DC, "language", kSimple},
    {kXMP_NS_XMP, "Title", kXMP_NS_DC, "title", kSimple},
    {kXMP_NS_XMP_Rights, "Copyright", kXMP_NS_DC, "rights", kSimple},
};

constexpr BuiltInAlias kPDFAliases[] = {
    {kXMP_NS_PDF, "Author", kXMP_NS_DC, "creator", kOrdered},
    {kXMP_NS_PDF, "BaseURL", kXMP_NS_XMP, "BaseURL", kSimple},
    {kXMP_NS_PDF, "CreationDate", kXMP_NS_XMP, "CreateDate", kSimple},
    {kXMP_NS_PDF, "Creator", kXMP_NS_XMP, "CreatorTool", kSimple},
    {kXMP_NS_PDF, "ModDate", kXMP_NS_XMP, "ModifyDate", kSimple},
    {kXMP_NS_PDF, "Subject", kXMP_NS_DC, "description", kAltText},
    {kXMP_NS_PDF, "Title", kXMP_NS_DC, "title", kAltText},
};

constexpr BuiltInAlias kGravielAliases[] = {
    {kXMP_NS_Graviel, "Author", kXMP_NS_DC, "creator", kOrdered},
    {kXMP_NS_Graviel, "Caption", kXMP_NS_DC, "description", kAltText},
    {kXMP_NS_Graviel, "Copyright", kXMP_NS_DC, "rights", kAltText},
    {kXMP_NS_Graviel, "Keywords", kXMP_NS_DC, "subject", kSimple},
    {kXMP_NS_Graviel, "Marked", kXMP_NS_XMP_Rights, "Marked", kSimple},
    {kXMP_NS_Graviel, "Title", kXMP_NS_DC, "title", kAltText},
    {kXMP_NS_Graviel, "WebStatement", kXMP_NS_XMP_Rights, "WebStatement", kSimple},
};

constexpr BuiltInAlias kTIFFAliases[] = {
    {kXMP_NS_TIFF, "Artist", kXMP_NS_DC, "creator", kOrdered},
    {kXMP_NS_TIFF, "Copyright", kXMP_NS_DC, "rights", kSimple},
    {kXMP_NS_TIFF, "DateTime", kXMP_NS_XMP, "ModifyDate", kSimple},
    {kXMP_NS_TIFF, "ImageDescription", kXMP_NS_DC, "description", kSimple},
    {kXMP_NS_TIFF, "Software", kXMP_NS_XMP, "CreatorTool", kSimple},
};

constexpr BuiltInAlias kPNGAliases[] = {
    {kXMP_NS_PNG, "Author", kXMP_NS_DC, "creator", kOrdered},
    {kXMP_NS_PNG, "Copyright", kXMP_NS_DC, "rights", kAltText},
    {kXMP_NS_PNG, "CreationTime", kXMP_NS_XMP, "CreateDate", kSimple},
    {kXMP_NS_PNG, "Description", kXMP_NS_DC, "description", kAltText},
    {kXMP_NS_PNG, "ModificationTime", kXMP_NS_XMP, "ModifyDate", kSimple},
    {kXMP_NS_PNG, "Software", kXMP_NS_XMP, "CreatorTool", kSimple},
    {kXMP_NS_PNG, "Title", kXMP_NS_DC, "title", kAltText},
};

// The array length is deduced, so tables of different sizes need no count or end marker. If one
// row is refused, the exception leaves the rows before it registered.
template <size_t N>
void RegisterAliasGroup(const BuiltInAlias (&group)[N]) {
  for (const BuiltInAlias& alias : group)
    XMPMeta::RegisterAlias(alias.aliasNS, alias.aliasProp, alias.actualNS, alias.actualProp,
                           alias.arrayForm);
}

}  // namespace

// ---------------------------------------------------------------------------

void CheckXMLName(const char* start, const char* end) {
  // The range is half open, and callers must leave out a prefix's trailing colon, since a colon is
  // refused as a name character. Bad names raise kXMPError_BadPath, but malformed UTF-8 raises
  // kXMPError_BadArgument from ReadCodePoint.
  if (start >= end) XMP_Throw(kXMPError_BadPath, "Empty XML name");
  bool first = true;
  for (const char* p = start; p < end;) {
    size_t used = 0;
    const UTF32Unit cp = ReadCodePoint(p, end, &used);
    const bool ok = first ? IsNameStartChar(cp) : IsNameChar(cp);
    if (!ok) XMP_Throw(kXMPError_BadPath, "Bad XML name");
    first = false;
    // Advances by the encoded length, so a multi-byte character is judged once as a whole.
    p += used;
  }
}

// The result points into the registry's own string, colon included, and is null for an unknown
// URI.
const std::string* FindNamespacePrefix(std::string_view nsURI) {
  const XMP_StringMap& map = XMPGlobals().sNamespaceURIToPrefixMap;
  auto pos = map.find(nsURI);
  return pos == map.end() ? nullptr : &pos->second;
}

// The key must carry its colon: "dc:" can match, "dc" cannot. GetNamespaceURI adds it for its
// callers.
const std::string* FindNamespaceURI(std::string_view prefix) {
  const XMP_StringMap& map = XMPGlobals().sNamespacePrefixToURIMap;
  auto pos = map.find(prefix);
  return pos == map.end() ? nullptr : &pos->second;
}

// Returns the stored path itself: a schema step, a root property step and, for an alias to an
// array item, a third step selecting that item.
const XMP_ExpandedXPath* FindAlias(std::string_view aliasName) {
  const XMP_AliasMap& map = XMPGlobals().sAliasNameToPathMap;
  auto pos = map.find(aliasName);
  return pos == map.end() ? nullptr : &pos->second;
}

void RegisterStandardNamespaces() {
  for (const BuiltInNamespace& ns : kStandardNamespaces) RegisterOneNamespace(ns.uri, ns.prefix);
}

void RegisterBuiltInAliases(XMP_StringPtr nsURI) {
  const std::string uri = nsURI == nullptr ? "" : nsURI;
  const bool all = uri.empty();
  if (all || uri == kXMP_NS_XMP) RegisterAliasGroup(kXMPAliases);
  if (all || uri == kXMP_NS_PDF) RegisterAliasGroup(kPDFAliases);
  if (all || uri == kXMP_NS_Graviel) RegisterAliasGroup(kGravielAliases);
  if (all || uri == kXMP_NS_TIFF || uri == kXMP_NS_EXIF) RegisterAliasGroup(kTIFFAliases);
  if (all || uri == kXMP_NS_PNG) RegisterAliasGroup(kPNGAliases);
}

// ---------------------------------------------------------------------------

bool XMPMeta::RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                XMP_StringPtr* registeredPrefix, XMP_StringLen* prefixSize) {
  // Both arguments are checked before the maps are touched. The URI itself is only required to be
  // non-empty; the prefix must also be a valid XML name.
  if (namespaceURI == nullptr || *namespaceURI == 0 || suggestedPrefix == nullptr ||
      *suggestedPrefix == 0)
    XMP_Throw(kXMPError_BadArgument, "Empty namespace URI or prefix");

  const std::string suggested = WithColon(suggestedPrefix);
  // The final colon is left out of the check because CheckXMLName would refuse it.
  CheckXMLName(suggested.data(), suggested.data() + suggested.size() - 1);

  XMP_ToolkitGlobals& globals = XMPGlobals();
  auto uriPos = globals.sNamespaceURIToPrefixMap.find(namespaceURI);
  // A URI keeps the prefix it was first given; later suggestions for it change nothing and merely
  // get the existing prefix back.
  if (uriPos == globals.sNamespaceURIToPrefixMap.end()) {
    std::string prefix = suggested;
    const std::string stem = suggested.substr(0, suggested.size() - 1);
    // A prefix owned by another URI gets a counter until it is free: with "dc:" taken the next
    // tries are "dc_1_:" and "dc_2_:". This keeps the prefix-to-URI map one to one.
    for (int n = 1; globals.sNamespacePrefixToURIMap.count(prefix) != 0; ++n)
      prefix = stem + "_" + std::to_string(n) + "_:";
    // Insert into both maps or neither.
    uriPos = globals.sNamespaceURIToPrefixMap.emplace(namespaceURI, prefix).first;
    // Only the second insertion needs undoing. If the first one throws, neither map has changed
    // yet.
    try {
      globals.sNamespacePrefixToURIMap.emplace(prefix, namespaceURI);
    } catch (...) {
      globals.sNamespaceURIToPrefixMap.erase(uriPos);
      throw;
    }
  }

  *registeredPrefix = uriPos->second.c_str();
  *prefixSize = uriPos->second.size();
  // False is not a failure: the namespace is registered, but under a prefix other than the
  // suggested one. Callers must then use the returned prefix, which points into the registry.
  return uriPos->second == suggested;
}

bool XMPMeta::GetNamespacePrefix(XMP_StringPtr namespaceURI, XMP_StringPtr* namespacePrefix,
                                 XMP_StringLen* prefixSize) {
  // Null is looked up as the empty URI, which RegisterNamespace refuses to register. On a miss the
  // output arguments stay untouched.
  const std::string* prefix = FindNamespacePrefix(namespaceURI == nullptr ? "" : namespaceURI);
  if (prefix == nullptr) return false;
  *namespacePrefix = prefix->c_str();
  *prefixSize = prefix->size();
  return true;
}

bool XMPMeta::GetNamespaceURI(XMP_StringPtr namespacePrefix, XMP_StringPtr* namespaceURI,
                              XMP_StringLen* uriSize) {
  const std::string* uri =
      FindNamespaceURI(WithColon(namespacePrefix == nullptr ? "" : namespacePrefix));
  if (uri == nullptr) return false;
  *namespaceURI = uri->c_str();
  *uriSize = uri->size();
  return true;
}

void XMPMeta::DeleteNamespace(XMP_StringPtr /*namespaceURI*/) {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::DeleteNamespace");
}

void XMPMeta::RegisterAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr actualNS,
                            XMP_StringPtr actualProp, XMP_OptionBits arrayForm) {
  XMP_ExpandedXPath expAlias, expActual;
  SplitXPathSteps(aliasNS, aliasProp, &expAlias);
  SplitXPathSteps(actualNS, actualProp, &expActual);
  // Two steps are the schema and the property, so a path reaching into a field, item or qualifier
  // is refused on either side. An array item is requested through arrayForm instead.
  if (expAlias.size() != 2 || expActual.size() != 2)
    XMP_Throw(kXMPError_BadPath, "Alias and actual property names must be simple");

  // The stored root step carries the form bits only, never the alias flag.
  expActual[kRootPropStep].options = kPathStep_Field;
  arrayForm = CheckSetOptions(arrayForm, nullptr);
  if (arrayForm != 0) {
    if (arrayForm & ~kXMP_ArrayFormBits)
      XMP_Throw(kXMPError_BadOptions, "Only array form flags are allowed");
    // The form is kept on the root step for ResolveAlias to report, and the added third step picks
    // the item. For example, pdf Author with kOrdered is stored as schema, creator, "[1]".
    expActual[kRootPropStep].options |= arrayForm;
    if (arrayForm & kXMP_PropIsLangAlt) {
      expActual.emplace_back("[?xml:lang=\"x-default\"]", kPathStep_QualSelector);
    } else {
      expActual.emplace_back("[1]", kPathStep_Index);
    }
  }

  XMP_AliasMap& aliases = XMPGlobals().sAliasNameToPathMap;
  const std::string& aliasName = expAlias[kRootPropStep].step;

  // Repeating a registration is harmless when form, length, property name and item step all agree
  // with the stored path; any difference throws rather than redirecting the alias.
  auto existing = aliases.find(aliasName);
  if (existing != aliases.end()) {
    const XMP_ExpandedXPath& old = existing->second;
    if ((old[kRootPropStep].options & kXMP_ArrayFormBits) !=
        (expActual[kRootPropStep].options & kXMP_ArrayFormBits))
      XMP_Throw(kXMPError_BadArgument, "Mismatch with existing alias array form");
    if (old.size() != expActual.size())
      XMP_Throw(kXMPError_BadArgument, "Mismatch with existing actual path");
    if (old[kRootPropStep].step != expActual[kRootPropStep].step)
      XMP_Throw(kXMPError_BadArgument, "Mismatch with existing actual name");
    if (old.size() == 3 && old[kAliasIndexStep].step != expActual[kAliasIndexStep].step)
      XMP_Throw(kXMPError_BadArgument, "Mismatch with existing actual array item");
    return;
  }

  // An actual that is itself an alias is replaced by that alias's actual.
  auto chained = aliases.find(expActual[kRootPropStep].step);
  // Storing the final target means a lookup needs one step, not a walk along a chain. If xap
  // Author already leads to creator[1], a new kSimple alias to Author stores creator[1] as well.
  if (chained != aliases.end()) {
    const XMP_ExpandedXPath& target = chained->second;
    if (expActual.size() == 2) {
      expActual = target;
    } else {
      // The new alias already selects an item, so the target must be a whole property; otherwise
      // two item selectors would have to be combined. The new alias keeps its own form and item
      // step and takes over just the schema and name.
      if (target.size() != 2)
        XMP_Throw(kXMPError_BadArgument, "Can't alias an array item to an array item");
      expActual[kSchemaStep] = target[kSchemaStep];
      expActual[kRootPropStep].step = target[kRootPropStep].step;
    }
  }

  // Aliases whose actual is the new alias follow it. Check them all before
  // changing any, so a refused registration leaves the table as it was.
  for (const auto& [name, path] : aliases) {
    if (path[kRootPropStep].step == aliasName && path.size() == 2)
      XMP_Throw(kXMPError_BadArgument, "Can't alias an array item to an array item");
  }
  auto inserted = aliases.emplace(aliasName, expActual).first;
  for (auto& [name, path] : aliases) {
    if (path[kRootPropStep].step != aliasName || &path == &inserted->second) continue;
    path[kSchemaStep] = expActual[kSchemaStep];
    path[kRootPropStep].step = expActual[kRootPropStep].step;
  }
}

bool XMPMeta::ResolveAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr* actualNS,
                           XMP_StringLen* nsSize, XMP_StringPtr* actualProp,
                           XMP_StringLen* propSize, XMP_OptionBits* arrayForm) {
  // The alias may be a longer path than a bare property; only its root step is looked up, and the
  // remaining steps are carried over to the actual.
  XMP_ExpandedXPath expPath;
  SplitXPathSteps(aliasNS, aliasProp, &expPath);

  const XMP_ExpandedXPath* stored = FindAlias(expPath[kRootPropStep].step);
  if (stored == nullptr) return false;

  XMP_ExpandedXPath actual(stored->begin(), stored->end());
  // Skips the alias's schema and property steps and appends the rest after the stored path. Thus
  // Authors[2] becomes creator[2], since the stored path for Authors has no item step of its own.
  actual.insert(actual.end(), expPath.begin() + 2, expPath.end());

  std::string pathText = actual[kRootPropStep].step;
  for (size_t i = kRootPropStep + 1; i < actual.size(); ++i) {
    // Fields and qualifiers need a '/' before them; index and selector steps already carry their
    // brackets, as in "[1]", and are joined directly.
    switch (GetStepKind(actual[i].options)) {
      case kPathStep_Field:
      case kPathStep_Qualifier:
        pathText += '/';
        pathText += actual[i].step;
        break;
      case kPathStep_Index:
      case kPathStep_Last:
      case kPathStep_QualSelector:
      case kPathStep_FieldSelector:
        pathText += actual[i].step;
        break;
      default:
        XMP_Throw(kXMPError_Internal, "Unexpected");
    }
  }

  // The text is complete before the globals are written, so an exception leaves earlier results
  // intact. The returned pointers refer to these shared strings and hold only until they are next
  // overwritten, for instance by another ResolveAlias call, so callers must copy what they keep.
  XMP_ToolkitGlobals& globals = XMPGlobals();
  globals.resolvedAliasNS = actual[kSchemaStep].step;
  globals.outputString = std::move(pathText);
  *actualNS = globals.resolvedAliasNS.c_str();
  *nsSize = globals.resolvedAliasNS.size();
  *actualProp = globals.outputString.c_str();
  *propSize = globals.outputString.size();
  *arrayForm = (*stored)[kRootPropStep].options & kXMP_ArrayFormBits;
  return true;
}

void XMPMeta::DeleteAlias(XMP_StringPtr /*aliasNS*/, XMP_StringPtr /*aliasProp*/) {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::DeleteAlias");
}

// Writing a tree as a packet: the RDF form in its canonical and compact
// layouts, the grouped form, the packet wrapper, padding, and UTF-16 or
// UTF-32 output.

#include <algorithm>
#include <set>
#include <string>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPMeta_Init.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"

namespace {

// The header, the body and the trailer are first built as UTF-8. The three bytes of
// kPacketHeaderMark are U+FEFF, so converting the text to UTF-16 or UTF-32 turns them into the
// byte order mark of that encoding, between the quotes of begin="".
constexpr char kPacketHeaderStart[] = "<?xpacket begin=\"";
constexpr char kPacketHeaderMark[] = "\xEF\xBB\xBF";
constexpr char kPacketHeaderEnd[] = "\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr char kPacketTrailerStart[] = "<?xpacket end=\"";
constexpr char kPacketTrailerEnd[] = "\"?>";

constexpr char kWrapperOpen[] = "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\" x:xmptk=\"";
constexpr char kWrapperClose[] = "</x:xmpmeta>";
constexpr char kRDFClose[] = "</rdf:RDF>";
constexpr char kDescriptionOpen[] = "<rdf:Description rdf:about=\"";
constexpr char kDescriptionClose[] = "</rdf:Description>";
// Starts with a space because it is appended straight after an element name or a preceding
// attribute.
constexpr char kParseTypeResource[] = " rdf:parseType=\"Resource\"";
constexpr char kCompactMarker[] = "<pxmp:compact/>";

constexpr char kGroupedOpen[] = "<pxmp:XMP_Packet";
constexpr char kGroupedAbout[] = " pxmp:about=\"";
constexpr char kGroupedToolkit[] = " pxmp:xmptk=\"";
constexpr char kGroupedClose[] = "</pxmp:XMP_Packet>";
// Appended to a schema's prefix, which still has its colon: "dc:" gives the element name
// "dc:XMP_SchemaGroup".
constexpr char kSchemaGroupTail[] = "XMP_SchemaGroup";

// These two count characters, not bytes; SerializeToBuffer multiplies them by the size of the
// output unit.
constexpr size_t kDefaultPadding = 2048;
constexpr size_t kThumbnailPadding = 10000;
constexpr size_t kPaddingLineLength = 100;

using DeclaredPrefixes = std::set<std::string>;

// The text being built and the layout texts; every writer appends to it.
struct Writer {
  // The members are references, so the three strings must outlive the Writer. Nothing is buffered
  // here: what a writer appends is in the output string at once.
  std::string& out;
  const std::string& newline;
  const std::string& indent;

  void Indent(XMP_Index level) {
    for (XMP_Index i = 0; i < level; ++i) out += indent;
  }
  void NewLine() { out += newline; }
};

// Copies the longest run that needs no escape in one append, then escapes the single character
// that stopped it. Control characters become hex references, so a line feed is written as "&#xA;"
// and survives the whitespace normalization an XML parser applies to attribute values. Quotes are
// escaped only for attributes.
void AppendEscaped(std::string& out, const std::string& value, bool forAttribute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    const char* run = p;
    while (p < end) {
      // The cast matters where char is signed: bytes of multi-byte UTF-8 sequences would be
      // negative, compare below 0x20 and be escaped one by one.
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '&' || c == '<' || c == '>' || (forAttribute && c == '"')) break;
      ++p;
    }
    out.append(run, size_t(p - run));
    if (p == end) break;

    const auto c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += "&#x";
        // Drops a leading zero digit: 0x09 gives "&#x9;" and 0x1F gives "&#x1F;".
        if (c >= 0x10) out += kHex[c >> 4];
        out += kHex[c & 0xF];
        out += ';';
        break;
    }
  }
}

void AppendAttrValue(std::string& out, const std::string& value) {
  AppendEscaped(out, value, true);
}

// ' name="value"' without the leading space.
void AppendAttribute(std::string& out, const std::string& name, const std::string& value) {
  out += name;
  out += "=\"";
  AppendAttrValue(out, value);
  out += '"';
}

// Qualifiers with these names are written as attributes of the property element itself. One with
// another name is "general" and forces the rdf:value form.
bool IsRDFAttrQualifier(const std::string& name) {
  return name == "xml:lang" || name == "rdf:resource" || name == "rdf:ID" || name == "rdf:bagID" ||
         name == "rdf:nodeID";
}

// An attribute holds just a name and plain text. That rules out array items, whose names start
// with '[', nodes with qualifiers, URI values, which need rdf:resource, and structs or arrays. The
// empty() test guards the access to name[0].
bool CanBeRDFAttrProp(const XMP_Node* node) {
  return (node->name.empty() || node->name[0] != '[') && node->qualifiers.empty() &&
         !(node->options & kXMP_PropValueIsURI) && !(node->options & kXMP_CompositeBits);
}

bool IsSimple(const XMP_Node* node) { return (node->options & kXMP_CompositeBits) == 0; }

// The alt bit is tested before the ordered bit, so an array that has both is written as an
// rdf:Alt. GroupedArrayKind keeps the same order.
const char* RDFArrayKind(XMP_OptionBits options) {
  if (options & kXMP_PropIsAlt) return "Alt";
  if (options & kXMP_PropIsOrdered) return "Seq";
  return "Bag";
}

const char* GroupedArrayKind(XMP_OptionBits options) {
  if (options & kXMP_PropIsAlt) return "alt";
  if (options & kXMP_PropIsOrdered) return "seq";
  return "bag";
}

// ---------------------------------------------------------------------------
// Namespace declarations

void DeclareOneNamespace(Writer& w, DeclaredPrefixes& declared, const std::string& prefix,
                         const std::string& uri, XMP_Index level) {
  // The set makes each prefix appear once per scope, since a repeated xmlns attribute would make
  // the XML ill-formed. The first URI given for a prefix wins.
  if (!declared.insert(prefix).second) return;
  w.NewLine();
  w.Indent(level);
  w.out += "xmlns:";
  // Prefixes are kept with their colon, so "dc:" is written as xmlns:dc. The test for empty keeps
  // size() - 1 from wrapping around.
  w.out.append(prefix, 0, prefix.empty() ? 0 : prefix.size() - 1);
  w.out += "=\"";
  AppendAttrValue(w.out, uri);  // URIs come from parsed input
  w.out += '"';
}

// Takes the prefix from a qualified name and looks up its URI. A name without a colon needs no
// declaration. A prefix already in the set returns before the lookup, which is how the seeded
// "xml:" and "rdf:" are skipped; one that has no registered URI fails the enforce.
void DeclareElemNamespace(Writer& w, DeclaredPrefixes& declared, const std::string& name,
                          XMP_Index level) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return;
  const std::string prefix = name.substr(0, colon + 1);
  if (declared.count(prefix) != 0) return;
  const std::string* uri = FindNamespaceURI(prefix);
  XMP_Enforce(uri != nullptr);
  DeclareOneNamespace(w, declared, prefix, *uri, level);
}

// Walks a whole subtree and adds xmlns attributes to a start tag that is still open, so it has to
// run before the caller writes '>'. A schema node holds its prefix in value and its URI in name.
// Struct fields and qualifiers are declared by their own names, while properties directly under a
// schema rely on the schema's prefix.
void DeclareUsedNamespaces(Writer& w, DeclaredPrefixes& declared, const XMP_Node* node,
                           XMP_Index level) {
  if (node->options & kXMP_NodeIsSchema) {
    DeclareOneNamespace(w, declared, node->value, node->name, level);
  } else if (node->options & kXMP_PropValueIsStruct) {
    for (const XMP_Node* field : node->children)
      DeclareElemNamespace(w, declared, field->name, level);
  }
  // A compact node is marked by an element of the grouped-form namespace,
  // which must then be declared for the packet to parse.
  if ((node->options & kXMP_PropIsCompact) && (node->options & kXMP_CompositeBits))
    DeclareOneNamespace(w, declared, "pxmp:", kXMP_NS_PlainXMP, level);

  for (const XMP_Node* child : node->children) DeclareUsedNamespaces(w, declared, child, level);
  for (const XMP_Node* qual : node->qualifiers) {
    DeclareElemNamespace(w, declared, qual->name, level);
    DeclareUsedNamespaces(w, declared, qual, level);
  }
}

// ---------------------------------------------------------------------------
// Canonical RDF layout

void WriteClosingTag(Writer& w, const std::string& elemName, XMP_Index level) {
  w.Indent(level);
  w.out += "</";
  w.out += elemName;
  w.out += '>';
  w.NewLine();
}

// Value, URI or empty value of a simple node whose start tag is still open.
void WriteSimpleValue(Writer& w, const XMP_Node* node, const std::string& elemName) {
  // The URI case comes first, so an empty URI still gets its rdf:resource attribute and does not
  // turn into an empty text value.
  if (node->options & kXMP_PropValueIsURI) {
    w.out += " rdf:resource=\"";
    AppendAttrValue(w.out, node->value);
    w.out += "\"/>";
  } else if (node->value.empty()) {
    w.out += "/>";
  } else {
    w.out += '>';
    AppendEscaped(w.out, node->value, false);
    w.out += "</";
    w.out += elemName;
    w.out += '>';
  }
  w.NewLine();
}

// rdf:value takes precedence over rdf:li. A qualified array item is thus an rdf:li on the outside
// with an rdf:value inside it.
std::string ElementName(const XMP_Node* node, bool emitAsRDFValue) {
  if (emitAsRDFValue) return "rdf:value";
  if (node->name == kXMP_ArrayItemName) return "rdf:li";
  return node->name;
}

using ItemWriter = void (*)(Writer&, XMP_Node*, XMP_Index);

// An array's body: the rdf:Bag, rdf:Seq or rdf:Alt element with its items.
void WriteArrayBody(Writer& w, XMP_Node* node, XMP_Index level, ItemWriter writeItem) {
  // The caller leaves the property's start tag open, so this function begins by closing it; the
  // end tag is again the caller's job. writeItem keeps the items in the same layout, canonical or
  // compact, as the array.
  const char* kind = RDFArrayKind(node->options);
  w.out += '>';
  w.NewLine();
  w.Indent(level + 1);
  w.out += "<rdf:";
  w.out += kind;
  // An empty array still gets its container, as in "<rdf:Seq/>", so the kind of array is not lost.
  if (node->children.empty()) w.out += '/';
  w.out += '>';
  w.NewLine();
  // The items have to be reordered before the loop below writes them. This changes the order of
  // the children in the tree itself.
  if (node->options & kXMP_PropIsLangAlt) PutDefaultLangFirst(node);
  for (XMP_Node* item : node->children) writeItem(w, item, level + 2);
  if (!node->children.empty()) {
    w.Indent(level + 1);
    w.out += "</rdf:";
    w.out += kind;
    w.out += '>';
    w.NewLine();
  }
}

// Declared ahead because WriteCanonicalItem calls it and is in turn handed to WriteArrayBody by
// it.
void WriteCanonicalProperty(Writer& w, XMP_Node* node, XMP_Index level, bool emitAsRDFValue);

void WriteCanonicalItem(Writer& w, XMP_Node* item, XMP_Index level) {
  WriteCanonicalProperty(w, item, level, false);
}

// A node with general qualifiers is written in two passes. The first writes the element with
// rdf:parseType="Resource" and calls this function again with emitAsRDFValue set, which writes the
// value as rdf:value; the qualifiers follow as siblings. Property ns:a of value "v" with qualifier
// ns:q of value "w" becomes ns:a holding rdf:value "v" and ns:q "w".
void WriteCanonicalProperty(Writer& w, XMP_Node* node, XMP_Index level, bool emitAsRDFValue) {
  const std::string elemName = ElementName(node, emitAsRDFValue);
  w.Indent(level);
  w.out += '<';
  w.out += elemName;

  // The compact flag counts as a general qualifier because its marker element needs the same
  // resource form to sit in.
  bool hasGeneralQualifiers = (node->options & kXMP_PropIsCompact) != 0;
  bool hasRDFResourceQual = false;
  for (const XMP_Node* qual : node->qualifiers) {
    if (!IsRDFAttrQualifier(qual->name)) {
      hasGeneralQualifiers = true;
      continue;
    }
    if (qual->name == "rdf:resource") hasRDFResourceQual = true;
    // On the rdf:value pass these attributes are already on the enclosing element, so they are
    // only noted, not written again.
    if (!emitAsRDFValue) {
      w.out += ' ';
      AppendAttribute(w.out, qual->name, qual->value);
    }
  }

  // Without the emitAsRDFValue test the second pass would come back here for the same node and
  // recurse without end.
  if (hasGeneralQualifiers && !emitAsRDFValue) {
    if (hasRDFResourceQual)
      XMP_Throw(kXMPError_BadRDF, "Can't mix rdf:resource and general qualifiers");
    w.out += kParseTypeResource;
    w.out += '>';
    w.NewLine();
    WriteCanonicalProperty(w, node, level + 1, true);
    if (node->options & kXMP_PropIsCompact) {
      w.Indent(level + 1);
      w.out += kCompactMarker;
      w.NewLine();
    }
    for (XMP_Node* qual : node->qualifiers) {
      // Skips the qualifiers that the loop above already wrote as attributes.
      if (!IsRDFAttrQualifier(qual->name)) WriteCanonicalProperty(w, qual, level + 1, false);
    }
    WriteClosingTag(w, elemName, level);
    return;
  }

  const XMP_OptionBits options = node->options;
  if (options & kXMP_PropValueIsArray) {
    WriteArrayBody(w, node, level, WriteCanonicalItem);
    WriteClosingTag(w, elemName, level);
  } else if ((options & kXMP_PropValueIsStruct) && hasRDFResourceQual) {
    // With rdf:resource the element must stay empty, so the fields can only be attributes. One
    // field that does not fit makes the whole serialization fail.
    for (const XMP_Node* field : node->children) {
      if (!CanBeRDFAttrProp(field))
        XMP_Throw(kXMPError_BadRDF, "Can't mix rdf:resource and complex fields");
    }
    for (const XMP_Node* field : node->children) {
      w.NewLine();
      w.Indent(level + 1);
      w.out += ' ';
      AppendAttribute(w.out, field->name, field->value);
    }
    w.out += "/>";
    w.NewLine();
  } else if (options & kXMP_PropValueIsStruct) {
    // Written even for a struct without fields: a bare empty element would be read as an empty
    // text value.
    w.out += kParseTypeResource;
    if (node->children.empty()) {
      w.out += "/>";
      w.NewLine();
      return;
    }
    w.out += '>';
    w.NewLine();
    for (XMP_Node* field : node->children) WriteCanonicalProperty(w, field, level + 1, false);
    WriteClosingTag(w, elemName, level);
  } else {
    WriteSimpleValue(w, node, elemName);
  }
}

// Leaves the start tag open so that the caller can add namespace declarations or attributes, and
// then has to end it with '>' or '/>'.
void WriteDescriptionStart(Writer& w, const std::string& aboutURI, XMP_Index level) {
  w.Indent(level);
  w.out += kDescriptionOpen;
  AppendAttrValue(w.out, aboutURI);  // the name comes from parsed input
  w.out += '"';
}

void WriteCanonicalBody(Writer& w, const XMP_Node& tree, XMP_Index baseIndent) {
  // A tree without schemas still gets one empty rdf:Description, which keeps the about URI.
  if (tree.children.empty()) {
    WriteDescriptionStart(w, tree.name, baseIndent + 2);
    w.out += "/>";
    w.NewLine();
    return;
  }
  for (XMP_Node* schema : tree.children) {
    // Each rdf:Description is its own scope, so it declares what it uses.
    DeclaredPrefixes declared{"xml:", "rdf:"};
    WriteDescriptionStart(w, tree.name, baseIndent + 2);
    DeclareUsedNamespaces(w, declared, schema, baseIndent + 4);
    w.out += '>';
    w.NewLine();
    for (XMP_Node* prop : schema->children) WriteCanonicalProperty(w, prop, baseIndent + 3, false);
    w.Indent(baseIndent + 2);
    w.out += kDescriptionClose;
    w.NewLine();
  }
}

// ---------------------------------------------------------------------------
// Compact RDF layout

// The children that can be attributes, each on its own line; true when all
// of them could.
bool WriteCompactAttrProps(Writer& w, const XMP_Node* parent, XMP_Index level) {
  bool allAreAttrs = true;
  // A child that does not fit is passed over here and picked up later by WriteCompactElemProps.
  // Both use CanBeRDFAttrProp, so each child is written exactly once as long as they agree. No
  // children at all counts as true.
  for (const XMP_Node* child : parent->children) {
    if (!CanBeRDFAttrProp(child)) {
      allAreAttrs = false;
      continue;
    }
    w.NewLine();
    w.Indent(level);
    AppendAttribute(w.out, child->name, child->value);
  }
  return allAreAttrs;
}

void WriteCompactElemNode(Writer& w, XMP_Node* node, XMP_Index level);

void WriteCompactElemProps(Writer& w, const XMP_Node* parent, XMP_Index level) {
  for (XMP_Node* child : parent->children) {
    if (!CanBeRDFAttrProp(child)) WriteCompactElemNode(w, child, level);
  }
}

// Like WriteCanonicalProperty, but simple struct fields become attributes where they can. A node
// with general qualifiers is handed to the canonical writer, so everything below such a node is in
// the canonical layout.
void WriteCompactElemNode(Writer& w, XMP_Node* node, XMP_Index level) {
  const std::string elemName = ElementName(node, false);
  w.Indent(level);
  w.out += '<';
  w.out += elemName;

  bool hasGeneralQualifiers = (node->options & kXMP_PropIsCompact) != 0;
  bool hasRDFResourceQual = false;
  for (const XMP_Node* qual : node->qualifiers) {
    if (!IsRDFAttrQualifier(qual->name)) {
      hasGeneralQualifiers = true;
      continue;
    }
    if (qual->name == "rdf:resource") hasRDFResourceQual = true;
    w.out += ' ';
    AppendAttribute(w.out, qual->name, qual->value);
  }

  const XMP_OptionBits options = node->options;
  if (hasGeneralQualifiers) {
    w.out += kParseTypeResource;
    w.out += '>';
    w.NewLine();
    WriteCanonicalProperty(w, node, level + 1, true);
    if (options & kXMP_PropIsCompact) {
      w.Indent(level + 1);
      w.out += kCompactMarker;
      w.NewLine();
    }
    // Relies on xml:lang being the first qualifier when kXMP_PropHasLang is set; it is already an
    // attribute of the element, so the loop starts behind it.
    const size_t first = (options & kXMP_PropHasLang) ? 1 : 0;
    for (size_t i = first; i < node->qualifiers.size(); ++i)
      WriteCanonicalProperty(w, node->qualifiers[i], level + 1, false);
    WriteClosingTag(w, elemName, level);
    return;
  }

  if (options & kXMP_PropValueIsArray) {
    WriteArrayBody(w, node, level, WriteCompactElemNode);
    WriteClosingTag(w, elemName, level);
  } else if (options & kXMP_PropValueIsStruct) {
    // The counts choose the shape of the struct: no fields, only attributes, only elements, or
    // both. Two simple fields and one array give attrFields 2 and elemFields 1, which is the mixed
    // case.
    size_t attrFields = 0;
    for (const XMP_Node* field : node->children) attrFields += CanBeRDFAttrProp(field) ? 1 : 0;
    const size_t elemFields = node->children.size() - attrFields;
    if (hasRDFResourceQual && elemFields != 0)
      XMP_Throw(kXMPError_BadRDF, "Can't mix rdf:resource qualifier and element fields");

    if (node->children.empty()) {
      w.out += kParseTypeResource;
      w.out += "/>";
      w.NewLine();
    } else if (elemFields == 0) {
      WriteCompactAttrProps(w, node, level + 1);
      w.out += "/>";
      w.NewLine();
    } else if (attrFields == 0) {
      w.out += kParseTypeResource;
      w.out += '>';
      w.NewLine();
      WriteCompactElemProps(w, node, level + 1);
      WriteClosingTag(w, elemName, level);
    } else {
      // RDF does not allow rdf:parseType="Resource" together with property attributes, so a mixed
      // struct gets an inner rdf:Description that carries the simple fields as attributes and the
      // rest as elements.
      w.out += '>';
      w.NewLine();
      w.Indent(level + 1);
      w.out += "<rdf:Description";
      WriteCompactAttrProps(w, node, level + 2);
      w.out += '>';
      w.NewLine();
      WriteCompactElemProps(w, node, level + 1);
      w.Indent(level + 1);
      w.out += kDescriptionClose;
      w.NewLine();
      WriteClosingTag(w, elemName, level);
    }
  } else {
    WriteSimpleValue(w, node, elemName);
  }
}

// All schemas share one rdf:Description, hence one set of declared prefixes. The order is fixed by
// the open start tag: declarations, then attributes, and only after '>' the properties that need
// elements.
void WriteCompactBody(Writer& w, const XMP_Node& tree, XMP_Index baseIndent) {
  WriteDescriptionStart(w, tree.name, baseIndent + 2);
  DeclaredPrefixes declared{"xml:", "rdf:"};
  for (const XMP_Node* schema : tree.children)
    DeclareUsedNamespaces(w, declared, schema, baseIndent + 4);

  bool allAreAttrs = true;
  // &= evaluates the call each time. A short-circuiting && would skip the attributes of the
  // schemas that follow the first one with an element property, and those properties would be
  // lost.
  for (const XMP_Node* schema : tree.children)
    allAreAttrs &= WriteCompactAttrProps(w, schema, baseIndent + 3);

  if (allAreAttrs) {
    w.out += "/>";
    w.NewLine();
    return;
  }
  w.out += '>';
  w.NewLine();
  for (const XMP_Node* schema : tree.children) WriteCompactElemProps(w, schema, baseIndent + 3);
  w.Indent(baseIndent + 2);
  w.out += kDescriptionClose;
  w.NewLine();
}

// ---------------------------------------------------------------------------
// Packet wrapper

void WritePacketHeader(Writer& w, XMP_Index baseIndent) {
  w.Indent(baseIndent);
  w.out += kPacketHeaderStart;
  w.out += kPacketHeaderMark;
  w.out += kPacketHeaderEnd;
  w.NewLine();
}

// Returned as a string instead of written, because the padding goes in front of it and an exact
// packet needs its length first. The 'w' or 'r' tells packet scanners whether the packet may be
// rewritten in place.
std::string PacketTrailer(const std::string& indent, XMP_Index baseIndent, bool readOnly) {
  std::string trailer;
  for (XMP_Index i = 0; i < baseIndent; ++i) trailer += indent;
  trailer += kPacketTrailerStart;
  trailer += readOnly ? 'r' : 'w';
  trailer += kPacketTrailerEnd;
  return trailer;
}

// kXMP_OmitPacketWrapper leaves out only the xpacket header; the x:xmpmeta element is written
// either way. Nesting adds one level each: x:xmpmeta at baseIndent, rdf:RDF at +1, rdf:Description
// at +2.
void WriteRDFForm(Writer& w, const XMP_Node& tree, XMP_OptionBits options, XMP_Index baseIndent) {
  if (!(options & kXMP_OmitPacketWrapper)) WritePacketHeader(w, baseIndent);

  w.Indent(baseIndent);
  w.out += kWrapperOpen;
  w.out += kXMPCore_VersionText;
  w.out += "\">";
  w.NewLine();

  w.Indent(baseIndent + 1);
  w.out += "<rdf:RDF xmlns:rdf=\"";
  w.out += kXMP_NS_RDF;
  w.out += "\">";
  w.NewLine();

  if (options & kXMP_UseCompactFormat) {
    WriteCompactBody(w, tree, baseIndent);
  } else {
    WriteCanonicalBody(w, tree, baseIndent);
  }

  w.Indent(baseIndent + 1);
  w.out += kRDFClose;
  w.NewLine();
  w.Indent(baseIndent);
  w.out += kWrapperClose;
  w.NewLine();
}

// ---------------------------------------------------------------------------
// Grouped form

bool InReservedNamespace(const std::string& name) {
  // Compares URIs and not prefixes, so a reserved namespace registered under another prefix is
  // caught too. Names without a colon, such as "item", and prefixes that are not registered are
  // not reserved.
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  const XMP_StringMap& prefixes = XMPGlobals().sNamespacePrefixToURIMap;
  const auto found = prefixes.find(name.substr(0, colon + 1));
  if (found == prefixes.end()) return false;
  const std::string& uri = found->second;
  return uri == kXMP_NS_XML || uri == kXMP_NS_RDF || uri == kXMP_NS_PlainXMP;
}

// elemName is passed separately because array items are written as "item" and not under their node
// name. The kind attribute is put together from parts: a compact ordered array used as a qualifier
// gets "c-seq-qual", and a simple node that is no qualifier gets no kind.
void WriteGroupedNode(Writer& w, XMP_Node* node, const std::string& elemName, XMP_Index level) {
  const XMP_OptionBits options = node->options;
  const bool isStruct = (options & kXMP_PropValueIsStruct) != 0;
  const bool isArray = (options & kXMP_PropValueIsArray) != 0;
  const bool isCompact = (options & kXMP_PropIsCompact) != 0 && (isStruct || isArray);
  const bool isQualifier = (options & kXMP_PropIsQual) != 0;

  // The grouped reader refuses elements of the xml:, rdf: and grouped-form
  // namespaces (but for three qualifiers): refuse to write what could not
  // be read back.
  const bool readableQualifier = isQualifier && (elemName == "xml:lang" || elemName == "rdf:type" ||
                                                 elemName == "rdf:resource");
  if (!readableQualifier && InReservedNamespace(elemName))
    XMP_Throw(kXMPError_BadXMP, "Can't write xml:, rdf:, or pxmp: properties in the grouped form");

  w.Indent(level);
  w.out += '<';
  w.out += elemName;

  if (isStruct || isArray) {
    w.out += " kind=\"";
    if (isCompact) w.out += "c-";
    if (isStruct) {
      w.out += "struct";
    } else {
      // Has to come before the children are written, whether as elements or joined into one value.
      if (options & kXMP_PropIsLangAlt) PutDefaultLangFirst(node);
      w.out += GroupedArrayKind(options);
    }
    if (isQualifier) w.out += "-qual";
    w.out += '"';
  } else if (isQualifier) {
    w.out += " kind=\"qual\"";
  }

  // The fields of a compact struct are attributes, so its qualifiers must all be elements or the
  // two could not be told apart. Elsewhere a simple qualifier without qualifiers of its own
  // becomes an attribute.
  const bool compactStruct = isStruct && isCompact;
  XMP_NodeOffspring elementQuals;
  for (XMP_Node* qual : node->qualifiers) {
    if (!compactStruct && IsSimple(qual) && qual->qualifiers.empty()) {
      w.out += ' ';
      AppendAttribute(w.out, qual->name, qual->value);
    } else {
      elementQuals.push_back(qual);
    }
  }

  if (!isStruct && !isArray) {
    w.out += ' ';
    AppendAttribute(w.out, "value", node->value);
  } else if (compactStruct) {
    // Only name and value are written, so the fields of a compact struct have to be simple and
    // unqualified.
    for (const XMP_Node* field : node->children) {
      w.NewLine();
      w.Indent(level + 1);
      AppendAttribute(w.out, field->name, field->value);
    }
  } else if (isCompact) {
    // Items are joined with a space unless one is empty or holds whitespace, which would blur the
    // boundaries. Then the separator is "; " and semicolons inside items are doubled: "a b" and
    // "c;d" give "a b; c;;d", while "a" and "b" give "a b".
    bool wideSeparator = false;
    for (const XMP_Node* item : node->children) {
      if (item->value.empty() || item->value.find_first_of(" \t\n\r") != std::string::npos) {
        wideSeparator = true;
        break;
      }
    }
    std::string joined;
    for (size_t i = 0; i < node->children.size(); ++i) {
      if (i != 0) joined += wideSeparator ? "; " : " ";
      const std::string& value = node->children[i]->value;
      if (!wideSeparator) {
        joined += value;
        continue;
      }
      for (char c : value) {
        joined += c;
        if (c == ';') joined += ';';
      }
    }
    // Written only for the wide separator, so its absence means that items are split at spaces and
    // semicolons are literal.
    if (wideSeparator) w.out += " sep=\"; \"";
    w.out += ' ';
    AppendAttribute(w.out, "value", joined);
  }

  // The children of compact nodes are already in the attributes above, so only the others still
  // need elements.
  const bool hasElementChildren = (isStruct || isArray) && !isCompact && !node->children.empty();
  if (!hasElementChildren && elementQuals.empty()) {
    w.out += "/>";
    w.NewLine();
    return;
  }
  w.out += '>';
  w.NewLine();

  if (hasElementChildren) {
    for (XMP_Node* child : node->children)
      WriteGroupedNode(w, child, isArray ? std::string("item") : child->name, level + 1);
  }
  // Sorts the local list only; the order of node->qualifiers stays as it is.
  if (isArray && !isCompact) SortNodesByName(&elementQuals);
  for (XMP_Node* qual : elementQuals) WriteGroupedNode(w, qual, qual->name, level + 1);

  WriteClosingTag(w, elemName, level);
}

void WriteSchemaGroup(Writer& w, const XMP_Node* schema, XMP_Index level) {
  w.NewLine();
  w.Indent(level);
  w.out += '<';
  w.out += schema->value;
  w.out += kSchemaGroupTail;
  w.out += '>';
  w.NewLine();
  // The second line end leaves a blank line between the group's tag and its properties.
  w.NewLine();
  for (XMP_Node* prop : schema->children) WriteGroupedNode(w, prop, prop->name, level + 1);
  w.NewLine();
  w.Indent(level);
  w.out += "</";
  w.out += schema->value;
  w.out += kSchemaGroupTail;
  w.out += '>';
  w.NewLine();
}

void WriteGroupedForm(Writer& w, const XMP_Node& tree, XMP_OptionBits options,
                      XMP_Index baseIndent) {
  if (!(options & kXMP_OmitPacketWrapper)) {
    WritePacketHeader(w, baseIndent);
    w.NewLine();
  }

  w.Indent(baseIndent);
  w.out += kGroupedOpen;
  if (!tree.name.empty()) {
    w.out += kGroupedAbout;
    AppendAttrValue(w.out, tree.name);
    w.out += '"';
  }
  w.out += kGroupedToolkit;
  w.out += kXMPCore_VersionText;
  w.out += '"';

  // pxmp: is in the set from the start so that compact nodes do not declare it; it is written once
  // below. rdf: is not in the set, because this form has no rdf:RDF element to declare it and an
  // rdf: qualifier needs the declaration.
  DeclaredPrefixes declared{"xml:", "pxmp:"};
  for (const XMP_Node* schema : tree.children)
    DeclareUsedNamespaces(w, declared, schema, baseIndent + 2);
  w.NewLine();
  w.Indent(baseIndent + 2);
  w.out += "xmlns:pxmp=\"";
  w.out += kXMP_NS_PlainXMP;
  w.out += '"';

  if (tree.children.empty()) {
    w.out += "/>";
  } else {
    w.out += '>';
    w.NewLine();
    for (const XMP_Node* schema : tree.children) WriteSchemaGroup(w, schema, baseIndent + 1);
    w.NewLine();
    w.Indent(baseIndent);
    w.out += kGroupedClose;
  }
  w.NewLine();
}

// ---------------------------------------------------------------------------

// Room for the text, guessed from the tree; it only saves reallocations.
size_t EstimateSize(const XMP_Node* node) {
  // The name counts twice because an element can have both a start and an end tag.
  size_t size = 2 * node->name.size() + node->value.size() + 32;
  for (const XMP_Node* child : node->children) size += EstimateSize(child);
  for (const XMP_Node* qual : node->qualifiers) size += EstimateSize(qual);
  return size;
}

// Spaces and line ends that fill padBytes bytes of output (an odd remainder
// of bytes is dropped in the wide encodings), ending in a line end.
void AppendPadding(std::string& out, size_t padBytes, const std::string& newline,
                   const std::string& space) {
  // newline and space are already in the output encoding, so the size of one space is the number
  // of bytes per character and the rest can be counted in characters.
  const size_t unit = space.size();
  // Too little room for a line end: only spaces are written, and none at all when padBytes is 0.
  if (padBytes < newline.size()) {
    for (size_t i = padBytes / unit; i > 0; --i) out += space;
    return;
  }
  const size_t newlineChars = newline.size() / unit;
  // Sets the final line end aside first. With 2048 bytes of UTF-8 and "\n", pad is 2047: twenty
  // lines of 101 characters take 2020, 27 spaces follow, and the last line end makes 2048.
  size_t pad = padBytes / unit - newlineChars;
  std::string line;
  for (size_t i = 0; i < kPaddingLineLength; ++i) line += space;
  line += newline;
  out.reserve(out.size() + padBytes);
  while (pad >= newlineChars + kPaddingLineLength) {
    out += line;
    pad -= newlineChars + kPaddingLineLength;
  }
  for (; pad > 0; --pad) out += space;
  out += newline;
}

// Callers handle UTF-8 themselves, so whatever is not UTF-16 is taken as UTF-32. The byte order is
// big-endian unless the little-endian bit is set.
void ConvertFromUTF8(const std::string& in, std::string* out, XMP_OptionBits encoding) {
  const auto* bytes = reinterpret_cast<const UTF8Unit*>(in.data());
  const bool bigEndian = (encoding & kXMP_LittleEndianBit) == 0;
  if (encoding & kXMP_UTF16Bit) {
    ConvertUTF8ToUTF16(bytes, in.size(), out, bigEndian);
  } else {
    ConvertUTF8ToUTF32(bytes, in.size(), out, bigEndian);
  }
}

}  // namespace

// Checks the options, settles the padding, builds the UTF-8 text, converts it if asked, then
// appends padding and trailer. The returned pointer refers to the shared outputString and not to a
// copy, so it holds only until that string is next changed, for instance by another call of this
// method.
void XMPMeta::SerializeToBuffer(XMP_StringPtr* rdfString, XMP_StringLen* rdfSize,
                                XMP_OptionBits options, XMP_StringLen padding,
                                XMP_StringPtr newline, XMP_StringPtr indent,
                                XMP_Index baseIndent) const {
  if ((options & kXMP_UTF16Bit) && (options & kXMP_UTF32Bit))
    XMP_Throw(kXMPError_BadOptions, "Can't use both _XMP_UTF16_Bit and _XMP_UTF32_Bit");
  if ((options & kXMP_LittleEndianBit) && !(options & (kXMP_UTF16Bit | kXMP_UTF32Bit)))
    XMP_Throw(kXMPError_BadOptions, "Can't use _XMP_LittleEndian_Bit by itself");
  const XMP_OptionBits encoding = options & kXMP_EncodingMask;
  const size_t unitSize = (options & kXMP_UTF16Bit) ? 2 : (options & kXMP_UTF32Bit) ? 4 : 1;

  const bool omitFormatting = (options & kXMP_OmitAllFormatting) != 0;
  const char* defaultIndent = (options & kXMP_UseGroupedFormat)   ? "  "
                              : (options & kXMP_UseCompactFormat) ? " "
                                                                  : "   ";
  // Without formatting a line end becomes a space and not an empty string, because several writers
  // rely on NewLine() alone to separate attributes and namespace declarations.
  const std::string newlineText = omitFormatting                          ? " "
                                  : (newline != nullptr && *newline != 0) ? newline
                                                                          : "\n";
  const std::string indentText = omitFormatting                        ? ""
                                 : (indent != nullptr && *indent != 0) ? indent
                                                                       : defaultIndent;

  // In this mode padding is the length in bytes of the whole packet; the actual padding is worked
  // out once the text exists. The branch comes before the read-only one, so a read-only packet of
  // exact size is still padded.
  if (options & kXMP_ExactPacketLength) {
    if (options & (kXMP_OmitPacketWrapper | kXMP_IncludeThumbnailPad))
      XMP_Throw(kXMPError_BadOptions, "Inconsistent options for exact size serialize");
    if (padding % unitSize != 0)
      XMP_Throw(kXMPError_BadOptions, "Exact size must be a multiple of the Unicode element");
  } else if (options & kXMP_ReadOnlyPacket) {
    if (options & (kXMP_OmitPacketWrapper | kXMP_IncludeThumbnailPad))
      XMP_Throw(kXMPError_BadOptions, "Inconsistent options for read-only packet");
    padding = 0;
  } else if (options & kXMP_OmitPacketWrapper) {
    if (options & kXMP_IncludeThumbnailPad)
      XMP_Throw(kXMPError_BadOptions, "Inconsistent options for non-packet serialize");
    padding = 0;
  } else {
    // A padding given by the caller is taken in bytes, while the defaults are scaled by the unit
    // size. For UTF-16 with the thumbnail pad this gives 4096 + 20000 = 24096 bytes. Data that
    // already has thumbnails gets no extra room.
    if (padding == 0) padding = kDefaultPadding * unitSize;
    if ((options & kXMP_IncludeThumbnailPad) && !DoesPropertyExist(kXMP_NS_XMP, "Thumbnails"))
      padding += kThumbnailPadding * unitSize;
  }

  std::string& out = XMPGlobals().outputString;
  out.clear();
  out.reserve(EstimateSize(&tree) + 1024);
  Writer w{out, newlineText, indentText};

  // The writers only reorder alt-text items, which every form of the tree
  // keeps with the "x-default" item first.
  XMP_Node& root = const_cast<XMP_Node&>(tree);
  if (options & kXMP_UseGroupedFormat) {
    WriteGroupedForm(w, root, options, baseIndent);
  } else {
    WriteRDFForm(w, root, options, baseIndent);
  }

  // Stays empty when the wrapper is omitted; padding is then 0 as well, so nothing follows the
  // body.
  std::string trailer;
  if (!(options & kXMP_OmitPacketWrapper))
    trailer = PacketTrailer(indentText, baseIndent, (options & kXMP_ReadOnlyPacket) != 0);

  const bool exact = (options & kXMP_ExactPacketLength) != 0;
  if (encoding == kXMP_EncodeUTF8) {
    if (exact) {
      // Checked before the subtraction, which would otherwise wrap around in an unsigned type. For
      // a size of 4096, a body of 1500 bytes and a trailer of 19, the padding is 2577.
      if (out.size() + trailer.size() > padding)
        XMP_Throw(kXMPError_Serialize, "Can't fit into specified packet size");
      padding -= out.size() + trailer.size();
    }
    AppendPadding(out, padding, newlineText, " ");
    out += trailer;
  } else {
    // Sizes are measured after conversion because they cannot be derived from the UTF-8 length: a
    // two-byte UTF-8 character takes two bytes in UTF-16, but so does a one-byte one.
    std::string body, wideTrailer, wideNewline, wideSpace;
    ConvertFromUTF8(out, &body, encoding);
    ConvertFromUTF8(trailer, &wideTrailer, encoding);
    ConvertFromUTF8(newlineText, &wideNewline, encoding);
    ConvertFromUTF8(" ", &wideSpace, encoding);
    if (exact) {
      if (body.size() + wideTrailer.size() > padding)
        XMP_Throw(kXMPError_Serialize, "Can't fit into specified packet size");
      padding -= body.size() + wideTrailer.size();
    }
    // Puts the converted text into the shared output string, since that is the string the result
    // pointer is taken from.
    out.swap(body);
    AppendPadding(out, padding, wideNewline, wideSpace);
    out += wideTrailer;
  }

  *rdfString = out.c_str();
  *rdfSize = out.size();
}

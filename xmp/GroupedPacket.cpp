// The grouped packet form: plain elements named after the properties, one
// group element per schema, and unqualified "kind", "value" and "sep"
// attributes in place of RDF syntax.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "xmp/ParseRDF.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// The colon is part of the suffix, 16 characters in all, so ReadGroupedPacket can match the end of
// a name and still cut out the prefix with its colon.
constexpr char kGroupSuffix[] = ":XMP_SchemaGroup";
constexpr size_t kGroupSuffixLen = sizeof(kGroupSuffix) - 1;

// Where ReadElement stands in the tree, which decides if a qualifier form is refused, demanded or
// merely allowed. ReadGroupedPacket passes the top-level value, the nested readers one of the
// other two.
enum ReadContext {
  kContext_TopLevelProperty,  // a property of a schema group; no qualifiers
  kContext_MustBeQualifier,
  kContext_Any,  // a field or an array item
};

[[noreturn]] void ThrowBadXMP(XMP_StringPtr message) { XMP_Throw(kXMPError_BadXMP, message); }

bool IsSpecialAttr(const XML_Node& attr) {
  return attr.nsURI.empty() && (attr.name == "value" || attr.name == "kind" || attr.name == "sep");
}

// ReadElement refuses these namespaces for ordinary names. The qualifiers xml:lang, rdf:type and
// rdf:resource are let through by name before this test.
bool IsReservedNamespace(std::string_view nsURI) {
  return nsURI == kXMP_NS_XML || nsURI == kXMP_NS_RDF || nsURI == kXMP_NS_PlainXMP;
}

bool IsArrayItemElement(const XML_Node& xmlNode) {
  return xmlNode.nsURI.empty() && xmlNode.name == "item";
}

// Returns a view, so the XML node must outlive the result; the readers hand it straight to the
// XMP_Node constructor.
std::string_view NodeNameFor(const XML_Node& xmlNode) {
  return IsArrayItemElement(xmlNode) ? std::string_view(kXMP_ArrayItemName)
                                     : std::string_view(xmlNode.name);
}

bool HasQualifierNamed(const XMP_Node* node, std::string_view name) {
  for (const XMP_Node* qual : node->qualifiers) {
    if (qual->name == name) return true;
  }
  return false;
}

// Links a finished node into its parent as a qualifier or as a child.
void AttachNode(XMP_Node* xmpParent, std::unique_ptr<XMP_Node> node, bool asQualifier) {
  if (!asQualifier) {
    // The pointer goes into the list before release(), so if push_back throws, the unique_ptr
    // still frees the node.
    xmpParent->children.push_back(node.get());
    node.release();
    return;
  }
  XMP_NodeOffspring& quals = xmpParent->qualifiers;
  if (node->name == "xml:lang") {
    // The language is kept at index 0 whatever the order of the input; the placing of rdf:type
    // relies on it.
    quals.insert(quals.begin(), node.get());
    xmpParent->options |= kXMP_PropHasLang;
  } else if (node->name == "rdf:type") {
    // With the qualifiers [xml:lang, a, b] the type lands at index 1, without a language at index
    // 0.
    const size_t at = ((xmpParent->options & kXMP_PropHasLang) && !quals.empty()) ? 1 : 0;
    quals.insert(quals.begin() + long(at), node.get());
    xmpParent->options |= kXMP_PropHasType;
  } else {
    quals.push_back(node.get());
  }
  node.release();
  xmpParent->options |= kXMP_PropHasQual;
}

void ReadElement(XMP_Node* xmpParent, const XML_Node& xmlElem, ReadContext context,
                 bool isTopLevel);

// A simple node from an element (its "value" attribute) or from an attribute.
void ReadSimpleNode(XMP_Node* xmpParent, const XML_Node& xmlNode, XMP_OptionBits options,
                    bool asQualifier) {
  // An unqualified name passes in one case, an "item" element read as a child of an array.
  // Elements were checked by ReadElement, but attributes come here directly from the readers, so
  // the test is needed for them.
  if (xmlNode.nsURI.empty() && !(IsArrayItemElement(xmlNode) && !asQualifier &&
                                 (xmpParent->options & kXMP_PropValueIsArray)))
    ThrowBadXMP("Properties, fields, and qualifiers must be in a namespace");

  if (asQualifier) options |= kXMP_PropIsQual;
  auto node = std::make_unique<XMP_Node>(xmpParent, NodeNameFor(xmlNode), options);

  if (xmlNode.kind == kAttrNode) {
    node->value = xmlNode.value;
  } else {
    // "value" gives the node its value, "kind" was already used by ReadElement, and the remaining
    // attributes become qualifiers by recursion. Attributes are read before child elements, so
    // HasQualifierNamed can catch a child qualifier that repeats an attribute.
    for (const XML_Node* attr : xmlNode.attributes) {
      if (attr->nsURI.empty() && attr->name == "value") {
        node->value = attr->value;
      } else if (!(attr->nsURI.empty() && attr->name == "kind")) {
        ReadSimpleNode(node.get(), *attr, 0, true);
      }
    }
    for (const XML_Node* child : xmlNode.children) {
      if (!child->IsWhitespaceNode())
        ReadElement(node.get(), *child, kContext_MustBeQualifier, false);
    }
  }

  if (!asQualifier) {
    AttachNode(xmpParent, std::move(node), false);
    return;
  }

  // This test has to wait until the attributes and children are read, because they are what would
  // give the node qualifiers of its own.
  const std::string& name = node->name;
  if ((name == "xml:lang" || name == "rdf:type" || name == "rdf:resource") &&
      !node->qualifiers.empty())
    ThrowBadXMP("xml:lang, rdf:type, and rdf:resource qualifiers must be simple");
  if (name == "rdf:resource") {
    // rdf:resource gets no node in the tree: it leaves the URI flag on the parent and is freed on
    // return. The composite test works because the struct and array readers set their form bits
    // before they read qualifiers.
    if (xmpParent->options & kXMP_CompositeBits)
      ThrowBadXMP("rdf:resource can only be applied to simple nodes");
    xmpParent->options |= kXMP_PropValueIsURI;
    return;
  }
  AttachNode(xmpParent, std::move(node), true);
}

void ReadStructNode(XMP_Node* xmpParent, const XML_Node& xmlElem, XMP_OptionBits options,
                    bool asQualifier, bool isCompact) {
  // The form bit must be on the node before its content is read, since ReadElement and
  // ReadSimpleNode look at the parent's options to tell structs, arrays and simple nodes apart.
  options |= kXMP_PropValueIsStruct;
  if (isCompact) options |= kXMP_PropIsCompact;
  if (asQualifier) options |= kXMP_PropIsQual;
  auto node = std::make_unique<XMP_Node>(xmpParent, NodeNameFor(xmlElem), options);

  for (const XML_Node* attr : xmlElem.attributes) {
    if (attr->nsURI.empty() && attr->name == "kind") continue;
    // A compact struct holds its simple fields as attributes.
    ReadSimpleNode(node.get(), *attr, 0, !isCompact);
  }
  for (const XML_Node* child : xmlElem.children) {
    if (child->IsWhitespaceNode()) continue;
    // In a compact struct the attributes are the fields, so child elements must be qualifiers. In
    // a regular struct the attributes are qualifiers, and an element may be a field or, with a
    // "-qual" kind, a qualifier.
    ReadElement(node.get(), *child, isCompact ? kContext_MustBeQualifier : kContext_Any, false);
  }

  AttachNode(xmpParent, std::move(node), asQualifier);
}

// Splits the "value" text of a compact array into simple items without qualifiers. Whitespace
// separates if "sep" is absent or a single space; a different "sep" value selects the "; " form.
void AppendCompactItems(XMP_Node* arrayNode, std::string_view text, const XML_Node* sepAttr) {
  auto appendItem = [arrayNode](std::string_view value) {
    auto item = std::make_unique<XMP_Node>(arrayNode, kXMP_ArrayItemName, value, 0);
    arrayNode->children.push_back(item.get());
    item.release();
  };
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };

  if (sepAttr == nullptr || sepAttr->value == " ") {
    size_t pos = 0;
    // Runs of whitespace count as one separator and make no item at the ends: " a  b " gives "a"
    // and "b", and blank text gives no items.
    while (true) {
      while (pos < text.size() && isSpace(text[pos])) ++pos;
      if (pos == text.size()) return;
      const size_t start = pos;
      while (pos < text.size() && !isSpace(text[pos])) ++pos;
      appendItem(text.substr(start, pos - start));
    }
  }

  // Items joined with "; ", a literal ';' written doubled.
  std::string item;
  for (size_t pos = 0; pos < text.size();) {
    // For "a;;b; c" the doubled semicolon adds one ';' to the item and "; " then closes it, giving
    // "a;b" and "c". A ';' before another character, or at the very end of the text, is kept as it
    // stands.
    if (text[pos] == ';' && pos + 1 < text.size()) {
      if (text[pos + 1] == ';') {
        item += ';';
        pos += 2;
        continue;
      }
      if (text[pos + 1] == ' ') {
        appendItem(std::move(item));
        item.clear();
        pos += 2;
        continue;
      }
    }
    item += text[pos++];
  }
  // The last item has no separator behind it. This runs without a condition, so empty text gives
  // one empty item in this form.
  appendItem(std::move(item));
}

void ReadArrayNode(XMP_Node* xmpParent, const XML_Node& xmlElem, XMP_OptionBits options,
                   bool asQualifier, bool isCompact, const XML_Node* valueAttr,
                   const XML_Node* sepAttr) {
  // The array bits are already in options, set by ReadElement from the kind. For a compact array
  // valueAttr must not be null, which ReadElement checks before the call; sepAttr may be null.
  if (isCompact) options |= kXMP_PropIsCompact;
  if (asQualifier) options |= kXMP_PropIsQual;
  auto node = std::make_unique<XMP_Node>(xmpParent, NodeNameFor(xmlElem), options);

  for (const XML_Node* attr : xmlElem.attributes) {
    if (IsSpecialAttr(*attr)) continue;
    ReadSimpleNode(node.get(), *attr, 0, true);
  }
  if (isCompact) AppendCompactItems(node.get(), valueAttr->value, sepAttr);
  for (const XML_Node* child : xmlElem.children) {
    if (child->IsWhitespaceNode()) continue;
    ReadElement(node.get(), *child, isCompact ? kContext_MustBeQualifier : kContext_Any, false);
  }
  // The items must be linked first. A compact array is left out because its items are made from
  // bare text and carry no xml:lang.
  if (!isCompact && (node->options & kXMP_PropIsAlt)) MarkLangAltArray(node.get());

  AttachNode(xmpParent, std::move(node), asQualifier);
}

// Collects the special attributes, derives the element's form and role from "kind" and the
// context, and checks its name against the siblings before one of the three readers builds the
// node. The readers call back here for child elements, so the same checks hold at each depth.
void ReadElement(XMP_Node* xmpParent, const XML_Node& xmlElem, ReadContext context,
                 bool isTopLevel) {
  const XML_Node* valueAttr = nullptr;
  const XML_Node* kindAttr = nullptr;
  const XML_Node* sepAttr = nullptr;
  for (const XML_Node* attr : xmlElem.attributes) {
    if (!attr->nsURI.empty()) continue;
    if (attr->name == "value") {
      if (valueAttr != nullptr) ThrowBadXMP("XML element has multiple \"value\" attributes");
      valueAttr = attr;
    } else if (attr->name == "kind") {
      if (kindAttr != nullptr) ThrowBadXMP("XML element has multiple \"kind\" attributes");
      kindAttr = attr;
    } else if (attr->name == "sep") {
      if (sepAttr != nullptr) ThrowBadXMP("XML element has multiple \"sep\" attributes");
      sepAttr = attr;
    } else {
      ThrowBadXMP("Non-special XML attribute must be in a namespace");
    }
  }

  bool isQualifier = false, isCompact = false;
  XMP_OptionBits form = 0;  // 0 for a simple node

  if (kindAttr != nullptr && kindAttr->value != "qual") {
    // The kind is peeled from both ends: "c-bag-qual" loses "c-" and sets isCompact, loses "-qual"
    // and sets isQualifier, and leaves "bag". A bare "qual" means a simple qualifier and goes to
    // the next branch.
    std::string kind(kindAttr->value);
    if (kind.compare(0, 2, "c-") == 0) {
      isCompact = true;
      kind.erase(0, 2);
    }
    const size_t dash = kind.find('-');
    if (dash != std::string::npos) {
      // The text from the first dash on must be exactly "-qual", so both "bag-x" and "bag-qual-x"
      // are refused.
      if (kind.compare(dash, std::string::npos, "-qual") != 0)
        ThrowBadXMP("Bad suffix for \"kind\" attribute value");
      if (context == kContext_TopLevelProperty)
        ThrowBadXMP("Unexpected compound qualifier element");
      isQualifier = true;
      kind.erase(dash);
    } else if (context == kContext_MustBeQualifier) {
      ThrowBadXMP("Compound qualifier element missing \"-qual\" kind suffix");
    }

    if (kind == "struct") {
      form = kXMP_PropValueIsStruct;
    } else if (kind == "bag") {
      form = kXMP_PropValueIsArray;
    } else if (kind == "seq") {
      form = kXMP_PropValueIsArray | kXMP_PropIsOrdered;
    } else if (kind == "alt") {
      form = kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt;
    } else {
      ThrowBadXMP("Bad value for \"kind\" attribute");
    }

    // A compact array has its items in the "value" text and cannot do without it. A compact struct
    // takes the other branch, because its fields are attributes of their own.
    if (isCompact && (form & kXMP_PropValueIsArray)) {
      if (valueAttr == nullptr) ThrowBadXMP("Compact array must have a \"value\" attribute");
    } else {
      if (valueAttr != nullptr)
        ThrowBadXMP("Struct or regular array can't have a \"value\" attribute");
      if (sepAttr != nullptr) ThrowBadXMP("Only compact arrays may have a \"sep\" attribute");
    }
  } else if (kindAttr != nullptr) {
    if (context == kContext_TopLevelProperty) ThrowBadXMP("Unexpected simple qualifier element");
    if (valueAttr == nullptr)
      ThrowBadXMP("Simple qualifier element must have a \"value\" attribute");
    if (sepAttr != nullptr) ThrowBadXMP("Simple qualifier element has a \"sep\" attribute");
    isQualifier = true;
  } else {
    if (context == kContext_MustBeQualifier)
      ThrowBadXMP("Simple qualifier element must have a \"kind\" attribute");
    if (valueAttr == nullptr) ThrowBadXMP("Simple child element must have a \"value\" attribute");
    if (sepAttr != nullptr) ThrowBadXMP("Simple child element has a \"sep\" attribute");
  }

  XMP_OptionBits options = 0;
  const std::string_view name = xmlElem.name;
  if (isQualifier) {
    if (xmlElem.nsURI.empty()) ThrowBadXMP("Qualifiers must be in a namespace");
    if (name == "xml:lang" || name == "rdf:type" || name == "rdf:resource") {
      if (form != 0) ThrowBadXMP("xml:lang, rdf:type, and rdf:resource qualifiers must be simple");
    } else if (IsReservedNamespace(xmlElem.nsURI)) {
      ThrowBadXMP("Improper use of xml:, pxmp:, or rdf: namespace");
    }
    // The parent's attributes were read before its child elements, so this also finds a qualifier
    // that was given as an attribute.
    if (HasQualifierNamed(xmpParent, name)) ThrowBadXMP("Duplicate qualifier node");
  } else {
    // At top level xmpParent is the schema node, so its parent is the tree root, which records
    // that the tree holds aliases.
    if (isTopLevel && FindAlias(name) != nullptr) {
      options |= kXMP_PropIsAlias;
      xmpParent->parent->options |= kXMP_PropHasAliases;
    }
    if (xmpParent->options & kXMP_PropValueIsArray) {
      if (!IsArrayItemElement(xmlElem)) ThrowBadXMP("Array item elements must be named \"item\"");
    } else {
      // Names must be unique among fields and properties. Array items are kept out of this search,
      // as they share one name and the second would be refused.
      if (LocateChildNode(xmpParent, name, false) != nullptr)
        ThrowBadXMP("Duplicate named property node");
      if (xmlElem.nsURI.empty()) ThrowBadXMP("Properties and fields, must be in a namespace");
      if (IsReservedNamespace(xmlElem.nsURI))
        ThrowBadXMP("Improper use of xml:, pxmp:, or rdf: namespace");
    }
  }

  // ReadStructNode sets its form bit itself, while the array bits differ by kind and are passed on
  // in options.
  if (form == 0) {
    ReadSimpleNode(xmpParent, xmlElem, options, isQualifier);
  } else if (form & kXMP_PropValueIsStruct) {
    ReadStructNode(xmpParent, xmlElem, options, isQualifier, isCompact);
  } else {
    ReadArrayNode(xmpParent, xmlElem, options | form, isQualifier, isCompact, valueAttr, sepAttr);
  }
}

}  // namespace

// Builds directly into xmpTree, so a throw leaves the properties read so far in the tree.
void ReadGroupedPacket(XMP_Node* xmpTree, const XML_Node& packetNode, XMP_OptionBits /*options*/) {
  for (const XML_Node* attr : packetNode.attributes) {
    if (attr->name == "pxmp:about") xmpTree->name = attr->value;
  }

  for (const XML_Node* group : packetNode.children) {
    if (group->IsWhitespaceNode() || group->kind == kPINode) continue;
    const std::string_view groupName = group->name;
    // A bare suffix with nothing before it is refused too, and the size test comes first so that
    // the subtraction behind it cannot wrap.
    if (group->kind != kElemNode || groupName.size() <= kGroupSuffixLen ||
        groupName.compare(groupName.size() - kGroupSuffixLen, kGroupSuffixLen, kGroupSuffix) != 0)
      ThrowBadXMP("Children of pxmp:XMP_Packet must be groupNS:XMP_SchemaGroup elements");

    // The + 1 keeps the colon: "dc:XMP_SchemaGroup" has 18 characters and the suffix 16, so the
    // prefix is the first 3, "dc:".
    const std::string_view prefix = groupName.substr(0, groupName.size() - kGroupSuffixLen + 1);
    const std::string* nsURI = FindNamespaceURI(prefix);
    if (nsURI == nullptr)
      ThrowBadXMP("Children of pxmp:XMP_Packet must be groupNS:XMP_SchemaGroup elements");
    const std::string groupURI = *nsURI;
    XMP_Node* schema = LocateSchemaNode(xmpTree, groupURI, true);
    // The group stands in the input, so its schema counts as explicit even if the group holds no
    // property.
    schema->options &= ~kXMP_NodeIsImplicit;

    for (const XML_Node* prop : group->children) {
      if (prop->IsWhitespaceNode()) continue;
      if (prop->nsURI != groupURI) ThrowBadXMP("Top level property in wrong XMP_SchemaGroup");
      ReadElement(schema, *prop, kContext_TopLevelProperty, true);
    }
  }
}

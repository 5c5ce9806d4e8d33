// The subset of RDF/XML that XMP packets use. Names are compared as prefixed
// strings: the XML adapter built every name with the registry's prefix.

#include "xmp/ParseRDF.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Notify.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// Marks a struct that received an rdf:value child until it is folded into a
// qualified simple value; never left in a finished tree.
constexpr XMP_OptionBits kRDFMark_HasValueElem = kXMP_CommasInItems;

enum RDFTermKind {
  kRDFTerm_Other = 0,
  kRDFTerm_RDF = 1,
  kRDFTerm_ID = 2,
  kRDFTerm_about = 3,
  kRDFTerm_parseType = 4,
  kRDFTerm_resource = 5,
  kRDFTerm_nodeID = 6,
  kRDFTerm_datatype = 7,
  kRDFTerm_Description = 8,
  kRDFTerm_li = 9,
  kRDFTerm_aboutEach = 10,
  kRDFTerm_aboutEachPrefix = 11,
  kRDFTerm_bagID = 12,
};

// A name missing from the table is kRDFTerm_Other even with the rdf: prefix. So rdf:value,
// rdf:type, rdf:Bag, rdf:Seq and rdf:Alt pass wherever ordinary names do, and the functions below
// compare them as strings where they matter.
RDFTermKind GetRDFTermKind(std::string_view name) {
  if (name.size() <= 4 || name.compare(0, 4, "rdf:") != 0) return kRDFTerm_Other;
  static constexpr struct {
    std::string_view name;
    RDFTermKind kind;
  } kTerms[] = {
      {"rdf:RDF", kRDFTerm_RDF},
      {"rdf:ID", kRDFTerm_ID},
      {"rdf:about", kRDFTerm_about},
      {"rdf:parseType", kRDFTerm_parseType},
      {"rdf:resource", kRDFTerm_resource},
      {"rdf:nodeID", kRDFTerm_nodeID},
      {"rdf:datatype", kRDFTerm_datatype},
      {"rdf:Description", kRDFTerm_Description},
      {"rdf:li", kRDFTerm_li},
      {"rdf:aboutEach", kRDFTerm_aboutEach},
      {"rdf:aboutEachPrefix", kRDFTerm_aboutEachPrefix},
      {"rdf:bagID", kRDFTerm_bagID},
  };
  for (const auto& term : kTerms) {
    if (name == term.name) return term.kind;
  }
  return kRDFTerm_Other;
}

// rdf:li is the one listed term that may name a property; AddChildNode later checks that its
// parent is an array.
bool IsPropertyElementName(RDFTermKind kind) {
  return kind == kRDFTerm_Other || kind == kRDFTerm_li;
}

// An internal check that valid input never fails; the client hears of it
// before the parse ends.
#define RDF_Enforce(cond)                                                                          \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      static constexpr char kEnforceMessage[] =                                                    \
          "XMP_Enforce failed: " #cond " in " __FILE_NAME__ " at line " XMP_ENFORCE_STR(__LINE__); \
      SendNotification(kEnforceMessage);                                                           \
      XMP_Throw(kXMPError_CheckFailed, kEnforceMessage);                                           \
    }                                                                                              \
  } while (false)

// ---------------------------------------------------------------------------
// Building the XMP nodes

// The duplicate check of named children, with a hash of the names for
// parents that have many (a linear search per added child is quadratic in
// wide schemas and structs). While the RDF is walked children are only
// appended, except that an rdf:value goes in front (that parent's names
// are dropped) and FixupQualifiedNode rearranges and deletes nodes (all
// names are dropped). The names are views of the nodes' own names.
class SiblingNames {
 public:
  // The set catches up on demand: hashed counts the leading children already entered, so with 20
  // hashed and 21 present one name is added. This holds only while children are appended, and a
  // change at the front or a removal needs Forget or ForgetAll.
  bool HasChild(XMP_Node* parent, std::string_view name) {
    const XMP_NodeOffspring& children = parent->children;
    // LocateChildNode also refuses parents that take no named children.
    if (children.size() < kMinHashed ||
        !(parent->options & (kXMP_NodeIsSchema | kXMP_PropValueIsStruct)))
      return LocateChildNode(parent, name, false) != nullptr;
    Entry& entry = fEntries[parent];
    for (; entry.hashed < children.size(); ++entry.hashed)
      entry.names.insert(children[entry.hashed]->name);
    return entry.names.count(name) != 0;
  }
  void Forget(const XMP_Node* parent) { fEntries.erase(parent); }
  // Entries are keyed by node address. One left behind for a deleted node could be taken for that
  // of a new node at the same address, and its views would point to freed names.
  void ForgetAll() { fEntries.clear(); }

 private:
  // Parents with up to 15 children are searched linearly and get no entry.
  static constexpr size_t kMinHashed = 16;
  struct Entry {
    size_t hashed = 0;
    std::unordered_set<std::string_view> names;
  };
  std::unordered_map<const XMP_Node*, Entry> fEntries;
};

// The names of the parse running on this thread.
thread_local SiblingNames* tSiblingNames = nullptr;

// Without a ParseRDF running on this thread there is no hash, and the linear search gives the same
// answer.
bool HasNamedChild(XMP_Node* parent, std::string_view name) {
  if (tSiblingNames) return tSiblingNames->HasChild(parent, name);
  return LocateChildNode(parent, name, false) != nullptr;
}

// Creates the node for an element or attribute and links it; the tree owns the returned pointer.
// With isTopLevel, xmpParent must be the root, and the node goes below the schema of its namespace
// instead. The parent's form bits must be set before the call, because the rdf:value and rdf:li
// checks read them.
XMP_Node* AddChildNode(XMP_Node* xmpParent, const XML_Node& xmlNode, std::string_view value,
                       bool isTopLevel) {
  if (xmlNode.nsURI.empty())
    XMP_Throw(kXMPError_BadRDF, "XML namespace required for all elements and attributes");

  const std::string_view childName = xmlNode.name;
  const bool isArrayItem = childName == "rdf:li";
  const bool isValueNode = childName == "rdf:value";
  XMP_OptionBits childOptions = 0;

  if (isTopLevel) {
    XMP_Node* root = xmpParent;
    // From here on xmpParent is the schema node, created if it was absent, while root is kept for
    // the alias flag.
    xmpParent = LocateSchemaNode(root, xmlNode.nsURI, true);
    xmpParent->options &= ~kXMP_NodeIsImplicit;
    if (FindAlias(childName) != nullptr) {
      childOptions |= kXMP_PropIsAlias;
      root->options |= kXMP_PropHasAliases;
    }
  }

  if (!isArrayItem && !isValueNode && HasNamedChild(xmpParent, childName))
    XMP_Throw(kXMPError_BadXMP, "Duplicate property or field node");

  auto newChild = std::make_unique<XMP_Node>(xmpParent, childName, value, childOptions);
  XMP_NodeOffspring& siblings = xmpParent->children;
  if (isValueNode && !siblings.empty()) {
    // The insert shifts the children that the hash counts by index, so this parent's names must go
    // first. FixupQualifiedNode relies on the rdf:value being at index 0.
    if (tSiblingNames) tSiblingNames->Forget(xmpParent);
    siblings.insert(siblings.begin(), newChild.get());
  } else {
    siblings.push_back(newChild.get());
  }
  XMP_Node* child = newChild.release();

  if (isValueNode) {
    if (isTopLevel || !(xmpParent->options & kXMP_PropValueIsStruct))
      XMP_Throw(kXMPError_BadRDF, "Misplaced rdf:value element");
    // The struct cannot be folded yet, as more fields may follow. The function that made the
    // parent looks for this mark once all children are read, then calls FixupQualifiedNode.
    xmpParent->options |= kRDFMark_HasValueElem;
  }
  if (isArrayItem) {
    if (!(xmpParent->options & kXMP_PropValueIsArray))
      XMP_Throw(kXMPError_BadRDF, "Misplaced rdf:li element");
    // The checks above needed the RDF name; in the finished tree an item carries the common item
    // name.
    child->name = kXMP_ArrayItemName;
  }
  return child;
}

void AddQualifierNode(XMP_Node* xmpParent, std::string_view name, std::string_view value) {
  // pxmp:compact becomes an option of the parent and gets no node. The parent's form must already
  // be set, or the test refuses it.
  if (name == "pxmp:compact") {
    if (!(xmpParent->options & kXMP_CompositeBits))
      XMP_Throw(kXMPError_BadXMP, "Only structs and arrays can be compact");
    xmpParent->options |= kXMP_PropIsCompact;
    return;
  }

  auto newQual = std::make_unique<XMP_Node>(xmpParent, name, value, kXMP_PropIsQual);
  XMP_NodeOffspring& quals = xmpParent->qualifiers;
  if (name == "xml:lang") {
    // The language goes to index 0 and the type right behind it, or to index 0 without a language;
    // FixupQualifiedNode checks that a node flagged with a language has it in front.
    quals.insert(quals.begin(), newQual.get());
    xmpParent->options |= kXMP_PropHasLang;
  } else if (name == "rdf:type") {
    const size_t at = ((xmpParent->options & kXMP_PropHasLang) && !quals.empty()) ? 1 : 0;
    quals.insert(quals.begin() + at, newQual.get());
    xmpParent->options |= kXMP_PropHasType;
  } else {
    quals.push_back(newQual.get());
  }
  newQual.release();
  xmpParent->options |= kXMP_PropHasQual;
}

void AddQualifierNode(XMP_Node* xmpParent, const XML_Node& attr) {
  if (attr.nsURI.empty())
    XMP_Throw(kXMPError_BadRDF, "XML namespace required for all elements and attributes");
  AddQualifierNode(xmpParent, attr.name, attr.value);
}

// The caller can leave out leading entries with from; FixupQualifiedNode passes 1 to skip the
// value node.
bool HasNamedNode(const XMP_NodeOffspring& nodes, std::string_view name, size_t from = 0) {
  for (size_t i = from; i < nodes.size(); ++i) {
    if (nodes[i]->name == name) return true;
  }
  return false;
}

// Moves an entry from one list to the front or back of another; the node is
// in exactly one list at every moment.
void MoveNode(XMP_NodeOffspring* from, size_t index, XMP_NodeOffspring* to, bool toFront) {
  // The insert comes before the erase, so if it throws, the source list still holds the node. The
  // two lists must be different ones, or index would point at another node after an insert in
  // front.
  XMP_Node* node = (*from)[index];
  if (toFront) {
    to->insert(to->begin(), node);
  } else {
    to->push_back(node);
  }
  from->erase(from->begin() + long(index));
}

// A struct whose first child is rdf:value becomes a simple (or composite)
// value with the other children as qualifiers.
void FixupQualifiedNode(XMP_Node* xmpParent) {
  // Nodes are moved and deleted below, which would leave stale names and addresses in the hash.
  if (tSiblingNames) tSiblingNames->ForgetAll();
  RDF_Enforce((xmpParent->options & kXMP_PropValueIsStruct) && !xmpParent->children.empty());
  // For example, a struct ns:p with the children rdf:value = "x" and ns:q = "y" ends as the simple
  // node ns:p with the value "x" and the qualifier ns:q = "y".
  XMP_Node* valueNode = xmpParent->children[0];
  RDF_Enforce(valueNode->name == "rdf:value");

  XMP_NodeOffspring& parentQuals = xmpParent->qualifiers;
  // This is the largest number of qualifiers that can result, from the parent, the value and the
  // fields, so the moves below do not reallocate the list.
  xmpParent->qualifiers.reserve(parentQuals.size() + valueNode->qualifiers.size() +
                                xmpParent->children.size());

  // The value's own qualifiers go first, its language in front.
  if (valueNode->options & kXMP_PropHasLang) {
    // A language on the property element and another on its rdf:value would both end up on the
    // same node.
    if (xmpParent->options & kXMP_PropHasLang)
      XMP_Throw(kXMPError_BadXMP, "Redundant xml:lang for rdf:value element");
    RDF_Enforce(!valueNode->qualifiers.empty() && valueNode->qualifiers[0]->name == "xml:lang");
    XMP_Node* langQual = valueNode->qualifiers[0];
    MoveNode(&valueNode->qualifiers, 0, &parentQuals, true);
    langQual->parent = xmpParent;
    // The bit follows the qualifier to the parent, since the value node no longer has a language.
    valueNode->options &= ~kXMP_PropHasLang;
    xmpParent->options |= kXMP_PropHasLang;
  }
  // MoveNode erases index 0, so the next qualifier moves up and the loop ends with an empty list.
  // Each name is tested against the fields still to be converted as well as the qualifiers already
  // there.
  while (!valueNode->qualifiers.empty()) {
    XMP_Node* qual = valueNode->qualifiers[0];
    // Both lists end up as qualifiers of the parent.
    if (HasNamedNode(xmpParent->children, qual->name, 1) || HasNamedNode(parentQuals, qual->name))
      XMP_Throw(kXMPError_BadXMP, "Duplicate qualifier node");
    MoveNode(&valueNode->qualifiers, 0, &parentQuals, false);
    qual->parent = xmpParent;
  }

  // The other fields of the struct become qualifiers.
  while (xmpParent->children.size() > 1) {
    // The value node stays at index 0 and each pass removes the entry behind it, so the next field
    // is again at index 1.
    XMP_Node* field = xmpParent->children[1];
    if (field->name == "pxmp:compact") {
      if (!(xmpParent->options & kXMP_CompositeBits))
        XMP_Throw(kXMPError_BadXMP, "Only structs and arrays can be compact");
      xmpParent->options |= kXMP_PropIsCompact;
      // A compact marker is an option and no qualifier. It leaves the list before it is deleted,
      // so the tree holds no pointer to a freed node.
      xmpParent->children.erase(xmpParent->children.begin() + 1);
      delete field;
      continue;
    }
    field->options |= kXMP_PropIsQual;
    if (field->name == "xml:lang") {
      if (xmpParent->options & kXMP_PropHasLang)
        XMP_Throw(kXMPError_BadXMP, "Duplicate xml:lang qualifier");
      xmpParent->options |= kXMP_PropHasLang;
      // The language goes in front of qualifiers already collected, while other fields are
      // appended in the order of the input.
      MoveNode(&xmpParent->children, 1, &parentQuals, true);
    } else {
      if (HasNamedNode(parentQuals, field->name))
        XMP_Throw(kXMPError_BadXMP, "Duplicate qualifier node");
      if (field->name == "rdf:type") xmpParent->options |= kXMP_PropHasType;
      MoveNode(&xmpParent->children, 1, &parentQuals, false);
    }
  }
  if (!parentQuals.empty()) xmpParent->options |= kXMP_PropHasQual;

  // The value node's value and children take the struct's place.
  xmpParent->options &= ~(kXMP_PropValueIsStruct | kRDFMark_HasValueElem);
  // The struct bit has to be cleared before this merge. If the value is itself a struct, its own
  // bit comes in here and must stay; array, URI and similar bits arrive the same way.
  xmpParent->options |= valueNode->options;
  xmpParent->value.swap(valueNode->value);
  // Only the value node is left in the list, so after the erase the swap gives it an empty one.
  // Its qualifiers were moved out above, so the delete at the end frees nothing the parent has
  // taken over.
  xmpParent->children.erase(xmpParent->children.begin());
  xmpParent->children.swap(valueNode->children);
  // The adopted children still point at the value node, which is about to be deleted.
  for (XMP_Node* child : xmpParent->children) child->parent = xmpParent;
  delete valueNode;
}

// ---------------------------------------------------------------------------
// The grammar

void NodeElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel);
void PropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel);

// Ordinary attributes of a node element are shorthand for simple properties: at top level they go
// to the schema of their namespace, deeper down they become children of xmpParent. rdf:ID and
// rdf:nodeID are checked but not stored.
void NodeElementAttrs(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  int exclusiveAttrs = 0;
  for (const XML_Node* attr : xmlNode.attributes) {
    switch (GetRDFTermKind(attr->name)) {
      case kRDFTerm_ID:
      case kRDFTerm_nodeID:
      case kRDFTerm_about:
        // One counter serves all three terms, so a second one throws in whatever mix they come,
        // such as rdf:about with rdf:ID.
        if (++exclusiveAttrs > 1)
          XMP_Throw(kXMPError_BadRDF, "Mutally exclusive about, ID, nodeID attributes");
        if (isTopLevel && attr->name == "rdf:about") {
          // The about name of the whole packet; every top-level node agrees.
          XMP_Node* root = xmpParent;
          if (root->name.empty()) {
            root->name = attr->value;
          } else if (root->name != std::string_view(attr->value)) {
            XMP_Throw(kXMPError_BadXMP, "Mismatched top level rdf:about values");
          }
        }
        break;
      case kRDFTerm_Other:
        AddChildNode(xmpParent, *attr, attr->value, isTopLevel);
        break;
      default:
        XMP_Throw(kXMPError_BadRDF, "Invalid nodeElement attribute");
    }
  }
}

// Text between the property elements passes if it is whitespace, as indented markup has it; other
// text is refused.
void PropertyElementList(XMP_Node* xmpParent, const XML_Node& xmlParent, bool isTopLevel) {
  for (const XML_Node* child : xmlParent.children) {
    if (child->IsWhitespaceNode()) continue;
    if (child->kind != kElemNode)
      XMP_Throw(kXMPError_BadRDF, "Expected property element node not found");
    PropertyElement(xmpParent, *child, isTopLevel);
  }
}

// The element gets no node of its own: its attributes and children go straight into xmpParent.
// Below the top level rdf:Bag, rdf:Seq and rdf:Alt pass as typed nodes, because GetRDFTermKind
// gives kRDFTerm_Other for them.
void NodeElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  const RDFTermKind nodeTerm = GetRDFTermKind(xmlNode.name);
  if (nodeTerm != kRDFTerm_Description && nodeTerm != kRDFTerm_Other)
    XMP_Throw(kXMPError_BadRDF, "Node element must be rdf:Description or typedNode");
  if (isTopLevel && nodeTerm == kRDFTerm_Other)
    XMP_Throw(kXMPError_BadXMP, "Top level typedNode not allowed");
  NodeElementAttrs(xmpParent, xmlNode, isTopLevel);
  PropertyElementList(xmpParent, xmlNode, isTopLevel);
}

void ResourcePropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  // Change logs of an old writer; nothing of the data model.
  if (isTopLevel && xmlNode.name == "iX:changes") return;

  // The node is linked while still empty. Its form comes from the name of the nested element, and
  // NodeElement then fills it with that element's content.
  XMP_Node* newCompound = AddChildNode(xmpParent, xmlNode, "", isTopLevel);

  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "xml:lang") {
      AddQualifierNode(newCompound, *attr);
    } else if (attr->name != "rdf:ID") {
      XMP_Throw(kXMPError_BadRDF, "Invalid attribute for resource property element");
    }
  }

  const XML_NodeVector& children = xmlNode.children;
  size_t childNum = 0;
  while (childNum < children.size() && children[childNum]->IsWhitespaceNode()) ++childNum;
  // A property element with nothing but whitespace inside has no value element to read, and this
  // test also keeps the index below in range.
  if (childNum == children.size())
    XMP_Throw(kXMPError_BadRDF, "Missing child of resource property element");
  const XML_Node& valueElem = *children[childNum];
  if (valueElem.kind != kElemNode)
    XMP_Throw(kXMPError_BadRDF, "Children of resource property element must be XML elements");

  // The form must be set before NodeElement runs, since AddChildNode accepts rdf:li only below an
  // array and rdf:value only below a struct.
  if (valueElem.name == "rdf:Bag") {
    newCompound->options |= kXMP_PropValueIsArray;
  } else if (valueElem.name == "rdf:Seq") {
    newCompound->options |= kXMP_PropValueIsArray | kXMP_PropIsOrdered;
  } else if (valueElem.name == "rdf:Alt") {
    newCompound->options |= kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt;
  } else {
    newCompound->options |= kXMP_PropValueIsStruct;
    if (valueElem.name != "rdf:Description") {
      // A typed node is read as a struct with its type in an rdf:type qualifier. For the element
      // st:Job the value is the namespace URI with "Job" appended directly, without the prefix or
      // the colon.
      const size_t colon = valueElem.name.find(':');
      if (colon == std::string::npos)
        XMP_Throw(kXMPError_BadXMP, "All XML elements must be in a namespace");
      AddQualifierNode(
          newCompound, "rdf:type",
          std::string(valueElem.nsURI).append(std::string_view(valueElem.name).substr(colon + 1)));
    }
  }

  NodeElement(newCompound, valueElem, false);

  // Both steps need the complete list of children. The mark is set on structs only, so one node
  // does not need both; an rdf:value that is itself an rdf:Alt had its MarkLangAltArray call when
  // it was read.
  if (newCompound->options & kRDFMark_HasValueElem) {
    FixupQualifiedNode(newCompound);
  } else if (newCompound->options & kXMP_PropIsAlt) {
    MarkLangAltArray(newCompound);
  }

  // A property has one value element, so anything but whitespace behind it is refused. By now the
  // value is in the tree and stays there if this throws.
  for (++childNum; childNum < children.size(); ++childNum) {
    if (!children[childNum]->IsWhitespaceNode())
      XMP_Throw(kXMPError_BadRDF, "Invalid child of resource property element");
  }
}

void LiteralPropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  XMP_Node* newChild = AddChildNode(xmpParent, xmlNode, "", isTopLevel);

  // The language becomes a qualifier, while rdf:ID and rdf:datatype are accepted and dropped.
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "xml:lang") {
      AddQualifierNode(newChild, *attr);
    } else if (attr->name != "rdf:ID" && attr->name != "rdf:datatype") {
      XMP_Throw(kXMPError_BadRDF, "Invalid attribute for literal property element");
    }
  }

  // The first pass refuses children that are not text and adds up their sizes, so the second can
  // append to a value reserved once. An element without children keeps the empty value.
  size_t textSize = 0;
  for (const XML_Node* child : xmlNode.children) {
    if (child->kind != kCDataNode)
      XMP_Throw(kXMPError_BadRDF, "Invalid child of literal property element");
    textSize += child->value.size();
  }
  newChild->value.reserve(textSize);
  for (const XML_Node* child : xmlNode.children) newChild->value += child->value;
}

void ParseTypeResourcePropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode,
                                      bool isTopLevel) {
  XMP_Node* newStruct = AddChildNode(xmpParent, xmlNode, "", isTopLevel);
  // The fields stand directly inside the property element, with no nested element to tell the
  // form, so the struct bit is set here, before PropertyElementList adds children that may include
  // rdf:value.
  newStruct->options |= kXMP_PropValueIsStruct;

  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "rdf:parseType" || attr->name == "rdf:ID") continue;
    if (attr->name != "xml:lang")
      XMP_Throw(kXMPError_BadRDF, "Invalid attribute for ParseTypeResource property element");
    AddQualifierNode(newStruct, *attr);
  }

  PropertyElementList(newStruct, xmlNode, false);
  if (newStruct->options & kRDFMark_HasValueElem) FixupQualifiedNode(newStruct);
}

// Reads a property whose data is all in attributes, in two passes. The first finds the attribute
// that gives the value and refuses bad combinations before a node exists. The second attaches the
// rest, because whether they are fields or qualifiers depends on the whole set.
void EmptyPropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  if (!xmlNode.children.empty())
    XMP_Throw(kXMPError_BadRDF,
              "Nested content not allowed with rdf:resource or property attributes");

  bool hasPropertyAttrs = false, hasResourceAttr = false, hasNodeIDAttr = false,
       hasValueAttr = false;
  const XML_Node* valueNode = nullptr;  // the attribute that gives the value

  for (const XML_Node* attr : xmlNode.attributes) {
    switch (GetRDFTermKind(attr->name)) {
      case kRDFTerm_ID:
        break;
      case kRDFTerm_resource:
        // Attributes may come in either order, so each conflict is tested in the branches of both
        // partners.
        if (hasNodeIDAttr)
          XMP_Throw(kXMPError_BadRDF,
                    "Empty property element can't have both rdf:resource and rdf:nodeID");
        if (hasValueAttr)
          XMP_Throw(kXMPError_BadXMP,
                    "Empty property element can't have both rdf:value and rdf:resource");
        hasResourceAttr = true;
        valueNode = attr;
        break;
      case kRDFTerm_nodeID:
        if (hasResourceAttr)
          XMP_Throw(kXMPError_BadRDF,
                    "Empty property element can't have both rdf:resource and rdf:nodeID");
        hasNodeIDAttr = true;
        break;
      case kRDFTerm_Other:
        // rdf:value has no term of its own and arrives here as kRDFTerm_Other, so it is told apart
        // by name.
        if (attr->name == "rdf:value") {
          if (hasResourceAttr)
            XMP_Throw(kXMPError_BadXMP,
                      "Empty property element can't have both rdf:value and rdf:resource");
          hasValueAttr = true;
          valueNode = attr;
        } else if (attr->name != "xml:lang") {
          hasPropertyAttrs = true;
        }
        break;
      default:
        XMP_Throw(kXMPError_BadRDF, "Unrecognized attribute of empty property element");
    }
  }

  XMP_Node* childNode = AddChildNode(xmpParent, xmlNode, "", isTopLevel);
  bool childIsStruct = false;
  // With rdf:resource="u" and ns:q="v" the node is simple, has the value "u" and the URI flag, and
  // ns:q becomes a qualifier. With ns:q="v" alone it is a struct with the field ns:q. With neither
  // it is simple and empty. valueNode is set whenever one of the two flags is.
  if (hasValueAttr || hasResourceAttr) {
    childNode->value = valueNode->value;
    if (!hasValueAttr) childNode->options |= kXMP_PropValueIsURI;
  } else if (hasPropertyAttrs) {
    childNode->options |= kXMP_PropValueIsStruct;
    childIsStruct = true;
  }

  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr == valueNode) continue;
    switch (GetRDFTermKind(attr->name)) {
      case kRDFTerm_ID:
      case kRDFTerm_nodeID:
        break;
      case kRDFTerm_Other:
        // The language belongs to the property itself, so it stays a qualifier even when the other
        // attributes become fields.
        if (childIsStruct && attr->name != "xml:lang") {
          AddChildNode(childNode, *attr, attr->value, false);
        } else {
          AddQualifierNode(childNode, *attr);
        }
        break;
      default:
        XMP_Throw(kXMPError_BadRDF, "Unrecognized attribute of empty property element");
    }
  }
}

// Chooses the form of a property element by its attributes first and by its content if they settle
// nothing, then hands the whole element to one function.
void PropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  if (!IsPropertyElementName(GetRDFTermKind(xmlNode.name)))
    XMP_Throw(kXMPError_BadRDF, "Invalid property element name");

  const XML_NodeVector& attrs = xmlNode.attributes;
  // The other forms take at most xml:lang, rdf:ID and one of rdf:datatype or rdf:parseType. A
  // fourth attribute therefore leaves only the empty form, which does its own checks.
  if (attrs.size() > 3) {
    EmptyPropertyElement(xmpParent, xmlNode, isTopLevel);
    return;
  }

  for (const XML_Node* attr : attrs) {
    const std::string_view attrName = attr->name;
    // These two occur with several forms and decide nothing. The first other attribute picks the
    // form, and the return at the end of the body ends the search there.
    if (attrName == "xml:lang" || attrName == "rdf:ID") continue;
    if (attrName == "rdf:datatype") {
      LiteralPropertyElement(xmpParent, xmlNode, isTopLevel);
    } else if (attrName != "rdf:parseType") {
      EmptyPropertyElement(xmpParent, xmlNode, isTopLevel);
    } else if (attr->value == "Resource") {
      ParseTypeResourcePropertyElement(xmpParent, xmlNode, isTopLevel);
    } else if (attr->value == "Literal") {
      XMP_Throw(kXMPError_BadXMP, "ParseTypeLiteral property element not allowed");
    } else if (attr->value == "Collection") {
      XMP_Throw(kXMPError_BadXMP, "ParseTypeCollection property element not allowed");
    } else {
      XMP_Throw(kXMPError_BadXMP, "ParseTypeOther property element not allowed");
    }
    return;
  }

  // Here xml:lang and rdf:ID are the only attributes left, so an element without content becomes
  // an empty simple value.
  if (xmlNode.children.empty()) {
    EmptyPropertyElement(xmpParent, xmlNode, isTopLevel);
    return;
  }
  // One child that is not text is enough, because a nested element usually has whitespace text
  // around it. Text alone, even if it is all whitespace, is a literal and keeps its spaces.
  for (const XML_Node* child : xmlNode.children) {
    if (child->kind != kCDataNode) {
      ResourcePropertyElement(xmpParent, xmlNode, isTopLevel);
      return;
    }
  }
  LiteralPropertyElement(xmpParent, xmlNode, isTopLevel);
}

}  // namespace

// Each child of rdf:RDF that is not whitespace is read as a top-level node element, and their
// properties all gather in the one tree. Nodes are added to xmpTree as they are read, so a throw
// leaves it partly filled.
void ParseRDF(XMP_Node* xmpTree, const XML_Node& rdfNode, XMP_OptionBits /*options*/) {
  SiblingNames names;
  // The destructor resets the pointer on a throw too, and to the names of an outer parse if there
  // is one. names is declared before scope and so is destroyed after it, which keeps tSiblingNames
  // from pointing at a dead object.
  struct Scope {
    SiblingNames* outer;
    explicit Scope(SiblingNames* n) : outer(tSiblingNames) { tSiblingNames = n; }
    ~Scope() { tSiblingNames = outer; }
  } scope(&names);
  if (!rdfNode.attributes.empty())
    XMP_Throw(kXMPError_BadRDF, "Invalid attributes of rdf:RDF element");
  for (const XML_Node* child : rdfNode.children) {
    if (!child->IsWhitespaceNode()) NodeElement(xmpTree, *child, true);
  }
}

#undef RDF_Enforce

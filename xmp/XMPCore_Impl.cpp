/*
 * Basic operations on the XMP node tree: checking options, copying, removing, comparing and
 * sorting nodes, and ordering language alternatives. A node owns its children and qualifiers, so
 * deleting it deletes the whole subtree, but it does not unlink itself from its parent; the
 * removal functions do that first. Option bits on a node describe its qualifiers and array form,
 * and the functions rely on them agreeing with the lists. The language functions also expect
 * xml:lang as an item's first qualifier.
 */
#include "xmp/XMPCore_Impl.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "xmp/XMP_Error.h"

namespace {

// Each delete runs the node destructor, which comes back here for the next level. Option bits of
// the owner are left alone.
void DeleteNodes(XMP_NodeOffspring* nodes) {
  for (XMP_Node* node : *nodes) delete node;  // null entries are fine for delete
  nodes->clear();
}

const XMP_Node* FindNodeByName(const XMP_NodeOffspring& nodes, const std::string& name) {
  for (const XMP_Node* node : nodes)
    if (node->name == name) return node;
  return nullptr;
}

// A language qualifier in a later position does not count.
bool HasLangQualifierFirst(const XMP_Node* node) {
  return !node->qualifiers.empty() && node->qualifiers[0]->name == "xml:lang";
}

void CopyList(const XMP_NodeOffspring& source, XMP_Node* copyNode, XMP_NodeOffspring* target) {
  // With the space reserved, push_back cannot throw after release() has given up ownership, so no
  // node leaks.
  target->reserve(target->size() + source.size());
  for (const XMP_Node* entry : source) {
    auto node = std::make_unique<XMP_Node>(copyNode, entry->name, entry->value, entry->options);
    CopyOffspring(entry, node.get());
    target->push_back(node.release());
  }
}

}  // namespace

XMP_Node::~XMP_Node() {
  DeleteChildren();
  DeleteQualifiers();
}

void XMP_Node::DeleteChildren() { DeleteNodes(&children); }

void XMP_Node::DeleteQualifiers() { DeleteNodes(&qualifiers); }

void XMP_Node::ResetNode() {
  options = 0;
  name.clear();
  value.clear();
  DeleteChildren();
  DeleteQualifiers();
}

XMP_OptionBits CheckSetOptions(XMP_OptionBits options, XMP_StringPtr propValue) {
  // The order matters, as each test relies on the bit set before it: IsLangAlt alone ends up with
  // IsAlt, IsOrdered and IsArray as well.
  if (options & kXMP_PropIsLangAlt) options |= kXMP_PropIsAlt;
  if (options & kXMP_PropIsAlt) options |= kXMP_PropIsOrdered;
  if (options & kXMP_PropIsOrdered) options |= kXMP_PropValueIsArray;

  constexpr XMP_OptionBits kAllowed = kXMP_PropValueIsURI | kXMP_CompositeBits | kXMP_ClearExisting;
  if (options & ~kAllowed) XMP_Throw(kXMPError_BadOptions, "Unrecognized option flags");
  if ((options & kXMP_PropValueIsStruct) && (options & kXMP_PropValueIsArray))
    XMP_Throw(kXMPError_BadOptions, "IsStruct and IsArray options are mutually exclusive");
  if ((options & kXMP_PropValueIsURI) && (options & kXMP_CompositeBits))
    XMP_Throw(kXMPError_BadOptions, "Structs and arrays can't have \"value\" options");
  // Null is the test here, so an empty string is refused for composites too.
  if (propValue != nullptr && (options & kXMP_CompositeBits))
    XMP_Throw(kXMPError_BadOptions, "Structs and arrays can't have string values");
  return options;
}

void CopyOffspring(const XMP_Node* sourceNode, XMP_Node* copyNode) {
  CopyList(sourceNode->qualifiers, copyNode, &copyNode->qualifiers);
  CopyList(sourceNode->children, copyNode, &copyNode->children);
}

XMP_Node* CopySubtree(const XMP_Node* sourceNode, XMP_Node* newParent) {
  auto copy = std::make_unique<XMP_Node>(newParent, sourceNode->name, sourceNode->value,
                                         sourceNode->options);
  CopyOffspring(sourceNode, copy.get());
  // Attached after the copy is complete, so copying a node below itself does not copy the copy.
  // The unique_ptr still owns it if push_back throws.
  newParent->children.push_back(copy.get());
  return copy.release();
}

// nodePos must point into the list that the node's IsQual bit selects, and the node needs a
// parent. An emptied schema stays; DropEmptySchema removes it.
void RemoveSubtree(XMP_NodePtrPos nodePos) {
  // Saved first, because erase invalidates nodePos.
  XMP_Node* node = *nodePos;
  XMP_Node* parent = node->parent;
  if (node->options & kXMP_PropIsQual) {
    parent->qualifiers.erase(nodePos);
    if (parent->qualifiers.empty()) parent->options &= ~kXMP_PropHasQual;
    if (node->name == "xml:lang") {
      parent->options &= ~kXMP_PropHasLang;
    } else if (node->name == "rdf:type") {
      parent->options &= ~kXMP_PropHasType;
    }
  } else {
    parent->children.erase(nodePos);
  }
  delete node;
}

// May delete schemaNode, so callers must not use the pointer afterwards.
void DropEmptySchema(XMP_Node* schemaNode) {
  if (!(schemaNode->options & kXMP_NodeIsSchema) || !schemaNode->children.empty()) return;
  XMP_Node* root = schemaNode->parent;
  if (root != nullptr) {
    auto& schemas = root->children;
    auto pos = std::find(schemas.begin(), schemas.end(), schemaNode);
    if (pos != schemas.end()) schemas.erase(pos);
  }
  delete schemaNode;
}

// One composite item or one without a language leaves the array unmarked.
void MarkLangAltArray(XMP_Node* arrayNode) {
  if (arrayNode->children.empty()) return;
  for (const XMP_Node* item : arrayNode->children) {
    if ((item->options & kXMP_CompositeBits) || !(item->options & kXMP_PropHasLang)) return;
  }
  arrayNode->options |= kXMP_PropIsLangAlt;
  PutDefaultLangFirst(arrayNode);
}

void PutDefaultLangFirst(XMP_Node* arrayNode) {
  auto& items = arrayNode->children;
  for (size_t i = 0; i < items.size(); ++i) {
    const XMP_Node* item = items[i];
    if (!HasLangQualifierFirst(item))
      XMP_Throw(kXMPError_BadXMP, "AltText array items must have an xml:lang qualifier");
    if (item->qualifiers[0]->value != kXMP_DefaultLanguage) continue;
    // A swap, not a shift: en, fr, x-default becomes x-default, fr, en. Items after the default
    // are not checked for a language.
    std::swap(items[0], items[i]);
    // With two items the other one is a copy of the default, unless it has
    // a text of its own: never overwrite the user's other language.
    if (items.size() == 2 && (items[1]->value.empty() || items[1]->value == items[0]->value))
      items[1]->value = items[0]->value;
    return;
  }
}

// The names of the two starting nodes are not compared, so equal content under different names
// matches.
bool SubtreesMatch(const XMP_Node* leftNode, const XMP_Node* rightNode) {
  if (leftNode->value != rightNode->value || leftNode->options != rightNode->options ||
      leftNode->children.size() != rightNode->children.size() ||
      leftNode->qualifiers.size() != rightNode->qualifiers.size())
    return false;

  for (const XMP_Node* qual : leftNode->qualifiers) {
    const XMP_Node* match = FindNodeByName(rightNode->qualifiers, qual->name);
    if (match == nullptr || !SubtreesMatch(qual, match)) return false;
  }

  const XMP_OptionBits options = leftNode->options;
  if ((options & kXMP_NodeIsSchema) || (options & kXMP_PropValueIsStruct)) {
    for (const XMP_Node* child : leftNode->children) {
      const XMP_Node* match = FindNodeByName(rightNode->children, child->name);
      if (match == nullptr || !SubtreesMatch(child, match)) return false;
    }
  } else if (options & kXMP_PropIsLangAlt) {
    for (size_t i = 0; i < leftNode->children.size(); ++i) {
      const XMP_Node* item = leftNode->children[i];
      // An item without a language can only be compared where it stands.
      XMP_Index index = XMP_Index(i);
      if (HasLangQualifierFirst(item))
        index = IndexOfLangItem(rightNode, item->qualifiers[0]->value);
      // -1 from the lookup means that the right side lacks this language.
      if (index < 0 || !SubtreesMatch(item, rightNode->children[size_t(index)])) return false;
    }
  } else {
    // Plain arrays match by position, so the same items in another order differ. The size check
    // above keeps the index in range.
    for (size_t i = 0; i < leftNode->children.size(); ++i) {
      if (!SubtreesMatch(leftNode->children[i], rightNode->children[i])) return false;
    }
  }
  return true;
}

// Equal names keep their relative order. Sorting qualifiers this way can move xml:lang from first
// place.
void SortNodesByName(XMP_NodeOffspring* nodes) {
  std::stable_sort(nodes->begin(), nodes->end(),
                   [](const XMP_Node* a, const XMP_Node* b) { return a->name < b->name; });
}

// The index counts from 0, and the comparison is exact: "en-us" does not find "en-US".
XMP_Index IndexOfLangItem(const XMP_Node* arrayNode, const std::string& lang) {
  if (!(arrayNode->options & kXMP_PropValueIsArray))
    XMP_Throw(kXMPError_BadPath, "Language item must be used on array");
  for (size_t i = 0; i < arrayNode->children.size(); ++i) {
    const XMP_Node* item = arrayNode->children[i];
    if (HasLangQualifierFirst(item) && item->qualifiers[0]->value == lang) return XMP_Index(i);
  }
  return -1;
}

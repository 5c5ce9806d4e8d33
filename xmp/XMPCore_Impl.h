// The node tree of an XMP object and the services that work on subtrees.
//
// All of this runs under the toolkit lock and throws XMP_Error on failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xmp/XMP_Const.h"

class XMP_Node;

// Owned node pointers, in order. Nodes are allocated one by one, so a node's
// address stays valid while other entries are added.
using XMP_NodeOffspring = std::vector<XMP_Node*>;
// The entry of a node in its parent's children or qualifiers.
using XMP_NodePtrPos = XMP_NodeOffspring::iterator;

class XMP_Node {
 public:
  // Neither constructor links the node into the parent's lists.
  XMP_Node(XMP_Node* parentNode, std::string_view nodeName, XMP_OptionBits nodeOptions)
      : options(nodeOptions), name(nodeName), parent(parentNode) {}
  XMP_Node(XMP_Node* parentNode, std::string_view nodeName, std::string_view nodeValue,
           XMP_OptionBits nodeOptions)
      : options(nodeOptions), name(nodeName), value(nodeValue), parent(parentNode) {}
  virtual ~XMP_Node();

  XMP_Node(const XMP_Node&) = delete;
  XMP_Node& operator=(const XMP_Node&) = delete;

  void DeleteChildren();
  void DeleteQualifiers();
  // Back to an empty, unnamed node without offspring.
  void ResetNode();

  XMP_OptionBits options;
  std::string name;
  std::string value;
  XMP_Node* parent;
  XMP_NodeOffspring children;
  XMP_NodeOffspring qualifiers;
};

inline constexpr char kXMP_ArrayItemName[] = "[]";
inline constexpr char kXMP_DefaultLanguage[] = "x-default";

// Completes the array form bits of a client's option word and refuses
// combinations that make no sense; propValue is null when no value is given.
XMP_OptionBits CheckSetOptions(XMP_OptionBits options, XMP_StringPtr propValue);

// Appends deep copies of the source node's qualifiers and children to the
// copy node's lists.
void CopyOffspring(const XMP_Node* sourceNode, XMP_Node* copyNode);

// A deep copy of the source node, appended to the new parent's children.
XMP_Node* CopySubtree(const XMP_Node* sourceNode, XMP_Node* newParent);

// Unlinks the node at that entry of its parent's children or qualifiers and
// deletes it with its subtree, keeping the parent's qualifier flags right.
void RemoveSubtree(XMP_NodePtrPos nodePos);

// Deletes a schema node that has no properties left.
void DropEmptySchema(XMP_Node* schemaNode);

// Makes an array whose items all are simple and have a language an alt-text
// array, with its "x-default" item first.
void MarkLangAltArray(XMP_Node* arrayNode);

// Moves the "x-default" item of an alt-text array to the front.
void PutDefaultLangFirst(XMP_Node* arrayNode);

// Deep equality of two subtrees; the roots' names are not compared.
bool SubtreesMatch(const XMP_Node* leftNode, const XMP_Node* rightNode);

// Stable sort by byte-wise comparison of the names.
void SortNodesByName(XMP_NodeOffspring* nodes);

// Index of the first item whose first qualifier is "xml:lang" with exactly
// that value, -1 when none.
XMP_Index IndexOfLangItem(const XMP_Node* arrayNode, const std::string& lang);

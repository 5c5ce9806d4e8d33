/*
 * Builds tree nodes inside a parse's arena and recognises blank character data.
 */
#include "xmp/XMLParserAdapter.h"

#include <new>

XML_Node* XML_NodeArena::AppendNode(XML_NodeVector* list, XML_Node* parentNode,
                                    std::string_view nodeName, XMP_Uns8 nodeKind) {
  // Raw arena memory with placement new: a node must not be passed to delete.
  void* place = memory.allocate(sizeof(XML_Node), alignof(XML_Node));
  XML_Node* node = new (place) XML_Node(parentNode, nodeName, nodeKind, &memory);
  list->push_back(node);
  return node;
}

bool XML_Node::IsWhitespaceNode() const {
  if (kind != kCDataNode) return false;
  for (char c : value) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

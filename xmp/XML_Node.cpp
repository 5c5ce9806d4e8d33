#include "xmp/XMLParserAdapter.h"

#include <algorithm>
#include <new>

namespace {

void DeleteNode(XML_Node* node) {
  if (node == nullptr) return;
  if (node->inArena) {
    node->~XML_Node();
  } else {
    delete node;
  }
}

}  // namespace

XML_Node::~XML_Node() {
  for (XML_Node* attr : attributes) DeleteNode(attr);
  for (XML_Node* child : children) DeleteNode(child);
}

XML_NodeArena::~XML_NodeArena() {
  for (XML_Node* slab : slabs) ::operator delete(slab);
}

XML_Node* XML_NodeArena::AppendNode(XML_NodeVector* list, XML_Node* parentNode,
                                    const char* nodeName, XMP_Uns8 nodeKind) {
  if (usedInSlab == slabNodes) {
    const size_t nodes =
        slabNodes == 0 ? kFirstSlabNodes : std::min(2 * slabNodes, kLargestSlabNodes);
    slabs.reserve(slabs.size() + 1);
    slabs.push_back(static_cast<XML_Node*>(::operator new(nodes * sizeof(XML_Node))));
    slabNodes = nodes;
    usedInSlab = 0;
  }
  XML_Node* node = new (slabs.back() + usedInSlab) XML_Node(parentNode, nodeName, nodeKind);
  ++usedInSlab;
  node->inArena = true;
  try {
    list->push_back(node);
  } catch (...) {
    node->~XML_Node();
    throw;
  }
  return node;
}

bool XML_Node::IsWhitespaceNode() const {
  if (kind != kCDataNode) return false;
  for (char c : value) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

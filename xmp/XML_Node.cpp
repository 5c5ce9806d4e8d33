#include "xmp/XMLParserAdapter.h"

XML_Node::~XML_Node() {
  for (XML_Node* attr : attributes) delete attr;
  for (XML_Node* child : children) delete child;
}

bool XML_Node::IsWhitespaceNode() const {
  if (kind != kCDataNode) return false;
  for (char c : value) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

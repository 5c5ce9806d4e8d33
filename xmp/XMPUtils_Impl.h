// Internals shared by the XMPUtils source files.
#pragma once

#include <string>

class XMP_Node;

// The toolkit-owned string that conversions to text (numbers, booleans and
// dates) return their result in.
std::string& XMPUtils_ConvertedValue();

// Merges one property (or field) into the children of destParent: a missing
// one is copied; with replaceOld an existing one is replaced whole; otherwise
// structs and arrays are merged item by item. With deleteEmpty an empty
// source value deletes the destination instead.
void AppendSubtree(const XMP_Node* source, XMP_Node* destParent, bool replaceOld, bool deleteEmpty);

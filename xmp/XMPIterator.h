// Walking the nodes of one XMP object, step by step.
//
// The iterator keeps its own tree of visit records that name nodes by path,
// not by pointer, and looks each node up again when the walk reaches it: a
// node deleted after the iterator was made is skipped without an error, and
// one added below an already visited node is not returned. Everything here
// runs under the toolkit lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xmp/XMP_Const.h"

class XMPMeta;
class XMP_Node;

// One node to visit.
struct VisitRecord {
  XMP_OptionBits options = 0;  // the node's options when the record was made
  std::string pathText;        // a schema's URI, else the node's path below its schema
  size_t leafStart = 0;        // where the last path component begins
  std::vector<VisitRecord> children;
  std::vector<VisitRecord> qualifiers;
  // 0 not visited; 1 the node was returned; 2 qualifiers being visited;
  // 3 children being visited.
  std::uint8_t stage = 0;

  VisitRecord() = default;
  VisitRecord(XMP_OptionBits recordOptions, std::string path, size_t leaf)
      : options(recordOptions), pathText(std::move(path)), leafStart(leaf) {}
};

// A place in a list of visit records; the list's end is its endPosition.
struct VisitPosition {
  std::vector<VisitRecord>* list = nullptr;
  size_t index = 0;
};

struct IterationState {
  XMP_OptionBits options = 0;
  std::string schemaURI;  // the schema being visited
  VisitPosition position;
  std::vector<VisitPosition> resumeStack;
  VisitRecord tree;  // its children are the starting records
  bool finished = false;
};

class XMPIterator {
 public:
  // Walks the whole object, one schema (propName empty) or one property and
  // its offspring. The iterator does not own the object, which must outlive
  // it: the client layer holds a reference of the object for the iterator
  // (XMPCall_NewIterator), so an object on the stack or inside another one
  // can be walked too.
  XMPIterator(XMPMeta& xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
              XMP_OptionBits options);
  // Iteration of the process-wide tables: not available; throws id 8.
  XMPIterator(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_OptionBits options);
  virtual ~XMPIterator();

  XMPIterator(const XMPIterator&) = delete;
  XMPIterator& operator=(const XMPIterator&) = delete;

  // False when the walk is finished. The texts point into the iterator and
  // the data tree and stay valid until the next call on the iterator or a
  // change of the tree.
  bool Next(XMP_StringPtr* schemaNS, XMP_StringLen* nsSize, XMP_StringPtr* propPath,
            XMP_StringLen* pathSize, XMP_StringPtr* propValue, XMP_StringLen* valueSize,
            XMP_OptionBits* propOptions);

  void Skip(XMP_OptionBits options);

  // Create and delete the stand-in node of schemas that only have aliases.
  static bool Initialize();
  static void Terminate();

  // The object walked; null for the refused table iteration.
  XMPMeta* Object() const { return object_; }

  XMP_Int32 refCount = 0;  // client references

 private:
  VisitRecord& Current() { return (*info_.position.list)[info_.position.index]; }
  bool AtEnd() const { return info_.position.index >= info_.position.list->size(); }
  bool Advance();
  XMP_Node* FindNextNode();
  void AddOffspring(VisitRecord* record, const XMP_Node* node) const;
  void AddAliases(VisitRecord* schemaRecord, const std::string& nsURI) const;
  void AddSchemaProperties(VisitRecord* schemaRecord, const XMP_Node* schemaNode) const;

  XMPMeta* object_;  // not owned
  IterationState info_;
};

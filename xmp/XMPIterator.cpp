/*
 * Walks an XMP object depth first and hands out one node per call of Next. The constructor turns
 * the request into starting records; FindNextNode looks up the node of the current record and,
 * unless only children are wanted, adds records for its offspring. Advance moves the shared
 * position through a record's stages: the node itself, its qualifiers, its children, then the next
 * sibling, with the resume stack holding the places to return to. Skip alters the stage or the
 * position, so the following Next passes over part of the tree. Initialize has to run before a
 * walk meets a schema that has no node.
 */
#include "xmp/XMPIterator.h"

#include <memory>
#include <string>
#include <utility>

#include "xmp/XMPMeta.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// Has a pointer as its return type only so that the table constructor can call it in its
// initializer list; it throws before a pointer exists.
[[noreturn]] XMPMeta* RefuseTableIteration() {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented XMPIterator constructor for global tables");
}

// The path text of an expanded path from the top-level property on, and
// where its last component begins.
std::string PathText(const XMP_ExpandedXPath& path, size_t* leafStart) {
  std::string text = path[kRootPropStep].step;
  *leafStart = 0;
  // Fields and qualifiers get a slash before them, other steps follow directly. For
  // "dc:creator[1]" the last component begins at 10, the length of "dc:creator".
  for (size_t i = kRootPropStep + 1; i < path.size(); ++i) {
    const XMP_OptionBits kind = GetStepKind(path[i].options);
    if (kind == kPathStep_Field || kind == kPathStep_Qualifier) text += '/';
    *leafStart = text.size();
    text += path[i].step;
  }
  return text;
}

// Swapping with an empty temporary frees the memory at once, which clear() would not have to do.
// Call it only on a list that neither the position nor the resume stack still points to.
void DropRecords(std::vector<VisitRecord>* records) { std::vector<VisitRecord>().swap(*records); }

}  // namespace

// ---------------------------------------------------------------------------

bool XMPIterator::Initialize() {
  XMPGlobals().dummySchema =
      std::make_unique<XMP_Node>(nullptr, "dummy:schema/", kXMP_NodeIsSchema);
  return true;
}

// Leaves the globals alone when the toolkit is not initialized.
void XMPIterator::Terminate() {
  if (XMPToolkitIsInitialized()) XMPGlobals().dummySchema.reset();
}

XMPIterator::XMPIterator(XMP_StringPtr /*schemaNS*/, XMP_StringPtr /*propName*/,
                         XMP_OptionBits /*options*/)
    : object_(RefuseTableIteration()) {}

XMPIterator::XMPIterator(XMPMeta& xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_OptionBits options)
    : object_(&xmpObj) {
  if (options & kIterOption_ClassMask)
    XMP_Throw(kXMPError_BadOptions, "Unsupported iteration kind");
  info_.options = options;

  const std::string schema = schemaNS == nullptr ? "" : schemaNS;
  const std::string prop = propName == nullptr ? "" : propName;
  const bool childrenOnly = (options & kIterOption_ChildrenOnly) != 0;
  const bool withAliases = (options & kIterOption_WithAliases) != 0;
  XMP_Node* tree = &object_->tree;
  std::vector<VisitRecord>& starts = info_.tree.children;

  if (!prop.empty()) {
    // One property and its offspring.
    XMP_ExpandedXPath expPath;
    SplitXPathSteps(schema.c_str(), prop.c_str(), &expPath);
    // A property that does not exist leaves the starting list empty, so the first Next returns
    // false instead of throwing.
    if (const XMP_Node* node = LocateXPathNode(tree, expPath, false)) {
      size_t leafStart = 0;
      std::string path = PathText(expPath, &leafStart);
      starts.emplace_back(node->options, std::move(path), leafStart);
      info_.schemaURI = schema;
      // FindNextNode adds no offspring in children-only mode, so the one wanted level is recorded
      // here.
      if (childrenOnly) AddOffspring(&starts.back(), node);
    }
  } else if (!schema.empty()) {
    // One schema.
    starts.emplace_back(kXMP_NodeIsSchema, schema, 0);
    // The reference holds only until the next record is added to the starting list; the helpers
    // below add to the record's own children, which does not move it.
    VisitRecord& record = starts.back();
    if (const XMP_Node* schemaNode = LocateSchemaNode(tree, schema, false))
      AddSchemaProperties(&record, schemaNode);
    if (withAliases) AddAliases(&record, schema);
    if (record.children.empty()) {
      starts.pop_back();
    } else {
      // Needed for children-only mode, where the schema record starts at stage 1 and the walk does
      // not pass the places that set the URI.
      info_.schemaURI = schema;
    }
  } else {
    // The whole object.
    for (const XMP_Node* schemaNode : tree->children) {
      starts.emplace_back(kXMP_NodeIsSchema, schemaNode->name, 0);
      if (childrenOnly) continue;
      VisitRecord& record = starts.back();
      AddSchemaProperties(&record, schemaNode);
      if (withAliases) AddAliases(&record, schemaNode->name);
      if (record.children.empty()) starts.pop_back();
    }
    if (withAliases) {
      // Registered namespaces without a schema node can still have aliases that lead to existing
      // properties elsewhere; those get a schema record of their own.
      for (const auto& [uri, prefix] : XMPGlobals().sNamespaceURIToPrefixMap) {
        if (LocateSchemaNode(tree, uri, false) != nullptr) continue;
        starts.emplace_back(kXMP_NodeIsSchema, uri, 0);
        VisitRecord& record = starts.back();
        AddAliases(&record, uri);
        if (record.children.empty()) {
          starts.pop_back();
        } else if (childrenOnly) {
          // The aliases were collected only to learn whether there are any; in this mode the
          // schemas alone are returned.
          DropRecords(&record.children);
        }
      }
    }
  }

  info_.position = VisitPosition{&starts, 0};
  // Stage 1 counts the named schema or property as already returned, so the walk begins with its
  // offspring. For the whole object the schemas are themselves the wanted level and stay at stage
  // 0.
  if (childrenOnly && !schema.empty() && !starts.empty()) starts.front().stage = 1;
}

XMPIterator::~XMPIterator() = default;

void XMPIterator::AddSchemaProperties(VisitRecord* schemaRecord, const XMP_Node* schemaNode) const {
  for (const XMP_Node* prop : schemaNode->children)
    schemaRecord->children.emplace_back(prop->options, prop->name, 0);
}

void XMPIterator::AddOffspring(VisitRecord* record, const XMP_Node* node) const {
  const std::string& path = record->pathText;
  if (!(info_.options & kIterOption_NoQualifiers)) {
    // The leaf begins after "/?": for "dc:title[1]" with an "xml:lang" qualifier the path is 11
    // long, so the leaf starts at 13.
    for (const XMP_Node* qual : node->qualifiers)
      record->qualifiers.emplace_back(qual->options, path + "/?" + qual->name, path.size() + 2);
  }
  const bool isArray = (node->options & kXMP_PropValueIsArray) != 0;
  for (size_t i = 0; i < node->children.size(); ++i) {
    const XMP_Node* child = node->children[i];
    if (isArray) {
      // Path indexes are 1-based, and the leaf of an item includes its brackets.
      record->children.emplace_back(child->options, path + "[" + std::to_string(i + 1) + "]",
                                    path.size());
    } else {
      record->children.emplace_back(child->options, path + "/" + child->name, path.size() + 1);
    }
  }
}

// Scans the whole alias table for names that begin with the namespace's prefix. Aliases whose
// actual property is absent are left out; the others are recorded under the alias name, with the
// alias flag added to the actual node's options. An unregistered namespace throws.
void XMPIterator::AddAliases(VisitRecord* schemaRecord, const std::string& nsURI) const {
  const std::string* prefix = FindNamespacePrefix(nsURI);
  if (prefix == nullptr) XMP_Throw(kXMPError_BadSchema, "Unknown iteration namespace");
  XMP_Node* tree = &object_->tree;
  for (const auto& [aliasName, actualPath] : XMPGlobals().sAliasNameToPathMap) {
    if (aliasName.compare(0, prefix->size(), *prefix) != 0) continue;
    if (const XMP_Node* actual = LocateXPathNode(tree, actualPath, false))
      schemaRecord->children.emplace_back(actual->options | kXMP_PropIsAlias, aliasName, 0);
  }
}

// Moves on to the next record at stage 0 without looking up its node. Returns false, and marks the
// walk finished, once the current list is used up and the resume stack is empty.
bool XMPIterator::Advance() {
  for (;;) {
    if (AtEnd()) {
      if (info_.resumeStack.empty()) {
        info_.finished = true;
        return false;
      }
      info_.position = info_.resumeStack.back();
      info_.resumeStack.pop_back();
      continue;
    }
    VisitRecord& record = Current();
    switch (record.stage) {
      case 0:
        if (record.options & kXMP_NodeIsSchema) info_.schemaURI = record.pathText;
        return true;
      case 1:
        // The stage is raised before the position is saved, so when the qualifiers are done and
        // the position is restored, the record goes on with its children.
        record.stage = 2;
        if (!record.qualifiers.empty()) {
          info_.resumeStack.push_back(info_.position);
          info_.position = VisitPosition{&record.qualifiers, 0};
        }
        break;
      case 2:
        // The qualifier list has been walked or skipped by now, so no position points into it and
        // it can be freed.
        DropRecords(&record.qualifiers);
        record.stage = 3;
        if (!record.children.empty()) {
          info_.resumeStack.push_back(info_.position);
          info_.position = VisitPosition{&record.children, 0};
        }
        break;
      default:
        DropRecords(&record.children);
        ++info_.position.index;
        break;
    }
  }
}

XMP_Node* XMPIterator::FindNextNode() {
  if (info_.finished) return nullptr;
  // A record still at stage 0 is taken as it stands: this is the case on the first call and after
  // Skip has moved on past siblings.
  if (AtEnd() || Current().stage != 0) {
    if (!Advance()) return nullptr;
  }

  for (;;) {
    VisitRecord& record = Current();
    XMP_Node* node = nullptr;
    if (record.options & kXMP_NodeIsSchema) {
      info_.schemaURI = record.pathText;
      node = LocateSchemaNode(&object_->tree, info_.schemaURI, false);
      // Keeps the result non-null for a schema known only through aliases; a null here would drop
      // the record and its alias children.
      if (node == nullptr) node = XMPGlobals().dummySchema.get();
    } else {
      XMP_ExpandedXPath expPath;
      SplitXPathSteps(info_.schemaURI.c_str(), record.pathText.c_str(), &expPath);
      node = LocateXPathNode(&object_->tree, expPath, false);
    }

    if (node != nullptr) {
      // Offspring are recorded only when the node is reached, so the records show the tree as it
      // is at that moment.
      if (!(record.options & kXMP_NodeIsSchema) && !(info_.options & kIterOption_ChildrenOnly))
        AddOffspring(&record, node);
      record.stage = 1;
      return node;
    }

    // Deleted since the record was made.
    record.stage = 3;
    DropRecords(&record.qualifiers);
    DropRecords(&record.children);
    if (!Advance()) return nullptr;
  }
}

bool XMPIterator::Next(XMP_StringPtr* schemaNS, XMP_StringLen* nsSize, XMP_StringPtr* propPath,
                       XMP_StringLen* pathSize, XMP_StringPtr* propValue, XMP_StringLen* valueSize,
                       XMP_OptionBits* propOptions) {
  const XMP_Node* node = FindNextNode();
  if (node == nullptr) return false;

  if (info_.options & kIterOption_LeavesOnly) {
    // Passes over schemas and nodes with children. An empty array or struct has no children and
    // therefore counts as a leaf.
    while ((Current().options & kXMP_NodeIsSchema) || !node->children.empty()) {
      Current().stage = 2;  // its qualifiers are not visited
      node = FindNextNode();
      if (node == nullptr) return false;
    }
  }

  // Options come from the record, while the value is read from the node found just now.
  const VisitRecord& record = Current();
  *schemaNS = info_.schemaURI.c_str();
  *nsSize = info_.schemaURI.size();
  *propOptions = record.options;

  if (record.options & kXMP_NodeIsSchema) {
    *propPath = "";
    *pathSize = 0;
    *propValue = "";
    *valueSize = 0;
    return true;
  }

  size_t start = 0;
  if (info_.options & kIterOption_LeafNameOnly) start = record.leafStart;
  *propPath = record.pathText.c_str() + start;
  *pathSize = record.pathText.size() - start;
  if (record.options & kXMP_CompositeBits) {
    *propValue = "";
    *valueSize = 0;
  } else {
    *propValue = node->value.c_str();
    *valueSize = node->value.size();
  }
  return true;
}

void XMPIterator::Skip(XMP_OptionBits options) {
  if (options == 0) XMP_Throw(kXMPError_BadOptions, "Must specify what to skip");
  if (options > (kIterSkip_Subtree | kIterSkip_Siblings))
    XMP_Throw(kXMPError_BadOptions, "Undefined options");
  if (info_.finished || AtEnd()) return;

  if (options & kIterSkip_Subtree) {
    // Stage 3 makes the next Advance drop the children and step to the sibling, passing over
    // qualifiers too.
    Current().stage = 3;
  } else {
    // Putting the index at the end of the list makes Advance fall back to the parent's saved place
    // and go on from there.
    info_.position.index = info_.position.list->size();
    Advance();
  }
}

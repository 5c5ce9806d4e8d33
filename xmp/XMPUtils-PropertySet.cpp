// Whole-tree editing: removing, appending and duplicating property sets.

#include <algorithm>
#include <memory>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMPUtils_Impl.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Properties that describe the file rather than its content: tools keep
// them when they copy or clear metadata.
bool IsInternalProperty(const std::string& schema, const std::string& prop) {
  if (schema == kXMP_NS_DC) return IsOneOf(prop, {"dc:format", "dc:language"});
  if (schema == kXMP_NS_XMP)
    return IsOneOf(prop, {"xap:BaseURL", "xap:CreatorTool", "xap:Format", "xap:Locale",
                          "xap:MetadataDate", "xap:ModifyDate"});
  if (schema == kXMP_NS_PDF)
    return IsOneOf(prop,
                   {"pdf:BaseURL", "pdf:Creator", "pdf:ModDate", "pdf:PDFVersion", "pdf:Producer"});
  // TIFF and EXIF are tested the other way round: whatever is not listed is internal. An unlisted
  // tiff property is thus skipped without doAll, while an unlisted pdf one is handled.
  if (schema == kXMP_NS_TIFF)
    return !IsOneOf(prop, {"tiff:ImageDescription", "tiff:Artist", "tiff:Copyright"});
  if (schema == kXMP_NS_EXIF) return prop != "exif:UserComment";
  if (schema == kXMP_NS_EXIF_Aux) return true;
  if (schema == kXMP_NS_Graviel) return prop == "graviel:ICCProfile";
  if (schema == kXMP_NS_FennickSettings)
    return IsOneOf(prop, {"fks:Version", "fks:RawFileName", "fks:ToneCurveName"});
  return schema == kXMP_NS_XMP_MM || schema == kXMP_NS_XMP_Text ||
         schema == kXMP_NS_XMP_PagedFile || schema == kXMP_NS_XMP_Graphics ||
         schema == kXMP_NS_XMP_Image || schema == kXMP_NS_XMP_Font || schema == kXMP_NS_StockPhoto;
}

// Deletes the schema's properties from the last to the first, internal ones
// only with doAll, and the schema itself when it is left empty.
void RemoveSchemaChildren(XMP_Node* schema, bool doAll) {
  auto& props = schema->children;
  // Going backwards keeps the index valid, since erasing entry i - 1 shifts only entries already
  // visited.
  for (size_t i = props.size(); i > 0; --i) {
    if (doAll || !IsInternalProperty(schema->name, props[i - 1]->name))
      RemoveSubtree(props.begin() + XMP_Index(i - 1));
  }
  DropEmptySchema(schema);
}

// Returns the first child of exactly this name. The position is written only on a match, so it may
// be used only when the result is not null.
XMP_Node* FindChild(XMP_Node* parent, const std::string& name, XMP_NodePtrPos* pos) {
  auto& children = parent->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if ((*it)->name == name) {
      if (pos != nullptr) *pos = it;
      return *it;
    }
  }
  return nullptr;
}

// Unlinks a child from its parent's children and deletes it.
void DeleteChild(XMP_Node* node) {
  auto& siblings = node->parent->children;
  auto pos = std::find(siblings.begin(), siblings.end(), node);
  if (pos != siblings.end()) RemoveSubtree(pos);
}

bool IsEmptyValue(const XMP_Node* node) {
  if (node->options & kXMP_CompositeBits) return node->children.empty();
  return node->value.empty();
}

bool HasLang(const XMP_Node* node) {
  return !node->qualifiers.empty() && node->qualifiers[0]->name == "xml:lang";
}

// Decides whether AppendSubtree treats two array items as the same. Nodes of different form never
// match; structs and arrays recurse into their children.
bool ItemValuesMatch(const XMP_Node* left, const XMP_Node* right) {
  const XMP_OptionBits leftForm = left->options & kXMP_CompositeBits;
  const XMP_OptionBits rightForm = right->options & kXMP_CompositeBits;
  if (leftForm != rightForm) return false;

  if (leftForm == 0) {
    if (left->value != right->value) return false;
    const bool leftLang = (left->options & kXMP_PropHasLang) != 0;
    const bool rightLang = (right->options & kXMP_PropHasLang) != 0;
    if (leftLang != rightLang) return false;
    // The option bit stands for a first qualifier holding the language, so qualifiers[0] is read
    // only when both sides have the bit. Other qualifiers are not compared.
    return !leftLang || left->qualifiers[0]->value == right->qualifiers[0]->value;
  }

  if (leftForm == kXMP_PropValueIsStruct) {
    // Field order does not matter: with equal counts and distinct names, finding every left field
    // leaves none extra on the right.
    if (left->children.size() != right->children.size()) return false;
    for (const XMP_Node* leftField : left->children) {
      const XMP_Node* rightField =
          FindChild(const_cast<XMP_Node*>(right), leftField->name, nullptr);
      if (rightField == nullptr || !ItemValuesMatch(leftField, rightField)) return false;
    }
    return true;
  }

  // Arrays are compared by containment, without regard to order or counts: left [a] matches right
  // [a, b], but left [a, b] does not match right [a].
  for (const XMP_Node* leftItem : left->children) {
    const bool found = std::any_of(right->children.begin(), right->children.end(),
                                   [&](const XMP_Node* r) { return ItemValuesMatch(leftItem, r); });
    if (!found) return false;
  }
  return true;
}

// A copy of the source placed in front of the parent's children.
void CopySubtreeToFront(const XMP_Node* source, XMP_Node* parent) {
  CopySubtree(source, parent);
  // Relies on CopySubtree adding the copy last; the rotation then turns [a, b, new] into [new, a,
  // b].
  std::rotate(parent->children.begin(), parent->children.end() - 1, parent->children.end());
}

// The deepest node that exists on the path, or the tree's root.
const XMP_Node* DeepestExistingNode(XMP_Node* tree, const XMP_ExpandedXPath& path) {
  for (size_t length = path.size(); length > 0; --length) {
    const XMP_ExpandedXPath prefix(path.begin(), path.begin() + XMP_Index(length));
    if (const XMP_Node* node = LocateXPathNode(tree, prefix, false)) return node;
  }
  return tree;
}

bool IsAncestorOrSelf(const XMP_Node* ancestor, const XMP_Node* node) {
  for (; node != nullptr; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

}  // namespace

// Merges one source node into destParent, matching by name, and calls itself for struct fields.
// The order of the cases matters: empty source values first, then a missing destination, then
// replacement, and last a merge by form. The source must not belong to the tree being changed.
void AppendSubtree(const XMP_Node* source, XMP_Node* destParent, bool replaceOld,
                   bool deleteEmpty) {
  XMP_NodePtrPos destPos;
  XMP_Node* dest = FindChild(destParent, source->name, &destPos);

  // Comes before the other cases so that an empty source value deletes the destination even when
  // replaceOld is off, and is not copied in.
  if (deleteEmpty && IsEmptyValue(source)) {
    if (dest != nullptr) RemoveSubtree(destPos);
    return;
  }
  if (dest == nullptr) {
    CopySubtree(source, destParent);
    return;
  }
  if (replaceOld) {
    // The node itself stays, which keeps its place among its siblings. The old children and
    // qualifiers go first, or they would mix with those from the source.
    dest->value = source->value;
    dest->options = source->options;
    dest->DeleteChildren();
    dest->DeleteQualifiers();
    CopyOffspring(source, dest);
    return;
  }

  const XMP_OptionBits sourceForm = source->options & kXMP_CompositeBits;
  // Without replaceOld, an existing simple value stays as it is, and so does a destination of
  // another form. Only composites of the same form are merged.
  if (sourceForm != (dest->options & kXMP_CompositeBits) || sourceForm == 0) return;

  if (sourceForm == kXMP_PropValueIsStruct) {
    for (const XMP_Node* field : source->children) AppendSubtree(field, dest, false, deleteEmpty);
    if (deleteEmpty && dest->children.empty()) DeleteChild(dest);
  } else if (sourceForm & kXMP_PropIsLangAlt) {
    // Alt-text items are paired by language: one already present keeps its text, and a missing one
    // is added. Source items without xml:lang cannot be paired and are skipped.
    for (const XMP_Node* item : source->children) {
      if (!HasLang(item)) continue;
      const std::string& lang = item->qualifiers[0]->value;
      const XMP_Index destIndex = IndexOfLangItem(dest, lang);
      if (deleteEmpty && item->value.empty()) {
        if (destIndex == -1) continue;
        RemoveSubtree(dest->children.begin() + destIndex);
        // Deleting the last item takes the whole array with it. The return is needed because dest
        // is then a dead pointer that the next pass would read.
        if (dest->children.empty()) {
          DeleteChild(dest);
          return;
        }
      } else if (destIndex == -1) {
        if (lang == kXMP_DefaultLanguage && !dest->children.empty()) {
          CopySubtreeToFront(item, dest);
        } else {
          CopySubtree(item, dest);
        }
      }
    }
  } else {
    // Only items that are already there count as matches, not the ones
    // this loop adds.
    const size_t oldCount = dest->children.size();
    // begin() is taken anew for each item because CopySubtree can grow the vector and invalidate
    // iterators. With destination [a] and source [a, b, b], a is matched and both copies of b are
    // added, giving [a, b, b].
    for (const XMP_Node* item : source->children) {
      const bool found =
          std::any_of(dest->children.begin(), dest->children.begin() + XMP_Index(oldCount),
                      [&](const XMP_Node* d) { return ItemValuesMatch(item, d); });
      if (!found) CopySubtree(item, dest);
    }
  }
}

// Works at one of three levels: a named property, a whole schema, or, when both names are null or
// empty, every schema in the tree. kXMPUtil_IncludeAliases matters only at the schema level.
void XMPUtils::RemoveProperties(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                XMP_OptionBits options) {
  const std::string schema = schemaNS == nullptr ? "" : schemaNS;
  const std::string prop = propName == nullptr ? "" : propName;
  const bool doAll = (options & kXMPUtil_DoAllProperties) != 0;
  XMP_Node* tree = &xmpObj->tree;

  if (!prop.empty()) {
    if (schema.empty()) XMP_Throw(kXMPError_BadArgument, "Property name requires schema namespace");
    XMP_ExpandedXPath expPath;
    SplitXPathSteps(schema.c_str(), prop.c_str(), &expPath);
    XMP_NodePtrPos pos;
    XMP_Node* node = LocateXPathNode(tree, expPath, false, 0, &pos);
    if (node == nullptr) return;
    // The root property decides, not the step the path ends on, so a field or item inside an
    // internal property is protected along with it.
    if (doAll || !IsInternalProperty(expPath[kSchemaStep].step, expPath[kRootPropStep].step)) {
      XMP_Node* parent = node->parent;
      RemoveSubtree(pos);
      DropEmptySchema(parent);
    }
    return;
  }

  if (!schema.empty()) {
    if (XMP_Node* schemaNode = LocateSchemaNode(tree, schema, false))
      RemoveSchemaChildren(schemaNode, doAll);
    if (!(options & kXMPUtil_IncludeAliases)) return;

    const std::string* prefix = FindNamespacePrefix(schema);
    if (prefix == nullptr) return;  // no alias can use an unknown prefix
    // An alias under the schema's prefix leads to an actual schema and root property, which is
    // removed there. The schema is looked up again on each pass because an earlier one may have
    // deleted it; a second alias of the same property finds nothing.
    for (const auto& [aliasName, actualPath] : XMPGlobals().sAliasNameToPathMap) {
      if (aliasName.compare(0, prefix->size(), *prefix) != 0) continue;
      const std::string& actualNS = actualPath[kSchemaStep].step;
      const std::string& actualProp = actualPath[kRootPropStep].step;
      XMP_Node* actualSchema = LocateSchemaNode(tree, actualNS, false);
      if (actualSchema == nullptr) continue;
      XMP_NodePtrPos pos;
      if (FindChild(actualSchema, actualProp, &pos) == nullptr) continue;
      if (doAll || !IsInternalProperty(actualNS, actualProp)) {
        RemoveSubtree(pos);
        DropEmptySchema(actualSchema);
      }
    }
    return;
  }

  for (size_t i = tree->children.size(); i > 0; --i)
    RemoveSchemaChildren(tree->children[i - 1], doAll);
}

void XMPUtils::AppendProperties(const XMPMeta& source, XMPMeta* dest, XMP_OptionBits options) {
  const bool doAll = (options & kXMPUtil_DoAllProperties) != 0;
  const bool replaceOld = (options & kXMPUtil_ReplaceOldValues) != 0;
  const bool deleteEmpty = (options & kXMPUtil_DeleteEmptyValues) != 0;

  // Appending an object to itself reads from a copy, so the walk never
  // meets nodes it has just changed or deleted.
  std::unique_ptr<XMPMeta> sourceCopy;
  const XMP_Node* sourceTree = &source.tree;
  if (&source == dest) {
    sourceCopy.reset(source.Clone(0));
    sourceTree = &sourceCopy->tree;
  }

  XMP_Node* destTree = &dest->tree;
  for (const XMP_Node* sourceSchema : sourceTree->children) {
    XMP_Node* destSchema = LocateSchemaNode(destTree, sourceSchema->name, false);
    const bool newSchema = destSchema == nullptr;
    if (newSchema) {
      // The unique_ptr owns the node until push_back has succeeded, so an exception there does not
      // leak it; release then leaves it to the tree.
      auto schema = std::make_unique<XMP_Node>(destTree, sourceSchema->name, sourceSchema->value,
                                               kXMP_NodeIsSchema);
      destTree->children.push_back(schema.get());
      destSchema = schema.release();
    }

    const auto& props = sourceSchema->children;
    for (size_t i = props.size(); i > 0; --i) {
      const XMP_Node* prop = props[i - 1];
      if (doAll || !IsInternalProperty(sourceSchema->name, prop->name))
        AppendSubtree(prop, destSchema, replaceOld, deleteEmpty);
    }

    // A schema created above may have received nothing, for instance when its properties were all
    // internal, and is then dropped. An older empty schema goes only with deleteEmpty.
    if (destSchema->children.empty() && (newSchema || deleteEmpty)) DropEmptySchema(destSchema);
  }
}

// Copies one subtree to a new path in the same object or another. Destination names left out fall
// back to the source's. The checks on both paths run before the first change, so a call they
// refuse modifies nothing.
void XMPUtils::DuplicateSubtree(const XMPMeta& source, XMPMeta* dest, XMP_StringPtr sourceNS,
                                XMP_StringPtr sourceRoot, XMP_StringPtr destNS,
                                XMP_StringPtr destRoot, XMP_OptionBits /*options*/) {
  const std::string srcNS = sourceNS == nullptr ? "" : sourceNS;
  const std::string srcRoot = sourceRoot == nullptr ? "" : sourceRoot;
  std::string dstNS = destNS == nullptr ? "" : destNS;
  std::string dstRoot = destRoot == nullptr ? "" : destRoot;
  if (dstNS.empty()) dstNS = srcNS;
  if (dstRoot.empty()) dstRoot = srcRoot;

  const bool sameObject = &source == dest;
  if (sameObject && srcNS == dstNS && srcRoot == dstRoot)
    XMP_Throw(kXMPError_BadArgument, "Can't duplicate subtree onto itself");

  XMP_ExpandedXPath sourcePath, destPath;
  SplitXPathSteps(srcNS.c_str(), srcRoot.c_str(), &sourcePath);
  SplitXPathSteps(dstNS.c_str(), dstRoot.c_str(), &destPath);

  // Lookups without creation change nothing.
  XMP_Node* sourceTree = const_cast<XMP_Node*>(&source.tree);
  const XMP_Node* sourceNode = LocateXPathNode(sourceTree, sourcePath, false);
  if (sourceNode == nullptr) XMP_Throw(kXMPError_BadPath, "Can't find source subtree");
  if (LocateXPathNode(&dest->tree, destPath, false) != nullptr)
    XMP_Throw(kXMPError_BadPath, "Destination subtree must not exist");

  // The new node would hang below the deepest node of its path that exists;
  // refuse before creating anything when that lies in the source subtree.
  if (sameObject && IsAncestorOrSelf(sourceNode, DeepestExistingNode(&dest->tree, destPath)))
    XMP_Throw(kXMPError_BadPath, "Destination subtree is within the source subtree");

  // Creates the missing steps of the path. sourceNode stays valid even within one object, because
  // children are held by pointer and a growing vector does not move the nodes.
  XMP_Node* destNode = LocateXPathNode(&dest->tree, destPath, true);
  if (destNode == nullptr) XMP_Throw(kXMPError_BadPath, "Can't create destination root node");

  // The name and parent come from the destination path; only value, options and offspring are the
  // source's.
  destNode->value = sourceNode->value;
  destNode->options = sourceNode->options;
  CopyOffspring(sourceNode, destNode);
}

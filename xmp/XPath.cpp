/*
 * Turns a schema URI and a textual property path into a list of checked steps, then walks that
 * list through the node tree, creating nodes on request. SplitXPathSteps does the parsing and
 * flags a root that is an alias; LocateXPathNode resolves the alias and calls FollowXPathStep for
 * each step, which picks the matching child, qualifier or array item. Nodes made on the way carry
 * the implicit mark until the walk settles them, and that mark is also how a failed walk knows
 * what to remove again.
 */
#include "xmp/XPath.h"

#include <cstring>
#include <memory>
#include <utility>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_Registry.h"

namespace {

bool IsPathDigit(char c) { return c >= '0' && c <= '9'; }

// Steps 0 and 1 of an expanded path: the schema and the top-level property.
void ExpandRootStep(XMP_StringPtr schemaNS, const std::string& rootProp,
                    XMP_ExpandedXPath* expandedXPath) {
  if (schemaNS == nullptr || *schemaNS == 0)
    XMP_Throw(kXMPError_BadSchema, "Schema namespace URI is required");
  if (rootProp[0] == '?' || rootProp[0] == '@')
    XMP_Throw(kXMPError_BadPath, "Top level name must not be a qualifier");
  if (rootProp.find_first_of("/[") != std::string::npos)
    XMP_Throw(kXMPError_BadPath, "Top level name must be simple");

  // The URI must be registered before a path can be expanded, because the root step is stored in
  // its prefixed form and aliases are looked up by that form.
  const std::string* prefix = FindNamespacePrefix(schemaNS);
  if (prefix == nullptr) XMP_Throw(kXMPError_BadSchema, "Unregistered schema namespace URI");

  const size_t colon = rootProp.find(':');
  std::string qualName;
  // A bare name gets the registered prefix: with prefix "dc:", "title" becomes "dc:title". A name
  // that already has a prefix is kept, but the prefix must belong to the given URI.
  if (colon == std::string::npos) {
    CheckXMLName(rootProp);
    qualName = *prefix + rootProp;
  } else {
    const char* start = rootProp.data();
    CheckXMLName(start, start + colon);
    CheckXMLName(start + colon + 1, start + rootProp.size());
    // The substring keeps the colon, since the registry's prefixes include it.
    const std::string* uri = FindNamespaceURI(rootProp.substr(0, colon + 1));
    if (uri == nullptr) XMP_Throw(kXMPError_BadSchema, "Unknown schema namespace prefix");
    if (*uri != schemaNS)
      XMP_Throw(kXMPError_BadSchema, "Schema namespace URI and prefix mismatch");
    qualName = rootProp;
  }

  // Both steps are appended only after every check has passed, in the order that the kSchemaStep
  // and kRootPropStep indexes rely on.
  expandedXPath->emplace_back(schemaNS, kPathStep_Schema);
  expandedXPath->emplace_back(std::move(qualName), kPathStep_Field);
}

// The bracketed part of an array step that starts at path[begin] == '['.
// Returns the end of the step (after its ']') and its kind.
size_t ScanArrayStep(const std::string& path, size_t begin, XMP_OptionBits* kind) {
  const size_t n = path.size();
  size_t end = begin + 1;

  if (end < n && IsPathDigit(path[end])) {
    while (end < n && IsPathDigit(path[end])) ++end;
    if (end >= n || path[end] != ']')
      XMP_Throw(kXMPError_BadPath, "Missing ']' for integer array index");
    *kind = kPathStep_Index;
  } else {
    while (end < n && path[end] != ']' && path[end] != '=') ++end;
    if (end >= n) XMP_Throw(kXMPError_BadPath, "Missing ']' or '=' for array index");

    // Without a leading digit there are two valid forms, told apart by whichever of ']' and '='
    // comes first: [last()] or a selector such as [ns:Name="value"].
    if (path[end] == ']') {
      if (path.compare(begin, end - begin, "[last()") != 0)
        XMP_Throw(kXMPError_BadPath, "Invalid non-numeric array index");
      *kind = kPathStep_Last;
    } else {
      ++end;  // past the '='
      if (end >= n || (path[end] != '"' && path[end] != '\''))
        XMP_Throw(kXMPError_BadPath, "Invalid quote in array selector");
      const char quote = path[end];
      ++end;
      // The value runs to the next single quote; a doubled one stands for one.
      while (end < n) {
        // Skipping a doubled quote as a pair keeps it from ending the value, so in 'it''s' the
        // scan stops at the last quote. Brackets, slashes and the other kind of quote are plain
        // text here.
        if (path[end] == quote) {
          if (end + 1 < n && path[end + 1] == quote) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      if (end >= n) XMP_Throw(kXMPError_BadPath, "No terminating quote for array selector");
      ++end;  // past the closing quote
      *kind = kPathStep_FieldSelector;
    }
  }

  // This matters for selectors, where text may follow the closing quote; the other two forms have
  // already stopped at a ']'.
  if (end >= n || path[end] != ']') XMP_Throw(kXMPError_BadPath, "Missing ']' for array index");
  return end + 1;
}

// ScanArrayStep accepts a selector only after meeting an '=', so the search succeeds. The name
// lies between nameStart and that '='; an empty one is refused by CheckQualifiedName.
void CheckSelectorName(const std::string& step, size_t nameStart) {
  const size_t equals = step.find('=', nameStart);
  CheckQualifiedName(step.data() + nameStart, step.data() + equals);
}

bool IsImplicit(const XMP_Node* node) { return (node->options & kXMP_NodeIsImplicit) != 0; }

// Removes a node this walk created, wherever it hangs.
void RemoveCreatedNode(XMP_Node* node) {
  // The node's own options tell which of the parent's two lists holds it. Removing the topmost new
  // node takes everything created below it along.
  XMP_Node* parent = node->parent;
  XMP_NodeOffspring& list =
      (node->options & kXMP_PropIsQual) ? parent->qualifiers : parent->children;
  for (auto pos = list.begin(); pos != list.end(); ++pos) {
    if (*pos == node) {
      RemoveSubtree(pos);
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void CheckQualifiedName(const char* start, const char* end) {
  // The range is half open, end excluded. The split is at the first colon, so "a:b:c" fails
  // because "b:c" is not a colon-free name, and the prefix must be registered.
  if (start >= end) XMP_Throw(kXMPError_BadPath, "Empty qualified name");
  const char* colon = static_cast<const char*>(std::memchr(start, ':', size_t(end - start)));
  if (colon == nullptr || colon == start) XMP_Throw(kXMPError_BadPath, "Ill-formed qualified name");
  CheckXMLName(start, colon);
  CheckXMLName(colon + 1, end);
  if (FindNamespaceURI(std::string(start, colon + 1)) == nullptr)
    XMP_Throw(kXMPError_BadPath, "Unknown namespace prefix for qualified name");
}

// The result is built in a local list and moved out at the end, so a path that throws leaves the
// output empty. A null path counts as empty and throws. For example, "ns:List[2]/ns:Name" gives
// four steps: the schema URI, "ns:List", "[2]" and "ns:Name".
void SplitXPathSteps(XMP_StringPtr schemaNS, XMP_StringPtr propPath,
                     XMP_ExpandedXPath* expandedXPath) {
  expandedXPath->clear();
  const std::string path = propPath == nullptr ? "" : propPath;
  const size_t n = path.size();
  if (n == 0 || path[0] == '*' || path[0] == '/' || path[0] == '[')
    XMP_Throw(kXMPError_BadPath, "Empty initial XPath step");

  XMP_ExpandedXPath steps;
  size_t stepEnd = path.find_first_of("*/[");
  if (stepEnd == std::string::npos) stepEnd = n;
  ExpandRootStep(schemaNS, path.substr(0, stepEnd), &steps);
  // The alias is only flagged here, and the step keeps its alias name. LocateXPathNode swaps in
  // the actual path during the walk.
  if (FindAlias(steps[kRootPropStep].step) != nullptr)
    steps[kRootPropStep].options = kPathStep_Field | kPathStep_AliasFlag;

  while (stepEnd < n) {
    size_t stepBegin = stepEnd;
    if (path[stepBegin] == '/') ++stepBegin;
    if (stepBegin < n && path[stepBegin] == '*') {
      ++stepBegin;
      if (stepBegin >= n || path[stepBegin] != '[')
        XMP_Throw(kXMPError_BadPath, "Missing '[' after '*'");
    }

    XMP_OptionBits kind = kPathStep_Field;
    if (stepBegin < n && path[stepBegin] == '[') {
      stepEnd = ScanArrayStep(path, stepBegin, &kind);
    } else {
      stepEnd = path.find_first_of("*/[", stepBegin);
      if (stepEnd == std::string::npos) stepEnd = n;
    }
    // Catches a doubled slash and a trailing one: in "ns:A/" the step would begin and end at the
    // end of the text.
    if (stepEnd == stepBegin) XMP_Throw(kXMPError_BadPath, "Empty XPath step");

    std::string step = path.substr(stepBegin, stepEnd - stepBegin);
    if (kind == kPathStep_Field) {
      // '@' is rewritten to '?', so later code has one spelling of a qualifier to handle.
      if (step[0] == '@') {
        step[0] = '?';
        if (step != "?xml:lang") XMP_Throw(kXMPError_BadPath, "Only xml:lang allowed with '@'");
      }
      size_t nameStart = 0;
      if (step[0] == '?') {
        kind = kPathStep_Qualifier;
        nameStart = 1;
      }
      CheckQualifiedName(step.data() + nameStart, step.data() + step.size());
    } else if (kind == kPathStep_FieldSelector) {
      if (step[1] == '@') {
        step[1] = '?';
        // The eleven characters compared include the '=', so a longer name that merely starts with
        // xml:lang is refused.
        if (step.compare(0, 11, "[?xml:lang=") != 0)
          XMP_Throw(kXMPError_BadPath, "Only xml:lang allowed with '@'");
      }
      size_t nameStart = 1;
      if (step[1] == '?') {
        kind = kPathStep_QualSelector;
        nameStart = 2;
      }
      CheckSelectorName(step, nameStart);
    }
    steps.emplace_back(std::move(step), kind);
  }

  *expandedXPath = std::move(steps);
}

// ---------------------------------------------------------------------------

XMP_Node* LocateSchemaNode(XMP_Node* xmpTree, std::string_view nsURI, bool createNodes,
                           XMP_NodePtrPos* nodePos) {
  // Schema nodes are matched by URI, which is their name; the prefix is stored as the value of a
  // new node.
  XMP_NodeOffspring& schemas = xmpTree->children;
  for (auto pos = schemas.begin(); pos != schemas.end(); ++pos) {
    if ((*pos)->name == nsURI) {
      if (nodePos != nullptr) *nodePos = pos;
      return *pos;
    }
  }
  if (!createNodes) return nullptr;

  const std::string* prefix = FindNamespacePrefix(nsURI);
  if (prefix == nullptr) XMP_Throw(kXMPError_BadSchema, "Unregistered schema namespace URI");
  auto* schema = new XMP_Node(xmpTree, nsURI, *prefix, kXMP_NodeIsSchema | kXMP_NodeIsImplicit);
  // The raw pointer has no owner until the list holds it, so a failed push_back must delete it
  // here.
  try {
    schemas.push_back(schema);
  } catch (...) {
    delete schema;
    throw;
  }
  // The position is taken after the insertion, because growing the list can invalidate earlier
  // iterators.
  if (nodePos != nullptr) *nodePos = schemas.end() - 1;
  return schema;
}

XMP_Node* LocateChildNode(XMP_Node* parent, std::string_view childName, bool createNodes,
                          XMP_NodePtrPos* nodePos) {
  // Only schemas and structs have named children. A node still marked implicit may become a struct
  // here when nodes are being created, but an existing simple property or array is never
  // converted.
  if (!(parent->options & (kXMP_NodeIsSchema | kXMP_PropValueIsStruct))) {
    if (!IsImplicit(parent)) {
      XMP_Throw(kXMPError_BadPath, "Named children only allowed for schemas and structs");
    } else if (parent->options & kXMP_PropValueIsArray) {
      XMP_Throw(kXMPError_BadPath, "Named children not allowed for arrays");
    } else if (!createNodes) {
      XMP_Throw(kXMPError_Internal, "Parent is new implicit node, but createNodes is false");
    }
    parent->options |= kXMP_PropValueIsStruct;
  }

  XMP_NodeOffspring& children = parent->children;
  for (auto pos = children.begin(); pos != children.end(); ++pos) {
    if ((*pos)->name == childName) {
      if (nodePos != nullptr) *nodePos = pos;
      return *pos;
    }
  }
  if (!createNodes) return nullptr;

  auto* child = new XMP_Node(parent, childName, kXMP_NodeIsImplicit);
  try {
    children.push_back(child);
  } catch (...) {
    delete child;
    throw;
  }
  if (nodePos != nullptr) *nodePos = children.end() - 1;
  return child;
}

XMP_Node* LocateQualifierNode(XMP_Node* parent, std::string_view qualName, bool createNodes,
                              XMP_NodePtrPos* nodePos) {
  XMP_NodeOffspring& quals = parent->qualifiers;
  for (auto pos = quals.begin(); pos != quals.end(); ++pos) {
    if ((*pos)->name == qualName) {
      if (nodePos != nullptr) *nodePos = pos;
      return *pos;
    }
  }
  if (!createNodes) return nullptr;

  // Order among qualifiers matters: xml:lang goes first and rdf:type directly after it, while
  // others are appended. Adding rdf:type to [xml:lang, ns:q] gives [xml:lang, rdf:type, ns:q].
  const bool isLang = qualName == "xml:lang";
  const bool isType = qualName == "rdf:type";
  auto* qual = new XMP_Node(parent, qualName, kXMP_NodeIsImplicit | kXMP_PropIsQual);

  XMP_NodeOffspring::iterator where = quals.end();
  if (isLang) {
    where = quals.begin();
  } else if (isType) {
    where = quals.begin();
    if ((parent->options & kXMP_PropHasLang) && !quals.empty()) ++where;
  }
  try {
    where = quals.insert(where, qual);
  } catch (...) {
    delete qual;
    throw;
  }
  // The parent's flags must follow its qualifier list; the placement of rdf:type above reads
  // kXMP_PropHasLang to know whether the first slot is taken.
  parent->options |= kXMP_PropHasQual;
  if (isLang) parent->options |= kXMP_PropHasLang;
  if (isType) parent->options |= kXMP_PropHasType;
  if (nodePos != nullptr) *nodePos = where;
  return qual;
}

// Converts the one-based number in the step to a zero-based index, or -1 when there is no such
// item. Creation can only append the next item: with two items, "[3]" adds one, while "[4]"
// returns -1.
XMP_Index LocateIndexedItem(XMP_Node* arrayNode, const std::string& indexStep, bool createNodes) {
  XMP_Int64 number = 0;
  for (size_t i = 1; i < indexStep.size() && IsPathDigit(indexStep[i]); ++i) {
    number = number * 10 + (indexStep[i] - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing, however many digits the step
    // has.
    if (number > 2147483647) XMP_Throw(kXMPError_BadPath, "Array index overflow");
  }
  const XMP_Index index = XMP_Index(number - 1);
  // "[0]" arrives here as -1 and throws, so it is not confused with the -1 returned for a missing
  // item.
  if (index < 0) XMP_Throw(kXMPError_BadPath, "Array index must be larger than zero");

  XMP_NodeOffspring& items = arrayNode->children;
  if (createNodes && size_t(index) == items.size()) {
    auto* item = new XMP_Node(arrayNode, kXMP_ArrayItemName, kXMP_NodeIsImplicit);
    try {
      items.push_back(item);
    } catch (...) {
      delete item;
      throw;
    }
  }
  return size_t(index) < items.size() ? index : -1;
}

XMP_Index IndexOfFieldMatch(const XMP_Node* arrayNode, const std::string& fieldName,
                            const std::string& fieldValue) {
  const XMP_NodeOffspring& items = arrayNode->children;
  // The first match wins. A non-struct item throws only if it is reached before a match, as items
  // after the match are not examined.
  for (size_t i = 0; i < items.size(); ++i) {
    const XMP_Node* item = items[i];
    if (!(item->options & kXMP_PropValueIsStruct))
      XMP_Throw(kXMPError_BadPath, "Field selector must be used on array of struct");
    for (const XMP_Node* field : item->children) {
      if (field->name == fieldName && field->value == fieldValue) return XMP_Index(i);
    }
  }
  return -1;
}

XMP_Index IndexOfQualMatch(const XMP_Node* arrayNode, const std::string& qualName,
                           const std::string& qualValue) {
  // Language values are folded before the search, so a request for "EN-us" looks for "en-US".
  // Values of other qualifiers must match byte for byte.
  if (qualName == "xml:lang") {
    std::string lang = qualValue;
    FoldLangTag(&lang);
    return IndexOfLangItem(arrayNode, lang);
  }
  const XMP_NodeOffspring& items = arrayNode->children;
  for (size_t i = 0; i < items.size(); ++i) {
    for (const XMP_Node* qual : items[i]->qualifiers) {
      if (qual->name == qualName && qual->value == qualValue) return XMP_Index(i);
    }
  }
  return -1;
}

void SplitNameAndValue(const std::string& selectorStep, std::string* nameStr,
                       std::string* valueStr) {
  // Well formed by SplitXPathSteps: "[" ["?"] name "=" q value q "]".
  XMP_Enforce(selectorStep.size() >= 6);
  // In [?xml:lang="x-default"] the name starts at 2 and the '=' is at 10, so the value runs from
  // 12 up to, but not including, the closing quote at 21.
  const size_t nameStart = selectorStep[1] == '?' ? 2 : 1;
  const size_t equals = selectorStep.find('=', nameStart);
  XMP_Enforce(equals != std::string::npos && equals + 3 < selectorStep.size());
  *nameStr = selectorStep.substr(nameStart, equals - nameStart);

  const char quote = selectorStep[selectorStep.size() - 2];
  const size_t valueEnd = selectorStep.size() - 2;
  valueStr->clear();
  for (size_t i = equals + 2; i < valueEnd; ++i) {
    valueStr->push_back(selectorStep[i]);
    // Keeps one quote of a doubled pair: "a""b" yields a"b. The bound stops the closing quote from
    // being taken as the second half of a pair.
    if (selectorStep[i] == quote && i + 1 < valueEnd && selectorStep[i + 1] == quote) ++i;
  }
}

// Takes one step down from parentNode and returns null when nothing matches. nodePos is written
// only when a node is found. Errors in the path's shape, such as indexing a non-array, throw
// instead.
XMP_Node* FollowXPathStep(const XMP_ExpandedXPath& fullPath, XMP_Node* parentNode, size_t stepNum,
                          bool createNodes, XMP_NodePtrPos* nodePos, bool aliasedArrayItem) {
  const XPathStepInfo& step = fullPath[stepNum];
  const XMP_OptionBits kind = GetStepKind(step.options);
  XMP_Node* nextNode = nullptr;

  if (kind == kPathStep_Field) {
    nextNode = LocateChildNode(parentNode, step.step, createNodes, nodePos);
  } else if (kind == kPathStep_Qualifier) {
    nextNode = LocateQualifierNode(parentNode, step.step.substr(1), createNodes, nodePos);
  } else {
    if (!(parentNode->options & kXMP_PropValueIsArray))
      XMP_Throw(kXMPError_BadPath, "Indexing applied to non-array");

    XMP_NodeOffspring& items = parentNode->children;
    XMP_Index index = -1;
    std::string name, value;
    switch (kind) {
      case kPathStep_Index:
        index = LocateIndexedItem(parentNode, step.step, createNodes);
        break;
      case kPathStep_Last:
        // An empty array gives -1, so [last()] finds nothing there and creates nothing, even with
        // createNodes set.
        index = XMP_Index(items.size()) - 1;
        break;
      case kPathStep_FieldSelector:
        SplitNameAndValue(step.step, &name, &value);
        index = IndexOfFieldMatch(parentNode, name, value);
        break;
      case kPathStep_QualSelector:
        SplitNameAndValue(step.step, &name, &value);
        index = IndexOfQualMatch(parentNode, name, value);
        // Selectors normally only search. The one exception is the item step of an alias, for
        // which LocateXPathNode passes aliasedArrayItem as true.
        if (index < 0 && createNodes && aliasedArrayItem) {
          // The "x-default" item of an alt-text alias.
          auto item =
              std::make_unique<XMP_Node>(parentNode, kXMP_ArrayItemName,
                                         kXMP_NodeIsImplicit | kXMP_PropHasLang | kXMP_PropHasQual);
          auto lang = std::make_unique<XMP_Node>(item.get(), "xml:lang", kXMP_DefaultLanguage,
                                                 kXMP_PropIsQual);
          // Each unique_ptr is released only after the list has taken the pointer, so an exception
          // from the insertion frees the node.
          item->qualifiers.push_back(lang.get());
          lang.release();
          items.insert(items.begin(), item.get());
          item.release();
          index = 0;
        }
        break;
      default:
        XMP_Throw(kXMPError_Internal, "Unknown array indexing step in FollowXPathStep");
    }

    if (index >= 0 && size_t(index) < items.size()) {
      nextNode = items[size_t(index)];
      if (nodePos != nullptr) *nodePos = items.begin() + index;
    }
  }

  // Only a node just made takes the array form from the step; one that already existed keeps its
  // own. This is how a new array reached through an alias gets its form before its item step is
  // followed.
  if (nextNode != nullptr && IsImplicit(nextNode))
    nextNode->options |= step.options & kXMP_ArrayFormBits;
  return nextNode;
}

// Returns the node at the end of the path, or null when a step finds nothing. A walk that fails or
// throws removes the nodes it created. On success, firstCreated receives the topmost new node, or
// null if all of them existed.
XMP_Node* LocateXPathNode(XMP_Node* xmpTree, const XMP_ExpandedXPath& expandedXPath,
                          bool createNodes, XMP_OptionBits leafOptions, XMP_NodePtrPos* nodePos,
                          XMP_Node** firstCreated) {
  if (firstCreated != nullptr) *firstCreated = nullptr;
  if (expandedXPath.empty()) XMP_Throw(kXMPError_BadPath, "Empty XPath");

  XMP_Node* firstNew = nullptr;
  XMP_Node* currNode = nullptr;
  XMP_NodePtrPos currPos{};

  // Clears the implicit mark of a node just reached and makes it a struct
  // when the next step of the given path names a field.
  auto settle = [&](XMP_Node* node, size_t nextStep, bool belowSchema) {
    if (!IsImplicit(node)) return;
    node->options &= ~kXMP_NodeIsImplicit;
    // The walk goes from the top down, so the first new node is the ancestor of all later ones and
    // is enough to undo the whole creation.
    if (firstNew == nullptr) firstNew = node;
    if (belowSchema && nextStep < expandedXPath.size() &&
        GetStepKind(expandedXPath[nextStep].options) == kPathStep_Field &&
        !(node->options & kXMP_CompositeBits))
      node->options |= kXMP_PropValueIsStruct;
  };

  try {
    size_t stepNum = kRootPropStep;
    const XMP_ExpandedXPath* aliasPath = nullptr;
    if (expandedXPath.size() > kRootPropStep &&
        (expandedXPath[kRootPropStep].options & kPathStep_AliasFlag))
      aliasPath = FindAlias(expandedXPath[kRootPropStep].step);

    // The alias path replaces steps 0 and 1 of the given path. Indexes passed to settle still
    // refer to the given path, so for "a:X/b:Y" with a simple alias a:X, a newly made actual
    // property becomes a struct to hold b:Y.
    if (aliasPath != nullptr) {
      const XMP_ExpandedXPath& actual = *aliasPath;
      currNode = LocateSchemaNode(xmpTree, actual[kSchemaStep].step, createNodes, &currPos);
      if (currNode != nullptr) {
        settle(currNode, kAliasIndexStep, false);
        currNode = FollowXPathStep(actual, currNode, kRootPropStep, createNodes, &currPos);
      }
      if (currNode != nullptr) {
        settle(currNode, kAliasIndexStep, true);
        // Array form bits on the root mean that the alias has a third step, which selects the
        // item. The array already has its form, so settle does not make it a struct; the item may
        // become one.
        if (actual[kRootPropStep].options & kXMP_ArrayFormBits) {
          currNode =
              FollowXPathStep(actual, currNode, kAliasIndexStep, createNodes, &currPos, true);
          if (currNode != nullptr) settle(currNode, kAliasIndexStep, true);
        }
      }
      stepNum = kAliasIndexStep;
    } else {
      currNode = LocateSchemaNode(xmpTree, expandedXPath[kSchemaStep].step, createNodes, &currPos);
      if (currNode != nullptr) settle(currNode, kRootPropStep, false);
    }

    for (; currNode != nullptr && stepNum < expandedXPath.size(); ++stepNum) {
      currNode = FollowXPathStep(expandedXPath, currNode, stepNum, createNodes, &currPos);
      if (currNode != nullptr) settle(currNode, stepNum + 1, true);
    }
  } catch (...) {
    // For example, creating "ns:A[1]" when ns:A is absent first makes a plain ns:A, then throws
    // because it is not an array. The new node is removed before the error goes on.
    if (firstNew != nullptr) RemoveCreatedNode(firstNew);
    throw;
  }

  // Nodes may have been created even though a later step found nothing, as with [last()] on an
  // array just made.
  if (currNode == nullptr) {
    // Leave no trace of a walk that found nothing.
    if (firstNew != nullptr) RemoveCreatedNode(firstNew);
    return nullptr;
  }

  // If anything was created, the leaf is new as well, so it takes the caller's options. A leaf
  // that was already there is left unchanged.
  if (firstNew != nullptr) currNode->options |= leafOptions;
  if (nodePos != nullptr) *nodePos = currPos;
  if (firstCreated != nullptr) *firstCreated = firstNew;
  return currNode;
}

// ---------------------------------------------------------------------------

void FoldLangTag(std::string* langTag) {
  // Changes the tag in place: all ASCII letters become lower case, then a second subtag of exactly
  // two characters becomes upper case. "EN-us-POSIX" turns into "en-US-posix".
  std::string& tag = *langTag;
  for (char& c : tag) {
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  }
  const size_t firstDash = tag.find('-');
  if (firstDash == std::string::npos) return;
  size_t secondEnd = tag.find('-', firstDash + 1);
  if (secondEnd == std::string::npos) secondEnd = tag.size();
  // With dashes at 2 and 5 the length is 5 - 2 - 1 = 2. In "zh-HANS-CN" the second subtag has four
  // characters, so the result is "zh-hans-cn"; later subtags are not considered.
  if (secondEnd - firstDash - 1 == 2) {
    for (size_t i = firstDash + 1; i < secondEnd; ++i) {
      char& c = tag[i];
      if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
    }
  }
}

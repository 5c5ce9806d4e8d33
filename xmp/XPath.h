// Property paths: splitting a path text into typed steps checked against the
// namespace registry, and walking those steps down a data tree.
//
// Paths look like dc:creator[2], exif:Flash/exif:Fired,
// dc:title[?xml:lang="en-US"] or xapMM:History[last()]/stEvt:action.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xmp/XMPCore_Impl.h"
#include "xmp/XMP_Const.h"

// Step kinds, in the low four bits of a step's options.
inline constexpr XMP_OptionBits kPathStep_KindMask = 0xF;
inline constexpr XMP_OptionBits kPathStep_Schema = kXMP_NodeIsSchema;  // step 0: the namespace URI
inline constexpr XMP_OptionBits kPathStep_Field = 1;                   // ns:name
inline constexpr XMP_OptionBits kPathStep_Qualifier = 2;               // ?ns:name
inline constexpr XMP_OptionBits kPathStep_Index = 3;                   // [n]
inline constexpr XMP_OptionBits kPathStep_Last = 4;                    // [last()]
inline constexpr XMP_OptionBits kPathStep_QualSelector = 5;            // [?ns:name="value"]
inline constexpr XMP_OptionBits kPathStep_FieldSelector = 6;           // [ns:name="value"]
// On step 1: the top-level property is a registered alias.
inline constexpr XMP_OptionBits kPathStep_AliasFlag = 0x10;

// Fixed places in an expanded path.
inline constexpr size_t kSchemaStep = 0;
inline constexpr size_t kRootPropStep = 1;
inline constexpr size_t kAliasIndexStep = 2;  // the item step of an alias's actual path

struct XPathStepInfo {
  std::string step;
  XMP_OptionBits options = 0;

  XPathStepInfo() = default;
  XPathStepInfo(std::string stepText, XMP_OptionBits stepOptions)
      : step(std::move(stepText)), options(stepOptions) {}
};

using XMP_ExpandedXPath = std::vector<XPathStepInfo>;

inline XMP_OptionBits GetStepKind(XMP_OptionBits options) { return options & kPathStep_KindMask; }

// Empties *expandedXPath and fills it with the checked steps of the path, or
// throws. Steps 0 (schema) and 1 (top-level property) always exist.
void SplitXPathSteps(XMP_StringPtr schemaNS, XMP_StringPtr propPath,
                     XMP_ExpandedXPath* expandedXPath);

// Walks the path from the tree's root. With createNodes the missing nodes are
// made, and the last one receives leafOptions. A walk that finds nothing, or
// throws, leaves no node it created behind. *firstCreated (when asked for) is
// the first node this walk created, null when it created none.
XMP_Node* LocateXPathNode(XMP_Node* xmpTree, const XMP_ExpandedXPath& expandedXPath,
                          bool createNodes, XMP_OptionBits leafOptions = 0,
                          XMP_NodePtrPos* nodePos = nullptr, XMP_Node** firstCreated = nullptr);

// One step of a walk; aliasedArrayItem is set for the item step of an alias.
XMP_Node* FollowXPathStep(const XMP_ExpandedXPath& fullPath, XMP_Node* parentNode, size_t stepNum,
                          bool createNodes, XMP_NodePtrPos* nodePos, bool aliasedArrayItem = false);

XMP_Node* LocateSchemaNode(XMP_Node* xmpTree, std::string_view nsURI, bool createNodes,
                           XMP_NodePtrPos* nodePos = nullptr);
XMP_Node* LocateChildNode(XMP_Node* parent, std::string_view childName, bool createNodes,
                          XMP_NodePtrPos* nodePos = nullptr);
XMP_Node* LocateQualifierNode(XMP_Node* parent, std::string_view qualName, bool createNodes,
                              XMP_NodePtrPos* nodePos = nullptr);

// The 0-based index of an item step "[n]"; -1 when beyond the items. With
// createNodes the item right after the last one is appended.
XMP_Index LocateIndexedItem(XMP_Node* arrayNode, const std::string& indexStep, bool createNodes);

XMP_Index IndexOfFieldMatch(const XMP_Node* arrayNode, const std::string& fieldName,
                            const std::string& fieldValue);
XMP_Index IndexOfQualMatch(const XMP_Node* arrayNode, const std::string& qualName,
                           const std::string& qualValue);

// Splits a selector step "[name=q value q]" or "[?name=q value q]".
void SplitNameAndValue(const std::string& selectorStep, std::string* nameStr,
                       std::string* valueStr);

// A prefixed name with a registered prefix; throws id 102 otherwise.
void CheckQualifiedName(const char* start, const char* end);

// Normalises a language tag in place: en-us becomes en-US.
void FoldLangTag(std::string* langTag);

// Reading and changing properties, array items, struct fields, qualifiers and
// language alternatives.

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMPUtils_Compose.h"
#include "xmp/XMP_Error.h"
#include "xmp/XPath.h"

namespace {

// Results of ChooseLocalizedText. With kLangChoice_NoValues the item pointer is null; the other
// results come with an item, which for kLangChoice_SeveralGeneric is the first match.
enum {
  kLangChoice_NoValues = 0,
  kLangChoice_Specific = 1,
  kLangChoice_OneGeneric = 2,
  kLangChoice_SeveralGeneric = 3,
  kLangChoice_XDefault = 4,
  kLangChoice_FirstItem = 5,
};

bool IsControlByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The value as it will be stored: control bytes other than tab, line feed and
// carriage return become spaces, and bytes of 0x80 and more must form valid
// UTF-8. Done before anything changes, so a bad value leaves no trace.
std::string CleanValueText(XMP_StringPtr value) {
  // The value must not be null; both callers see to that before the call.
  std::string text = value;
  const size_t length = text.size();
  for (size_t i = 0; i < length;) {
    // Without the cast a byte such as 0xC3 would be negative where char is signed, and would pass
    // for a control byte below 0x80.
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (IsControlByte(byte)) text[i] = ' ';
      ++i;
      continue;
    }
    // A sequence cut short by the end of the text meets the terminator.
    UTF8Unit sequence[4] = {0, 0, 0, 0};
    // The zero-filled buffer lets the decoder look at four bytes without reading past the text. A
    // text ending in 0xE2 0x82 gives E2 82 00 00, and zero is not a continuation byte.
    std::memcpy(sequence, text.data() + i, std::min<size_t>(4, length - i));
    UTF32Unit codePoint = 0;
    size_t used = 0;
    ReadCodePointUTF8(sequence, 4, &codePoint, &used);
    // Zero bytes used means the decoder found no valid sequence; going on would also leave the
    // index where it is and the loop would not end.
    if (used == 0) XMP_Throw(kXMPError_BadArgument, "Invalid UTF-8 data byte");
    i += used;
  }
  return text;
}

// Language tags are folded when stored because the language lookups compare them byte by byte with
// folded search tags.
void AssignNodeValue(XMP_Node* node, std::string value) {
  node->value = std::move(value);
  if ((node->options & kXMP_PropIsQual) && node->name == "xml:lang") FoldLangTag(&node->value);
}

// Sets a node's value (or, without one, makes it a struct or array) and
// options. Every check comes before the node changes.
void StoreNodeValue(XMP_Node* node, XMP_StringPtr value, XMP_OptionBits options) {
  std::string cleaned;
  if (value != nullptr) cleaned = CleanValueText(value);

  // Clearing replaces the old options, so flags about qualifiers go together with the qualifiers
  // deleted below. Without clearing, bits are only added: giving a value to an existing struct
  // keeps its struct bit and is refused below.
  const bool clearExisting = (options & kXMP_ClearExisting) != 0;
  // A qualifier stays a qualifier when it is cleared: the flag tells its
  // parent's lists apart.
  const XMP_OptionBits newOptions =
      clearExisting ? (options & ~kXMP_ClearExisting) | (node->options & kXMP_PropIsQual)
                    : node->options | options;

  if (value != nullptr) {
    if (newOptions & kXMP_CompositeBits)
      XMP_Throw(kXMPError_BadPath, "Composite nodes can't have values");
  } else {
    // A simple node with text can become a struct or array only when the caller asks to clear it.
    if (!clearExisting && !node->value.empty())
      XMP_Throw(kXMPError_BadPath, "Composite nodes can't have values");
    // The old and the requested bits together must equal the requested ones. Asking for an array
    // where a struct exists gives both bits and throws, and so does a request without form bits on
    // an existing struct.
    if ((newOptions & kXMP_CompositeBits) != (options & kXMP_CompositeBits))
      XMP_Throw(kXMPError_BadPath, "Requested and existing composite form mismatch");
  }

  if (clearExisting) {
    node->value.clear();
    node->DeleteChildren();
    node->DeleteQualifiers();
  }
  node->options = newOptions;
  if (value != nullptr) {
    AssignNodeValue(node, std::move(cleaned));
  } else {
    // Setting an existing array or struct again without a value therefore empties it, even without
    // the clear flag, while its qualifiers stay.
    node->DeleteChildren();
  }
}

// Removes a node a failed setter created on its way, with its subtree.
void RemoveNewNode(XMP_Node* node) {
  // Null means the setter found the whole path in place and created nothing, so there is nothing
  // to undo.
  if (node == nullptr) return;
  XMP_Node* parent = node->parent;
  // The qualifier flag decides which list is searched; StoreNodeValue keeps that flag, so the
  // choice also holds after a value was set.
  XMP_NodeOffspring& list =
      (node->options & kXMP_PropIsQual) ? parent->qualifiers : parent->children;
  auto pos = std::find(list.begin(), list.end(), node);
  if (pos != list.end()) RemoveSubtree(pos);
}

// Sets, inserts or appends one item. Indexes are 1-based, and kXMP_ArrayLastItem stands for the
// current count, which is 0 for an empty array. Index count + 1 appends; anything else outside 1
// to count throws, except 0 with the insert-after flag.
void PlaceArrayItem(XMP_Node* arrayNode, XMP_Index itemIndex, XMP_StringPtr itemValue,
                    XMP_OptionBits options) {
  XMP_OptionBits insertBits = options & (kXMP_InsertBefore | kXMP_InsertAfter);
  options = CheckSetOptions(options & ~insertBits, itemValue);

  XMP_NodeOffspring& items = arrayNode->children;
  // Counted in 64 bits so that count + 1 and the comparisons with the index can't overflow.
  const XMP_Int64 count = XMP_Int64(items.size());
  XMP_Int64 index = itemIndex == kXMP_ArrayLastItem ? count : itemIndex;

  // After item 0 means before item 1. In an empty array this becomes index 1, which is count + 1,
  // so the block for new items appends it.
  if (index == 0 && (insertBits & kXMP_InsertAfter)) {
    index = 1;
    insertBits = kXMP_InsertBefore;
  }
  // After the last item is the same as appending: with three items, index 3 becomes 4 and the
  // insert flag is dropped.
  if (index == count && (insertBits & kXMP_InsertAfter)) {
    index = count + 1;
    insertBits = 0;
  }

  if (index == count + 1) {
    insertBits &= ~kXMP_InsertBefore;
    if (insertBits != 0)
      XMP_Throw(kXMPError_BadIndex, "Can't insert before or after implicit new item");
    // The item belongs to the unique_ptr until the list holds it, so it is freed if storing the
    // value or growing the list throws.
    auto item = std::make_unique<XMP_Node>(arrayNode, kXMP_ArrayItemName, 0);
    StoreNodeValue(item.get(), itemValue, options);
    items.push_back(item.get());
    item.release();
    return;
  }

  if (index < 1 || index > count) XMP_Throw(kXMPError_BadIndex, "Array index out of bounds");
  // Without an insert flag the existing item is overwritten in place.
  if (insertBits == 0) {
    StoreNodeValue(items[size_t(index - 1)], itemValue, options);
    return;
  }
  auto item = std::make_unique<XMP_Node>(arrayNode, kXMP_ArrayItemName, 0);
  StoreNodeValue(item.get(), itemValue, options);
  // Turns the 1-based index into a position in the vector. For index 2, inserting before gives
  // position 1 and inserting after gives position 2.
  const size_t where = (insertBits & kXMP_InsertBefore) ? size_t(index - 1) : size_t(index);
  items.insert(items.begin() + XMP_Int64(where), item.get());
  item.release();
}

// Adds without looking for an item of the same language; the caller must have done that. The value
// and the language are stored as given, so they must already be cleaned and folded. An "x-default"
// item goes to the front, others to the end.
void AddLangItem(XMP_Node* arrayNode, const std::string& lang, const std::string& value) {
  auto item = std::make_unique<XMP_Node>(arrayNode, kXMP_ArrayItemName, value,
                                         kXMP_PropHasQual | kXMP_PropHasLang);
  auto qual = std::make_unique<XMP_Node>(item.get(), "xml:lang", lang, kXMP_PropIsQual);
  item->qualifiers.push_back(qual.get());
  qual.release();

  XMP_NodeOffspring& items = arrayNode->children;
  if (!items.empty() && lang == kXMP_DefaultLanguage) {
    items.insert(items.begin(), item.get());
  } else {
    items.push_back(item.get());
  }
  item.release();
}

// The item must have a qualifier, and the first one must be its language; ChooseLocalizedText
// checks this for the whole array before using it.
const std::string& ItemLang(const XMP_Node* item) { return item->qualifiers[0]->value; }

// Picks an item in falling order of fit: the exact language, a match of the generic language,
// "x-default", the first item. Getter and setter share it, so both agree on which item a pair of
// languages means.
int ChooseLocalizedText(const XMP_Node* arrayNode, const std::string& genericLang,
                        const std::string& specificLang, const XMP_Node** itemNode) {
  const XMP_OptionBits arrayOptions = arrayNode->options;
  const XMP_NodeOffspring& items = arrayNode->children;
  *itemNode = nullptr;

  // An alternative array that is still empty may lack the alt-text flag and counts as having no
  // values; SetLocalizedText adds the flag to such an array.
  if (!(arrayOptions & kXMP_PropIsLangAlt)) {
    if (!items.empty() || !(arrayOptions & kXMP_PropIsAlt))
      XMP_Throw(kXMPError_BadPath, "Localized text array is not alt-text");
  }
  if (items.empty()) return kLangChoice_NoValues;

  // The whole array is checked before anything is chosen, so the loops below can read the first
  // qualifier of an item without a test.
  for (const XMP_Node* item : items) {
    if (item->options & kXMP_CompositeBits)
      XMP_Throw(kXMPError_BadPath, "Alt-text array item is not simple");
    if (item->qualifiers.empty() || item->qualifiers[0]->name != "xml:lang")
      XMP_Throw(kXMPError_BadPath, "Alt-text array item has no language qualifier");
  }

  for (const XMP_Node* item : items) {
    if (ItemLang(item) == specificLang) {
      *itemNode = item;
      return kLangChoice_Specific;
    }
  }

  if (!genericLang.empty()) {
    const size_t genericLen = genericLang.size();
    for (const XMP_Node* item : items) {
      const std::string& lang = ItemLang(item);
      // A language shorter than the generic one compares as different, so the next line reads the
      // character after the prefix only where there is one.
      if (lang.compare(0, genericLen, genericLang) != 0) continue;
      // The generic language has to end at a tag boundary: "en" matches "en" and tags beginning
      // with "en-", but not "enm".
      if (lang.size() != genericLen && lang[genericLen] != '-') continue;
      // A second match settles the result, and the first match stays in the item pointer.
      if (*itemNode != nullptr) return kLangChoice_SeveralGeneric;
      *itemNode = item;
    }
    if (*itemNode != nullptr) return kLangChoice_OneGeneric;
  }

  for (const XMP_Node* item : items) {
    if (ItemLang(item) == kXMP_DefaultLanguage) {
      *itemNode = item;
      return kLangChoice_XDefault;
    }
  }

  *itemNode = items[0];
  return kLangChoice_FirstItem;
}

// Null counts as empty, and an empty generic language makes ChooseLocalizedText leave out the
// generic step.
std::string FoldedLang(XMP_StringPtr lang) {
  std::string text = lang == nullptr ? "" : lang;
  FoldLangTag(&text);
  return text;
}

// A node of the tree, found without creating anything.
XMP_Node* FindNode(const XMP_Node& tree, XMP_StringPtr schemaNS, XMP_StringPtr propPath,
                   XMP_NodePtrPos* nodePos = nullptr) {
  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, propPath, &expPath);
  // Without creation the walk changes nothing.
  return LocateXPathNode(const_cast<XMP_Node*>(&tree), expPath, false, 0, nodePos);
}

// The simple value of a property for the typed getters; null when absent.
const XMP_Node* FindSimpleNode(const XMP_Node& tree, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName) {
  const XMP_Node* node = FindNode(tree, schemaNS, propName);
  // Composite properties throw while absent ones give null, so the typed getters can convert the
  // value of whatever node they get.
  if (node != nullptr && (node->options & kXMP_CompositeBits))
    XMP_Throw(kXMPError_BadPath, "Property must be simple");
  return node;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain properties

bool XMPMeta::GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr* propValue,
                          XMP_StringLen* valueSize, XMP_OptionBits* options) const {
  // On success the text pointer leads into the node itself, so it is good only until that property
  // is changed or deleted. When the property is absent, the outputs are left untouched.
  const XMP_Node* node = FindNode(tree, schemaNS, propName);
  if (node == nullptr) return false;
  *propValue = node->value.c_str();
  *valueSize = node->value.size();
  *options = node->options;
  return true;
}

void XMPMeta::SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                          XMP_OptionBits options) {
  options = CheckSetOptions(options, propValue);

  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, propName, &expPath);

  XMP_Node* firstNew = nullptr;
  // Creates the missing steps of the path and reports the first new node, which is what the catch
  // block needs to undo them.
  XMP_Node* node = LocateXPathNode(&tree, expPath, true, options, nullptr, &firstNew);
  if (node == nullptr) XMP_Throw(kXMPError_BadPath, "Specified property does not exist");

  // A value can still be refused after the path was created, for example for invalid UTF-8.
  // Removing the first new node takes the nodes below it along, so no half-made path is left
  // behind.
  try {
    StoreNodeValue(node, propValue, options);
  } catch (...) {
    RemoveNewNode(firstNew);
    throw;
  }
}

bool XMPMeta::DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const {
  return FindNode(tree, schemaNS, propName) != nullptr;
}

void XMPMeta::DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName) {
  XMP_NodePtrPos nodePos;
  XMP_Node* node = FindNode(tree, schemaNS, propName, &nodePos);
  if (node == nullptr) return;
  // Parent and kind are read now because RemoveSubtree deletes the node.
  XMP_Node* parent = node->parent;
  const bool isQualifier = (node->options & kXMP_PropIsQual) != 0;
  RemoveSubtree(nodePos);  // keeps the parent's qualifier flags right
  // Removing a qualifier takes nothing from the parent's children, so it can't leave a schema
  // empty. The parent itself may be deleted here and must not be used afterwards.
  if (!isQualifier) DropEmptySchema(parent);
}

// ---------------------------------------------------------------------------
// Arrays

XMP_Index XMPMeta::CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const {
  const XMP_Node* node = FindNode(tree, schemaNS, arrayName);
  // An absent array counts as empty, while a property of another form throws.
  if (node == nullptr) return 0;
  if (!(node->options & kXMP_PropValueIsArray))
    XMP_Throw(kXMPError_BadPath, "The named property is not an array");
  return XMP_Index(node->children.size());
}

void XMPMeta::AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                              XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                              XMP_OptionBits itemOptions) {
  arrayOptions = CheckSetOptions(arrayOptions, nullptr);
  if (arrayOptions & ~kXMP_ArrayFormBits)
    XMP_Throw(kXMPError_BadOptions, "Only array form flags allowed for arrayOptions");

  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, arrayName, &expPath);

  XMP_Node* firstNew = nullptr;
  // Looks without creating first, because the array options matter only for a new array; an
  // existing one keeps its own form, whatever was passed.
  XMP_Node* arrayNode = LocateXPathNode(&tree, expPath, false);
  if (arrayNode != nullptr) {
    if (!(arrayNode->options & kXMP_PropValueIsArray))
      XMP_Throw(kXMPError_BadPath, "The named property is not an array");
  } else {
    if (arrayOptions == 0)
      XMP_Throw(kXMPError_BadOptions, "Explicit arrayOptions required to create new array");
    arrayNode = LocateXPathNode(&tree, expPath, true, arrayOptions, nullptr, &firstNew);
    if (arrayNode == nullptr) XMP_Throw(kXMPError_BadPath, "Failure creating array node");
  }

  try {
    // Inserting after the last item works for an empty array too: index 0 becomes 1, which
    // PlaceArrayItem appends.
    PlaceArrayItem(arrayNode, kXMP_ArrayLastItem, itemValue, itemOptions | kXMP_InsertAfter);
  } catch (...) {
    // Takes away an array made for this call when its first item is refused. For an array that
    // existed before, the pointer is null and nothing is removed.
    RemoveNewNode(firstNew);
    throw;
  }
}

void XMPMeta::SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                           XMP_StringPtr itemValue, XMP_OptionBits options) {
  // The array has to exist, as no form is given here to create one with. The item need not:
  // PlaceArrayItem appends at index count + 1.
  XMP_Node* arrayNode = FindNode(tree, schemaNS, arrayName);
  if (arrayNode == nullptr) XMP_Throw(kXMPError_BadPath, "Specified array does not exist");
  if (!(arrayNode->options & kXMP_PropValueIsArray))
    XMP_Throw(kXMPError_BadPath, "The named property is not an array");
  PlaceArrayItem(arrayNode, itemIndex, itemValue, options);
}

bool XMPMeta::GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                           XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                           XMP_OptionBits* options) const {
  // The path text is local, but the returned pointers lead into the tree and so outlive it.
  const std::string itemPath = ComposeArrayItemPathText(schemaNS, arrayName, itemIndex);
  return GetProperty(schemaNS, itemPath.c_str(), itemValue, valueSize, options);
}

bool XMPMeta::DoesArrayItemExist(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                 XMP_Index itemIndex) const {
  const std::string itemPath = ComposeArrayItemPathText(schemaNS, arrayName, itemIndex);
  return DoesPropertyExist(schemaNS, itemPath.c_str());
}

void XMPMeta::DeleteArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                              XMP_Index itemIndex) {
  // Items after the deleted one move down: with item 2 of 3 gone, the former item 3 is item 2. A
  // loop that deletes several items should go from the highest index to the lowest.
  const std::string itemPath = ComposeArrayItemPathText(schemaNS, arrayName, itemIndex);
  DeleteProperty(schemaNS, itemPath.c_str());
}

// ---------------------------------------------------------------------------
// Struct fields and qualifiers

bool XMPMeta::GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                             XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                             XMP_StringPtr* fieldValue, XMP_StringLen* valueSize,
                             XMP_OptionBits* options) const {
  const std::string path = ComposeStructFieldPathText(schemaNS, structName, fieldNS, fieldName);
  return GetProperty(schemaNS, path.c_str(), fieldValue, valueSize, options);
}

void XMPMeta::SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                             XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                             XMP_StringPtr fieldValue, XMP_OptionBits options) {
  // As the field is set through SetProperty, its value is cleaned and a failure is undone in the
  // same way.
  const std::string path = ComposeStructFieldPathText(schemaNS, structName, fieldNS, fieldName);
  SetProperty(schemaNS, path.c_str(), fieldValue, options);
}

bool XMPMeta::DoesStructFieldExist(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                   XMP_StringPtr fieldNS, XMP_StringPtr fieldName) const {
  const std::string path = ComposeStructFieldPathText(schemaNS, structName, fieldNS, fieldName);
  return DoesPropertyExist(schemaNS, path.c_str());
}

void XMPMeta::DeleteStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                XMP_StringPtr fieldNS, XMP_StringPtr fieldName) {
  const std::string path = ComposeStructFieldPathText(schemaNS, structName, fieldNS, fieldName);
  // An absent field is no error, since DeleteProperty returns quietly when it finds nothing.
  DeleteProperty(schemaNS, path.c_str());
}

bool XMPMeta::GetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                           XMP_StringPtr qualName, XMP_StringPtr* qualValue,
                           XMP_StringLen* valueSize, XMP_OptionBits* options) const {
  const std::string path = ComposeQualifierPathText(schemaNS, propName, qualNS, qualName);
  return GetProperty(schemaNS, path.c_str(), qualValue, valueSize, options);
}

void XMPMeta::SetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                           XMP_StringPtr qualName, XMP_StringPtr qualValue,
                           XMP_OptionBits options) {
  // SetProperty walks the path with creation on, so without this test it would be asked to create
  // the property along with its qualifier.
  if (FindNode(tree, schemaNS, propName) == nullptr)
    XMP_Throw(kXMPError_BadPath, "Specified property does not exist");
  const std::string path = ComposeQualifierPathText(schemaNS, propName, qualNS, qualName);
  SetProperty(schemaNS, path.c_str(), qualValue, options);
}

bool XMPMeta::DoesQualifierExist(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                 XMP_StringPtr qualNS, XMP_StringPtr qualName) const {
  const std::string path = ComposeQualifierPathText(schemaNS, propName, qualNS, qualName);
  return DoesPropertyExist(schemaNS, path.c_str());
}

void XMPMeta::DeleteQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                              XMP_StringPtr qualName) {
  const std::string path = ComposeQualifierPathText(schemaNS, propName, qualNS, qualName);
  // DeleteProperty sees the qualifier flag on the node and leaves out the search for an empty
  // schema.
  DeleteProperty(schemaNS, path.c_str());
}

// ---------------------------------------------------------------------------
// Language alternatives

bool XMPMeta::GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                               XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                               XMP_StringPtr* actualLang, XMP_StringLen* langSize,
                               XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                               XMP_OptionBits* options) const {
  // Stored tags are folded, so the requested ones must be folded as well for the exact comparison
  // to find them.
  const std::string generic = FoldedLang(genericLang);
  const std::string specific = FoldedLang(specificLang);

  const XMP_Node* arrayNode = FindNode(tree, schemaNS, altTextName);
  if (arrayNode == nullptr) return false;

  const XMP_Node* itemNode = nullptr;
  // This is the one result with a null item; past this point the item and its language qualifier
  // exist.
  if (ChooseLocalizedText(arrayNode, generic, specific, &itemNode) == kLangChoice_NoValues)
    return false;

  // The language found can differ from the one asked for, such as "x-default" when nothing else
  // fits, so it is returned with the text.
  const std::string& lang = ItemLang(itemNode);
  *actualLang = lang.c_str();
  *langSize = lang.size();
  *itemValue = itemNode->value.c_str();
  *valueSize = itemNode->value.size();
  *options = itemNode->options;
  return true;
}

// Sets the text of one language and keeps an "x-default" item in step with it where the two had
// the same text. Which items change or are added depends on the result of ChooseLocalizedText. The
// options argument is not used.
void XMPMeta::SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                               XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                               XMP_StringPtr itemValue, XMP_OptionBits /*options*/) {
  const std::string generic = FoldedLang(genericLang);
  const std::string specific = FoldedLang(specificLang);
  // Cleaned before the array is looked up or created, so a bad text throws while the tree is still
  // unchanged. Null is stored as empty text.
  const std::string value = CleanValueText(itemValue == nullptr ? "" : itemValue);

  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, altTextName, &expPath);

  XMP_Node* firstNew = nullptr;
  // The form bits describe the array if it has to be created; it then starts as an empty
  // alternative and gets the alt-text flag below.
  XMP_Node* arrayNode = LocateXPathNode(&tree, expPath, true,
                                        kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt,
                                        nullptr, &firstNew);
  if (arrayNode == nullptr) XMP_Throw(kXMPError_BadPath, "Failed to find or create array node");

  try {
    XMP_NodeOffspring& items = arrayNode->children;
    if (!(arrayNode->options & kXMP_PropIsLangAlt)) {
      if (!items.empty() || !(arrayNode->options & kXMP_PropIsAlt))
        XMP_Throw(kXMPError_BadPath, "Localized text array is not alt-text");
      arrayNode->options |= kXMP_PropIsLangAlt;
    }

    // Find the "x-default" item and put it first.
    XMP_Node* xdItem = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
      XMP_Node* item = items[i];
      if (item->qualifiers.empty() || item->qualifiers[0]->name != "xml:lang")
        XMP_Throw(kXMPError_BadPath, "Language qualifier must be first");
      if (item->qualifiers[0]->value == kXMP_DefaultLanguage) {
        xdItem = item;
        // A swap, not a rotation: "fr", "de", "x-default" becomes "x-default", "de", "fr". It
        // comes before the choice, so the chosen item is taken from the final order.
        if (i != 0) std::swap(items[0], items[i]);
        break;
      }
    }
    bool haveXDefault = xdItem != nullptr;

    const XMP_Node* chosen = nullptr;
    const int choice = ChooseLocalizedText(arrayNode, generic, specific, &chosen);
    const bool specificIsDefault = specific == kXMP_DefaultLanguage;
    auto* itemNode = const_cast<XMP_Node*>(chosen);

    switch (choice) {
      case kLangChoice_NoValues:
        // The first text of an array is stored twice, as "x-default" and under the requested
        // language, unless that language is "x-default" itself.
        AddLangItem(arrayNode, kXMP_DefaultLanguage, value);
        haveXDefault = true;
        if (!specificIsDefault) AddLangItem(arrayNode, specific, value);
        break;

      case kLangChoice_Specific:
        if (specificIsDefault) {
          // Items that only repeated the default text follow it.
          for (XMP_Node* item : items) {
            // With "x-default" and "en" both "A" and "fr" "B", setting the default to "C" changes
            // the first two and leaves "fr" alone.
            if (item != itemNode && item->value == itemNode->value) item->value = value;
          }
          // Must come after the loop, which compares the other items with the old default text.
          itemNode->value = value;
          break;
        }
        [[fallthrough]];
      // The one generic match takes the new text and keeps its own tag. Asked for specific "en-GB"
      // with generic "en", an array with a lone "en" match gets no "en-GB" item.
      case kLangChoice_OneGeneric:
        // Compares with the old text of the chosen item, so it has to run before that text is
        // replaced. A default with a text of its own stays as it is.
        if (xdItem != nullptr && xdItem != itemNode && xdItem->value == itemNode->value)
          xdItem->value = value;
        itemNode->value = value;
        break;

      case kLangChoice_XDefault:
        // A default that is the only item takes the new text as well; once other languages exist,
        // it keeps its text and only the new item is added.
        if (xdItem != nullptr && items.size() == 1) xdItem->value = value;
        AddLangItem(arrayNode, specific, value);
        break;

      // With several generic matches, or none and no default, no existing item is changed; the
      // text gets a new item under the specific language.
      case kLangChoice_SeveralGeneric:
      case kLangChoice_FirstItem:
        AddLangItem(arrayNode, specific, value);
        if (specificIsDefault) haveXDefault = true;
        break;

      default:
        XMP_Throw(kXMPError_Internal, "Unexpected result from ChooseLocalizedText");
    }

    // Reached with a single item when the array's only entry was just rewritten: a lone "en" set
    // to "B" gets an "x-default" with "B" placed before it. Arrays with more items get no default
    // here.
    if (!haveXDefault && items.size() == 1) AddLangItem(arrayNode, kXMP_DefaultLanguage, value);
  } catch (...) {
    RemoveNewNode(firstNew);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Typed access

bool XMPMeta::GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool* propValue,
                               XMP_OptionBits* options) const {
  // The tree holds values as text, so the typed getters convert on each call, whatever setter
  // wrote the text. An absent property returns false and leaves the outputs alone.
  const XMP_Node* node = FindSimpleNode(tree, schemaNS, propName);
  if (node == nullptr) return false;
  *propValue = XMPUtils::ConvertToBool(node->value.c_str());
  *options = node->options;
  return true;
}

bool XMPMeta::GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32* propValue,
                              XMP_OptionBits* options) const {
  const XMP_Node* node = FindSimpleNode(tree, schemaNS, propName);
  if (node == nullptr) return false;
  *propValue = XMPUtils::ConvertToInt(node->value.c_str());
  *options = node->options;
  return true;
}

bool XMPMeta::GetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                XMP_Int64* propValue, XMP_OptionBits* options) const {
  const XMP_Node* node = FindSimpleNode(tree, schemaNS, propName);
  if (node == nullptr) return false;
  *propValue = XMPUtils::ConvertToInt64(node->value.c_str());
  *options = node->options;
  return true;
}

bool XMPMeta::GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double* propValue,
                                XMP_OptionBits* options) const {
  const XMP_Node* node = FindSimpleNode(tree, schemaNS, propName);
  if (node == nullptr) return false;
  *propValue = XMPUtils::ConvertToFloat(node->value.c_str());
  *options = node->options;
  return true;
}

bool XMPMeta::GetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               DateTimeRecord* propValue, XMP_OptionBits* options) const {
  const XMP_Node* node = FindSimpleNode(tree, schemaNS, propName);
  if (node == nullptr) return false;
  // Fills the caller's record directly, so the caller provides the storage.
  XMPUtils::ConvertToDate(node->value.c_str(), propValue);
  *options = node->options;
  return true;
}

void XMPMeta::SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                               XMP_OptionBits options) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMPUtils::ConvertFromBool(propValue, &text, &length);
  // The converter gives a pointer and a length; the string copy adds the terminator SetProperty
  // relies on. The temporary lives until the end of the statement and so through the whole call.
  SetProperty(schemaNS, propName, std::string(text, length).c_str(), options);
}

void XMPMeta::SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                              XMP_OptionBits options) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMPUtils::ConvertFromInt(propValue, "", &text, &length);
  // The value passed on is not null, so options that ask for a struct or array are refused as they
  // are for plain text.
  SetProperty(schemaNS, propName, std::string(text, length).c_str(), options);
}

void XMPMeta::SetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 propValue,
                                XMP_OptionBits options) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMPUtils::ConvertFromInt64(propValue, "", &text, &length);
  SetProperty(schemaNS, propName, std::string(text, length).c_str(), options);
}

void XMPMeta::SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                                XMP_OptionBits options) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMPUtils::ConvertFromFloat(propValue, "", &text, &length);
  // What is stored is the converted text, so a later GetProperty_Float returns no more digits than
  // the conversion wrote.
  SetProperty(schemaNS, propName, std::string(text, length).c_str(), options);
}

void XMPMeta::SetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               const DateTimeRecord& propValue, XMP_OptionBits options) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMPUtils::ConvertFromDate(propValue, &text, &length);
  // Only the text form of the date reaches the tree; GetProperty_Date has to parse it again.
  SetProperty(schemaNS, propName, std::string(text, length).c_str(), options);
}

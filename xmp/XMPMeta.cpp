#include "xmp/XMPMeta.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMLParserAdapter.h"
#include "xmp/XMP_Error.h"

namespace {

// Name order: "xml:lang" first, then "rdf:type", then byte-wise.
int NameRank(const XMP_Node* node) {
  if (node->name == "xml:lang") return 0;
  if (node->name == "rdf:type") return 1;
  return 2;
}

bool NameLess(const XMP_Node* a, const XMP_Node* b) {
  const int ra = NameRank(a), rb = NameRank(b);
  if (ra != rb) return ra < rb;
  return ra == 2 && a->name < b->name;
}

// Value order: simple nodes before composite ones; composite nodes by their
// composite bits, simple ones by value.
bool ValueLess(const XMP_Node* a, const XMP_Node* b) {
  const XMP_OptionBits ca = a->options & kXMP_CompositeBits;
  const XMP_OptionBits cb = b->options & kXMP_CompositeBits;
  if ((ca == 0) != (cb == 0)) return ca == 0;
  if (ca != 0) return ca < cb;
  return a->value < b->value;
}

const std::string* LangOf(const XMP_Node* node) {
  if (node->qualifiers.empty() || node->qualifiers[0]->name != "xml:lang") return nullptr;
  return &node->qualifiers[0]->value;
}

// Language order: "x-default" first, then by language; an item without a
// language is never less than another one, nor another one less than it.
bool LangLess(const XMP_Node* a, const XMP_Node* b) {
  const std::string* la = LangOf(a);
  const std::string* lb = LangOf(b);
  if (la == nullptr || lb == nullptr) return false;
  const bool da = *la == kXMP_DefaultLanguage, db = *lb == kXMP_DefaultLanguage;
  if (da || db) return da && !db;
  return *la < *lb;
}

void SortWithinOffspring(XMP_NodeOffspring& nodes) {
  for (XMP_Node* node : nodes) {
    if (!node->qualifiers.empty()) {
      std::stable_sort(node->qualifiers.begin(), node->qualifiers.end(), NameLess);
      SortWithinOffspring(node->qualifiers);
    }
    if (!node->children.empty()) {
      const XMP_OptionBits options = node->options;
      if ((options & kXMP_NodeIsSchema) || (options & kXMP_PropValueIsStruct)) {
        std::stable_sort(node->children.begin(), node->children.end(), NameLess);
      } else if (options & kXMP_PropValueIsArray) {
        if (!(options & kXMP_PropIsOrdered)) {
          std::stable_sort(node->children.begin(), node->children.end(), ValueLess);
        } else if (options & kXMP_PropIsLangAlt) {
          std::stable_sort(node->children.begin(), node->children.end(), LangLess);
        }
      }
      SortWithinOffspring(node->children);
    }
  }
}

// Every byte of 0x80 or more must start a valid UTF-8 sequence.
void CheckUTF8(XMP_StringPtr text) {
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    const auto* bytes = reinterpret_cast<const UTF8Unit*>(text) + i;
    if (bytes[0] < 0x80) {
      ++i;
      continue;
    }
    // The sequence as a zero-terminated reader would see it: a sequence cut
    // short by the end of the text meets the terminator as a bad data byte.
    UTF8Unit sequence[4] = {0, 0, 0, 0};
    std::memcpy(sequence, bytes, std::min<size_t>(4, length - i));
    UTF32Unit codePoint = 0;
    size_t used = 0;
    ReadCodePointUTF8(sequence, 4, &codePoint, &used);
    if (used == 0) XMP_Throw(kXMPError_BadArgument, "Invalid UTF-8 data byte");
    i += used;
  }
}

}  // namespace

XMPMeta::XMPMeta() : tree(nullptr, "", 0) {}

XMPMeta::~XMPMeta() {
  delete parseAdapter;
  parseAdapter = nullptr;
}

XMPMeta* XMPMeta::Clone(XMP_OptionBits options) const {
  if (options != 0) XMP_Throw(kXMPError_BadOptions, "No options are defined yet");
  auto clone = std::make_unique<XMPMeta>();
  clone->tree.options = tree.options;
  clone->tree.name = tree.name;
  clone->tree.value = tree.value;
  CopyOffspring(&tree, &clone->tree);
  return clone.release();
}

void XMPMeta::Sort() {
  if (!tree.qualifiers.empty()) {
    std::stable_sort(tree.qualifiers.begin(), tree.qualifiers.end(), NameLess);
    SortWithinOffspring(tree.qualifiers);
  }
  if (!tree.children.empty()) {
    std::stable_sort(tree.children.begin(), tree.children.end(), ValueLess);
    SortWithinOffspring(tree.children);
  }
}

void XMPMeta::GetObjectName(XMP_StringPtr* namePtr, XMP_StringLen* nameLen) const {
  *namePtr = tree.name.c_str();
  *nameLen = tree.name.size();
}

void XMPMeta::SetObjectName(XMP_StringPtr name) {
  if (name == nullptr) name = "";
  CheckUTF8(name);
  tree.name = name;
}

// XMP for JPEG files: a standard packet that fits one APP1 segment, and an
// extended packet for whatever had to be moved out of it.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xmp/MD5.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XPath.h"

namespace {

// The 16-bit length of a JPEG segment stops at 65535, so this leaves 535 bytes for whatever else
// the segment has to hold.
constexpr size_t kStdXMPLimit = 65000;
constexpr XMP_OptionBits kStdOptions = kXMP_UseCompactFormat | kXMP_OmitAllFormatting;
constexpr XMP_OptionBits kExtOptions = kStdOptions | kXMP_OmitPacketWrapper;
// Has 32 characters, the length of the text DigestText returns, so swapping one for the other
// leaves the packet size as measured.
constexpr char kPlaceholderDigest[] = "123456789-123456789-123456789-12";
constexpr char kPacketTrailer[] = "<?xpacket end=\"w\"?>";
constexpr size_t kTrailerLength = sizeof kPacketTrailer - 1;
constexpr size_t kMaxExtraPadding = 2047;

std::string Serialize(const XMPMeta& xmp, XMP_OptionBits options) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  xmp.SerializeToBuffer(&text, &length, options, 1, "", "", 0);
  return std::string(text, length);
}

XMP_Node* FindJPEGChild(XMP_Node* parent, const std::string& name, XMP_NodePtrPos* pos) {
  auto& children = parent->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if ((*it)->name == name) {
      *pos = it;
      return *it;
    }
  }
  return nullptr;
}

// The extended object's schema node of that namespace, made when missing.
XMP_Node* ExtendedSchema(XMPMeta* extXMP, const std::string& schemaNS) {
  XMP_Node* schema = LocateSchemaNode(&extXMP->tree, schemaNS, true);
  schema->options &= ~kXMP_NodeIsImplicit;
  return schema;
}

// Re-parents one top-level property from the standard to the extended
// object; false when the standard object does not have it.
bool MoveOneProperty(XMPMeta* stdXMP, XMPMeta* extXMP, const std::string& schemaNS,
                     const std::string& propName) {
  XMP_Node* stdSchema = LocateSchemaNode(&stdXMP->tree, schemaNS, false);
  if (stdSchema == nullptr) return false;
  XMP_NodePtrPos pos;
  XMP_Node* prop = FindJPEGChild(stdSchema, propName, &pos);
  if (prop == nullptr) return false;

  XMP_Node* extSchema = ExtendedSchema(extXMP, schemaNS);
  // Linking before unlinking keeps the node in the standard tree if push_back throws. The iterator
  // stays valid because the two child vectors are separate. DropEmptySchema comes last, since it
  // may delete stdSchema.
  extSchema->children.push_back(prop);
  stdSchema->children.erase(pos);
  prop->parent = extSchema;
  DropEmptySchema(stdSchema);
  return true;
}

// Moves the node as it is and does not merge it with a schema of the same name, so the extended
// object should not hold that namespace yet; PackageForJPEG calls this before its other moves.
void MoveWholeSchema(XMPMeta* stdXMP, XMPMeta* extXMP, const std::string& schemaNS) {
  XMP_NodePtrPos pos;
  XMP_Node* schema = LocateSchemaNode(&stdXMP->tree, schemaNS, false, &pos);
  if (schema == nullptr) return;
  extXMP->tree.children.push_back(schema);
  stdXMP->tree.children.erase(pos);
  schema->parent = &extXMP->tree;
}

// A rough count of serialized characters, with qualifiers left out. A simple property with a
// 10-character name and a 100-character value gives 100 + 10 + 3 = 113. An array of the same name
// with two 20-character items gives 25 + 19 + 34 + 40 = 118.
size_t EstimateSize(const XMP_Node* node, bool parentIsArray) {
  const XMP_OptionBits options = node->options;
  if (!(options & kXMP_CompositeBits)) {
    return node->value.size() + (parentIsArray ? 0 : node->name.size() + 3);
  }
  size_t size = parentIsArray ? 0 : 2 * node->name.size() + 5;
  const bool isArray = (options & kXMP_PropValueIsArray) != 0;
  size += isArray ? 19 + 17 * node->children.size() : 25;
  for (const XMP_Node* child : node->children) size += EstimateSize(child, isArray);
  return size;
}

// Holds copied names instead of node pointers: moving a property can drop its schema node, while
// the strings stay usable for the lookup in MoveOneProperty.
struct PropertyEstimate {
  size_t size;
  std::string schemaNS;
  std::string propName;
};

std::string DigestText(const std::string& text) {
  MD5_Context context;
  XMP_Uns8 digest[16];
  MD5Init(&context);
  MD5Update(&context, text.data(), text.size());
  MD5Final(digest, &context);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (XMP_Uns8 byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace

void XMPUtils::PackageForJPEG(const XMPMeta& xmpObj, XMP_StringPtr* stdStr, XMP_StringLen* stdLen,
                              XMP_StringPtr* extStr, XMP_StringLen* extLen,
                              XMP_StringPtr* digestStr, XMP_StringLen* digestLen) {
  XMP_ToolkitGlobals& globals = XMPGlobals();
  globals.jpegStandardPacket.clear();
  globals.jpegExtendedPacket.clear();
  globals.jpegDigest.clear();

  XMPMeta stdXMP, extXMP;
  std::string stdPacket = Serialize(xmpObj, kStdOptions);

  // Only an oversized packet is copied into stdXMP; the cuts below are made on that copy, and the
  // caller's object stays unchanged.
  if (stdPacket.size() > kStdXMPLimit) {
    stdXMP.tree.options = xmpObj.tree.options;
    stdXMP.tree.name = xmpObj.tree.name;
    stdXMP.tree.value = xmpObj.tree.value;
    CopyOffspring(&xmpObj.tree, &stdXMP.tree);

    if (stdXMP.DoesPropertyExist(kXMP_NS_XMP, "Thumbnails")) {
      // Thumbnails are left out of both packets, not moved to the extended one.
      stdXMP.DeleteProperty(kXMP_NS_XMP, "Thumbnails");
      stdPacket = Serialize(stdXMP, kStdOptions);
    }
  }

  if (stdPacket.size() > kStdXMPLimit) {
    // Set before the moves so that the later measurements include it.
    stdXMP.SetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", kPlaceholderDigest, 0);
    MoveWholeSchema(&stdXMP, &extXMP, kXMP_NS_FennickSettings);
    stdPacket = Serialize(stdXMP, kStdOptions);
  }

  if (stdPacket.size() > kStdXMPLimit) {
    if (MoveOneProperty(&stdXMP, &extXMP, kXMP_NS_Graviel, "graviel:History"))
      stdPacket = Serialize(stdXMP, kStdOptions);
  }

  if (stdPacket.size() > kStdXMPLimit) {
    std::vector<PropertyEstimate> estimates;
    for (const XMP_Node* schema : stdXMP.tree.children) {
      for (const XMP_Node* prop : schema->children) {
        if (schema->name == kXMP_NS_XMP_Note && prop->name == "xmpNote:HasExtendedXMP") continue;
        estimates.push_back({EstimateSize(prop, false), schema->name, prop->name});
      }
    }
    // Largest first; among equals, the one that comes first in the tree.
    std::stable_sort(
        estimates.begin(), estimates.end(),
        [](const PropertyEstimate& a, const PropertyEstimate& b) { return a.size > b.size; });

    size_t next = 0;
    while (stdPacket.size() > kStdXMPLimit && next < estimates.size()) {
      size_t currentSize = stdPacket.size();
      // Estimates decide how many properties to move between two real measurements. From 70000,
      // victims of 3000 and 2500 bring the count to 64500, which ends this loop; the packet is
      // then serialized and, if still too large, the outer loop goes on from the next victim.
      while (currentSize > kStdXMPLimit && next < estimates.size()) {
        const PropertyEstimate& victim = estimates[next++];
        MoveOneProperty(&stdXMP, &extXMP, victim.schemaNS, victim.propName);
        // Taking the minimum keeps the unsigned count from wrapping below zero.
        currentSize -= std::min(currentSize, victim.size);
      }
      stdPacket = Serialize(stdXMP, kStdOptions);
    }
  }

  if (stdPacket.size() > kStdXMPLimit)
    XMP_Throw(kXMPError_TooLargeForJPEG, "Can't reduce XMP enough for JPEG file");

  if (!extXMP.tree.children.empty()) {
    // The digest covers the exact bytes of the extended packet, so that packet is made first and
    // must not change afterwards.
    globals.jpegExtendedPacket = Serialize(extXMP, kExtOptions);
    globals.jpegDigest = DigestText(globals.jpegExtendedPacket);
    stdXMP.SetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", globals.jpegDigest.c_str(), 0);
    stdPacket = Serialize(stdXMP, kStdOptions);
  }

  // Room to grow in place, within the standard packet's limit.
  const size_t spare = kStdXMPLimit - std::min(kStdXMPLimit, stdPacket.size());
  // A packet of 64000 has 1000 to spare and gets 1000 spaces; one of 30000 has 35000 to spare and
  // gets 2047.
  const size_t extraPadding = spare > kMaxExtraPadding ? kMaxExtraPadding : spare;
  // The last 19 characters are taken to be the serializer's trailer. They are cut so that the
  // spaces fall inside the wrapper, and the trailer is then put back.
  stdPacket.erase(stdPacket.size() - std::min(kTrailerLength, stdPacket.size()));
  stdPacket.append(extraPadding, ' ');
  stdPacket += kPacketTrailer;
  // The pointers handed out below lead into the globals, so they last until the next call or
  // Terminate. With no extended packet, the other two strings have length 0.
  globals.jpegStandardPacket = std::move(stdPacket);

  *stdStr = globals.jpegStandardPacket.c_str();
  *stdLen = globals.jpegStandardPacket.size();
  *extStr = globals.jpegExtendedPacket.c_str();
  *extLen = globals.jpegExtendedPacket.size();
  *digestStr = globals.jpegDigest.c_str();
  *digestLen = globals.jpegDigest.size();
}

void XMPUtils::MergeFromJPEG(XMPMeta* fullXMP, const XMPMeta& extendedXMP) {
  AppendProperties(extendedXMP, fullXMP, kXMPUtil_DoAllProperties);
  // Once the two parts are joined, there is no separate packet left for the digest to name.
  fullXMP->DeleteProperty(kXMP_NS_XMP_Note, "HasExtendedXMP");
}

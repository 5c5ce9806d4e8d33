// An XMP packet fed to the parser in pieces. What parses must serialise
// in each layout into text that parses again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_Error.h"

namespace {

bool Initialized() {
  static const bool ok = XMPMeta::Initialize();
  return ok;
}

// Parses text in one piece; false on a parse error.
bool Parses(const std::string& text) {
  XMPMeta meta;
  try {
    meta.ParseFromBuffer(text.data(), XMP_StringLen(text.size()), 0);
  } catch (const XMP_Error&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Require(Initialized(), "toolkit initialised");
  if (size < 1 || size > (1u << 20)) return 0;

  // The first byte chooses the piece size.
  const size_t piece = 1 + data[0] % 64;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  XMPMeta meta;
  try {
    for (size_t at = 0; at < length; at += piece) {
      const size_t n = length - at < piece ? length - at : piece;
      meta.ParseFromBuffer(text + at, XMP_StringLen(n), kXMP_ParseMoreBuffers);
    }
    meta.ParseFromBuffer("", 0, 0);
  } catch (const XMP_Error&) {
    return 0;
  }

  const XMP_OptionBits layouts[] = {
      0, kXMP_UseCompactFormat, kXMP_UseGroupedFormat,
      kXMP_OmitPacketWrapper | kXMP_UseCompactFormat};
  for (const XMP_OptionBits options : layouts) {
    XMP_StringPtr out = nullptr;
    XMP_StringLen outSize = 0;
    try {
      meta.SerializeToBuffer(&out, &outSize, options, 0, "", "", 0);
    } catch (const XMP_Error&) {
      continue;  // a tree this layout cannot express is refused, not mangled
    }
    fuzz::Require(Parses(std::string(out, outSize)),
                  "serialised XMP parses again");
  }
  return 0;
}

// Parsing a serialised packet into an XMP object, in one buffer or several.
//
// 8-bit input is repaired on its way to the XML parser: bytes that are not
// UTF-8 are read as Windows code page 1252, and control characters (raw or
// as hexadecimal character references) become spaces, so packets written by
// careless tools still parse. A sequence cut by the end of a buffer is held
// back until the next one.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "xmp/ExpatAdapter.h"
#include "xmp/ParseRDF.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNormalize.h"
#include "xmp/XMP_Error.h"

namespace {

// Results of the measures below besides a length.
constexpr int kInvalid = 0;
constexpr int kIncomplete = -1;

XMP_OptionBits DetectInputEncoding(const XMP_Uns8* bytes, size_t length) {
  if (length < 2) return kXMP_InputUTF8;
  const XMP_Uns8 b0 = bytes[0], b1 = bytes[1];
  const auto littleEndian = [&] {
    return (length >= 4 && bytes[2] == 0) ? kXMP_InputUTF32Little : kXMP_InputUTF16Little;
  };
  if (b0 == 0) return (length >= 4 && b1 == 0) ? kXMP_InputUTF32Big : kXMP_InputUTF16Big;
  if (b0 == 0xEF) return kXMP_InputUTF8;
  if (b0 == 0xFE) return kXMP_InputUTF16Big;
  if (b0 >= 0x80) return littleEndian();
  if (b1 != 0) return kXMP_InputUTF8;
  return littleEndian();
}

// The length of the UTF-8 sequence at bytes[0] (a byte of 0x80 or more),
// kInvalid, or kIncomplete when the range ends inside it.
int MeasureUTF8Sequence(const XMP_Uns8* bytes, size_t available) {
  const XMP_Uns8 lead = bytes[0];
  if (lead < 0xC0) return kInvalid;
  int length = 0;
  for (XMP_Uns8 bits = lead; bits & 0x80; bits = XMP_Uns8(bits << 1)) ++length;
  for (int i = 1; i < length; ++i) {
    if (size_t(i) >= available) return kIncomplete;
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return kInvalid;
  }
  return length;
}

bool IsReplacedControl(unsigned value) {
  return (value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0D) || value == 0x7F;
}

// The length of a reference "&#xH;" or "&#xHH;" to a control character at
// bytes[0] == '&', kInvalid for anything else (left to the XML parser), or
// kIncomplete when the range may end inside one.
int MeasureControlEscape(const XMP_Uns8* bytes, size_t available) {
  if (available < 5) return kIncomplete;
  if (bytes[1] != '#' || bytes[2] != 'x') return kInvalid;
  unsigned value = 0;
  size_t pos = 3;
  for (; pos < 5; ++pos) {
    const XMP_Uns8 c = bytes[pos];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = value * 16 + digit;
  }
  if (pos == available) return kIncomplete;
  if (bytes[pos] != ';' || pos == 3) return kInvalid;
  // Only references the XML parser would refuse are repaired; &#x26;, &#x3C;
  // and the like keep their meaning.
  if (!IsReplacedControl(value)) return kInvalid;
  return int(pos + 1);
}

// The UTF-8 form of a byte taken as Windows code page 1252.
const char* CodePage1252Char(XMP_Uns8 byte, char (&buffer)[4]) {
  static const char16_t kHighControls[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  unsigned cp = byte;
  if (byte >= 0x80 && byte <= 0x9F) cp = kHighControls[byte - 0x80];
  if (cp == 0) return " ";  // positions the code page leaves undefined
  if (cp < 0x800) {
    buffer[0] = char(0xC0 | (cp >> 6));
    buffer[1] = char(0x80 | (cp & 0x3F));
    buffer[2] = 0;
  } else {
    buffer[0] = char(0xE0 | (cp >> 12));
    buffer[1] = char(0x80 | ((cp >> 6) & 0x3F));
    buffer[2] = char(0x80 | (cp & 0x3F));
    buffer[3] = 0;
  }
  return buffer;
}

// Passes bytes to the XML parser (never as the final piece), repairing them
// on the way, and returns how many it consumed. Without inputEnds it stops
// before a sequence or reference that the range may cut short; with it such
// a tail is taken as it stands.
// Bytes that stay in a run as they are: printable ASCII but '&', and tab,
// line feed and carriage return.
struct PlainByteTable {
  bool plain[256] = {};
  constexpr PlainByteTable() {
    for (int c = 0x20; c <= 0x7E; ++c) plain[c] = c != '&';
    plain[0x09] = plain[0x0A] = plain[0x0D] = true;
  }
};
constexpr PlainByteTable kPlainBytes;

// Bit 7 of each byte of the result: that byte of w is not plain. Every
// sum stays inside its byte, so each flag is exact.
inline uint64_t NonPlainBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = kOnes * 0x80;
  constexpr uint64_t kLows = kOnes * 0x7F;
  const uint64_t low = w & kLows;
  auto equals = [&](uint8_t c) {
    const uint64_t d = low ^ (kOnes * c);
    return ~((d + kLows) | d) & kHighs;
  };
  const uint64_t control = ~(low + kOnes * 0x60) & kHighs;  // below 0x20
  const uint64_t spaces = equals('\t') | equals('\n') | equals('\r');
  // Only "&#" can start a reference to repair; the word's last byte cannot
  // see what follows, so an '&' there counts.
  const uint64_t hashes = equals('#');
  const uint64_t nextIsHash = std::endian::native == std::endian::little
                                  ? (hashes >> 8) | (uint64_t(0x80) << 56)
                                  : (hashes << 8) | uint64_t(0x80);
  return (w & kHighs) | (control & ~spaces) | (equals('&') & nextIsHash) | equals(0x7F);
}

// The position of the first byte from `pos` on that is not plain, taken
// eight bytes at a time.
size_t SkipPlainBytes(const XMP_Uns8* bytes, size_t pos, size_t length) {
  while (length - pos >= 8) {
    uint64_t w;
    std::memcpy(&w, bytes + pos, 8);
    const uint64_t flags = NonPlainBytes(w);
    if (flags != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(flags)
                                                                 : std::countl_zero(flags);
      return pos + size_t(bit / 8);
    }
    pos += 8;
  }
  while (pos < length && kPlainBytes.plain[bytes[pos]]) ++pos;
  return pos;
}

size_t ScanUTF8Portion(XMLParserAdapter& adapter, const XMP_Uns8* bytes, size_t length,
                       bool inputEnds) {
  size_t runStart = 0;
  auto passRun = [&](size_t end) {
    if (end > runStart) adapter.ParseBuffer(bytes + runStart, end - runStart, false);
  };
  auto passReplacement = [&](size_t pos, size_t replacedLength, const char* text) {
    passRun(pos);
    adapter.ParseBuffer(text, std::strlen(text), false);
    runStart = pos + replacedLength;
  };

  size_t pos = 0;
  while (pos < length) {
    const XMP_Uns8 c = bytes[pos];
    if (kPlainBytes.plain[c]) {
      pos = SkipPlainBytes(bytes, pos + 1, length);
    } else if (c >= 0x80) {
      const int seqLength = MeasureUTF8Sequence(bytes + pos, length - pos);
      if (seqLength > 0) {
        pos += size_t(seqLength);
        continue;
      }
      if (seqLength == kIncomplete && !inputEnds) {
        passRun(pos);
        return pos;
      }
      char buffer[4];
      passReplacement(pos, 1, CodePage1252Char(c, buffer));
      ++pos;
    } else if (c == '&') {
      const int escLength = MeasureControlEscape(bytes + pos, length - pos);
      if (escLength == kIncomplete && !inputEnds) {
        passRun(pos);
        return pos;
      }
      if (escLength > 0) {
        passReplacement(pos, size_t(escLength), " ");
        pos += size_t(escLength);
      } else {
        ++pos;
      }
    } else {
      passReplacement(pos, 1, " ");
      ++pos;
    }
  }
  passRun(length);
  return length;
}

bool IsWrapperName(std::string_view name) { return name == "x:xmpmeta" || name == "x:xapmeta"; }

// The packet root among several candidates.
const XML_Node* SearchPacketRoot(const XML_Node& node, bool requireWrapper) {
  for (const XML_Node* child : node.children) {
    if (child->kind != kElemNode) continue;
    if (child->name == "pxmp:XMP_Packet") return child;
    if (IsWrapperName(child->name)) return SearchPacketRoot(*child, false);
  }
  if (!requireWrapper) {
    for (const XML_Node* child : node.children) {
      if (child->kind == kElemNode && child->name == "rdf:RDF") return child;
    }
  }
  for (const XML_Node* child : node.children) {
    if (child->kind != kElemNode) continue;
    if (const XML_Node* found = SearchPacketRoot(*child, requireWrapper)) return found;
  }
  return nullptr;
}

XMP_Uns32 ReadCappedNumber(const char*& p, XMP_Uns32 cap) {
  XMP_Uns32 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + XMP_Uns32(*p - '0'), cap);
  return value;
}

// "4.2.1-345" -> 40201345; missing parts read 0.
XMP_Uns32 ParseToolkitVersion(const XML_String& text) {
  const char* p = text.c_str();
  while (*p != 0 && !(*p >= '0' && *p <= '9')) ++p;
  const XMP_Uns32 major = ReadCappedNumber(p, 99);
  if (*p == '.') ++p;
  const XMP_Uns32 minor = ReadCappedNumber(p, 99);
  if (*p == '.') ++p;
  const XMP_Uns32 micro = ReadCappedNumber(p, 99);
  if (*p == '-') ++p;
  const XMP_Uns32 build = ReadCappedNumber(p, 999);
  return major * 10000000 + minor * 100000 + micro * 1000 + build;
}

// The element the data comes from, and the writer's toolkit version.
const XML_Node* FindRootNode(const XMLParserAdapter& adapter, XMP_OptionBits options,
                             XMP_Uns32* writerVersion) {
  *writerVersion = 0;
  const bool requireWrapper = (options & kXMP_RequireXMPMeta) != 0;
  const XML_Node* root = adapter.packetRootCount < 2
                             ? adapter.packetRoot
                             : SearchPacketRoot(adapter.xmlTree, requireWrapper);
  if (root == nullptr) return nullptr;

  if (root->name == "rdf:RDF") {
    const XML_Node* wrapper = root->parent;
    if (requireWrapper && (wrapper == nullptr || !IsWrapperName(wrapper->name))) return nullptr;
    if (wrapper != nullptr) {
      for (const XML_Node* attr : wrapper->attributes) {
        if (attr->name == "x:xmptk" || attr->name == "x:xaptk") {
          *writerVersion = ParseToolkitVersion(attr->value);
          break;
        }
      }
    }
  } else {
    for (const XML_Node* attr : root->attributes) {
      if (attr->name == "pxmp:xmptk") {
        *writerVersion = ParseToolkitVersion(attr->value);
        break;
      }
    }
  }
  return root;
}

// Feeds one client buffer of UTF-8 (or 8-bit) input. Returns false when the
// call must wait for more input.
bool FeedUTF8(XMLParserAdapter& adapter, const XMP_Uns8*& bytes, size_t& length, bool lastCall) {
  XMP_Uns8* held = adapter.heldBytes;

  while (adapter.heldCount > 0) {
    const size_t before = adapter.heldCount;
    const size_t take = std::min(kXMLHeldBytesSize - before, length);
    std::memcpy(held + before, bytes, take);
    adapter.heldCount += take;
    bytes += take;
    length -= take;
    if (!lastCall && adapter.heldCount < kXMLHeldBytesSize) return false;

    const size_t heldCount = adapter.heldCount;
    const size_t used = ScanUTF8Portion(adapter, held, heldCount, lastCall && length == 0);
    const size_t tail = heldCount - used;
    if (tail == 0) {
      adapter.heldCount = 0;
    } else if (used >= before) {
      // The unfinished tail is client bytes: give them back.
      bytes -= tail;
      length += tail;
      adapter.heldCount = 0;
    } else if (length == 0) {
      std::memmove(held, held + used, tail);
      adapter.heldCount = tail;
      return false;
    } else {
      // A sequence that cannot finish within the held bytes is taken as it
      // stands, so the parse always moves on and loses nothing.
      ScanUTF8Portion(adapter, held + used, tail, true);
      adapter.heldCount = 0;
    }
  }

  const size_t used = ScanUTF8Portion(adapter, bytes, length, lastCall);
  const size_t tail = length - used;
  if (tail > kXMLHeldBytesSize) XMP_Throw(kXMPError_Internal, "Parser bytesLeft too large");
  std::memcpy(held, bytes + used, tail);
  adapter.heldCount = tail;
  bytes += length;
  length = 0;
  return true;
}

}  // namespace

void XMPMeta::ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen xmpSize, XMP_OptionBits options) {
  if (buffer == nullptr && xmpSize != 0) XMP_Throw(kXMPError_BadArgument, "Null parse buffer");
  if (xmpSize == kXMP_UseNullTermination) xmpSize = std::strlen(buffer);
  const bool lastCall = (options & kXMP_ParseMoreBuffers) == 0;

  tree.ResetNode();

  try {
    if (parseAdapter == nullptr) {
      if (xmpSize == 0 && lastCall) return;
      parseAdapter = new ExpatAdapter;
    }
    XMLParserAdapter& adapter = *parseAdapter;
    const XMP_Uns8* bytes = reinterpret_cast<const XMP_Uns8*>(buffer);
    size_t length = xmpSize;

    if (adapter.inputEncoding == kXMP_InputEncodingUnknown) {
      if (adapter.heldCount == 0 && length >= kXMLHeldBytesSize) {
        adapter.inputEncoding = DetectInputEncoding(bytes, length);
      } else {
        const size_t take = std::min(kXMLHeldBytesSize - adapter.heldCount, length);
        std::memcpy(adapter.heldBytes + adapter.heldCount, bytes, take);
        adapter.heldCount += take;
        bytes += take;
        length -= take;
        if (!lastCall && adapter.heldCount < kXMLHeldBytesSize) return;
        adapter.inputEncoding = DetectInputEncoding(adapter.heldBytes, adapter.heldCount);
      }
    }

    if (adapter.inputEncoding != kXMP_InputUTF8) {
      // The XML parser decodes these itself.
      if (adapter.heldCount > 0) {
        adapter.ParseBuffer(adapter.heldBytes, adapter.heldCount, false);
        adapter.heldCount = 0;
      }
      adapter.ParseBuffer(bytes, length, lastCall);
    } else {
      if (!FeedUTF8(adapter, bytes, length, lastCall)) return;
      if (lastCall) adapter.ParseBuffer(nullptr, 0, true);
    }

    if (!lastCall) return;

    XMP_Uns32 version = 0;
    const XML_Node* root = FindRootNode(adapter, options, &version);
    if (root != nullptr) {
      if (root->name == "rdf:RDF") {
        ParseRDF(&tree, *root, options);
      } else {
        ReadGroupedPacket(&tree, *root, options);
      }
      NormalizeDCArrays(&tree);
      if (tree.options & kXMP_PropHasAliases) MoveExplicitAliases(&tree, options);
      TouchUpDataModel(this);

      XMP_NodeOffspring& schemas = tree.children;
      for (size_t i = schemas.size(); i-- > 0;) {
        if (!schemas[i]->children.empty()) continue;
        XMP_Node* schema = schemas[i];
        schemas.erase(schemas.begin() + long(i));
        delete schema;
      }
    }
    writerVersion = version;

    delete parseAdapter;
    parseAdapter = nullptr;
  } catch (...) {
    delete parseAdapter;
    parseAdapter = nullptr;
    writerVersion = 0;
    tree.ResetNode();
    throw;
  }
}

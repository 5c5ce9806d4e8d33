/*
 * Encodes and decodes the X11 protocol's bytes without doing any input or output itself. A
 * connection starts with ParseDisplayName, takes a cookie through ParseAuthority and FindCookie,
 * sends SetupRequest, and uses SetupReplyLength to know how much to read for ParseSetupReply.
 * After that MessageLength splits the incoming stream and Request builds what goes out. Parsing
 * runs through Reader, whose failure sticks, so callers may read several fields and check once.
 */
#include "platform/ui/present/x11_wire.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::x11 {

namespace {

bool ParseNumber(std::string_view s, int32_t* out) {
  // Nine digits reach at most 999999999, which fits int32_t.
  if (s.empty() || s.size() > 9) return false;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first non-digit and accepts a minus sign, so "1x" is caught by the end
  // check and "-5" by the sign check.
  if (ec != std::errc{} || end != s.data() + s.size() || v < 0) return false;
  *out = v;
  return true;
}

// Reads counted fields off a byte span; any overrun makes it fail for good.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  size_t Left() const { return ok_ ? bytes_.size() - pos_ : 0; }
  // Looks at the position only. After a failed read it may stay false for good, so a loop on it
  // must test Ok as well.
  bool AtEnd() const { return pos_ == bytes_.size(); }
  const uint8_t* Take(size_t n) {
    // Compares with what is left instead of adding to pos_, so a huge n cannot wrap around.
    if (!ok_ || n > bytes_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? *p : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? Get16(p) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? Get32(p) : 0;
  }
  // The authority file's fields are big-endian.
  uint16_t U16BigEndian() {
    const uint8_t* p = Take(2);
    return p ? uint16_t((p[0] << 8) | p[1]) : 0;
  }
  std::string CountedString() {
    const uint16_t n = U16BigEndian();
    const uint8_t* p = Take(n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

constexpr std::string_view kCookieName = "MIT-MAGIC-COOKIE-1";

}  // namespace

// "[::1]:0.1" gives host "::1", display 0 and screen 1; ":0" gives an empty host and leaves the
// screen at its default.
std::optional<DisplayName> ParseDisplayName(std::string_view text) {
  // The last colon separates the host (IPv6 hosts hold colons themselves).
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  DisplayName d;
  d.host = std::string(text.substr(0, colon));
  if (!d.host.empty() && d.host.front() == '[' && d.host.back() == ']')
    d.host = d.host.substr(1, d.host.size() - 2);
  // "host::0" names a DECnet node; not for us.
  if (!d.host.empty() && d.host.back() == ':') return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  const size_t dot = rest.find('.');
  if (!ParseNumber(rest.substr(0, dot), &d.display)) return std::nullopt;
  if (dot != std::string_view::npos && !ParseNumber(rest.substr(dot + 1), &d.screen))
    return std::nullopt;
  return d;
}

std::vector<AuthEntry> ParseAuthority(std::span<const uint8_t> bytes) {
  std::vector<AuthEntry> out;
  Reader r(bytes);
  while (!r.AtEnd()) {
    AuthEntry e;
    e.family = r.U16BigEndian();
    e.address = r.CountedString();
    e.number = r.CountedString();
    e.name = r.CountedString();
    e.data = r.CountedString();
    // A cut-off last entry is dropped and those before it are kept; the break is also what ends
    // the loop then.
    if (!r.Ok()) break;
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<AuthEntry> FindCookie(const std::vector<AuthEntry>& entries, uint16_t family,
                                    std::string_view address, int32_t display) {
  const std::string number = std::to_string(display);
  for (const AuthEntry& e : entries) {
    if (e.name != kCookieName) continue;
    // An entry without a number serves every display.
    if (!e.number.empty() && e.number != number) continue;
    // The first match in file order wins, so a wildcard entry ahead of an exact one is the one
    // returned.
    if (e.family == kFamilyWild || (e.family == family && e.address == address)) return e;
  }
  return std::nullopt;
}

std::vector<uint8_t> SetupRequest(std::string_view authName, std::string_view authData) {
  // Sized once: the name and data each padded to 4 bytes.
  std::vector<uint8_t> b(12 + Pad4(authName.size()) + Pad4(authData.size()), 0);
  // Declares low byte first for the whole connection, the order in which Request writes its
  // integers.
  b[0] = 'l';
  b[2] = 11;  // protocol 11.0
  b[6] = uint8_t(authName.size());
  b[7] = uint8_t(authName.size() >> 8);
  b[8] = uint8_t(authData.size());
  b[9] = uint8_t(authData.size() >> 8);
  std::copy(authName.begin(), authName.end(), b.begin() + 12);
  std::copy(authData.begin(), authData.end(),
            b.begin() + 12 + std::ptrdiff_t(Pad4(authName.size())));
  return b;
}

// The header counts what follows it in 4-byte units: 500 there means 8 + 2000 = 2008 bytes in all.
size_t SetupReplyLength(std::span<const uint8_t, 8> header) {
  return 8 + size_t(Get16(header.data() + 6)) * 4;
}

bool ParseSetupReply(std::span<const uint8_t> reply, ServerSetup* setup, std::string* error) {
  if (reply.size() < 8) {
    *error = "short set-up reply";
    return false;
  }
  if (reply[0] != 1) {
    // Failed (0) carries a reason; Authenticate (2) one in the data.
    const size_t n = reply[0] == 0 ? reply[1] : reply.size() - 8;
    // The reason's length is the server's word, so it is cut to the bytes that are really there.
    const size_t avail = reply.size() - 8;
    *error = "server refused the connection: " +
             std::string(reinterpret_cast<const char*>(reply.data() + 8), std::min(n, avail));
    return false;
  }
  // Fields are read strictly in wire order; those not needed must still be consumed, or all later
  // ones would shift.
  Reader r(reply.subspan(8));
  ServerSetup s;
  r.U32();  // release
  s.idBase = r.U32();
  s.idMask = r.U32();
  r.U32();  // motion buffer
  const uint16_t vendorLength = r.U16();
  s.maxRequestUnits = r.U16();
  const uint8_t screenCount = r.U8();
  const uint8_t formatCount = r.U8();
  s.imageByteOrder = r.U8();
  r.U8();  // bitmap bit order
  r.U8();  // scanline unit
  r.U8();  // scanline pad
  s.minKeycode = r.U8();
  s.maxKeycode = r.U8();
  r.Take(4);
  r.Take(Pad4(vendorLength));
  for (uint8_t i = 0; i < formatCount && r.Ok(); ++i) {
    Format f;
    f.depth = r.U8();
    f.bitsPerPixel = r.U8();
    f.scanlinePad = r.U8();
    r.Take(5);
    s.formats.push_back(f);
  }
  for (uint8_t i = 0; i < screenCount && r.Ok(); ++i) {
    Screen sc;
    sc.root = r.U32();
    sc.colormap = r.U32();
    sc.white = r.U32();
    sc.black = r.U32();
    r.U32();  // current input masks
    sc.width = r.U16();
    sc.height = r.U16();
    r.Take(8);  // millimetres, installed maps
    sc.rootVisual = r.U32();
    r.Take(2);  // backing stores, save unders
    sc.rootDepth = r.U8();
    const uint8_t depthCount = r.U8();
    for (uint8_t d = 0; d < depthCount && r.Ok(); ++d) {
      const uint8_t depth = r.U8();
      r.U8();
      const uint16_t visualCount = r.U16();
      r.Take(4);
      // Each visual is 24 bytes: refuse a count the reply cannot hold
      // before reserving anything for it.
      if (size_t(visualCount) * 24 > r.Left()) {
        // Asking for one byte more than is left puts the reader in its failed state, which ends
        // the outer loops and has the reply refused below.
        r.Take(r.Left() + 1);
        break;
      }
      for (uint16_t v = 0; v < visualCount; ++v) {
        Visual vis;
        vis.id = r.U32();
        vis.visualClass = r.U8();
        r.U8();   // bits per RGB
        r.U16();  // colormap entries
        vis.redMask = r.U32();
        vis.greenMask = r.U32();
        vis.blueMask = r.U32();
        r.U32();
        // Visuals of all depths go into one list, each paired with its depth.
        sc.visuals.emplace_back(depth, vis);
      }
    }
    s.screens.push_back(std::move(sc));
  }
  // Checked once for everything read above; *setup is written only after this passes, so a refused
  // reply leaves it untouched.
  if (!r.Ok() || s.screens.empty() || s.idMask == 0 || s.maxRequestUnits < 64 ||
      s.minKeycode > s.maxKeycode) {
    *error = "damaged set-up reply";
    return false;
  }
  *setup = std::move(s);
  return true;
}

size_t MessageLength(std::span<const uint8_t> bytes) {
  // Zero asks the caller for more bytes, as the length cannot be known before the fixed 32 have
  // arrived.
  if (bytes.size() < 32) return 0;
  // The top bit marks an event sent by another client, so it is masked off before the type is
  // compared.
  const uint8_t type = bytes[0] & 0x7F;
  size_t extra = 0;
  // Only these two kinds extend past 32 bytes: a length field of 3 makes 32 + 12 = 44.
  if (bytes[0] == kReply || type == kGenericEvent) extra = size_t(Get32(bytes.data() + 4)) * 4;
  // SIZE_MAX reports a length over the limit, which callers must tell apart from a real one before
  // waiting for or allocating that much.
  if (extra > kMaxMessageBytes - 32) return SIZE_MAX;
  return 32 + extra;
}

// The two zeros hold the place of the length, which Finish fills in.
Request::Request(uint8_t opcode, uint8_t data) { bytes_ = {opcode, data, 0, 0}; }

Request& Request::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

Request& Request::U16(uint16_t v) {
  bytes_.push_back(uint8_t(v));
  bytes_.push_back(uint8_t(v >> 8));
  return *this;
}

Request& Request::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

Request& Request::Bytes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
  // Pads the request as a whole, so the data must start on a 4-byte boundary for its own padding
  // to come out right: 5 bytes after 8 make 13, padded to 16.
  bytes_.resize(Pad4(bytes_.size()), 0);
  return *this;
}

Request& Request::Zero(size_t n) {
  bytes_.resize(bytes_.size() + n, 0);
  return *this;
}

std::vector<uint8_t> Request::Finish() {
  bytes_.resize(Pad4(bytes_.size()), 0);
  // The length counts the 4-byte head too and has 16 bits on the wire, so a request must stay
  // within 65535 units.
  const size_t units = bytes_.size() / 4;
  bytes_[2] = uint8_t(units);
  bytes_[3] = uint8_t(units >> 8);
  // Moves the buffer out, so a Request is finished once and not added to afterwards.
  return std::move(bytes_);
}

}  // namespace platform::x11

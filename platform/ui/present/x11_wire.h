// The X11 protocol's bytes, without a socket: the display name, the
// authority file, the connection set-up exchange, request encoding and the
// framing of what the server sends (replies, events, errors). Everything
// read from outside is length-checked here, so the connection and the
// presenter only ever see whole, bounded messages. We speak little-endian
// ("l"), so the server answers in little-endian too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::x11 {

// ---- Display names: [host]:display[.screen] ----

struct DisplayName {
  std::string host;  // empty or "unix": the local socket
  int32_t display = 0;
  int32_t screen = 0;
  [[nodiscard]] bool Local() const { return host.empty() || host == "unix"; }
};
[[nodiscard]] std::optional<DisplayName> ParseDisplayName(std::string_view text);

// ---- Authority files ----

inline constexpr uint16_t kFamilyInternet = 0;
inline constexpr uint16_t kFamilyInternet6 = 6;
inline constexpr uint16_t kFamilyLocal = 256;
inline constexpr uint16_t kFamilyWild = 65535;

struct AuthEntry {
  uint16_t family = 0;
  std::string address;
  std::string number;  // the display number as text; empty matches any
  std::string name;    // "MIT-MAGIC-COOKIE-1"
  std::string data;
};
// The entries up to the first damaged one.
[[nodiscard]] std::vector<AuthEntry> ParseAuthority(std::span<const uint8_t> bytes);
// The first MIT-MAGIC-COOKIE-1 entry for the display: local connections
// match the host name (or a wild entry), TCP ones the address bytes.
[[nodiscard]] std::optional<AuthEntry> FindCookie(const std::vector<AuthEntry>& entries,
                                                  uint16_t family, std::string_view address,
                                                  int32_t display);

// ---- Connection set-up ----

[[nodiscard]] std::vector<uint8_t> SetupRequest(std::string_view authName,
                                                std::string_view authData);

struct Format {
  uint8_t depth = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t scanlinePad = 0;
};
struct Visual {
  uint32_t id = 0;
  uint8_t visualClass = 0;  // 4: TrueColor
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
};
struct Screen {
  uint32_t root = 0;
  uint32_t colormap = 0;
  uint32_t white = 0;
  uint32_t black = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t rootVisual = 0;
  uint8_t rootDepth = 0;
  std::vector<std::pair<uint8_t, Visual>> visuals;  // (depth, visual)
};
struct ServerSetup {
  uint32_t idBase = 0;
  uint32_t idMask = 0;
  uint16_t maxRequestUnits = 0;  // 4-byte units
  uint8_t imageByteOrder = 0;    // 0: LSB first
  uint8_t minKeycode = 0;
  uint8_t maxKeycode = 0;
  std::vector<Format> formats;
  std::vector<Screen> screens;
};

// How much of the reply the first 8 bytes announce (header included).
[[nodiscard]] size_t SetupReplyLength(std::span<const uint8_t, 8> header);
// Parses a whole set-up reply; false with the reason when the server
// refused or the reply does not hold together.
bool ParseSetupReply(std::span<const uint8_t> reply, ServerSetup* setup, std::string* error);

// ---- What the server sends ----

inline constexpr uint8_t kError = 0;
inline constexpr uint8_t kReply = 1;
inline constexpr uint8_t kGenericEvent = 35;
// Replies larger than this end the connection rather than the process.
inline constexpr size_t kMaxMessageBytes = size_t(64) << 20;

// The size of the message starting at bytes (at least 32 of them): 0 when
// more bytes are needed to tell, SIZE_MAX when it is too large to take.
[[nodiscard]] size_t MessageLength(std::span<const uint8_t> bytes);

// ---- Little-endian fields ----

[[nodiscard]] inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
[[nodiscard]] inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
[[nodiscard]] inline int16_t GetS16(const uint8_t* p) { return int16_t(Get16(p)); }
[[nodiscard]] constexpr size_t Pad4(size_t n) { return (n + 3) & ~size_t(3); }

// Builds one request: the header, then fields; Finish sets the length.
class Request {
 public:
  Request(uint8_t opcode, uint8_t data);
  Request& U8(uint8_t v);
  Request& U16(uint16_t v);
  Request& U32(uint32_t v);
  Request& Bytes(const void* data, size_t n);  // padded to 4 bytes
  Request& Zero(size_t n);
  [[nodiscard]] size_t Size() const { return bytes_.size(); }
  // The whole request with its length in 4-byte units.
  [[nodiscard]] std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace platform::x11

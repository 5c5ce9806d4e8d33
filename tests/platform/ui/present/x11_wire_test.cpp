// The X11 protocol code without a server: display names, authority files,
// the set-up reply cut at every length, message framing, image rows in
// other pixel formats and request bands, and key symbols.

#include <gtest/gtest.h>

#include "platform/ui/input.h"
#include "platform/ui/present/x11_image.h"
#include "platform/ui/present/x11_keys.h"
#include "platform/ui/present/x11_wire.h"
#include "xvfb_server.h"

namespace x11_wire_test {

using namespace platform::x11;

// Each row gives a name and either its parts or a refusal. An absent host stays empty, an absent
// screen counts as 0, and an IPv6 host loses its brackets, so "[::1]:2" gives "::1" and display 2.
TEST(X11Wire, DisplayNamesParseHostDisplayAndScreen) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int32_t display;
    int32_t screen;
  };
  const Case cases[] = {
      {":0", true, "", 0, 0},         {":12.1", true, "", 12, 1},
      {"unix:3", true, "unix", 3, 0}, {"localhost:10.0", true, "localhost", 10, 0},
      {"[::1]:2", true, "::1", 2, 0}, {"host::0", false, "", 0, 0},  // DECnet
      {"", false, "", 0, 0},          {":", false, "", 0, 0},
      {":x", false, "", 0, 0},        {":1.", false, "", 0, 0},
      {":-1", false, "", 0, 0},       {":99999999999", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = ParseDisplayName(c.text);
    // Ends the test on a mismatch, so the dereferences below run only on a name that parsed.
    ASSERT_EQ(d.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d->host, c.host);
    EXPECT_EQ(d->display, c.display);
    EXPECT_EQ(d->screen, c.screen);
  }
}

// Copies by iterators and not as a C string, because the two-byte counts in an authority file
// contain zero bytes that must not end the copy.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(X11Wire, AuthorityFilesGiveTheCookieOfTheDisplay) {
  std::string file;
  twtest::AppendAuthRecord(file, kFamilyLocal, "otherhost", "0", "MIT-MAGIC-COOKIE-1", "A");
  twtest::AppendAuthRecord(file, kFamilyLocal, "myhost", "1", "MIT-MAGIC-COOKIE-1", "B");
  twtest::AppendAuthRecord(file, kFamilyLocal, "myhost", "0", "XDM-AUTHORIZATION-1", "C");
  twtest::AppendAuthRecord(file, kFamilyLocal, "myhost", "0", "MIT-MAGIC-COOKIE-1", "D");
  twtest::AppendAuthRecord(file, kFamilyWild, "", "", "MIT-MAGIC-COOKIE-1", "E");
  const auto entries = ParseAuthority(Bytes(file));
  // All five records are kept, the XDM one included; choosing by scheme is left to FindCookie.
  ASSERT_EQ(entries.size(), 5u);
  // The first three records each miss in one field: the host, the display number or the scheme's
  // name. The wild entry would match too, but it stands after "D".
  EXPECT_EQ(FindCookie(entries, kFamilyLocal, "myhost", 0)->data, "D");
  EXPECT_EQ(FindCookie(entries, kFamilyLocal, "myhost", 1)->data, "B");
  EXPECT_EQ(FindCookie(entries, kFamilyLocal, "elsewhere", 7)->data, "E");  // the wild entry
  EXPECT_EQ(FindCookie({}, kFamilyLocal, "myhost", 0), std::nullopt);
}

TEST(X11Wire, AuthorityFilesCutAnywhereKeepOnlyWholeRecords) {
  std::string file;
  twtest::AppendAuthRecord(file, kFamilyLocal, "h", "0", "MIT-MAGIC-COOKIE-1", "0123456789abcdef");
  // A record here takes 2 bytes of family, 3 of address, 3 of number, 20 of name and 18 of data,
  // so first is 46 and the whole file 92. Cuts at 0 to 45 give no entry, 46 to 91 give one, and 92
  // gives both.
  const size_t first = file.size();
  twtest::AppendAuthRecord(file, kFamilyLocal, "h", "1", "MIT-MAGIC-COOKIE-1", "fedcba9876543210");
  const auto bytes = Bytes(file);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    const auto entries = ParseAuthority(std::span(bytes.data(), n));
    const size_t expect = n == bytes.size() ? 2 : n >= first ? 1 : 0;
    EXPECT_EQ(entries.size(), expect) << "cut at " << n;
  }
  // A count running past the end is refused, not read.
  std::vector<uint8_t> huge = {0x01, 0x00, 0xFF, 0xFF, 'a'};
  // The bytes read as family 256 and an address of 65535 bytes, of which only one is present.
  EXPECT_TRUE(ParseAuthority(huge).empty());
}

TEST(X11Wire, SetupRequestCarriesTheCookiePadded) {
  const auto r = SetupRequest("MIT-MAGIC-COOKIE-1", std::string(16, '\x5A'));
  // The fixed part is 12 bytes, the 18-byte name is padded to 20, and the 16-byte cookie needs no
  // padding.
  ASSERT_EQ(r.size(), 12u + 20u + 16u);
  EXPECT_EQ(r[0], 'l');
  EXPECT_EQ(Get16(r.data() + 2), 11);
  // The length fields hold the sizes before padding: 18 here, not 20.
  EXPECT_EQ(Get16(r.data() + 6), 18);
  EXPECT_EQ(Get16(r.data() + 8), 16);
  EXPECT_EQ(std::string(r.begin() + 12, r.begin() + 30), "MIT-MAGIC-COOKIE-1");
  // The cookie starts at 12 + 20 = 32, so byte 44 lies inside it.
  EXPECT_EQ(r[44], 0x5A);
}

// A set-up reply of one screen with one depth of two visuals.
std::vector<uint8_t> SampleSetupReply() {
  // The body is built first because the header needs its length. The counts written for the
  // vendor, formats, screens, depths and visuals must agree with what is appended after them, or a
  // parser would read the later fields at wrong offsets.
  std::vector<uint8_t> d;
  const auto u8 = [&](uint8_t v) { d.push_back(v); };
  // Least significant byte first, the order that the 'l' of the set-up request asks for.
  const auto u16 = [&](uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  };
  const auto u32 = [&](uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  };
  u32(12000000);    // release
  u32(0x00200000);  // id base
  u32(0x001FFFFF);  // id mask
  u32(256);
  u16(5);  // vendor length
  u16(65535);
  u8(1);  // screens
  u8(2);  // formats
  u8(0);
  u8(0);
  u8(32);
  u8(32);
  u8(8);
  u8(255);
  u32(0);
  // The explicit length of 8 keeps the three NULs, which pad the 5 counted characters to a
  // multiple of four.
  for (char c : std::string("Xtest\0\0\0", 8)) u8(uint8_t(c));
  for (auto [depth, bpp] : {std::pair{1, 1}, std::pair{24, 32}}) {
    u8(uint8_t(depth));
    u8(uint8_t(bpp));
    u8(32);
    for (int i = 0; i < 5; ++i) u8(0);
  }
  u32(0x1E2);  // root
  u32(0x20);
  u32(0xFFFFFF);
  u32(0);
  u32(0);
  u16(1920);
  u16(1080);
  u16(500);
  u16(280);
  u16(1);
  u16(1);
  u32(0x21);  // root visual
  u8(0);
  u8(0);
  u8(24);
  u8(1);  // depths
  u8(24);
  u8(0);
  u16(2);
  u32(0);
  // The first id is the root visual named in the screen above. Each visual adds 24 bytes.
  for (uint32_t id : {0x21u, 0x22u}) {
    u32(id);
    u8(4);
    u8(8);
    u16(256);
    u32(0xFF0000);
    u32(0xFF00);
    u32(0xFF);
    u32(0);
  }
  // Bytes 6 and 7 count the body in units of four bytes, low byte first. The body is 152 bytes, so
  // they hold 38 and 0; its size must stay a multiple of four.
  std::vector<uint8_t> reply = {1, 0, 11, 0, 0, 0, uint8_t(d.size() / 4), uint8_t(d.size() / 1024)};
  reply.insert(reply.end(), d.begin(), d.end());
  return reply;
}

TEST(X11Wire, SetupReplyGivesScreenVisualsAndLimits) {
  const auto reply = SampleSetupReply();
  // The first eight bytes are enough to know how much to read: 8 + 38 * 4 = 160.
  ASSERT_EQ(SetupReplyLength(std::span<const uint8_t, 8>(reply.data(), 8)), reply.size());
  ServerSetup s;
  std::string error;
  ASSERT_TRUE(ParseSetupReply(reply, &s, &error)) << error;
  EXPECT_EQ(s.idBase, 0x00200000u);
  EXPECT_EQ(s.maxRequestUnits, 65535);
  EXPECT_EQ(s.minKeycode, 8);
  EXPECT_EQ(s.maxKeycode, 255);
  ASSERT_EQ(s.formats.size(), 2u);
  EXPECT_EQ(s.formats[1].bitsPerPixel, 32);
  ASSERT_EQ(s.screens.size(), 1u);
  EXPECT_EQ(s.screens[0].root, 0x1E2u);
  EXPECT_EQ(s.screens[0].width, 1920);
  ASSERT_EQ(s.screens[0].visuals.size(), 2u);
  EXPECT_EQ(s.screens[0].visuals[0].second.redMask, 0xFF0000u);
}

TEST(X11Wire, SetupReplyCutAtEveryLengthIsRefused) {
  const auto reply = SampleSetupReply();
  // Runs from the empty reply to one byte short of the whole, which the test above shows to parse.
  for (size_t n = 0; n < reply.size(); ++n) {
    ServerSetup s;
    std::string error;
    EXPECT_FALSE(ParseSetupReply(std::span(reply.data(), n), &s, &error)) << "cut at " << n;
  }
  // A refusal reports the server's reason.
  const std::vector<uint8_t> refused = {0,   7,   11,  0,   0,   0,   2,   0,
                                        'N', 'o', ' ', 'w', 'a', 'y', '!', 0};
  ServerSetup s;
  std::string error;
  // Status 0 comes with a reason of 7 characters; the length of 2 units covers these and one byte
  // of padding.
  EXPECT_FALSE(ParseSetupReply(refused, &s, &error));
  EXPECT_NE(error.find("No way!"), std::string::npos);
}

TEST(X11Wire, MessagesAreFramedByTheirOwnLengthsWithinALimit) {
  std::vector<uint8_t> m(32, 0);
  EXPECT_EQ(MessageLength(std::span(m.data(), 31)), 0u);  // not enough to tell
  m[0] = 12;                                              // an event
  EXPECT_EQ(MessageLength(m), 32u);
  // A reply's extra length counts units of four bytes beyond the first 32, so 3 gives 32 + 12 =
  // 44. A generic event is measured the same way.
  m[0] = kReply;
  m[4] = 3;
  EXPECT_EQ(MessageLength(m), 44u);
  m[0] = kGenericEvent;
  EXPECT_EQ(MessageLength(m), 44u);
  m[0] = kReply;
  m[4] = m[5] = m[6] = m[7] = 0xFF;  // 16 GiB claimed
  // SIZE_MAX marks a message over the limit, apart from the 0 that means more bytes are needed
  // first.
  EXPECT_EQ(MessageLength(m), SIZE_MAX);
}

TEST(X11Image, RowsConvertToEachSupportedFormat) {
  // Two pixels: pure red, and (0x12, 0x34, 0x56).
  const uint8_t src[8] = {0x00, 0x00, 0xFF, 0x00, 0x56, 0x34, 0x12, 0x00};
  struct Case {
    PixelLayout layout;
    std::vector<uint8_t> expect;
  };
  const Case cases[] = {
      {{24, 32, 32, false, 0xFF0000, 0xFF00, 0xFF}, {0, 0, 0xFF, 0, 0x56, 0x34, 0x12, 0}},
      {{24, 32, 32, true, 0xFF0000, 0xFF00, 0xFF}, {0, 0xFF, 0, 0, 0, 0x12, 0x34, 0x56}},
      {{24, 32, 32, false, 0xFF, 0xFF00, 0xFF0000}, {0xFF, 0, 0, 0, 0x12, 0x34, 0x56, 0}},
      {{24, 24, 32, false, 0xFF0000, 0xFF00, 0xFF}, {0, 0, 0xFF, 0x56, 0x34, 0x12, 0, 0}},
      // 5-6-5: red 0x1F << 11; (0x12>>3, 0x34>>2, 0x56>>3) = (2, 13, 10).
      {{16, 16, 32, false, 0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xAA, 0x11}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LayoutSupported(c.layout));
    // Rows are padded to 32 bits: two pixels of 24 bits take 6 bytes and become 8, while two of 16
    // bits fill 4 exactly.
    ASSERT_EQ(ImageRowBytes(c.layout, 2), c.expect.size());
    std::vector<uint8_t> out(c.expect.size(), 0);
    // In the 5-6-5 case the second pixel is 2 << 11 | 13 << 5 | 10 = 0x11AA, stored low byte first
    // as AA 11.
    ConvertRow(c.layout, src, 2, out.data());
    EXPECT_EQ(out, c.expect) << int(c.layout.bitsPerPixel) << " bits, msb " << c.layout.msbFirst;
  }
  EXPECT_FALSE(LayoutSupported({8, 8, 32, false, 0, 0, 0}));  // colour maps: not ours
}

TEST(X11Image, ImagesAreCutIntoBandsThatFitTheLargestRequest) {
  const PixelLayout l;
  const size_t max = 65535 * 4;
  // The 24 bytes of the request's head come off first: 262116 / 7680 leaves 34 whole rows.
  EXPECT_EQ(RowsPerRequest(l, 1920, max), int32_t((max - 24) / (1920 * 4)));
  EXPECT_EQ(RowsPerRequest(l, 10, max), int32_t((max - 24) / 40));
  // A row needs 400 bytes and 399 are left, so not even one fits and the answer is 0.
  EXPECT_EQ(RowsPerRequest(l, 100, 24 + 399), 0);
  const auto head = PutImageHead(5, 6, 10, 10, -3, 4, 24, 400);
  ASSERT_EQ(head.size(), 24u);
  // The length field counts the head and the pixel data together, in units of four bytes: 106.
  EXPECT_EQ(Get16(head.data() + 2), (24 + 400) / 4);
  // Positions are signed, so an image may start left of the window's edge.
  EXPECT_EQ(GetS16(head.data() + 16), -3);
}

TEST(X11Keys, SymbolsGiveVirtualKeysAndCharacters) {
  // A vk of 0 means no virtual key, and a ch of 0 no character. Letters share one key in both
  // cases, so 'a' gives key 'A' but keeps its own character.
  struct Case {
    uint32_t keysym;
    uint8_t vk;
    char32_t ch;
  };
  const Case cases[] = {
      {'a', 'A', U'a'},
      {'Q', 'Q', U'Q'},
      {'7', '7', U'7'},
      {';', platform::kVkOem1, U';'},
      {'/', platform::kVkOem2, U'/'},
      {0xFF0D, platform::kVkReturn, 0},
      {0xFF1B, platform::kVkEscape, 0},
      {0xFF51, platform::kVkLeft, 0},
      {0xFFBE, platform::kVkF1, 0},
      {0xFFC7, platform::kVkF10, 0},
      {0xFFE1, platform::kVkLShift, 0},
      {0xFFE4, platform::kVkRControl, 0},
      {0xFFE9, platform::kVkLMenu, 0},
      {0xFFB5, platform::kVkNumpad0 + 5, U'5'},
      {0xE9, 0, U'\u00E9'},        // eacute: typed, no key of its own
      {0x010020AC, 0, U'\u20AC'},  // a Unicode symbol
      {0x0100D800, 0, 0},          // a surrogate is no character
      {0xFE52, 0, 0},              // dead keys type nothing by themselves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.vk);
    EXPECT_EQ(CharacterFromKeysym(c.keysym), c.ch);
  }
}

}  // namespace x11_wire_test

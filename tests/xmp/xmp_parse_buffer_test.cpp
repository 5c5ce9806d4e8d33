#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "xmp/XMLParserAdapter.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_parse_fixture.h"

namespace xmp_parse_buffer_test {

using xmptest::ErrorOf;
using xmptest::kNS;
using xmptest::Packet;
using xmptest::RDF;

// Multi-byte UTF-8, Windows-1252 bytes, control bytes and references: every
// kind of input the 8-bit repair and the carry between buffers deal with.
std::string SamplePacket() {
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='" +
         std::string(kXMP_NS_Meta) + "' x:xmptk='4.2-c020'>" +
         Packet(
             "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Caf\xC3\xA9 \xE2\x82\xAC "
             "\xF0\x9F\x93\xB7</rdf:li></rdf:Alt></dc:title>\n"
             "<ns:p>a&#x1;b&amp;c&#x26;d\xE9\x80\x01"
             "e&#xA;</ns:p>"
             "<ns:s rdf:parseType='Resource'><ns:f>1</ns:f></ns:s>") +
         "</x:xmpmeta><?xpacket end='w'?>";
}

std::string ToUTF16(const std::string& ascii, bool bigEndian, bool bom) {
  std::string out;
  if (bom) out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

class ParseBufferTest : public xmptest::ParseTest {};

TEST_F(ParseBufferTest, EightBitInputIsRepaired) {
  const struct {
    const char* written;
    const char* stored;
  } cases[] = {
      {"caf\xE9", "caf\xC3\xA9"},  // Windows-1252 é
      {"\x80", "\xE2\x82\xAC"},    // the euro sign
      {"a\x81"
       "b",
       "a b"},                                 // undefined in the code page
      {"\x9F", "\xC5\xB8"},                    // Ÿ
      {"\xC3\x28", "\xC3\x83("},               // a lead byte without its tail
      {"x\xE2\x82", "x\xC3\xA2\xE2\x80\x9A"},  // a sequence cut by the end of the value
      {"\xC3\xA9", "\xC3\xA9"},                // valid UTF-8 stays
      {"a\x01"
       "b\x7F"
       "c",
       "a b c"},
      {"a\tb\nc", "a\tb\nc"},
      {"a&#x1;b&#x1F;c&#x7f;d", "a b c d"},
      {"a&#xA;b&#x9;c", "a\nb\tc"},
      // Only references the XML parser would refuse are touched.
      {"&#x26;&#x3C;&#xE9;&#x20AC;", "&<\xC3\xA9\xE2\x82\xAC"},
      {"&amp;#x1;", "&#x1;"},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    ASSERT_EQ(ErrorOf([&] { Parse(meta, Packet(std::string("<ns:p>") + c.written + "</ns:p>")); }),
              "no error")
        << c.written;
    EXPECT_EQ(Value(meta, kNS, "ns:p"), c.stored) << c.written;
  }
  // Long plain runs are scanned a word at a time: each byte is judged the
  // same at every offset within a word.
  const struct {
    char written;
    const char* stored;
  } bytes[] = {{'\x01', " "},
               {'\x0B', " "},
               {'\x1F', " "},
               {'\x7F', " "},
               {'\x85', "\xE2\x80\xA6"},  // the ellipsis
               {'\t', "\t"},
               {'\n', "\n"},
               {'\r', "\n"},
               {' ', " "}};
  for (const auto& b : bytes) {
    for (size_t at = 0; at < 24; ++at) {
      std::string written(40, 'x'), stored(40, 'x');
      written[at] = b.written;
      stored.replace(at, 1, b.stored);
      XMPMeta meta;
      Parse(meta, Packet("<ns:p>" + written + "</ns:p>"));
      EXPECT_EQ(Value(meta, kNS, "ns:p"), stored) << int(b.written) << " at " << at;
    }
  }
  for (size_t at = 0; at < 24; ++at) {
    std::string written(40, 'x'), stored(40, 'x');
    written.replace(at, 1, "&#x1;");
    stored[at] = ' ';
    XMPMeta meta;
    Parse(meta, Packet("<ns:p>" + written + "</ns:p>"));
    EXPECT_EQ(Value(meta, kNS, "ns:p"), stored) << "reference at " << at;
    written.replace(at, 5, "&amp;");
    stored[at] = '&';
    XMPMeta other;
    Parse(other, Packet("<ns:p>" + written + "</ns:p>"));
    EXPECT_EQ(Value(other, kNS, "ns:p"), stored) << "entity at " << at;
  }
  // Longer references are the XML parser's, which refuses control characters.
  EXPECT_EQ(ParseError(Packet("<ns:p>&#x001;</ns:p>")), "201 XML parsing failure");
}

TEST_F(ParseBufferTest, EverySplitGivesTheSameTree) {
  const std::string packet = SamplePacket();
  XMPMeta whole;
  Parse(whole, packet);
  const std::string expected = Dump(whole);
  ASSERT_NE(expected.find("Caf<C3 A9>"), std::string::npos) << expected;
  EXPECT_EQ(Value(whole, kNS, "ns:p"), "a b&c&d\xC3\xA9\xE2\x82\xAC e\n");
  EXPECT_EQ(whole.writerVersion, 40200000u);

  for (size_t split = 0; split <= packet.size(); ++split) {
    XMPMeta meta;
    meta.ParseFromBuffer(packet.data(), split, kXMP_ParseMoreBuffers);
    EXPECT_TRUE(meta.tree.children.empty());  // nothing until the last call
    meta.ParseFromBuffer(packet.data() + split, packet.size() - split, 0);
    ASSERT_EQ(Dump(meta), expected) << "split at " << split;
    EXPECT_EQ(meta.writerVersion, 40200000u);
  }

  // One byte per call, then an empty last call.
  XMPMeta meta;
  for (char c : packet) meta.ParseFromBuffer(&c, 1, kXMP_ParseMoreBuffers);
  meta.ParseFromBuffer("", 0, 0);
  EXPECT_EQ(Dump(meta), expected);
}

TEST_F(ParseBufferTest, SixteenBitInput) {
  const std::string packet = RDF("<rdf:Description><ns:p>v</ns:p></rdf:Description>");
  const struct {
    bool bigEndian;
    bool bom;
  } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    const std::string text = ToUTF16(packet, c.bigEndian, c.bom);
    XMPMeta meta;
    Parse(meta, text);
    EXPECT_EQ(Value(meta, kNS, "ns:p"), "v") << c.bigEndian << c.bom;

    // In pieces, with an empty last call.
    XMPMeta pieces;
    for (size_t pos = 0; pos < text.size(); pos += 7)
      pieces.ParseFromBuffer(text.data() + pos, std::min<size_t>(7, text.size() - pos),
                             kXMP_ParseMoreBuffers);
    pieces.ParseFromBuffer(nullptr, 0, 0);
    EXPECT_EQ(Value(pieces, kNS, "ns:p"), "v") << c.bigEndian << c.bom;
  }

  // 32-bit input is recognised but the XML parser cannot read it.
  std::string utf32;
  for (char c : packet) utf32 += std::string("\0\0\0", 3) + c;
  EXPECT_EQ(ParseError(utf32), "201 XML parsing failure");
}

TEST_F(ParseBufferTest, ToolkitVersionOfTheWriter) {
  const struct {
    const char* wrapperAttrs;
    XMP_Uns32 version;
  } cases[] = {
      {" x:xmptk='4.2-c020'", 40200000},
      {" x:xaptk='XMP toolkit 3.1.2-113'", 30102113},
      {" x:xmptk='no digits'", 0},
      {" x:xmptk='123.456.78-9999'", 99 * 10000000 + 99 * 100000 + 78 * 1000 + 999},
      {" x:xmptk='5'", 50000000},
      {"", 0},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    Parse(meta, "<x:xmpmeta xmlns:x='" + std::string(kXMP_NS_Meta) + "'" + c.wrapperAttrs + ">" +
                    Packet("<ns:p>v</ns:p>") + "</x:xmpmeta>");
    EXPECT_EQ(meta.writerVersion, c.version) << c.wrapperAttrs;
  }
}

TEST_F(ParseBufferTest, FindingThePacketRoot) {
  const std::string wrapperOpen = "<x:xmpmeta xmlns:x='" + std::string(kXMP_NS_Meta) + "'>";
  const std::string bare = Packet("<ns:p>bare</ns:p>");
  const std::string wrapped = wrapperOpen + Packet("<ns:p>wrapped</ns:p>") + "</x:xmpmeta>";
  const struct {
    std::string text;
    XMP_OptionBits options;
    const char* value;
  } cases[] = {
      {bare, 0, "bare"},
      {bare, kXMP_RequireXMPMeta, "<absent>"},
      {wrapped, kXMP_RequireXMPMeta, "wrapped"},
      {"<r>" + bare + wrapped + "</r>", 0, "wrapped"},
      {"<r>" + bare + wrapped + "</r>", kXMP_RequireXMPMeta, "wrapped"},
      {"<r>" + bare + "<s>" + bare + "</s></r>", 0, "bare"},
      {"<r>" + bare + "<s>" + bare + "</s></r>", kXMP_RequireXMPMeta, "<absent>"},
      {"<doc><title>no RDF at all</title></doc>", 0, "<absent>"},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    ASSERT_EQ(ErrorOf([&] { Parse(meta, c.text, c.options); }), "no error") << c.text;
    EXPECT_EQ(Value(meta, kNS, "ns:p"), c.value) << c.text;
    if (std::string(c.value) == "<absent>") {
      EXPECT_TRUE(meta.tree.children.empty());
    }
  }
}

TEST_F(ParseBufferTest, BuffersAndFailures) {
  XMPMeta meta;
  EXPECT_EQ(ErrorOf([&] { meta.ParseFromBuffer(nullptr, 5, 0); }), "4 Null parse buffer");

  const std::string packet = Packet("<ns:p>v</ns:p>");
  meta.ParseFromBuffer(packet.c_str(), kXMP_UseNullTermination, 0);
  EXPECT_EQ(Value(meta, kNS, "ns:p"), "v");

  // An empty last call with nothing in progress empties the object.
  meta.ParseFromBuffer(nullptr, 0, 0);
  EXPECT_TRUE(meta.tree.children.empty());

  // Short input in one last call, with and without a document element.
  EXPECT_EQ(ErrorOf([&] { meta.ParseFromBuffer("<a/>", 4, 0); }), "no error");
  EXPECT_EQ(ErrorOf([&] { meta.ParseFromBuffer("<a>", 3, 0); }), "201 XML parsing failure");
  EXPECT_EQ(meta.parseAdapter, nullptr);

  // A failure in the middle of a multi-buffer parse ends it; the next call
  // starts a new one.
  meta.ParseFromBuffer("<a><b>", 6, kXMP_ParseMoreBuffers);
  EXPECT_EQ(ErrorOf([&] { meta.ParseFromBuffer("</c>more text...", 16, kXMP_ParseMoreBuffers); }),
            "201 XML parsing failure");
  EXPECT_EQ(meta.parseAdapter, nullptr);
  Parse(meta, packet);
  EXPECT_EQ(Value(meta, kNS, "ns:p"), "v");
}

// Held bytes that end in an unfinished sequence while more input waits can
// never stall the parse: the sequence is taken as it stands and no byte is
// lost. Ordinary input never gets the carry into this state, so it is set up
// by hand.
TEST_F(ParseBufferTest, FullCarryWithUnfinishedSequenceMovesOn) {
  const std::string packet = Packet("<ns:p>0123456789abcd\xE2\x82\xAC!</ns:p>");
  const std::string start = packet.substr(0, packet.find("0123"));
  const std::string rest = packet.substr(packet.find("\xAC"));

  XMPMeta meta;
  meta.ParseFromBuffer(start.data(), start.size(), kXMP_ParseMoreBuffers);
  ASSERT_NE(meta.parseAdapter, nullptr);
  ASSERT_EQ(meta.parseAdapter->heldCount, 0u);
  std::memcpy(meta.parseAdapter->heldBytes, "0123456789abcd\xE2\x82", 16);
  meta.parseAdapter->heldCount = 16;
  meta.ParseFromBuffer(rest.data(), rest.size(), 0);
  // E2 82 read as code page 1252, then the lone AC too.
  EXPECT_EQ(Value(meta, kNS, "ns:p"), "0123456789abcd\xC3\xA2\xE2\x80\x9A\xC2\xAC!");
}

// Damaged copies of a valid packet fail only with the toolkit's own error:
// no crash, hang or leak (the sanitizers watch the rest).
TEST_F(ParseBufferTest, DamagedPacketsFailCleanly) {
  const std::string packet = SamplePacket();
  std::mt19937 random(20240611);
  int failures = 0, successes = 0;
  auto attempt = [&](const std::string& text, size_t split) {
    XMPMeta meta;
    try {
      split = std::min(split, text.size());
      meta.ParseFromBuffer(text.data(), split, kXMP_ParseMoreBuffers);
      meta.ParseFromBuffer(text.data() + split, text.size() - split, 0);
      ++successes;
    } catch (const XMP_Error&) {
      ++failures;
      EXPECT_TRUE(meta.tree.children.empty());
    }
  };

  for (size_t length = 0; length < packet.size(); length += 3)
    attempt(packet.substr(0, length), length / 2);
  for (int i = 0; i < 300; ++i) {
    std::string text = packet;
    const int flips = 1 + int(random() % 4);
    for (int f = 0; f < flips; ++f) text[random() % text.size()] ^= char(1u << (random() % 8));
    attempt(text, random() % (text.size() + 1));
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

}  // namespace xmp_parse_buffer_test

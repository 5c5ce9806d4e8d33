/*
 * Exercises the core string from construction to stream storage. Most tests build strings from
 * 7-bit, UTF-8, UTF-16, UTF-32 or code page input, then compare the stored bytes, the character
 * count and the converted forms with literal expectations. Malformed input gets the same
 * treatment, because counting, decoding, converting and cursor walking must agree on where a
 * character ends. The stream tests go through an in-memory stream that can hide its length and
 * records the largest read asked of it. The localizer is shared by the whole process, so the last
 * test puts it back when it is done.
 */
#include "ormund/core/CBlock.h"
#include "ormund/core/CException.h"
#include "ormund/core/CStream.h"
#include "ormund/core/CString.h"
#include "ormund/core/CStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ios>
#include <string>
#include <thread>
#include <vector>

namespace string_test {

using namespace Ormund;

// An empty string has null bytes and length 0, so the range is empty and the result is an empty
// vector.
std::vector<uint8_t> Utf8Of(const CString& s) {
  return std::vector<uint8_t>(s.GetBytes(), s.GetBytes() + s.GetByteLength());
}

// The length is passed explicitly, so cut or malformed sequences reach the setter exactly as
// listed.
CString FromBytes(std::vector<uint8_t> bytes) {
  CString s;
  s.SetUTF8(bytes.data(), int32_t(bytes.size()));
  return s;
}

TEST(String, EmptyHoldsNoBody) {
  // Every way of making an empty string must end in the same state, a null byte pointer, including
  // a null C string.
  const CString cases[] = {CString(), CString(""), CString(static_cast<const char*>(nullptr)),
                           CString(u""), CString::FromUTF8("")};
  for (const CString& s : cases) {
    EXPECT_EQ(s.GetBytes(), nullptr);
    EXPECT_EQ(s.GetCharacterCount(), 0);
    EXPECT_EQ(s.GetByteLength(), 0);
    EXPECT_TRUE(s.IsEmpty());
  }
  CString r;
  // Zero repeats must not leave an allocated body of length 0 behind.
  r.SetRepeatedChar('x', 0);
  EXPECT_EQ(r.GetBytes(), nullptr);
}

// One row of the setter table: the label printed on failure, the built string, the exact bytes it
// must hold and its character count, which differs from the byte count for non-ASCII text.
struct SetCase {
  const char* name;
  CString value;
  std::vector<uint8_t> utf8;
  int32_t chars;
};

TEST(String, SettersTable) {
  CString repeated;
  // U+20AC takes three bytes, E2 82 AC, so two repeats make six bytes but two characters.
  repeated.SetRepeatedChar(0x20AC, 2);
  const char32_t utf32[] = {0x41, 0x1F600, 0};
  // A surrogate pair is joined before encoding: D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600, four bytes. Surrogates that form no pair are kept as three bytes each. Malformed
  // UTF-8 is stored unchanged and affects only the count: 41 80 42 counts 1, since the stray 80
  // stops the counting, while the cut E2 82 counts as one character after the 41.
  const SetCase cases[] = {
      {"C string is 7-bit", CString("caf\xE9"), {'c', 'a', 'f', '?'}, 4},
      {"UTF-8 bytes", FromBytes({0xC3, 0xA9}), {0xC3, 0xA9}, 1},
      {"UTF-8 literal", CString(u8"\u00E9t\u00E9"), {0xC3, 0xA9, 't', 0xC3, 0xA9}, 3},
      {"UTF-16 pair", CString(u"\xD83D\xDE00"), {0xF0, 0x9F, 0x98, 0x80}, 1},
      {"lone high surrogate", CString(u"\xD83D"), {0xED, 0xA0, 0xBD}, 1},
      {"low before high", CString(u"\xDE00\xD83D"), {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}, 2},
      {"UTF-32", CString(utf32), {0x41, 0xF0, 0x9F, 0x98, 0x80}, 2},
      {"stray continuation ends the count", FromBytes({0x41, 0x80, 0x42}), {0x41, 0x80, 0x42}, 1},
      {"sequence cut by the end", FromBytes({0x41, 0xE2, 0x82}), {0x41, 0xE2, 0x82}, 2},
      {"repeated char", repeated, {0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC}, 2},
      {"code page 1252", CString::FromCodePage("Caf\xE9", 1252), {'C', 'a', 'f', 0xC3, 0xA9}, 4},
      {"invalid code page", CString::FromCodePage("abc", 4242), {}, 0},
  };
  for (const SetCase& c : cases) {
    EXPECT_EQ(Utf8Of(c.value), c.utf8) << c.name;
    EXPECT_EQ(c.value.GetCharacterCount(), c.chars) << c.name;
  }
  // C3 A9 decodes as (3 << 6) | 0x29 = 0xE9.
  EXPECT_EQ(FromBytes({0xC3, 0xA9}).CharAt(0), 0xE9u);
}

TEST(String, ConversionsOut) {
  // Three characters of 1, 2 and 4 UTF-8 bytes: 7 bytes, 4 UTF-16 units and 3 UTF-32 values, the
  // counts expected below.
  CString s(u"a\u00E9\xD83D\xDE00");
  EXPECT_EQ(s.ToWideString(), std::u16string(u"a\u00E9\xD83D\xDE00"));
  EXPECT_EQ(std::u16string(s.WideCStr()), std::u16string(u"a\u00E9\xD83D\xDE00"));
  EXPECT_EQ(std::u32string(s.UTF32CStr()), std::u32string(U"a\u00E9\U0001F600"));
  EXPECT_STREQ(s.CStr(), "a\xC3\xA9\xF0\x9F\x98\x80");
  // An unpaired surrogate comes back out as the same unit instead of turning into U+FFFD.
  EXPECT_EQ(CString(u"\xD83D").ToWideString(), std::u16string(u"\xD83D"));

  // Characters the code page lacks become '?'.
  EXPECT_EQ(s.ToCodePageString(1252), std::string("a\xE9?"));
  EXPECT_STREQ(s.CodePageCStr(1252), "a\xE9?");
  EXPECT_EQ(s.ToCodePageString(4242), "");

  CTypedBlock16 units;
  EXPECT_EQ(s.GetUTF16(units), 4);
  // Unit 3 is the second half of the pair; the returned count of 4 includes no terminator.
  EXPECT_EQ(units.UnitAt(3), 0xDE00);
  CString back;
  back.AssignFromUTF16(units);
  EXPECT_TRUE(back.Equals(s));

  CTypedBlock32 values;
  EXPECT_EQ(s.GetUTF32(values), 3);
  EXPECT_EQ(values.ValueAt(2), 0x1F600u);

  CTypedBlock8 bytes;
  EXPECT_EQ(s.GetUTF8(bytes), 7);
  EXPECT_STREQ(s.CopyToBlock(bytes), "a\xC3\xA9\xF0\x9F\x98\x80");
  // The block still holds the four units from above, so this shows that an empty string clears it.
  EXPECT_EQ(CString().GetUTF16(units), 0);
  EXPECT_TRUE(units.IsEmpty());
  // The body is null, yet both C string forms must still point at a terminator.
  EXPECT_STREQ(CString().CStr(), "");
  EXPECT_EQ(CString().WideCStr()[0], 0);
}

TEST(String, EncodeAndDecodeCharacters) {
  // One value for each encoded length from 1 to 6 bytes. 0x200000 is the first that no longer fits
  // the 21 bits of a four-byte sequence, and 0xD800 shows that surrogates are encoded like other
  // values.
  struct Case {
    CodePoint c;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0x41, {0x41}},
      {0xE9, {0xC3, 0xA9}},
      {0xD800, {0xED, 0xA0, 0x80}},
      {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
      {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
      {0x7FFFFFFE, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBE}},
  };
  for (const Case& c : cases) {
    uint8_t out[6] = {};
    // The encoder, the length function and the decoder must agree on n, or buffers sized by one
    // would not fit another.
    int n = EncodeUTF8Char(c.c, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << c.c;
    EXPECT_EQ(UTF8CharLength(c.c), n);
    int32_t length = 0;
    EXPECT_EQ(DecodeUTF8Char(out, n, &length), c.c);
    EXPECT_EQ(length, n);
  }
  uint8_t out[6];
  // 0x7FFFFFFF is not encoded as itself: the three bytes of U+FFFD are written instead.
  ASSERT_EQ(EncodeUTF8Char(0x7FFFFFFF, out), 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0xEF, 0xBF, 0xBD}));

  const uint8_t cut[] = {0xF0, 0x9F};
  int32_t length = 0;
  EXPECT_EQ(DecodeUTF8Char(cut, 2, &length), kReplacementChar);
  const uint8_t stray[] = {0x80};
  // A stray continuation byte decodes with length 0, so a loop that advances by the length must
  // stop there or it would never end.
  EXPECT_EQ(DecodeUTF8Char(stray, 1, &length), kReplacementChar);
  EXPECT_EQ(length, 0);

  // Beyond U+10FFFF there is no UTF-16 form.
  const char32_t big[] = {0x110000, 0};
  EXPECT_EQ(CString(big).ToWideString(), std::u16string(u"\uFFFD"));
}

// A lead byte whose continuation bytes are missing or wrong is one
// character, U+FFFD, of the bytes it has: it swallows none of the text
// after it, which counts, converts and is walked as it stands.
TEST(String, ALeadByteWithoutItsContinuationIsOneReplacement) {
  // Each expected character fits one UTF-16 unit, so the size of the text is also the expected
  // character count.
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"caf\xE9.dng", u"caf\uFFFD.dng"},  // three-byte lead, then ASCII
      {"r\xFF.dng", u"r\uFFFD.dng"},      // six-byte lead
      {"\xC3\x41", u"\uFFFDA"},           // a two-byte lead, then A
      {"\xE2\x82\x41", u"\uFFFDA"},       // one continuation of two
      {"\xF0\x9F\x98x", u"\uFFFDx"},      // three of four
      {"\xFC\x80\x80ok", u"\uFFFDok"},    // two of five
      {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},  // a lead where a continuation belongs
      {"a\xE2\x82", u"a\uFFFD"},          // cut by the end
      {"\xED\xB2\x80x", u"\xDC80x"},      // whole: an encoded surrogate stays one unit
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const CString s = CString::FromUTF8(c.bytes);
    EXPECT_EQ(s.GetCharacterCount(), int32_t(c.text.size()));
    EXPECT_EQ(s.ToWideString(), c.text);
    // Walked back from the end, the cursor meets each character.
    std::u16string backwards;
    // Each character is inserted at the front, so a backward walk rebuilds the text in reading
    // order. A cursor that split a broken sequence differently from the converter would give
    // another text.
    CTextCursor cursor(s);
    cursor.ToEnd();
    while (!cursor.IsAtStart()) backwards.insert(0, 1, char16_t(cursor.PreviousThenGetChar()));
    EXPECT_EQ(backwards, c.text);
  }
  const std::string name = "caf\xE9.dng";
  // The first four characters are c, a, f and the lone E9, one byte each, so they span 4 bytes.
  EXPECT_EQ(UTF8ByteLength(reinterpret_cast<const uint8_t*>(name.data()), 8, 4), 4);
  int32_t length = 0;
  // E9 announces three bytes, but the next is a full stop, so only the lead byte is consumed.
  EXPECT_EQ(DecodeUTF8Char(reinterpret_cast<const uint8_t*>(name.data()) + 3, 5, &length),
            kReplacementChar);
  EXPECT_EQ(length, 1);
}

TEST(String, CopiesShareUntilChanged) {
  CString original(u8"h\u00E9llo");
  CString copy(original);
  // Equal pointers show that copying shared the body instead of duplicating it.
  EXPECT_EQ(copy.GetBytes(), original.GetBytes());
  EXPECT_EQ(original.GetShareCount(), 2);

  // Changing one holder gives it a body of its own; the original keeps its text and its count
  // falls back to 1.
  copy.AppendChar('!');
  EXPECT_EQ(original.ToStdString(), "h\xC3\xA9llo");
  EXPECT_EQ(copy.ToStdString(), "h\xC3\xA9llo!");
  EXPECT_EQ(original.GetShareCount(), 1);

  CString assigned;
  assigned = original;
  assigned.SetUTF8("new");  // a setter drops the shared body without copying it
  EXPECT_EQ(original.ToStdString(), "h\xC3\xA9llo");
  EXPECT_EQ(original.GetShareCount(), 1);

  CString unique;
  // Equal text at a different address: the copy is made at once, not at the first change.
  unique.AssignUnique(original);
  EXPECT_NE(unique.GetBytes(), original.GetBytes());
  EXPECT_TRUE(unique.Equals(original));

  CString self(original);
  // The holders are original and self. Self-assignment must neither drop a reference nor leave an
  // extra one.
  self = self;
  EXPECT_EQ(original.GetShareCount(), 2);
}

TEST(String, Equality) {
  EXPECT_TRUE(CString("abc").Equals(CString::FromUTF8("abc")));  // different bodies
  EXPECT_TRUE(CString().Equals(CString("")));
  // Same length, different last byte; the prefix case below differs in length alone.
  EXPECT_FALSE(CString("abc").Equals(CString("abd")));
  EXPECT_FALSE(CString("abc").Equals(CString()));
  EXPECT_TRUE(CString("ab") != CString("abc"));
  EXPECT_TRUE(CString::Concat("ab", "c") == CString("abc"));
}

TEST(String, CopiesAcrossThreads) {
  CString shared("shared text");
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      // Each pass adds two holders of the one body and drops both again, while the other thread
      // does the same.
      CString a(shared);
      CString b;
      b = a;
      EXPECT_TRUE(b.Equals(shared));
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  // Read after both joins. A lost increment or decrement would leave a count other than 1.
  EXPECT_EQ(shared.GetShareCount(), 1);
}

TEST(TextCursor, Movement) {
  CString s(u8"a\u00E9\U0001F600b");  // byte offsets 0, 1, 3, 7; length 8
  CTextCursor c(s);
  c.MoveTo(2);
  EXPECT_EQ(c.GetByteOffset(), 3);
  EXPECT_EQ(c.GetChar(), 0x1F600u);
  c.MoveTo(1);  // backwards over continuation bytes
  EXPECT_EQ(c.GetByteOffset(), 1);
  c.MoveBy(2);
  EXPECT_EQ(c.GetByteOffset(), 7);
  EXPECT_TRUE(c.IsOnLastChar());
  // Past the end the cursor stops at index 4, byte offset 8; negative moves stop at 0 in the same
  // way.
  c.MoveTo(99);
  EXPECT_TRUE(c.IsAtEnd());
  EXPECT_EQ(c.GetByteOffset(), 8);
  EXPECT_EQ(c.PreviousThenGetChar(), CodePoint('b'));
  c.MoveBy(-10);
  EXPECT_TRUE(c.IsAtStart());
  EXPECT_EQ(c.GetCharThenNext(), CodePoint('a'));
  EXPECT_EQ(c.GetIndex(), 1);

  // From another cursor the number is relative, 1 + 2 = 3; from a string, as below, it is an
  // absolute index.
  CTextCursor moved(c, 2);
  EXPECT_EQ(moved.GetIndex(), 3);
  CTextCursor at(s, 2);
  EXPECT_EQ(at.GetByteOffset(), 3);

  CString empty;
  CTextCursor e(empty);
  e.MoveTo(5);
  EXPECT_EQ(e.GetIndex(), 0);
  EXPECT_TRUE(e.IsAtEnd());
  // An empty string has no character to be on, so the "on" test is false and the "not on" test is
  // true.
  EXPECT_FALSE(e.IsOnFirstChar());
  EXPECT_TRUE(e.IsNotOnLastChar());
}

TEST(TextCursor, Searching) {
  CString s("abcabc");
  CTextCursor c(s);
  EXPECT_FALSE(c.FindForward('z'));
  EXPECT_TRUE(c.IsAtEnd());
  // A backward search looks before the cursor: from the end it finds index 4, and from there index
  // 1, not 4 again.
  EXPECT_TRUE(c.FindBackward('b'));
  EXPECT_EQ(c.GetIndex(), 4);
  EXPECT_TRUE(c.FindBackward('b'));
  EXPECT_EQ(c.GetIndex(), 1);
  EXPECT_FALSE(c.FindBackward('b'));
  EXPECT_TRUE(c.IsAtStart());

  EXPECT_TRUE(c.FindStringForward("ca"));
  EXPECT_EQ(c.GetIndex(), 2);
  c.Next();
  // The cursor is now at index 3, and the remaining "abc" holds no "ca".
  EXPECT_FALSE(c.FindStringForward("ca"));
  EXPECT_TRUE(c.IsAtEnd());
  EXPECT_TRUE(c.FindStringBackward("ab"));
  EXPECT_EQ(c.GetIndex(), 3);
  // Empty search text is never found, and the cursor ends up where a failed search leaves it.
  EXPECT_FALSE(c.FindStringForward(CString()));
  EXPECT_TRUE(c.IsAtEnd());
  EXPECT_FALSE(c.FindStringBackward(CString()));
  EXPECT_TRUE(c.IsAtStart());
}

// A stream over a byte vector; it may hide its length.
class VectorStream : public CStream {
 public:
  std::vector<uint8_t> bytes;
  // Read position only; writes append to the end whatever its value.
  size_t position = 0;
  bool knowsLength = true;
  // Largest count asked for in one Read, recorded before the bounds check so that requests that
  // throw are included.
  uint32_t largestRead = 0;

  void Read(void* address, uint32_t count) override {
    largestRead = std::max(largestRead, count);
    if (count > bytes.size() - position) ThrowEndOfDataError();
    std::memcpy(address, bytes.data() + position, count);
    position += count;
  }
  void Write(const void* address, uint32_t count) override {
    const auto* p = static_cast<const uint8_t*>(address);
    bytes.insert(bytes.end(), p, p + count);
  }
  // A negative delta wraps when cast to size_t, and the unsigned addition wraps back, so the
  // position moves backwards.
  void MoveReadPosition(int64_t delta) override { position += size_t(delta); }
  void MoveWritePosition(int64_t) override {}
  uint64_t GetReadableLength() const override {
    return knowsLength ? bytes.size() - position : kUnknownLength;
  }
};

TEST(StringStream, WriteAndReadBack) {
  VectorStream empty;
  // An empty string is stored as a zero length alone, with no character count after it.
  CString().Write(empty);
  EXPECT_EQ(empty.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

  VectorStream stream;
  CString(u8"h\u00E9").Write(stream);
  // The layout is byte length, character count, then the text without a terminator: 3 bytes, 2
  // characters.
  EXPECT_EQ(stream.bytes, (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 'h', 0xC3, 0xA9}));
  VectorStream swapped;
  // Swapping reverses the two integers but leaves the text bytes in order.
  swapped.SetSwapped();
  CString("ab").Write(swapped);
  EXPECT_EQ(swapped.bytes, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 2, 'a', 'b'}));

  for (bool knows : {true, false}) {
    VectorStream* streams[] = {&stream, &swapped, &empty};
    const char* expected[] = {"h\xC3\xA9", "ab", ""};
    for (int i = 0; i < 3; ++i) {
      streams[i]->position = 0;
      streams[i]->knowsLength = knows;
      // Old contents must be replaced, also by the empty string.
      CString read("stale");
      read.Read(*streams[i]);
      EXPECT_EQ(read.ToStdString(), expected[i]);
    }
  }
}

TEST(StringStream, StoredCountIsRecounted) {
  VectorStream s;
  // The stored count claims 9 characters, but the three text bytes hold 2, and the count taken
  // from the text wins.
  s.bytes = {3, 0, 0, 0, 9, 0, 0, 0, 'h', 0xC3, 0xA9};
  CString read;
  read.Read(s);
  EXPECT_EQ(read.GetCharacterCount(), 2);
}

TEST(StringStream, LengthBeyondTheDataFailsBeforeAllocating) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool knowsLength;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'a'}, true},  // 2 GB claimed, 1 byte present
      {{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'a'}, false},
      {{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'a'}, true},  // negative length
      {{5, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'}, true},         // short by three bytes
      {{5, 0, 0, 0}, false},                              // count missing
  };
  for (const Case& c : cases) {
    VectorStream s;
    s.bytes = c.bytes;
    s.knowsLength = c.knowsLength;
    // The old text must not survive a failed read, which is checked after the catch.
    CString read("stale");
    try {
      read.Read(s);
      ADD_FAILURE() << "no throw";
    } catch (const CError& e) {
      EXPECT_EQ(e.GetMessageText().ToStdString(),
                "$$$/Ormund/Container/Error/EndOfData=The end of data was reached while "
                "reading from a container.");
      EXPECT_TRUE(e.GetTaskText().IsEmpty());
    }
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_LE(s.largestRead, 1u << 20);  // never asked for the claimed length at once
    // When the stream knows its length, the claim is refused after the four-byte header fields,
    // before any text is requested.
    if (c.knowsLength) {
      EXPECT_LE(s.largestRead, 4u);
    }
  }
}

TEST(StringLocalize, HookResolvesWhenInstalled) {
  // The string table's resolver is connected from the start.
  CString key("$$$/Test/Key=Default");
  // The resolver replaces the key with the text after the equals sign.
  key.Localize();
  EXPECT_EQ(key.ToStdString(), "Default");
  CString::SetLocalizer(nullptr);
  CString raw("$$$/Test/Key=Default");
  raw.Localize();
  EXPECT_EQ(raw.ToStdString(), "$$$/Test/Key=Default");  // no resolver
  CString::SetLocalizer([](CString& text) { text = "resolved"; });
  raw.Localize();
  EXPECT_EQ(raw.ToStdString(), "resolved");
  // Restores the resolver for the tests that run after this one in the same process.
  CString::SetLocalizer(&LocalizeKeyString);
}

}  // namespace string_test

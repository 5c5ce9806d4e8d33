// The text cursor under the names the drawing code walks strings by: index
// and byte offset kept together, searches that stop at the ends, and
// malformed UTF-8 that never takes the cursor outside the text or away from
// the string's character count.
#include <gtest/gtest.h>

#include <string>

#include "ormund/core/CString.h"

namespace text_cursor_test {

using namespace Ormund;

CString Bytes(const std::string& bytes) {
  CString s;
  s.SetUTF8(bytes.data(), int32_t(bytes.size()));
  return s;
}

TEST(TextCursorNames, SetIndexPastTheCountGoesToTheEnd) {
  const CString s("abc");
  CTextCursor c(s);
  c.SetIndex(5);
  EXPECT_EQ(c.GetIndex(), 3);
  EXPECT_EQ(c.GetByteOffset(), 3);
  EXPECT_TRUE(c.IsAtEnd());
  EXPECT_EQ(c.GetCharacterCount(), 3);
  c.SetIndex(1);
  EXPECT_EQ(c.Current(), CodePoint('b'));
  c.ToLast();
  EXPECT_EQ(c.GetIndex(), 2);
  EXPECT_TRUE(c.IsOnLastChar());
  EXPECT_EQ(CTextCursor(c, -2).Current(), CodePoint('a'));
}

TEST(TextCursorNames, StepsByWholeSequences) {
  const CString s(u8"a\u00E9");  // 3 bytes
  CTextCursor c(s);
  c.Next();
  EXPECT_EQ(c.GetByteOffset(), 1);
  c.Next();
  EXPECT_EQ(c.GetByteOffset(), 3);
  EXPECT_TRUE(c.IsAtEnd());
  c.Previous();
  EXPECT_EQ(c.GetByteOffset(), 1);
  EXPECT_EQ(c.GetIndex(), 1);

  c.ToStart();
  EXPECT_EQ(c.CurrentThenNext(), CodePoint('a'));
  EXPECT_EQ(c.Current(), 0xE9u);
  EXPECT_EQ(c.PreviousThenCurrent(), CodePoint('a'));
  EXPECT_EQ(c.NextThenCurrent(), 0xE9u);
  EXPECT_EQ(c.CurrentThenPrevious(), 0xE9u);
  EXPECT_EQ(c.GetIndex(), 0);
}

TEST(TextCursorNames, SearchesStopAtTheEnds) {
  const CString s("abcab");
  CTextCursor c(s);
  EXPECT_FALSE(c.FindForward('z'));
  EXPECT_TRUE(c.IsAtEnd());
  c.ToStart();
  EXPECT_FALSE(c.FindBackward('a'));
  EXPECT_EQ(c.GetIndex(), 0);
  EXPECT_TRUE(c.FindTextForward("ca"));
  EXPECT_EQ(c.GetIndex(), 2);
  c.ToEnd();
  EXPECT_TRUE(c.FindTextBackward("ab"));
  EXPECT_EQ(c.GetIndex(), 3);
  EXPECT_FALSE(c.FindTextBackward("zz"));
  EXPECT_TRUE(c.IsAtStart());
  EXPECT_FALSE(c.FindTextForward("abcabx"));
  EXPECT_TRUE(c.IsAtEnd());
}

TEST(TextCursorNames, AnEmptyStringIsAtStartAndEnd) {
  const CString empty;
  CTextCursor c(empty);
  EXPECT_TRUE(c.IsAtStart());
  EXPECT_TRUE(c.IsAtEnd());
  EXPECT_EQ(c.GetCharacterCount(), 0);
  c.Next();
  c.Previous();
  EXPECT_EQ(c.GetIndex(), 0);
  EXPECT_EQ(c.GetByteOffset(), 0);
  EXPECT_EQ(c.Current(), 0u);
}

// Malformed texts: whatever the cursor does, it stays within the bytes and
// within the string's count.
TEST(TextCursorNames, MalformedTextsNeverTakeTheCursorOutside) {
  const std::string texts[] = {
      "ab\xF8",     // a five-byte sequence cut by the end
      "\xFC",       // a six-byte one with nothing after it
      "a\xF0\x9F",  // a four-byte one cut short
      "\x80\x80"
      "ab",  // starting with continuation bytes
      "a\x80"
      "b",     // a stray continuation byte in the middle
      "\xC3",  // a two-byte lead alone
  };
  for (const std::string& bytes : texts) {
    const CString s = Bytes(bytes);
    const int32_t length = s.GetByteLength();
    const int32_t count = s.GetCharacterCount();
    SCOPED_TRACE(testing::PrintToString(bytes));
    CTextCursor c(s);
    for (int32_t i = 0; i < count + 3; ++i) {
      (void)c.Current();
      c.Next();
      EXPECT_LE(c.GetByteOffset(), length);
      EXPECT_LE(c.GetIndex(), count);
    }
    EXPECT_TRUE(c.IsAtEnd());
    for (int32_t i = 0; i < count + 3; ++i) {
      c.Previous();
      EXPECT_GE(c.GetByteOffset(), 0);
      EXPECT_GE(c.GetIndex(), 0);
      (void)c.Current();
    }
    EXPECT_EQ(c.GetIndex(), 0);
    EXPECT_EQ(c.GetByteOffset(), 0);
    c.ToEnd();
    EXPECT_EQ(c.GetByteOffset(), length);
    EXPECT_EQ(c.GetIndex(), count);
    EXPECT_FALSE(c.FindForward('q'));
    EXPECT_FALSE(c.FindBackward('q'));
    EXPECT_EQ(c.GetByteOffset(), 0);
  }

  // A sequence cut by the end reads as the replacement character.
  const CString cut = Bytes("ab\xF8");
  ASSERT_EQ(cut.GetCharacterCount(), 3);
  CTextCursor c(cut, 2);
  EXPECT_EQ(c.GetByteOffset(), 2);
  EXPECT_EQ(c.Current(), kReplacementChar);
  c.Next();
  EXPECT_EQ(c.GetByteOffset(), 3);
  EXPECT_EQ(c.Current(), 0u) << "nothing is read at the end";

  // Leading continuation bytes count as no character: start and end at once.
  const CString stray = Bytes(
      "\x80"
      "ab");
  EXPECT_EQ(stray.GetCharacterCount(), 0);
  CTextCursor d(stray);
  EXPECT_TRUE(d.IsAtEnd());
  d.Previous();
  EXPECT_EQ(d.GetByteOffset(), 0);
}

}  // namespace text_cursor_test

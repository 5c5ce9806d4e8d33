// The process's own clipboard (no presenter): opening, owning, text in
// both forms, and what fails while it is not open.
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/syserror.h"
#include "ui_test_support.h"

namespace clipboard_test {

using namespace platform;
using Clipboard = twtest::UiTest;

// The caller owns the returned block. A successful SetClipboardData takes it over; after a refusal
// it still has to be freed.
GlobalHandle Bytes(const void* data, size_t size) {
  const GlobalHandle h = GlobalAlloc(0, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// Leaves the block locked, so the caller unlocks it. The text must end in a zero byte, since
// nothing else marks its length.
std::string Read8(GlobalHandle h) { return std::string(static_cast<const char*>(GlobalLock(h))); }

TEST_F(Clipboard, TextGoesInAsOneFormAndComesOutAsBoth) {
  ASSERT_TRUE(OpenClipboard({}));
  ASSERT_TRUE(EmptyClipboard());
  const char16_t text[] = u"Gr\u00FC\u00DFe \u2713";
  // sizeof counts the closing zero, which the readers below need to find the end.
  EXPECT_TRUE(SetClipboardData(kCfUnicodeText, Bytes(text, sizeof text)));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(kCfUnicodeText));
  EXPECT_TRUE(IsClipboardFormatAvailable(kCfText));
  EXPECT_FALSE(IsClipboardFormatAvailable(kCfHDrop));
  ASSERT_TRUE(OpenClipboard({}));
  const GlobalHandle wide = GetClipboardData(kCfUnicodeText);
  ASSERT_TRUE(wide);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), text);
  GlobalUnlock(wide);
  const GlobalHandle narrow = GetClipboardData(kCfText);
  ASSERT_TRUE(narrow);
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the letter e is one.
  EXPECT_EQ(Read8(narrow),
            "Gr\xFC\xDF"
            "e ?");  // past Latin-1: '?'
  GlobalUnlock(narrow);
  ASSERT_TRUE(CloseClipboard());
  // The helpers the edit controls use.
  EXPECT_TRUE(WriteClipboardText({}, u"line"));
  EXPECT_EQ(ReadClipboardText({}), std::u16string(u"line"));
}

TEST_F(Clipboard, NothingGoesInWithoutOpeningAndEmptying) {
  const char data[] = "x";
  GlobalHandle h = Bytes(data, sizeof data);
  EXPECT_FALSE(SetClipboardData(kCfText, h));
  EXPECT_EQ(GetLastError(), 1418u);
  EXPECT_FALSE(GetClipboardData(kCfText));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard({}));
  // Being open is not enough: data is accepted once this opener has also emptied the clipboard.
  // The block stays with the test, which frees it next.
  EXPECT_FALSE(SetClipboardData(kCfText, h)) << "not emptied by this opener";
  GlobalFree(h);
  ASSERT_TRUE(CloseClipboard());
}

}  // namespace clipboard_test

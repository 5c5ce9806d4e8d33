// Layered windows blend their premultiplied pixels over what lies beneath,
// show nothing until given pixels or attributes, and let clicks through
// wherever they show nothing.
#include "platform/ui/layered.h"

#include <gtest/gtest.h>

#include "platform/ui/window_paint.h"
#include "window_test_support.h"

namespace layered_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

class LayeredTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    back_ = MakeWindow(100, 100, 300, 200);  // white client area
    // Topmost, so clicks that reach the window behind leave it on top.
    layer_ = CreateWindowExW(kWsExLayered | kWsExToolWindow | kWsExTopmost, u"TestWindow", u"",
                             kWsPopup | kWsVisible, 150, 150, 40, 20, WindowHandle{}, 0, nullptr,
                             nullptr);
    ASSERT_TRUE(layer_);
    desk().PumpUntilIdle();
  }
  void TearDown() override {
    DestroyWindow(layer_);
    DestroyWindow(back_);
    DeskTest::TearDown();
  }

  // Which window a click at the screen point reaches.
  WindowHandle ClickTarget(int32_t x, int32_t y) {
    Log().entries.clear();
    desk().RunScript(InputScript().ClickAt(x, y));
    desk().Advance(1000);  // never a double click
    const auto downs = Log().Of(kWmLButtonDown);
    return downs.empty() ? WindowHandle{} : downs[0].window;
  }

  WindowHandle back_, layer_;
};

TEST_F(LayeredTest, NothingShowsOrTakesClicksBeforePixelsOrAttributes) {
  EXPECT_EQ(desk().ScreenPixel(160, 160), 0xFFFFFFu);
  EXPECT_EQ(ClickTarget(160, 160), back_);
  uint8_t alpha = 0;
  EXPECT_FALSE(GetLayeredWindowAttributes(layer_, nullptr, &alpha, nullptr));
}

TEST_F(LayeredTest, PremultipliedPixelsBlendAndAlphaZeroLetsClicksThrough) {
  // Left half half-covering red (premultiplied), right half nothing.
  twtest::DibDC source(40, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) source.SetPixel(x, y, x < 20 ? 0x80800000u : 0x00000000u);
  const Size size{40, 20};
  const Point origin{0, 0};
  BlendFunction blend;
  blend.alphaFormat = kBlendSourceAlpha;
  ASSERT_TRUE(UpdateLayeredWindow(layer_, DcHandle{}, nullptr, &size, source.dc(), &origin, 0,
                                  &blend, kUlwAlpha));
  desk().PumpUntilIdle();  // what the window paints does not show
  // red 0x80 + white x 127/255; green and blue white x 127/255.
  EXPECT_EQ(desk().ScreenPixel(155, 160), 0xFF7F7Fu);
  EXPECT_EQ(desk().ScreenPixel(180, 160), 0xFFFFFFu);
  EXPECT_EQ(ClickTarget(155, 160), layer_);
  EXPECT_EQ(ClickTarget(180, 160), back_);

  // A constant alpha halves everything; a new position moves the window.
  blend.constantAlpha = 0;
  const Point moved{200, 200};
  ASSERT_TRUE(UpdateLayeredWindow(layer_, DcHandle{}, &moved, nullptr, source.dc(), nullptr, 0,
                                  &blend, kUlwAlpha));
  Rect r;
  GetWindowRect(layer_, &r);
  EXPECT_EQ(r, (Rect{200, 200, 240, 220}));
  EXPECT_EQ(desk().ScreenPixel(205, 210), 0xFFFFFFu);
  EXPECT_EQ(ClickTarget(205, 210), back_);

  // Opaque pixels with a colour key: the key's pixels pass.
  for (int32_t x = 0; x < 20; ++x) source.SetPixel(x, 5, 0x00123456u);
  ASSERT_TRUE(UpdateLayeredWindow(layer_, DcHandle{}, nullptr, nullptr, source.dc(), nullptr,
                                  Rgb(0x12, 0x34, 0x56), nullptr, kUlwColorKey));
  EXPECT_EQ(desk().ScreenPixel(205, 210), 0x800000u);
  EXPECT_EQ(desk().ScreenPixel(205, 205), 0xFFFFFFu);
  EXPECT_EQ(ClickTarget(205, 205), back_);
  EXPECT_EQ(ClickTarget(205, 210), layer_);
}

TEST_F(LayeredTest, AttributesShowWhatThePaintedWithAlphaOrKey) {
  ASSERT_TRUE(SetLayeredWindowAttributes(layer_, 0, 128, kLwaAlpha));
  const DcHandle dc = GetDC(layer_);
  FillRect(dc, Rect{0, 0, 40, 20},
           HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kBlackBrush)));
  ReleaseDC(layer_, dc);
  // black x 128/255 over white x 127/255.
  EXPECT_EQ(desk().ScreenPixel(160, 160), 0x7F7F7Fu);
  EXPECT_EQ(ClickTarget(160, 160), layer_);
  ColorRef key = 1;
  uint8_t alpha = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(layer_, &key, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, kLwaAlpha);

  struct Case {
    ColorRef key;
    uint8_t alpha;
    uint32_t flags;
    bool takesClicks;
  };
  for (const Case& c :
       {Case{0, 0, kLwaAlpha, false}, Case{Rgb(0, 0, 0), 255, kLwaColorKey, false},
        Case{Rgb(1, 0, 0), 255, kLwaColorKey, true}, Case{0, 255, kLwaAlpha, true}}) {
    ASSERT_TRUE(SetLayeredWindowAttributes(layer_, c.key, c.alpha, c.flags));
    EXPECT_EQ(ClickTarget(160, 160), c.takesClicks ? layer_ : back_)
        << c.flags << " " << int(c.alpha);
  }
}

TEST_F(LayeredTest, OnlyLayeredTopLevelWindowsTakeLayers) {
  const Size size{10, 10};
  BlendFunction blend;
  EXPECT_FALSE(UpdateLayeredWindow(back_, DcHandle{}, nullptr, &size, DcHandle{}, nullptr, 0,
                                   &blend, kUlwAlpha));
  EXPECT_FALSE(SetLayeredWindowAttributes(back_, 0, 255, kLwaAlpha));
  const Size empty{0, 10};
  EXPECT_FALSE(UpdateLayeredWindow(layer_, DcHandle{}, nullptr, &empty, DcHandle{}, nullptr, 0,
                                   &blend, kUlwAlpha));
  EXPECT_FALSE(UpdateLayeredWindow(layer_, DcHandle{}, nullptr, &size, DcHandle{}, nullptr, 0,
                                   nullptr, kUlwAlpha));
}

}  // namespace layered_test

// What the tests of frames and graphics share: a scheme of distinct system
// colours, so that each theme ink draws a colour of its own, the pixels of
// a port as a character map in those colours, a port of a window for the
// themed paths (window_test_port.h), and a port that records the pictures
// drawn through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ormund/pixmaps/pictures/CPicture.h"
#include "platform/ui/system_metrics.h"
#include "recording_visual_styles.h"
#include "test_port.h"
#include "theme_fixture.h"
#include "window_test_port.h"

namespace twtest {

using CharMap = std::vector<std::string>;

// The scheme's colours as the pixels show them (0xRRGGBB).
inline constexpr uint32_t kFacePixel = 0xD4D0C8;
inline constexpr uint32_t kShadowPixel = 0x808080;
inline constexpr uint32_t kHighlightPixel = 0xFAFAFA;
inline constexpr uint32_t kDarkShadowPixel = 0x404040;
// Three quarters of the shadow colour.
inline constexpr uint32_t kRingPixel = 0x606060;
// The recording library's theme colour and marker.
inline constexpr uint32_t kThemeColorPixel = 0x996633;
inline constexpr uint32_t kMarkerPixel = 0xFF00FF;

// '.' white, '#' black, 'f' face, 's' shadow, 'h' highlight, 'd' dark
// shadow, 'r' the target ring's shade, 'c' the theme colour, 'm' the
// themed part's marker, '?' anything else.
inline CharMap MapOf(const TestPort& port, int32_t width, int32_t height) {
  static const std::map<uint32_t, char> legend{
      {0xFFFFFF, '.'},     {0x000000, '#'},         {kFacePixel, 'f'},
      {kShadowPixel, 's'}, {kHighlightPixel, 'h'},  {kDarkShadowPixel, 'd'},
      {kRingPixel, 'r'},   {kThemeColorPixel, 'c'}, {kMarkerPixel, 'm'}};
  CharMap rows;
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      const auto named = legend.find(port.Pixel(x, y));
      row += named != legend.end() ? named->second : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::string Joined(const CharMap& m) {
  std::string s;
  for (const std::string& row : m) s += row + "\n";
  return s;
}

// Something was drawn, and nothing outside rect (device coordinates).
inline ::testing::AssertionResult InkInside(const TestPort& port, const Ormund::CRect& rect) {
  const Ormund::CRect ink = port.Ink();
  if (!ink.HasArea()) return ::testing::AssertionFailure() << "nothing was drawn";
  if (ink.left < rect.left || ink.top < rect.top || ink.right > rect.right ||
      ink.bottom > rect.bottom)
    return ::testing::AssertionFailure() << "drawn over (" << ink.left << ", " << ink.top << ", "
                                         << ink.right << ", " << ink.bottom << ")";
  return ::testing::AssertionSuccess();
}

// Sets the scheme for a test and puts the system's back after it.
class FrameColorsTest : public FreshThemeTest {
 protected:
  void SetUp() override {
    FreshThemeTest::SetUp();
    const int32_t indices[] = {platform::kColorBtnFace, platform::kColorBtnShadow,
                               platform::kColorBtnHighlight, platform::kColor3dDkShadow};
    const platform::ColorRef colors[] = {Gdi(kFacePixel), Gdi(kShadowPixel), Gdi(kHighlightPixel),
                                         Gdi(kDarkShadowPixel)};
    ASSERT_TRUE(platform::SetSysColors(4, indices, colors));
  }
  void TearDown() override {
    platform::ResetSysColors();
    FreshThemeTest::TearDown();
  }

 private:
  static platform::ColorRef Gdi(uint32_t rgb) {
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
};

// A port that keeps each picture drawn and where it went, then draws it.
class PictureRecordingPort : public TestPort {
 public:
  using TestPort::TestPort;
  struct Drawn {
    Ormund::CPicture picture;
    Ormund::CRect rect;
  };
  void DrawPicture(const Ormund::CPicture& picture, const Ormund::CRect& rect) override {
    drawn.push_back({picture, rect});
    TestPort::DrawPicture(picture, rect);
  }
  std::vector<Drawn> drawn;
};

}  // namespace twtest

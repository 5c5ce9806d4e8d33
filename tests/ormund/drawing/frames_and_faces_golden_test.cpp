// Every frame kind and the plain, tool, bevel and disclosure faces in all
// 18 state and value pairs, drawn twice into one off-screen image: the top
// half unthemed, the bottom half on a window's port under the recording
// visual styles (which mark each themed part in magenta and answer one
// colour for the dividers), and compared with the committed golden
// picture: every channel within 2, at most 0.1 % of the pixels beyond.
#include <gtest/gtest.h>

#include <cstdint>

#include "golden_image.h"
#include "ormund/drawing/buttons/ButtonFaces.h"
#include "ormund/drawing/buttons/CButtonGraphic.h"
#include "ormund/drawing/frames/CFrameGraphic.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "recording_visual_styles.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"
#include "theme_fixture.h"
#include "window_test_port.h"

namespace frames_and_faces_golden_test {

using namespace Ormund;

class FramesAndFacesGoldenTest : public twtest::FreshThemeTest {};

constexpr int32_t kWidth = 496;
constexpr int32_t kHeight = 256;
constexpr int32_t kHalfHeight = 126;

const CColor kPaper = CColor::ConstructFromRGB(236, 236, 232);

// Every kind in the table and one beyond it, which draws nothing.
constexpr int32_t kFrameKinds[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                   11, 12, 13, 14, 50, 51, 52, 53, 54, 55};

template <class Face>
void DrawFaceRow(CSystemPort& port, int32_t top) {
  int32_t x = 4;
  for (int32_t state = 0; state < 6; ++state)
    for (int32_t value = 0; value < 3; ++value) {
      port.DrawObject(Face(CRect(x, top, x + 24, top + 21), state, value));
      x += 27;
    }
}

// One half: a row of frames, then a row of each face.
void DrawHalf(CSystemPort& port, int32_t top) {
  int32_t x = 4;
  for (const int32_t kind : kFrameKinds) {
    port.DrawObject(CFrameGraphic(CRect(x, top, x + 20, top + 20), kind));
    x += 23;
  }
  DrawFaceRow<CButtonGraphic>(port, top + 24);
  DrawFaceRow<CToolButtonGraphic>(port, top + 48);
  DrawFaceRow<CBevelButtonGraphic>(port, top + 72);
  DrawFaceRow<CDisclosureButtonGraphic>(port, top + 96);
}

TEST_F(FramesAndFacesGoldenTest, FramesAndFacesMatchTheGoldenPicture) {
  twtest::ScopedResourceModule module(&ProgramResources());
  CImage image(0, 32, kWidth, kHeight);
  image.PaintRect(CRect(0, 0, kWidth, kHeight), CInk(kPaper, 0));

  // An off-screen image is never themed.
  DrawHalf(image, 4);
  {
    twtest::RecordingVisualStyles styles;
    // The chevrons follow the visual styles from when they are made.
    CDrawTools::Reload();
    twtest::TestWindowPort window(image.GetDC());
    DrawHalf(window, 4 + kHalfHeight);
    EXPECT_FALSE(styles.drawn.empty());
    EXPECT_EQ(styles.opens, styles.closes);
  }
  twtest::ExpectMatchesGolden(image, kWidth, kHeight, "frames_and_faces.png", 1);
}

}  // namespace frames_and_faces_golden_test

// The image pane's mouse on the test desk: where a pick samples in the
// negative (square size by zoom, kept inside the crop, centred on a crop
// too small for it), the conversions both ways, the readouts and their
// freeze near a chart corner, which values a pick reads on which tab,
// picks that make colour edits, the cursor by modifier, and white balance
// from a right click.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dng/color/dng_color_space.h"
#include "dng/image/dng_simple_image.h"
#include "image_fixture.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/cursors.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/TWCommands.h"

namespace image_pane_mouse_test {

using image_fixture::FileName;
using Ormund::CModifierKeys;
using Ormund::CPoint;
using Ormund::CRect;
using Project::PImageDocument;
using Project::PImagePane;

constexpr uint32_t kClipped[3] = {4095, 4095, 4095};
constexpr uint32_t kGray[3] = {900, 1800, 1300};
constexpr uint32_t kRed[3] = {2600, 900, 500};

// A R G / G B camera DNG in three vertical bands: clipped, a gray with a
// cast, and a red. `cropCols` narrows the default crop (0: the whole
// width).
std::string WriteBands(const twtest::TempFolder& folder, uint32_t rows,
                       uint32_t cols, uint32_t cropCols = 0) {
  fk_host host;
  std::unique_ptr<dng_negative> negative =
      twtest::BayerNegative(host, rows, cols, "Band Camera");
  if (cropCols) negative->SetDefaultCropSize(cropCols, rows);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), 1, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const uint32_t* band = c < cols / 3       ? kClipped
                             : c < 2 * cols / 3 ? kGray
                                                : kRed;
      // R G / G B
      const uint32_t site =
          (r % 2 == 0) ? (c % 2 == 0 ? 0 : 1) : (c % 2 == 0 ? 1 : 2);
      *buffer.DirtyPixel_uint16(int32_t(r), int32_t(c)) = uint16_t(band[site]);
    }
  negative->SetStage1Image(std::move(image));
  const std::string path = folder / "bands.dng";
  dng_file_stream stream(path.c_str(), true);
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
  stream.FlushWriteBuffer();
  return path;
}

Ormund::CMouseButtonEvent Press(CPoint at, uint32_t modifiers = 0,
                                bool context = false) {
  return Ormund::CMouseButtonEvent(
      at, CModifierKeys(modifiers), 0,
      context ? Ormund::ContextMouseButtonID() : Ormund::PrimaryMouseButtonID(),
      Ormund::FrameworkIDs().fMouseDown);
}

class PaneMouseTest : public image_fixture::ImageAppTest {
 protected:
  PImagePane& OpenBands(uint32_t rows = 256, uint32_t cols = 384,
                        uint32_t cropCols = 0) {
    EXPECT_TRUE(folder.ok());
    document = Open(WriteBands(folder, rows, cols, cropCols));
    pane = document->GetImageWindow()->GetImagePane();
    return *pane;
  }
  void Zoom(double zoom) {
    pane->SetZoom(zoom, nullptr);
    harness.Pump();
  }
  // A point of the image `x`, `y` view pixels from its top-left.
  CPoint At(int32_t x, int32_t y) const {
    const CRect content = pane->GetContentRect();
    return CPoint(content.left + x, content.top + y);
  }
  // The middle of a band (0 clipped, 1 gray, 2 red) on the image.
  CPoint Band(int band) const {
    const CRect content = pane->GetContentRect();
    return At(content.Width() * (2 * band + 1) / 6, content.Height() / 2);
  }
  // The desk's pointer to `p` of the pane; the loop's hover passes it on.
  void PointTo(CPoint p) {
    const CPoint screen = pane->LocalToScreen(p);
    harness.Desk().Play(
        platform::testing::InputScript().MoveTo(screen.x, screen.y));
    harness.Pump();
  }
  void GoTo(const Ormund::CCommandID& tab) {
    App().EditorWindow()->GoToTab(tab);
    harness.Pump();
  }
  std::string Info(const char* name) {
    auto* text = Project::FindPane<Ormund::CStaticText>(
        App().EditorWindow(),
        Ormund::CObjID(
            (std::string("Project/LooksPanel/InfoValue") + name).c_str()),
        true);
    return text ? text->GetText().ToStdString() : "<missing>";
  }
  dng_rect_int32 Crop() const {
    return document->Negative()->LevelCropArea(1.0, 1.0, 0);
  }

  PImageDocument* document = nullptr;
  PImagePane* pane = nullptr;
};

TEST_F(PaneMouseTest, TheSampleSquareGrowsWithTheScaleAndStaysInsideTheCrop) {
  OpenBands();
  const dng_rect_int32 crop = Crop();
  ASSERT_EQ(crop.W(), 384u);
  // The pane's zoom counts level-1 pixels: 0.5 shows a stage-3 pixel per
  // four view pixels, 2 one per view pixel.
  const struct {
    double zoom;
    int32_t contentWidth;
    uint32_t side;
  } kCases[] = {{0.5, 96, 17}, {2, 384, 5}, {4, 768, 5}};
  for (const auto& c : kCases) {
    Zoom(c.zoom);
    ASSERT_EQ(pane->GetContentRect().Width(), c.contentWidth) << c.zoom;
    const uint32_t d = (c.side - 1) / 2;
    // In the middle the square is centred on the point's pixel.
    const CPoint middle = At(c.contentWidth / 2, 20);
    const dng_point_real64 centre = pane->ViewToNegative(middle);
    const dng_rect_int32 inner = pane->SampleRectAt(middle);
    EXPECT_EQ(inner.W(), c.side) << c.zoom;
    EXPECT_EQ(inner.H(), c.side) << c.zoom;
    EXPECT_EQ(inner.l + int32_t(d), int32_t(std::lround(centre.h)));
    // At the top-left pixel it moves in to d pixels inside the crop.
    const dng_rect_int32 corner = pane->SampleRectAt(At(0, 0));
    EXPECT_EQ(corner, dng_rect_int32(crop.t, crop.l, crop.t + int32_t(c.side),
                                     crop.l + int32_t(c.side)))
        << c.zoom;
  }
  // And at the image's last pixel of a row shown whole.
  Zoom(0.5);
  const CRect content = pane->GetContentRect();
  const dng_rect_int32 right =
      pane->SampleRectAt(At(content.Width() - 1, content.Height() - 1));
  EXPECT_EQ(right.r, crop.r);
  EXPECT_EQ(right.b, crop.b);
}

TEST_F(PaneMouseTest, ACropNarrowerThanTheSquareHasItCentredOnTheCrop) {
  // 3 columns of crop; the square is 9 wide here.
  OpenBands(200, 96, 3);
  const dng_rect_int32 crop = Crop();
  ASSERT_EQ(crop.W(), 3u);
  for (int32_t x : {0, 1}) {
    const dng_rect_int32 square = pane->SampleRectAt(At(x, 50));
    ASSERT_GT(square.W(), crop.W());
    // Centred on the crop's middle column, reaching past both sides.
    EXPECT_EQ(square.l + square.r - 1, 2 * (crop.l + 1)) << x;
    EXPECT_LT(square.l, crop.l);
    EXPECT_GT(square.r, crop.r);
    // Vertically the crop is tall enough: the usual clamp.
    EXPECT_GE(square.t, crop.t);
    EXPECT_LE(square.b, crop.b);
  }
  // Picks and white balance over it read what lies inside the image (the
  // crop's left columns are clipped).
  const dng_rect_int32 square = pane->SampleRectAt(At(0, 50));
  EXPECT_EQ(pane->SampleColor(square).Count(), 3u);
  harness.AnswerNextAlert(Ormund::FrameworkIDs().fAlertOk);
  EXPECT_TRUE(pane->ContextMouseDown(Press(At(0, 50), 0, true)));
  EXPECT_EQ(harness.AlertLog().size(), 1u);
}

TEST_F(PaneMouseTest, ViewAndNegativePositionsConvertBothWays) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated);
    if (rotated) {
      ASSERT_TRUE(folder.ok());
      document = Open(image_fixture::WriteFixture(
          folder, image_fixture::Fixture::kRotated, false, 256, 384));
      pane = document->GetImageWindow()->GetImagePane();
    } else {
      OpenBands();
    }
    Zoom(1);
    const CRect content = pane->GetContentRect();
    for (const CPoint p : {At(0, 0), At(10, 37), At(content.Width() - 1, 5)}) {
      const dng_point_real64 n = pane->ViewToNegative(p);
      EXPECT_EQ(pane->NegativeToView(n.v, n.h), p);
    }
    // The stored image's top-left pixel is the crop's top-left.
    const dng_rect_int32 crop = Crop();
    const CPoint origin = pane->NegativeToView(crop.t, crop.l);
    if (rotated)  // a quarter turn clockwise puts it at the top right
      EXPECT_EQ(origin, At(content.Width() - 1, 0));
    else
      EXPECT_EQ(origin, At(0, 0));
  }
}

TEST_F(PaneMouseTest, ReadoutsFollowThePointerAndFreezeNearAChartCorner) {
  OpenBands();
  Zoom(1);
  PointTo(Band(2));
  const std::string red = Info("R");
  EXPECT_NE(red, "---");
  EXPECT_GT(std::stoi(red), std::stoi(Info("G")));
  // The loop draws the readouts: nothing of the editor is left pending.
  harness.Pump();
  Ormund::CRegion pending;
  App().EditorWindow()->GetUpdateRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());

  // A corner over the gray band: within 10 pixels nothing changes, shown
  // circles or not.
  const dng_point_real64 gray = pane->ViewToNegative(Band(1));
  document->SetChartCorner(2, Ormund::CRealPoint(gray.v, gray.h));
  const CPoint corner = pane->NegativeToView(gray.v, gray.h);
  for (bool chartTab : {false, true}) {
    GoTo(chartTab ? Project::Commands().goToChart
                  : Project::Commands().goToColorTable);
    for (const CPoint offset : {CPoint(10, 10), CPoint(-10, 0), CPoint(0, 0)}) {
      const CPoint p(corner.x + offset.x, corner.y + offset.y);
      EXPECT_TRUE(pane->CornerHitAt(p));
      PointTo(p);
      EXPECT_EQ(Info("R"), red) << chartTab;
    }
  }
  const CPoint beside(corner.x + 11, corner.y);
  EXPECT_FALSE(pane->CornerHitAt(beside));
  PointTo(beside);
  EXPECT_NE(Info("R"), red);

  // Off the image, and on leaving, the readouts clear.
  PointTo(At(pane->GetContentRect().Width(), 5));
  EXPECT_EQ(Info("R"), "---");
  PointTo(Band(2));
  ASSERT_NE(Info("L"), "---");
  // Over the editor window the pane is left.
  const CRect editor = App().EditorWindow()->GetBounds();
  const CPoint away = App().EditorWindow()->LocalToScreen(
      CPoint((editor.left + editor.right) / 2, editor.top + 5));
  harness.Desk().Play(platform::testing::InputScript().MoveTo(away.x, away.y));
  harness.Pump();
  EXPECT_EQ(Info("L"), "---");
}

// The window just opened is the active one: the pointer over it reads.
TEST_F(PaneMouseTest, ThePointerOverTheActiveWindowShowsItsColour) {
  OpenBands();
  Zoom(1);
  PointTo(Band(2));
  EXPECT_NE(Info("R"), "---");
  EXPECT_EQ(platform::GetCursor(), Ormund::GetSystemCursor(25011)->GetHandle());

  // A sample the engine cannot make clears the readouts; the loop's hover
  // reports nothing (a box at every pass would never end).
  document->negative->ClearProfiles();
  document->params.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.31, 0.33));
  harness.Desk().Dialogs().QueueBox(1);
  pane->Redraw(true);  // the drawing reports it, once
  harness.Pump();
  const size_t alerts = harness.AlertLog().size();
  PointTo(Band(1));
  EXPECT_EQ(Info("R"), "---");
  EXPECT_EQ(harness.AlertLog().size(), alerts);
}

TEST_F(PaneMouseTest, TheScenePickerReadsLinearProPhotoExceptOnTheToneCurve) {
  OpenBands();
  Zoom(1);
  // White balance from the gray band makes it neutral.
  ASSERT_TRUE(pane->ContextMouseDown(Press(Band(1), 0, true)));
  const dng_rect_int32 gray = pane->SampleRectAt(Band(1));
  const PImagePane::ColorValues scene = pane->SceneReferredValues(gray);
  const PImagePane::ColorValues rendered = pane->RenderedValues(gray);
  ASSERT_TRUE(App().UseSceneReferredPicker());

  // The scene values are the sampler profile's linear ProPhoto means.
  const dng_vector linear = pane->SampleColor(gray);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(scene[i], std::lround(linear[i] * 255.0)) << i;
  EXPECT_NE(scene[0], rendered[0]);

  // Lab of a neutral: L from the linear value, or from the decoded one.
  for (const auto& [values, encoded] :
       {std::pair{scene, false}, std::pair{rendered, true}}) {
    EXPECT_NEAR(values[0], values[1], 2) << encoded;
    double y = values[1] / 255.0;
    if (encoded)
      y = dng_space_ProPhoto::Get().GammaFunction().EvaluateInverse(y);
    EXPECT_NEAR(values[3], 116.0 * std::cbrt(y) - 16.0, 1.5) << encoded;
    EXPECT_LE(std::abs(values[4]), 2) << encoded;
    EXPECT_LE(std::abs(values[5]), 2) << encoded;
  }

  EXPECT_EQ(pane->ColorValuesAt(gray), scene);
  GoTo(Project::Commands().goToToneCurve);
  EXPECT_EQ(pane->ColorValuesAt(gray), rendered);
  GoTo(Project::Commands().goToColorTable);
  EXPECT_TRUE(harness.Command(Project::Commands().useSceneReferredPicker));
  ASSERT_FALSE(App().UseSceneReferredPicker());
  EXPECT_EQ(pane->ColorValuesAt(gray), rendered);
}

TEST_F(PaneMouseTest, APickMakesAColourEditOrGoesToTheToneCurve) {
  OpenBands();
  Zoom(1);
  Project::Recipe& recipe = Recipe();
  const int32_t illuminant = App().EditorWindow()->GetEditedIlluminant();
  const int32_t before = recipe.ColorEditCount(illuminant);
  EXPECT_TRUE(pane->PrimaryMouseDown(Press(Band(2))));
  EXPECT_EQ(recipe.ColorEditCount(illuminant), before + 1);
  // The same place again selects the edit it made.
  EXPECT_TRUE(pane->PrimaryMouseDown(Press(Band(2))));
  EXPECT_EQ(recipe.ColorEditCount(illuminant), before + 1);
  // A multi-click does nothing more.
  EXPECT_TRUE(pane->PrimaryMultiClick(Press(Band(2)), 2));

  // On the Tone Curve tab a pick makes no colour edit; it marks the
  // recipe modified.
  GoTo(Project::Commands().goToToneCurve);
  recipe.SetModified(false, true);
  EXPECT_TRUE(pane->PrimaryMouseDown(Press(Band(2))));
  EXPECT_EQ(recipe.ColorEditCount(illuminant), before + 1);
  EXPECT_TRUE(recipe.IsModified());
  // Quick clicks at one place are each a pick of their own.
  for (int click = 0; click < 2; ++click) {
    recipe.SetModified(false, true);
    const Ormund::CMouseButtonEvent press = Press(Band(2));
    EXPECT_TRUE(pane->MouseDown(press)) << click;
    (void)pane->MouseUp(
        Ormund::CMouseButtonEvent(press, Ormund::PrimaryMouseButtonID(),
                                  Ormund::FrameworkIDs().fMouseUp));
    EXPECT_TRUE(recipe.IsModified()) << click;
  }

  // Outside the image, and other buttons, do nothing.
  GoTo(Project::Commands().goToColorTable);
  EXPECT_TRUE(
      pane->PrimaryMouseDown(Press(At(pane->GetContentRect().Width(), 2))));
  EXPECT_FALSE(pane->PrimaryMouseDown(Press(Band(2), 0, true)));
  EXPECT_EQ(recipe.ColorEditCount(illuminant), before + 1);
}

TEST_F(PaneMouseTest, AnOptionClickZoomsOutAndEndsFittingInView) {
  OpenBands();
  Zoom(2);
  document->GetImageWindow()->SetFitInView(true);
  EXPECT_TRUE(pane->PrimaryMouseDown(Press(Band(1), Ormund::kModOption)));
  EXPECT_LT(pane->GetZoom(), 2);
  EXPECT_FALSE(document->GetImageWindow()->IsFitInView());
}

TEST_F(PaneMouseTest, TheCursorFollowsTheModifiersAndTheChartCorners) {
  OpenBands();
  Zoom(1);
  const dng_point_real64 gray = pane->ViewToNegative(Band(1));
  document->SetChartCorner(0, Ormund::CRealPoint(gray.v, gray.h));
  auto cursorAt = [&](CPoint p, uint32_t modifiers) {
    pane->AdjustCursor(Ormund::CMouseEvent(p, CModifierKeys(modifiers), 0));
    return platform::GetCursor();
  };
  auto cursor = [](uint32_t id) {
    return Ormund::GetSystemCursor(id)->GetHandle();
  };
  const CPoint plain = Band(2);
  const CPoint onCorner = Band(1);
  EXPECT_EQ(cursorAt(plain, 0), cursor(25011));
  EXPECT_EQ(cursorAt(plain, Ormund::kModCapsLock), cursor(25004));
  EXPECT_EQ(cursorAt(plain, Ormund::kModSpace), cursor(25005));
  EXPECT_EQ(cursorAt(plain, Ormund::kModControl), cursor(25008));
  EXPECT_EQ(cursorAt(plain, Ormund::kModOption), cursor(25009));
  // The corner cursor only while the Chart tab shows.
  EXPECT_EQ(cursorAt(onCorner, 0), cursor(25011));
  GoTo(Project::Commands().goToChart);
  EXPECT_EQ(cursorAt(onCorner, Ormund::kModCapsLock), cursor(25029));
  EXPECT_EQ(cursorAt(onCorner, Ormund::kModSpace), cursor(25005));
  // At a zoom limit the zoom cursors say no zoom.
  pane->SetZoom(pane->GetMaxZoom(), nullptr);
  EXPECT_EQ(cursorAt(plain, Ormund::kModControl), cursor(25010));
  pane->SetZoom(pane->GetMinZoom(), nullptr);
  EXPECT_EQ(cursorAt(plain, Ormund::kModOption), cursor(25010));
}

TEST_F(PaneMouseTest, ARightClickSetsTheWhiteBalanceUnlessTheAreaIsClipped) {
  OpenBands();
  Zoom(1);
  const std::string title = document->WindowTitle().ToStdString();
  const dng_vector neutral = document->CameraNeutral();

  harness.AnswerNextAlert(Ormund::FrameworkIDs().fAlertOk);
  EXPECT_TRUE(pane->ContextMouseDown(Press(Band(0), 0, true)));
  const auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message,
            "The clicked area is too bright to set the white balance. Please "
            "click on a less bright neutral area.");
  EXPECT_EQ(document->WindowTitle().ToStdString(), title);
  EXPECT_TRUE(document->CameraNeutral() == neutral);

  // With Shift or Ctrl held too: the gray band's cast becomes the neutral.
  EXPECT_TRUE(
      pane->ContextMouseDown(Press(Band(1), Ormund::kModControl, true)));
  EXPECT_EQ(harness.AlertLog().size(), 1u);
  const std::string changed = document->WindowTitle().ToStdString();
  EXPECT_NE(changed, title);
  const auto temperature = [](const std::string& t) {
    return t.substr(t.find("White Balance: "));
  };
  EXPECT_NE(temperature(changed), temperature(title));
  const dng_vector now = document->CameraNeutral();
  ASSERT_EQ(now.Count(), 3u);
  EXPECT_LT(now[0], now[1]);
  EXPECT_LT(now[2], now[1]);
  EXPECT_EQ(document->GetImageWindow()->GetTitle().ToStdString(), changed);
}

TEST_F(PaneMouseTest, TheNeutralOfAnAreaTakesTheShadowTintAsBlack) {
  OpenBands();
  const fk_negative& negative = *document->Negative();
  const dng_rect_int32 crop = Crop();
  const dng_rect_int32 area(100, 200, 110, 210);  // in the gray band
  fk_host host;
  fk_adjust_set set = document->params.fAdjust;
  set.SetParam(kAdjustShadowTint, 0);
  const dng_vector plain =
      PImagePane::WhiteBalanceNeutralFromArea(host, negative, set, area);
  set.SetParam(kAdjustShadowTint, 50);  // black -0.01
  const dng_vector tinted =
      PImagePane::WhiteBalanceNeutralFromArea(host, negative, set, area);
  ASSERT_EQ(plain.Count(), 3u);
  ASSERT_EQ(tinted.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_NEAR(tinted[i], (plain[i] + 0.01) / 1.01, 1e-9) << i;
  // The clipped band gives none.
  EXPECT_TRUE(PImagePane::WhiteBalanceNeutralFromArea(
                  host, negative, set, dng_rect_int32(100, 10, 110, 20))
                  .IsEmpty());
  (void)crop;
}

}  // namespace image_pane_mouse_test

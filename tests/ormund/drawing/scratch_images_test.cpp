// The theme service's scratch images: made at 128 x 128 or the request
// plus 4, only ever grown in the direction that was too small, placed so
// that the request's corner is the first pixel, clipped to the request,
// one image per cell.
#include <gtest/gtest.h>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "test_port.h"

namespace scratch_images_test {

using namespace Ormund;

class ScratchImagesTest : public twtest::UiTest {
 protected:
  void SetUp() override {
    twtest::UiTest::SetUp();
    // Each test gets its own instance, so no cell holds an image at the start and the first
    // request decides the starting size.
    tools_ = std::make_unique<CDrawTools>();
  }
  void TearDown() override {
    // The images are released while the base fixture is still set up.
    tools_.reset();
    twtest::UiTest::TearDown();
  }
  std::unique_ptr<CDrawTools> tools_;
};

// Width goes into x and height into y, so that one comparison checks both.
CPoint SizeOf(CImage* image) {
  const CRect b = image->GetPixmapBounds();
  return CPoint(b.Width(), b.Height());
}

TEST_F(ScratchImagesTest, ImagesGrowToTheLargestRequestPlusTheMargin) {
  struct Step {
    CRect request;
    CPoint size;
  } steps[] = {
      {CRect(0, 0, 10, 10), CPoint(128, 128)},
      {CRect(0, 0, 200, 50), CPoint(204, 128)},
      {CRect(0, 0, 100, 300), CPoint(204, 304)},
      {CRect(-40, 7, 60, 107), CPoint(204, 304)},
  };
  CImage* first = nullptr;
  // Width and height grow separately. 200 x 50 needs 204 across but fits the 128 rows, so only the
  // width changes; 100 x 300 then raises the height to 304 and keeps 204. The last request is 100
  // x 100 and fits, so only its corner moves.
  for (const Step& s : steps) {
    CImage* image = tools_->GetScratchImage(s.request);
    ASSERT_NE(image, nullptr);
    if (!first) first = image;
    EXPECT_EQ(image, first) << "the cell keeps one image";
    EXPECT_EQ(SizeOf(image), s.size);
    // The bounds are shifted to start at the request's corner, also when that is negative, so
    // callers draw in the request's own coordinates.
    EXPECT_EQ(image->GetPixmapBounds().left, s.request.left);
    EXPECT_EQ(image->GetPixmapBounds().top, s.request.top);
    EXPECT_EQ(image->GetOriginPoint(), CPoint(s.request.left, s.request.top));
    CRegion clip;
    image->GetClip(clip);
    // The clip is the request itself, not the usually larger bounds.
    EXPECT_TRUE(clip.Equals(CRegion(s.request)));
  }
}

TEST_F(ScratchImagesTest, AFittingRequestMovesOnlyOriginAndClip) {
  CImage* image = tools_->GetScratchImage(CRect(0, 0, 150, 90));
  const CDisplayPixmap* pixmap = image->GetPixmap();
  // The handle is remembered besides the pixmap pointer, because the same pixmap object could be
  // given a new bitmap.
  const platform::BitmapHandle bitmap = pixmap->GetBitmap();
  EXPECT_EQ(SizeOf(image), CPoint(154, 128));
  EXPECT_EQ(tools_->GetScratchImage(CRect(30, -20, 60, 10)), image);
  EXPECT_EQ(image->GetPixmap(), pixmap);
  EXPECT_EQ(pixmap->GetBitmap(), bitmap) << "no new bitmap for a fitting request";
  EXPECT_EQ(SizeOf(image), CPoint(154, 128));
  EXPECT_EQ(image->GetOriginPoint(), CPoint(30, -20));
}

TEST_F(ScratchImagesTest, EachCellKeepsItsOwnImage) {
  const CRect small(0, 0, 10, 10);
  CImage* cells[] = {tools_->GetScratchImage(small), tools_->GetGrayScratchImage(small),
                     tools_->GetViewScratchImage(small), tools_->GetCopyScratchImage(small)};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(cells[i], cells[j]);
  EXPECT_EQ(cells[0]->GetDepth(), 32);
  EXPECT_EQ(cells[1]->GetDepth(), 8);
  EXPECT_EQ(cells[1]->GetMode(), CImagePort::kGreyPalette);
  EXPECT_EQ(cells[2]->GetDepth(), 32);
  EXPECT_EQ(cells[3]->GetDepth(), 32);

  // Growing cell 3 does not disturb cell 1.
  EXPECT_EQ(tools_->GetViewScratchImage(CRect(0, 0, 500, 20)), cells[2]);
  EXPECT_EQ(SizeOf(cells[2]), CPoint(504, 128));
  EXPECT_EQ(SizeOf(cells[0]), CPoint(128, 128));
  // A tiny request still returns the first cell's image; asking for less never replaces it.
  EXPECT_EQ(tools_->GetScratchImage(CRect(5, 5, 6, 6)), cells[0]);
}

TEST_F(ScratchImagesTest, ARefusedSizeLeavesTheCellToStartAgain) {
  CImage* image = tools_->GetScratchImage(CRect(0, 0, 10, 10));
  ASSERT_NE(image, nullptr);
  // Far more than the system makes a bitmap for.
  EXPECT_THROW(tools_->GetScratchImage(CRect(0, 0, 60000, 60000)), CSystemError);
  // This cell has held no image yet, so the failure here is in making a first image, whereas the
  // request before it failed in growing an existing one.
  EXPECT_THROW(tools_->GetGrayScratchImage(CRect(-5, 0, 70000, 70000)), CSystemError);
  image = tools_->GetScratchImage(CRect(0, 0, 10, 10));
  ASSERT_NE(image, nullptr);
  // After the failure the size is the starting 128 x 128 again, with no trace of the refused
  // request. The checks that follow make sure there is memory behind it that can be drawn in.
  EXPECT_EQ(SizeOf(image), CPoint(128, 128));
  ASSERT_NE(image->GetImagePixmap().GetBaseAddress(), nullptr);
  image->PaintRect(CRect(0, 0, 10, 10), CInk(kBlackColor, 0));
  EXPECT_EQ(image->GetImagePixmap().GetBaseAddress()[0], 0);
}

TEST_F(ScratchImagesTest, DrawingOutsideTheRequestIsClipped) {
  const CRect request(10, 20, 14, 23);
  CImage* image = tools_->GetScratchImage(request);
  // The whole pixmap first, white, through a clip that allows it.
  image->SetClip(CRegion(image->GetPixmapBounds()));
  image->PaintRect(image->GetPixmapBounds(), CInk(kWhiteColor, 0));
  // Asking again for the same rectangle puts back the clip that was widened for the white fill.
  image = tools_->GetScratchImage(request);
  image->PaintRect(CRect(0, 0, 100, 100), CInk(kBlackColor, 0));
  const CDisplayPixmap& pixmap = image->GetImagePixmap();
  int32_t black = 0;
  int32_t wrong = 0;
  for (int32_t y = 0; y < pixmap.GetHeight(); ++y) {
    // The offset is computed in 64 bits, so the product of row and row bytes can't overflow 32.
    const uint8_t* row = pixmap.GetBaseAddress() + int64_t{y} * pixmap.GetRowBytes();
    for (int32_t x = 0; x < pixmap.GetWidth(); ++x) {
      const bool isBlack = row[x * 4] == 0 && row[x * 4 + 1] == 0 && row[x * 4 + 2] == 0;
      // Pixmap memory starts at the request's corner, so indexes are compared with its width and
      // height, not with its left and top.
      const bool inside = x < request.Width() && y < request.Height();
      wrong += isBlack != inside;
      black += isBlack;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The request is 4 wide and 3 high, which makes 12 pixels.
  EXPECT_EQ(black, 12);
}

}  // namespace scratch_images_test

// The theme service's skin pictures: every row of the picture tables has
// its size, pixel kind and stored states; missing states are derived; the
// choosing factories follow the visual styles and the skin variant; names
// match in any case; a picture that does not decode leaves its cell empty.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ormund/core/CBlock.h"
#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/kernels/CBlendTable.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "recording_visual_styles.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"
#include "test_port.h"
#include "theme_fixture.h"

namespace skin_pictures_test {

using namespace Ormund;

// The tests hold the skin picture resources against a hand-written table, once by probing the
// resource file row by row and once through the getters of CDrawTools. Helpers tell three
// questions apart: whether a resource is stored, whether two pictures share one pixmap, and
// whether two pixmaps hold equal samples. On that footing later tests follow how a picture set
// fills states that are not stored, when a style-dependent set is chosen, and what remains after a
// failed decode. Each test body that uses CDrawTools makes its own, so cached pictures do not pass
// from one test to another.
class SkinPicturesTest : public twtest::FreshThemeTest {
 protected:
  // Held by the fixture, so the program's resources can be found for the whole of a test body. The
  // last test puts further modules over this one in scopes of its own.
  twtest::ScopedResourceModule module_{&ProgramResources()};
};

// The values are plane counts as well as labels: the tests compare them directly with
// GetPlaneCount, so they cannot be renumbered.
enum Kind { kRgba = 4, kGrey = 1, kGreyAlpha = 2 };

// A row of size 0 by 0 with no states stands for a name without resources. Single pictures carry
// "N" here, but they are stored under another type and their states are not compared with this
// string.
struct Row {
  int32_t width, height;
  Kind kind;
  // The order must be N, P, R, I, because the test builds its string in that order and compares
  // the whole: a row written "RN" would fail where "NR" passes.
  const char* states;  // stored: N normal, P pressed, R rollover, I inactive
};

// The picture tables, by name.
const std::map<std::string, Row>& Table() {
  // Built on the first call and kept, so references to rows stay valid between calls. The map
  // sorts by name, so a walk does not follow the order written here. Of its 117 rows, 21 are
  // single pictures, 92 have stored states and 4 have none.
  static const std::map<std::string, Row> table = {
      {"SliderGrooveLeft", {2, 4, kRgba, "N"}},
      {"SliderGrooveHMid", {1, 4, kRgba, "N"}},
      {"SliderGrooveRight", {2, 4, kRgba, "N"}},
      {"SliderGrooveTop", {4, 2, kRgba, "N"}},
      {"SliderGrooveVMid", {4, 1, kRgba, "N"}},
      {"SliderGrooveBottom", {4, 2, kRgba, "N"}},
      {"Slider2GrooveLeft", {1, 4, kRgba, "N"}},
      {"Slider2GrooveHMid", {1, 4, kRgba, "N"}},
      {"Slider2GrooveRight", {1, 4, kRgba, "N"}},
      {"Slider2GrooveTop", {4, 1, kRgba, "N"}},
      {"Slider2GrooveVMid", {4, 1, kRgba, "N"}},
      {"Slider2GrooveBottom", {4, 1, kRgba, "N"}},
      {"Slider3GrooveLeft", {3, 6, kRgba, "N"}},
      {"Slider3GrooveHMid", {1, 6, kRgba, "N"}},
      {"Slider3GrooveRight", {3, 6, kRgba, "N"}},
      {"Slider3GrooveTop", {6, 3, kRgba, "N"}},
      {"Slider3GrooveVMid", {6, 1, kRgba, "N"}},
      {"Slider3GrooveBottom", {6, 3, kRgba, "N"}},
      {"IconTabFillTop", {1, 14, kGreyAlpha, "N"}},
      {"IconTabFillTopFront", {1, 14, kGreyAlpha, "N"}},
      {"IconTabFillBottom", {1, 14, kGreyAlpha, "N"}},
      {"Plus", {9, 9, kRgba, "NR"}},
      {"Minus", {9, 9, kRgba, "NR"}},
      {"ZoomInMtn", {19, 12, kRgba, "NR"}},
      {"ZoomOutMtn", {19, 12, kRgba, "NR"}},
      {"VYLFlyout", {18, 13, kRgba, "NPR"}},
      {"FlyoutX", {15, 15, kRgba, "NPR"}},
      {"UpDnPopupArrows", {5, 11, kRgba, "NR"}},
      {"FolderClose", {19, 16, kRgba, "NR"}},
      {"FolderOpen", {19, 16, kRgba, "NR"}},
      {"DiscloseChevronXPDown", {18, 19, kRgba, "NR"}},
      {"DiscloseChevronXPUp", {18, 19, kRgba, "NR"}},
      {"DiscloseChevronDown", {17, 16, kRgba, "N"}},
      {"DiscloseChevronUp", {17, 16, kRgba, "N"}},
      {"DiscloseRightX", {0, 0, kRgba, ""}},
      {"DiscloseDownX", {0, 0, kRgba, ""}},
      {"DiscloseRight", {13, 13, kRgba, "N"}},
      {"DiscloseDown", {13, 13, kRgba, "N"}},
      {"Eye", {14, 14, kRgba, "NR"}},
      {"New", {14, 14, kRgba, "NR"}},
      {"Trash", {14, 14, kRgba, "NR"}},
      {"PopoutRightAqua", {0, 0, kRgba, ""}},
      {"PopoutRightGraphite", {0, 0, kRgba, ""}},
      {"Tb2FrontLeftNoGrip", {17, 15, kRgba, "N"}},
      {"Tb2FrontLeftFill", {17, 15, kGrey, "N"}},
      {"Tb2FrontCenter", {10, 15, kRgba, "N"}},
      {"Tb2FrontCenterFill", {10, 15, kGrey, "N"}},
      {"Tb2FrontRight", {28, 15, kRgba, "N"}},
      {"Tb2FrontRightFill", {28, 15, kGrey, "N"}},
      {"Tb2BackLeft", {17, 14, kRgba, "N"}},
      {"Tb2BackLeftFill", {17, 14, kGrey, "N"}},
      {"Tb2BackCenter", {10, 14, kRgba, "N"}},
      {"Tb2BackCenterFill", {10, 14, kGrey, "N"}},
      {"Tb2BackRight", {28, 14, kRgba, "N"}},
      {"Tb2BackRightFill", {28, 14, kGrey, "N"}},
      {"Tb2Cycle", {9, 11, kRgba, "N"}},
      {"Tb2FlyoutShape", {37, 13, kRgba, "N"}},
      {"Tb2FlyoutShapeFill", {37, 13, kGrey, "N"}},
      {"Tb2OptionFlyout", {13, 11, kRgba, "NPR"}},
      {"PopupDnArrowLg", {18, 22, kRgba, "NR"}},
      {"PopupDnArrowMd", {14, 14, kRgba, "NR"}},
      {"PopupDnArrowSm", {14, 14, kRgba, "NR"}},
      {"PopupLfArrowLg", {22, 18, kRgba, "NR"}},
      {"PopupLfArrowMd", {14, 14, kRgba, "NR"}},
      {"PopupLfArrowSm", {14, 14, kRgba, "NR"}},
      {"PopupRtArrowLg", {22, 18, kRgba, "NR"}},
      {"PopupRtArrowMd", {14, 14, kRgba, "NR"}},
      {"PopupRtArrowSm", {14, 14, kRgba, "NR"}},
      {"PopupUpArrowLg", {18, 22, kRgba, "NR"}},
      {"PopupUpArrowMd", {14, 14, kRgba, "NR"}},
      {"PopupUpArrowSm", {14, 14, kRgba, "NR"}},
      {"SliderDnButtonLg", {9, 16, kRgba, "NPRI"}},
      {"SliderDnButtonSm", {7, 11, kRgba, "NPRI"}},
      {"SliderLfButtonLg", {16, 9, kRgba, "NPRI"}},
      {"SliderLfButtonSm", {11, 7, kRgba, "NPRI"}},
      {"SliderRtButtonLg", {16, 9, kRgba, "NPRI"}},
      {"SliderRtButtonSm", {11, 7, kRgba, "NPRI"}},
      {"SliderUpButtonLg", {9, 16, kRgba, "NPRI"}},
      {"SliderUpButtonSm", {7, 11, kRgba, "NPRI"}},
      {"Slider2DnButton", {9, 16, kRgba, "NPRI"}},
      {"Slider2LfButton", {16, 9, kRgba, "NPRI"}},
      {"Slider2RtButton", {16, 9, kRgba, "NPRI"}},
      {"Slider2UpButton", {9, 16, kRgba, "NPRI"}},
      {"Slider3DnButton", {13, 12, kRgba, "NPRI"}},
      {"Slider3LfButton", {12, 13, kRgba, "NPRI"}},
      {"Slider3RtButton", {12, 13, kRgba, "NPRI"}},
      {"Slider3UpButton", {13, 12, kRgba, "NPRI"}},
      {"Dial", {36, 36, kRgba, "NI"}},
      {"DialHub", {3, 3, kRgba, "N"}},
      {"BSB1H_Track", {1, 15, kRgba, "NI"}},
      {"BSB1H_ThumbLeft", {3, 15, kRgba, "NPR"}},
      {"BSB1H_ThumbMid", {1, 15, kRgba, "NPR"}},
      {"BSB1H_ThumbRight", {3, 15, kRgba, "NPR"}},
      {"BSB1H_Grip", {7, 5, kRgba, "N"}},
      {"BSB1H_BtnLeft", {14, 15, kRgba, "NPRI"}},
      {"BSB1H_BtnRight", {14, 15, kRgba, "NPRI"}},
      {"BSB1V_Track", {15, 1, kRgba, "NI"}},
      {"BSB1V_ThumbTop", {15, 3, kRgba, "NPR"}},
      {"BSB1V_ThumbMid", {15, 1, kRgba, "NPR"}},
      {"BSB1V_ThumbBottom", {15, 3, kRgba, "NPR"}},
      {"BSB1V_Grip", {5, 7, kRgba, "N"}},
      {"BSB1V_BtnUp", {15, 14, kRgba, "NPRI"}},
      {"BSB1V_BtnDown", {15, 14, kRgba, "NPRI"}},
      {"SBH_Background", {1, 9, kRgba, "N"}},
      {"SBH_ThumbLeft", {3, 7, kRgba, "N"}},
      {"SBH_ThumbMid", {1, 7, kRgba, "N"}},
      {"SBH_ThumbRight", {3, 7, kRgba, "N"}},
      {"SBH_BtnLeft", {8, 9, kRgba, "NP"}},
      {"SBH_BtnRight", {8, 9, kRgba, "NP"}},
      {"SBV_Background", {9, 1, kRgba, "N"}},
      {"SBV_ThumbTop", {7, 3, kRgba, "N"}},
      {"SBV_ThumbMid", {7, 1, kRgba, "N"}},
      {"SBV_ThumbBottom", {7, 3, kRgba, "N"}},
      {"SBV_BtnUp", {9, 8, kRgba, "NP"}},
      {"SBV_BtnDown", {9, 8, kRgba, "NP"}},
      {"IconTabBox", {22, 22, kGreyAlpha, "NP"}},
      {"IconTabFlyout", {14, 7, kGreyAlpha, "NI"}},
  };
  return table;
}

// The names the theme service's getters ask for, in resource order, with
// the single pictures first.
std::vector<std::string> SingleNames() {
  // The macro turns each name of the list into a string. The getter test expands the same list
  // into calls, which is why index i means the same picture in both arrays.
  return {
#define TW_NAME(Name) #Name,
      TW_THEME_PICTURES(TW_NAME)
#undef TW_NAME
  };
}

// Only the lookup's result counts: the bytes are dropped and not decoded, so a damaged picture
// would still count as stored.
bool Stored(const char* type, const std::string& name) {
  CMemoryBlock bytes;
  return CResourceFile().LoadByName(bytes, type, (name + ".png").c_str());
}

// Compares which pixmap is held, not what is in it. Two separately decoded copies of one resource
// differ here, which lets the tests tell a shared state from one made on its own.
bool SameBody(const CPicture& a, const CPicture& b) { return a.GetPixmap() == b.GetPixmap(); }

// Equal size, planes and samples; the padding at the ends of rows is not
// part of the picture.
bool SamePixels(const CMemoryPixmap& a, const CMemoryPixmap& b) {
  // Must come first, since the loops below use the bounds of the first pixmap to read from both.
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetPlaneCount() != b.GetPlaneCount() || a.GetDepth() != b.GetDepth())
    return false;
  // The bytes of a row that hold samples. With 9 pixels of one byte in rows of 12 bytes, 9 are
  // compared and 3 are skipped.
  const size_t used = size_t(a.GetWidth()) * a.GetBytesPerPixel();
  for (int32_t p = 0; p < a.GetPlaneCount(); ++p)
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
      // Planes lie one after another, so the address is the plane's start plus the row's offset.
      // Each pixmap uses its own strides, which may differ while the pictures are equal.
      const uint8_t* ra = a.GetBaseAddress() + p * a.GetPlaneStrideBytes() + y * a.GetRowBytes();
      const uint8_t* rb = b.GetBaseAddress() + p * b.GetPlaneStrideBytes() + y * b.GetRowBytes();
      if (std::memcmp(ra, rb, used) != 0) return false;
    }
  // Reached only when every row of every plane agreed.
  return true;
}

TEST_F(SkinPicturesTest, EveryResourceHasItsRowsSizeKindAndStates) {
  // Runs parallel to the letters below. The last two types map to '?', which no table row
  // contains, so a picture stored under either makes the comparison of states fail.
  const char* types[] = {"PICn", "PICp", "PICr", "PICi", "PICd", "PICx"};
  const std::string letters = "NPRI??";
  int32_t singles = 0, elements = 0, perState[4] = {};
  for (const auto& [name, row] : Table()) {
    SCOPED_TRACE(name);
    // The "PNGf" type decides whether a name is a single picture; the table does not say so
    // itself.
    const bool single = Stored("PNGf", name);
    std::string stored;
    // Collects the letters in the order of the types: a name found under "PICn" and "PICr" gives
    // "NR".
    for (int i = 0; i < 6; ++i)
      if (Stored(types[i], name)) stored += letters[size_t(i)];
    if (single) {
      ++singles;
      EXPECT_EQ(stored, "") << "a single picture has no states";
      // Single pictures load through CPicture, without a set and therefore without derived states.
      const CPicture picture((name + ".png").c_str());
      EXPECT_EQ(picture.GetSize(), CPoint(row.width, row.height));
      EXPECT_EQ(picture.GetPixmap()->GetPlaneCount(), row.kind);
      continue;
    }
    EXPECT_EQ(stored, row.states);
    // The four rows without resources stop here, after the check that nothing is stored for them,
    // and are not counted as elements.
    if (stored.empty()) continue;
    ++elements;
    // The comparison adds 0 or 1, so "NR" raises the counts for N and R and leaves the other two.
    for (size_t i = 0; i < 4; ++i) perState[i] += stored.find("NPRI"[i]) != std::string::npos;
    const CPictureSet set((name + ".png").c_str());
    // Goes over all states, not just the stored ones: a derived picture must keep the size and
    // plane count too, so a grey picture stays at one plane when it is faded.
    for (int32_t state = 0; state < CPictureSet::kStateCount; ++state) {
      const CPicture picture = set.GetPictureByIndex(state);
      EXPECT_EQ(picture.GetSize(), CPoint(row.width, row.height)) << state;
      EXPECT_EQ(picture.GetPixmap()->GetPlaneCount(), row.kind) << state;
    }
  }
  EXPECT_EQ(singles, 21);
  EXPECT_EQ(elements, 92);
  // Equal to the number of elements, so each element has a normal picture from which other states
  // can be derived.
  EXPECT_EQ(perState[0], 92);
  EXPECT_EQ(perState[1], 34);
  EXPECT_EQ(perState[2], 53);
  EXPECT_EQ(perState[3], 24);
  // No state of its own for the last two, and no picture outside the tables
  // but the about box's splash, the zoom strip's three and the editor's
  // chart picture.
  EXPECT_EQ(CResourceFile().CountResources("PICd"), 0u);
  EXPECT_EQ(CResourceFile().CountResources("PICx"), 0u);
  EXPECT_EQ(CResourceFile().CountResources("PNGf"), 21u);
  // The 92 elements and the five pictures outside the tables make 97. A new picture set changes
  // this number together with the counts above.
  EXPECT_EQ(CResourceFile().CountResources("PICn"), 97u);
}

TEST_F(SkinPicturesTest, TheGettersHandOutTheTablesPictures) {
  CDrawTools tools;
  const CPicture* singles[] = {
#define TW_GET(Name) tools.Get##Name##Picture(),
      TW_THEME_PICTURES(TW_GET)
#undef TW_GET
  };
  const std::vector<std::string> names = SingleNames();
  // Stops the test here on a mismatch, since the loop uses one index for both arrays.
  ASSERT_EQ(names.size(), std::size(singles));
  for (size_t i = 0; i < names.size(); ++i) {
    // Using at() makes a listed name without a table row throw and fail the test, where operator[]
    // could not be used on a const map.
    const Row& row = Table().at(names[i]);
    EXPECT_EQ(singles[i]->GetSize(), CPoint(row.width, row.height)) << names[i];
  }
  // Compares pointers, so a second call must return the very object of the first. It relies on
  // SliderGrooveLeft being the first name in the list.
  EXPECT_EQ(tools.GetSliderGrooveLeftPicture(), singles[0]) << "made once, then kept";

  const struct {
    const char* name;
    const CPictureSet* set;
  } sets[] = {
#define TW_GET(Name) {#Name, tools.Get##Name##Pictures()},
      TW_THEME_PICTURE_SETS(TW_GET, TW_GET)
#undef TW_GET
  };
  // This counts getters, not table rows: 96 rows are not single pictures, so at least four of them
  // are not reached by the loop below.
  ASSERT_EQ(std::size(sets), 92u);
  for (const auto& s : sets) {
    const Row& row = Table().at(s.name);
    EXPECT_EQ(s.set->GetNormalSize(), CPoint(row.width, row.height)) << s.name;
  }
}

TEST_F(SkinPicturesTest, MissingStatesAreDerived) {
  CDrawTools tools;
  // Plus: N and R stored.
  const CPictureSet plus = *tools.GetPlusPictures();
  // No pressed picture is stored, so the set hands out the normal pixmap itself and not a copy.
  EXPECT_TRUE(SameBody(plus.GetPressedPicture(), plus.GetNormalPicture()));
  EXPECT_FALSE(SameBody(plus.GetRolloverPicture(), plus.GetNormalPicture()));
  // A missing inactive picture is different: it needs changed samples, so it gets a pixmap of its
  // own, which both disabled states then share.
  EXPECT_FALSE(SameBody(plus.GetInactivePicture(), plus.GetNormalPicture()));
  EXPECT_TRUE(SameBody(plus.GetDisabledPicture(), plus.GetInactivePicture()));
  EXPECT_TRUE(SameBody(plus.GetDisabledInactivePicture(), plus.GetInactivePicture()));
  // The inactive picture is the normal one faded by 0.4.
  const CMemoryPixmap& normal = *plus.GetNormalPicture().GetPixmap();
  const CMemoryPixmap& faded = *plus.GetInactivePicture().GetPixmap();
  // Plane 3 is the fourth plane of an RGBA picture, its alpha. The fade is checked there only.
  const uint8_t* a = normal.GetBaseAddress() + 3 * normal.GetPlaneStrideBytes();
  const uint8_t* f = faded.GetBaseAddress() + 3 * faded.GetPlaneStrideBytes();
  int32_t opaque = 0;
  for (int32_t y = 0; y < normal.GetHeight(); ++y)
    for (int32_t x = 0; x < normal.GetWidth(); ++x) {
      // One index serves both pixmaps, so it needs them to have equal row lengths and one byte per
      // sample.
      const int32_t i = y * normal.GetRowBytes() + x;
      // Full alpha 255 becomes 102, and 128 becomes 51.2; the tolerance of 1 accepts either way of
      // rounding.
      EXPECT_NEAR(f[i], a[i] * 0.4, 1.0);
      opaque += a[i] == 255;
    }
  // Without an opaque pixel the loop could pass on an all-transparent picture, where 0 times 0.4
  // is 0 as well.
  EXPECT_GT(opaque, 0);

  // SliderDnButtonLg: N, P, R, I stored; the disabled states are the stored inactive.
  const CPictureSet* button = tools.GetSliderDnButtonLgPictures();
  CPicture storedInactive;
  // Loads the stored picture directly, past the set, to have something independent to compare
  // with.
  ASSERT_TRUE(storedInactive.Load("PICi", "SliderDnButtonLg.png"));
  EXPECT_TRUE(SameBody(button->GetDisabledPicture(), button->GetInactivePicture()));
  EXPECT_TRUE(SameBody(button->GetDisabledInactivePicture(), button->GetInactivePicture()));
  const CMemoryPixmap& inactive = *button->GetInactivePicture().GetPixmap();
  // Samples are compared here because the two pictures were decoded separately and cannot share a
  // pixmap.
  EXPECT_TRUE(SamePixels(inactive, *storedInactive.GetPixmap()));
  EXPECT_FALSE(SameBody(button->GetPressedPicture(), button->GetNormalPicture()));

  // Tb2FrontCenter: only N stored.
  const CPictureSet* center = tools.GetTb2FrontCenterPictures();
  EXPECT_TRUE(SameBody(center->GetPressedPicture(), center->GetNormalPicture()));
  EXPECT_TRUE(SameBody(center->GetRolloverPicture(), center->GetNormalPicture()));
  EXPECT_FALSE(SameBody(center->GetInactivePicture(), center->GetNormalPicture()));
  // An empty picture would also differ from the normal one, so the check before this does not
  // prove that a faded picture was made.
  EXPECT_FALSE(center->GetInactivePicture().IsEmpty());
  EXPECT_TRUE(SameBody(center->GetDisabledPicture(), center->GetInactivePicture()));
  EXPECT_TRUE(SameBody(center->GetDisabledInactivePicture(), center->GetInactivePicture()));
}

TEST_F(SkinPicturesTest, SetsWithoutResourcesAreEmpty) {
  // The getters still return a set that can be asked for every state; with no normal picture there
  // is nothing to derive from, and no state throws.
  CDrawTools tools;
  for (const CPictureSet* set :
       {tools.GetPopoutRightAquaPictures(), tools.GetPopoutRightGraphitePictures()})
    for (int32_t state = 0; state < CPictureSet::kStateCount; ++state)
      EXPECT_TRUE(set->GetPictureByIndex(state).IsEmpty()) << state;
}

TEST_F(SkinPicturesTest, ChevronsFollowTheVisualStylesWhenFirstMade) {
  {
    // This instance makes its chevrons before any visual styles are installed and is gone before
    // they are.
    CDrawTools tools;
    const CPictureSet* down = tools.GetDiscloseChevronDownPictures();
    EXPECT_EQ(down->GetNormalSize(), CPoint(17, 16));
    // The 17 by 16 picture stores only its normal state, so rollover shares it. The themed one
    // stores both, which the later check uses to tell them apart.
    EXPECT_TRUE(SameBody(down->GetRolloverPicture(), down->GetNormalPicture()));
    EXPECT_EQ(tools.GetDiscloseChevronUpPictures()->GetNormalSize(), CPoint(17, 16));
    // The plain variants elsewhere.
    EXPECT_EQ(tools.GetDiscloseRightPictures()->GetNormalSize(), CPoint(13, 13));
    EXPECT_EQ(tools.GetDiscloseDownPictures()->GetNormalSize(), CPoint(13, 13));
  }
  // Installed before the second CDrawTools is asked for a chevron, since the choice falls at the
  // first request. The size then matches the table's DiscloseChevronXPDown row, 18 by 19.
  twtest::RecordingVisualStyles styles;
  CDrawTools tools;
  const CPictureSet* down = tools.GetDiscloseChevronDownPictures();
  EXPECT_EQ(down->GetNormalSize(), CPoint(18, 19));
  EXPECT_FALSE(SameBody(down->GetRolloverPicture(), down->GetNormalPicture()));
  EXPECT_EQ(tools.GetDiscloseChevronUpPictures()->GetNormalSize(), CPoint(18, 19));
  // Made once: a later change of the styles does not choose again.
  styles.themed = false;
  // The same pointer comes back although the styles are no longer themed.
  EXPECT_EQ(tools.GetDiscloseChevronDownPictures(), down);
  EXPECT_EQ(down->GetNormalSize(), CPoint(18, 19));
}

TEST_F(SkinPicturesTest, NamesMatchInAnyCase) {
  const CPicture lower("slidergrooveleft.png");
  EXPECT_EQ(lower.GetSize(), CPoint(2, 4));
  const CPictureSet set("sliderdnbuttonlg.PNG");
  EXPECT_EQ(set.GetNormalSize(), CPoint(9, 16));
  EXPECT_FALSE(SameBody(set.GetInactivePicture(), set.GetNormalPicture()));
}

TEST_F(SkinPicturesTest, APictureThatDoesNotDecodeLeavesItsCellEmpty) {
  // The eight bytes of the PNG signature and then two more, too few for even the four-byte length
  // of a first chunk. The data passes as PNG by its start and then fails to decode.
  static const unsigned char kBroken[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  // Read while the fixture's module is still the current one. The table entry below points into
  // this block, so it must outlive the fixed module.
  CMemoryBlock good;
  ASSERT_TRUE(CResourceFile().LoadByName(good, "PICn", "Plus.png"));
  const platform::CResourceEntry broken[] = {
      {"PICN", 0, "PLUS.PNG", 0, kBroken, uint32_t(sizeof kBroken)}};
  const platform::CResourceTable brokenTable{broken, 1};
  const platform::CResourceEntry fixed[] = {
      {"PICN", 0, "PLUS.PNG", 0, good.Bytes(), good.GetSize()}};
  const platform::CResourceTable fixedTable{fixed, 1};

  // One instance serves both modules, because the test is about what its cell for Plus holds after
  // the failure.
  CDrawTools tools;
  {
    // The inner scope takes the broken module away before the good one is installed.
    twtest::ScopedResourceModule module(&brokenTable);
    // The exception reaches the caller, and nothing half made may stay in the cell.
    EXPECT_THROW(tools.GetPlusPictures(), CException);
  }
  twtest::ScopedResourceModule module(&fixedTable);
  // Asking again loads again. Had the failed attempt filled the cell, this call would hand out
  // that set instead of one of 9 by 9.
  const CPictureSet* plus = tools.GetPlusPictures();
  ASSERT_NE(plus, nullptr);
  EXPECT_EQ(plus->GetNormalSize(), CPoint(9, 9));
}

}  // namespace skin_pictures_test

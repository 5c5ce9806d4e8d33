// Pictures and picture sets over a resource table built here in memory,
// and from files.
#include "ormund/pixmaps/pictures/CPictureSet.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/core/CString.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "png_test_support.h"

namespace pictures_test {

using namespace Ormund;
using namespace twtest;

// Two RGBA pixels: opaque, and alpha 100.
const Bytes kRgba = PngWriter()
                        .Header(2, 1, 8, 6)
                        .ImageData(Unfiltered({{200, 100, 50, 255, 10, 20, 30, 100}}))
                        .End()
                        .bytes();
// A distinct inactive picture.
const Bytes kInactive =
    PngWriter().Header(1, 1, 8, 6).ImageData(Unfiltered({{1, 2, 3, 44}})).End().bytes();
const Bytes kRgb = PngWriter().Header(1, 1, 8, 2).ImageData(Unfiltered({{9, 8, 7}})).End().bytes();
const Bytes kGreyAlpha =
    PngWriter().Header(1, 1, 8, 4).ImageData(Unfiltered({{70, 255}})).End().bytes();
// Ends too early to decode. The same bytes throw when loaded as a resource but give an empty
// picture when loaded from a file.
const Bytes kDamaged = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0};

// The entry points into the given bytes and copies nothing, so they must outlive the table. Pass
// the constants above, not a temporary.
CResourceEntry Named(const char* type, const char* name, const Bytes& bytes) {
  return {type, 0, name, 0, bytes.data(), uint32_t(bytes.size())};
}

// PICN holds the normal picture of a set, PICI the inactive, PICP the pressed and PICR the
// rollover one, while PNGF entries are single pictures. The last two entries have no name and are
// found by number. The array must stay below the byte constants, because objects in one source
// file are initialized in the order they are defined.
const CResourceEntry kEntries[] = {
    Named("PICN", "ONLY.PNG", kRgba),
    Named("PICN", "FADED.PNG", kRgba),
    Named("PICI", "FADED.PNG", kInactive),
    Named("PICN", "OPAQUE.PNG", kRgb),
    Named("PICN", "ALL.PNG", kRgba),
    Named("PICP", "ALL.PNG", kInactive),
    Named("PICR", "ALL.PNG", kRgb),
    Named("PNGF", "SINGLE.PNG", kGreyAlpha),
    Named("PNGF", "BROKEN.PNG", kDamaged),
    {"PICN", 0, nullptr, 7, kRgb.data(), uint32_t(kRgb.size())},
    {"PNGF", 0, nullptr, 12, kGreyAlpha.data(), uint32_t(kGreyAlpha.size())},
};
const CResourceTable kTable = {kEntries, uint32_t(std::size(kEntries))};

// Installs the table above as the resource module for the length of one test and puts the former
// module back afterwards, so that other tests in the same program see their own resources.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be read before the next line replaces it.
    saved_ = ResourceModule();
    SetResourceModule(&kTable);
  }
  void TearDown() override { SetResourceModule(saved_); }

 private:
  ResourceModuleHandle saved_ = nullptr;
};

// Takes the last plane as alpha. On a picture without alpha this would be its last colour plane,
// so use it for RGBA or grey-alpha pictures.
uint8_t Alpha(const CPicture& picture, int32_t x) {
  const CMemoryPixmap& p = *picture.GetPixmap();
  return Sample(p, p.GetPlaneCount() - 1, x, 0);
}

TEST_F(Pictures, OnlyNormalDerivesTheOtherStates) {
  // The lower-case name finds ONLY.PNG, since lookup ignores case.
  const CPictureSet set("only.png");
  const CPicture normal = set.GetNormalPicture();
  ASSERT_FALSE(normal.IsEmpty());
  // Pressed and rollover fall back to the normal picture by sharing its pixmap, so comparing
  // addresses is enough to prove it.
  EXPECT_EQ(set.GetPressedPicture().GetPixmap(), normal.GetPixmap());
  EXPECT_EQ(set.GetRolloverPicture().GetPixmap(), normal.GetPixmap());
  const CPicture inactive = set.GetInactivePicture();
  EXPECT_NE(inactive.GetPixmap(), normal.GetPixmap());
  EXPECT_EQ(set.GetDisabledPicture().GetPixmap(), inactive.GetPixmap());
  EXPECT_EQ(set.GetDisabledInactivePicture().GetPixmap(), inactive.GetPixmap());
  EXPECT_EQ(Alpha(normal, 0), 255);
  EXPECT_EQ(Alpha(normal, 1), 100);
  // The derived inactive picture is the normal one at opacity 0.4: 255 becomes 102 and 100 becomes
  // 40.
  EXPECT_EQ(Alpha(inactive, 0), 102);
  EXPECT_EQ(Alpha(inactive, 1), 40);
  // Colour is straight: the fade leaves it.
  EXPECT_EQ(Sample(*inactive.GetPixmap(), 0, 0, 0), 200);
  EXPECT_EQ(set.GetNormalSize(), CPoint(2, 1));
  EXPECT_EQ(set.GetNormalBounds(), CRect(0, 0, 2, 1));
}

TEST_F(Pictures, StoredInactiveIsDisabledUnfaded) {
  const CPictureSet set("FADED.PNG");
  const CPicture inactive = set.GetInactivePicture();
  // A stored picture is used as it is. The 0.4 fade would have turned 44 into about 17.
  EXPECT_EQ(Alpha(inactive, 0), 44);
  EXPECT_EQ(set.GetDisabledPicture().GetPixmap(), inactive.GetPixmap());
  EXPECT_EQ(set.GetDisabledInactivePicture().GetPixmap(), inactive.GetPixmap());
}

TEST_F(Pictures, OpaquePictureLooksTheSameInEveryState) {
  // One set is found by name and one by number, and both lead to the same RGB bytes. With no alpha
  // plane there is nothing to fade, so the derived states keep the colours 9 and 7.
  for (const CPictureSet& set : {CPictureSet("OPAQUE.PNG"), CPictureSet(uint16_t(7))}) {
    for (int32_t state = 0; state < CPictureSet::kStateCount; ++state) {
      const CPicture p = set.GetPictureByIndex(state);
      ASSERT_FALSE(p.IsEmpty()) << state;
      EXPECT_EQ(p.GetPixmap()->GetPlaneCount(), 3);
      EXPECT_EQ(Sample(*p.GetPixmap(), 0, 0, 0), 9);
      EXPECT_EQ(Sample(*p.GetPixmap(), 2, 0, 0), 7);
    }
  }
}

TEST_F(Pictures, IndicesAndStateChoice) {
  const CPictureSet set("ALL.PNG");
  const CMemoryPixmap* normal = set.GetNormalPicture().GetPixmap();
  const CMemoryPixmap* pressed = set.GetPressedPicture().GetPixmap();
  const CMemoryPixmap* rollover = set.GetRolloverPicture().GetPixmap();
  EXPECT_NE(pressed, normal);
  EXPECT_NE(rollover, normal);
  // An index outside the known states, too high or negative, gives the normal picture instead of
  // failing.
  EXPECT_EQ(set.GetPictureByIndex(7).GetPixmap(), normal);
  EXPECT_EQ(set.GetPictureByIndex(-1).GetPixmap(), normal);
  EXPECT_EQ(set.GetPictureByIndex(1).GetPixmap(), pressed);
  EXPECT_EQ(set.GetPictureByIndex(5).GetPixmap(), set.GetDisabledInactivePicture().GetPixmap());
  // The flags read as enabled, active, pressed and rollover. Pressed wins over rollover, and both
  // are ignored once the set is inactive or disabled, as the later cases show.
  EXPECT_EQ(set.GetStatePicture(true, true, true, true).GetPixmap(), pressed);
  EXPECT_EQ(set.GetStatePicture(true, true, false, true).GetPixmap(), rollover);
  EXPECT_EQ(set.GetStatePicture(true, true, false, false).GetPixmap(), normal);
  EXPECT_EQ(set.GetStatePicture(true, false, true, true).GetPixmap(),
            set.GetInactivePicture().GetPixmap());
  EXPECT_EQ(set.GetStatePicture(false, true, true, false).GetPixmap(),
            set.GetDisabledPicture().GetPixmap());
  EXPECT_EQ(set.GetStatePicture(false, false, false, false).GetPixmap(),
            set.GetDisabledInactivePicture().GetPixmap());
}

TEST_F(Pictures, HandlesShareAndCount) {
  CPicture a("single.png");
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.GetShareCount(), 1);
  // Self-assignment must not release the one reference, which would destroy the pixmap in use.
  a = a;
  EXPECT_EQ(a.GetShareCount(), 1);
  CPicture b(a);
  EXPECT_EQ(a.GetShareCount(), 2);
  // Both handles already share the pixmap, so the count stays at 2: one reference is given up and
  // one taken.
  b = a;
  EXPECT_EQ(a.GetShareCount(), 2);
  // Gives b a pixmap of its own with the same samples, and a is left as the only holder of the old
  // one.
  b.MakeUnique();
  EXPECT_EQ(a.GetShareCount(), 1);
  EXPECT_NE(b.GetPixmap(), a.GetPixmap());
  EXPECT_EQ(Sample(*b.GetPixmap(), 0, 0, 0), 70);
  CPicture c(a);
  // Clear drops this handle's reference. The pixmap lives on as long as another handle holds it.
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.GetShareCount(), 1);

  CPictureSet s("ONLY.PNG");
  CPictureSet t(s);
  EXPECT_EQ(s.GetShareCount(), 2);
  s = s;
  EXPECT_EQ(s.GetShareCount(), 2);
  t.Clear();
  EXPECT_EQ(s.GetShareCount(), 1);
  EXPECT_TRUE(t.GetNormalPicture().IsEmpty());
  EXPECT_FALSE(s.GetNormalPicture().IsEmpty());
}

TEST_F(Pictures, OpacityFadesOnlyAlpha) {
  struct Case {
    double factor;
    uint8_t opaque, hundred;
  };
  // The factor is limited to 0 ... 1 before it is applied. With 3.0 the alpha of 100 therefore
  // stays 100, not 255 as a limited product would give.
  const Case cases[] = {
      {1.0, 255, 100}, {0.0, 0, 0}, {0.4, 102, 40}, {-0.5, 0, 0}, {3.0, 255, 100}};
  const CPicture original(CPicture::kResourceType, "ONLY.PNG");
  EXPECT_TRUE(original.IsEmpty());  // "ONLY.PNG" is a PICn resource, not a PNGf one
  const CPicture rgba("PICN", "ONLY.PNG");
  for (const Case& c : cases) {
    // Shares the pixmap with rgba, so SetOpacity has to separate the two before it writes.
    CPicture p(rgba);
    p.SetOpacity(c.factor);
    EXPECT_EQ(Alpha(p, 0), c.opaque) << c.factor;
    EXPECT_EQ(Alpha(p, 1), c.hundred) << c.factor;
    EXPECT_EQ(Sample(*p.GetPixmap(), 0, 0, 0), 200);
    EXPECT_EQ(Alpha(rgba, 0), 255);  // the shared original is untouched
  }
  CPicture opaque("PICN", "OPAQUE.PNG");
  // Without an alpha plane even opacity 0 changes nothing, and the blue sample keeps its 7.
  opaque.SetOpacity(0.0);
  EXPECT_EQ(Sample(*opaque.GetPixmap(), 2, 0, 0), 7);
}

TEST_F(Pictures, ScaleColorLeavesAlpha) {
  CPicture p("PICN", "ONLY.PNG");
  // The three colour planes are halved, 200 to 100 and 50 to 25, and the alpha plane is skipped.
  p.ScaleColor(0.5);
  EXPECT_EQ(Sample(*p.GetPixmap(), 0, 0, 0), 100);
  EXPECT_EQ(Sample(*p.GetPixmap(), 2, 0, 0), 25);
  EXPECT_EQ(Alpha(p, 0), 255);
  CPicture q("PICN", "OPAQUE.PNG");
  q.ScaleColor(2.0);
  EXPECT_EQ(Sample(*q.GetPixmap(), 2, 0, 0), 14);
  q.ScaleColor(40.0);  // 14 x 40 = 560: the low 8 bits, 48
  EXPECT_EQ(Sample(*q.GetPixmap(), 2, 0, 0), 48);
}

TEST_F(Pictures, MissingAndDamagedResources) {
  // A name that is not in the table is no error: the picture is empty, and its size and bounds are
  // zero.
  const CPicture missing("NOPE.PNG");
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_EQ(missing.GetSize(), CPoint(0, 0));
  EXPECT_EQ(missing.GetBounds(), CRect());
  const CPictureSet none("NOPE.PNG");
  EXPECT_TRUE(none.GetNormalPicture().IsEmpty());
  EXPECT_TRUE(none.GetDisabledPicture().IsEmpty());
  try {
    CPicture broken("BROKEN.PNG");
    FAIL() << "no throw";
  } catch (const CError& e) {
    EXPECT_EQ(KeyOf(e), kEndOfData);
  }
  CPicture byId(uint16_t(12));
  EXPECT_FALSE(byId.IsEmpty());
  EXPECT_TRUE(byId.Load("pngf", "Single.Png"));
  // A failed Load empties the picture and does not keep the one loaded before.
  EXPECT_FALSE(byId.Load(uint16_t(99)));
  EXPECT_TRUE(byId.IsEmpty());
}

TEST_F(Pictures, FilesLoadOrStayEmpty) {
  // The process id in the folder name keeps test programs running at the same time out of each
  // other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tw_pictures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed before the path is returned and a
  // picture reads it.
  auto write = [&](const char* name, const Bytes& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return CString((folder / name).string().c_str());
  };
  const CString good = write("good.png", kRgba);
  const CString bad = write("bad.png", kDamaged);

  const CPicture fromPath(good);
  EXPECT_EQ(fromPath.GetSize(), CPoint(2, 1));
  // Damaged, absent and non-file paths all end in an empty picture, with no exception to catch.
  EXPECT_TRUE(CPicture(bad).IsEmpty());
  EXPECT_TRUE(CPicture(CString((folder / "absent.png").string().c_str())).IsEmpty());
  EXPECT_TRUE(CPicture(CString(folder.string().c_str())).IsEmpty());

  const CPictureSet set(good);
  EXPECT_EQ(set.GetPressedPicture().GetPixmap(), set.GetNormalPicture().GetPixmap());
  // States are derived for a file as for a resource with a normal picture alone: 255 x 0.4 is 102.
  EXPECT_EQ(Alpha(set.GetDisabledInactivePicture(), 0), 102);
  EXPECT_EQ(set.GetDisabledPicture().GetPixmap(), set.GetInactivePicture().GetPixmap());
  std::filesystem::remove_all(folder);
}

}  // namespace pictures_test

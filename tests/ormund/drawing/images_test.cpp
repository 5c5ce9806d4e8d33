// Icon and bitmap records: icons from the program's resources at two sizes,
// monochrome icons, missing resources, bitmap resources and copies; and the
// screen port's conversions between local, device and screen coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/images/CIcon.h"
#include "ormund/drawing/ports/CScreenPort.h"
#include "platform/syserror.h"
#include "platform/ui/icons.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"
#include "test_port.h"

namespace images_test {

using namespace Ormund;

// Tests icon and bitmap records, then the coordinate conversions of a screen port. Records load by
// resource number from the table that a ScopedResourceModule puts in place, so each loading test
// sets one up first. A failed load throws from the constructor, and SystemErrorOf turns that into
// a code to compare. SmallBmp builds the bytes of a bitmap resource, and PlacedPort gives a test
// port a fixed place on the screen.
constexpr uint32_t kProgramIcon = 16200;

using twtest::ScopedResourceModule;

class ImagesTest : public twtest::UiTest {};

// Returns 0 when nothing is thrown; exceptions other than CSystemError pass through and fail the
// test. The parameter is a plain function pointer, so the lambdas passed in cannot capture
// anything.
uint32_t SystemErrorOf(void (*make)()) {
  try {
    make();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return 0;
}

TEST_F(ImagesTest, TheProgramIconLoadsAtSixteenAndThirtyTwo) {
  ScopedResourceModule module(&ProgramResources());
  for (int32_t size : {16, 32}) {
    CIcon icon(kProgramIcon, size, size);
    EXPECT_TRUE(icon.GetHandle());
    EXPECT_EQ(icon.GetWidth(), size);
    EXPECT_EQ(icon.GetHeight(), size);
    CRegion region;
    icon.GetIconRegion(region);
    // The region is expected to be the full square at the requested size, with no transparent part
    // left out.
    EXPECT_TRUE(region.Equals(CRegion(0, 0, size, size))) << size;
  }
}

TEST_F(ImagesTest, AMissingIconOrBitmapRaisesTheSystemsError) {
  ScopedResourceModule module(&ProgramResources());
  EXPECT_EQ(SystemErrorOf([] { CIcon icon(9999, 32, 32); }), platform::kErrorResourceNameNotFound);
  EXPECT_EQ(SystemErrorOf([] { CBitmap bitmap(9999u); }), platform::kErrorResourceNameNotFound);
  // No module: nothing is found either.
  ScopedResourceModule none(nullptr);
  // Only a failure is required here, not a certain code, because without a module the lookup may
  // stop at a different point.
  EXPECT_NE(SystemErrorOf([] { CIcon icon(kProgramIcon, 32, 32); }), 0u);
}

TEST_F(ImagesTest, AMonochromeIconReportsHalfItsMasksHeight) {
  // Mask 32 x 64: the AND half over the XOR half.
  std::vector<uint16_t> rows(64 * 2, 0);
  platform::IconInfo info;
  // At one bit a pixel, 32 pixels take four bytes, or two 16-bit words, so 64 rows need the 128
  // words above. With no colour bitmap in the info, the icon is monochrome.
  info.mask = platform::CreateBitmap(32, 64, 1, 1, rows.data());
  ASSERT_TRUE(info.mask);
  const platform::IconHandle handle = platform::CreateIconIndirect(info);
  // CreateIconIndirect copies the mask, so the caller still owns this bitmap and can delete it
  // before the icon is used.
  platform::DeleteObject(info.mask);
  ASSERT_TRUE(handle);
  CIcon icon(handle);
  EXPECT_EQ(icon.GetWidth(), 32);
  // The mask is 64 rows high but holds two halves, so the icon's height is 64 / 2 = 32.
  EXPECT_EQ(icon.GetHeight(), 32);
}

TEST_F(ImagesTest, AnEmptyIconHasNoSizeAndAnEmptyRegion) {
  CIcon empty;
  EXPECT_FALSE(empty.GetHandle());
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 0);
  // It starts with area so that an untouched region would fail the check.
  CRegion region(1, 1, 5, 5);
  empty.GetIconRegion(region);
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_EQ(CIcon(platform::IconHandle{}).GetWidth(), 0);
}

// A 3 x 2 bitmap resource, 32 bits, without the file header.
std::vector<uint8_t> SmallBmp() {
  std::vector<uint8_t> out;
  // Appends the n lowest bytes of v, lowest first, as the bitmap format stores its numbers:
  // put(0x00102030, 4) adds 30 20 10 00.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  // The header holds its own size, width, height, planes and bits per pixel, 16 bytes so far; six
  // zero fields of four bytes bring it to the stated 40.
  put(40, 4);
  put(3, 4);
  put(2, 4);
  put(1, 2);
  put(32, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  // Six pixels of four bytes follow, 64 bytes in all. Rows of 32-bit pixels need no padding.
  for (uint32_t px = 0; px < 6; ++px) put(0x00102030u + px, 4);
  return out;
}

TEST_F(ImagesTest, BitmapsLoadFromResourcesAndCopyTheirOwn) {
  const std::vector<uint8_t> bytes = SmallBmp();
  const platform::CResourceEntry entry{
      "BITMAP", 0, nullptr, 301, bytes.data(), uint32_t(bytes.size())};
  const platform::CResourceTable table{&entry, 1};
  // The table only points at the entry, and the entry at the bytes. They are declared before the
  // module, so they outlive it.
  ScopedResourceModule module(&table);

  CBitmap bitmap(301u);
  ASSERT_TRUE(bitmap.GetHandle());
  EXPECT_EQ(bitmap.GetWidth(), 3);
  EXPECT_EQ(bitmap.GetHeight(), 2);

  CBitmap copy(bitmap);
  EXPECT_TRUE(copy.GetHandle());
  EXPECT_NE(copy.GetHandle(), bitmap.GetHandle());
  EXPECT_EQ(copy.GetWidth(), 3);

  // Assigning a record to itself keeps its bitmap.
  const platform::BitmapHandle before = bitmap.GetHandle();
  CBitmap& self = bitmap;
  // Freeing the old bitmap before duplicating the source would destroy the source itself here, so
  // self-assignment must leave the handle alone.
  bitmap = self;
  EXPECT_EQ(bitmap.GetHandle(), before);
  platform::BitmapDesc desc;
  // An unchanged handle could still refer to a deleted bitmap; the query shows that it is alive.
  EXPECT_TRUE(platform::GetObject(bitmap.GetHandle(), desc));

  // Assigning another takes a duplicate and frees the old bitmap.
  copy = bitmap;
  EXPECT_NE(copy.GetHandle(), bitmap.GetHandle());
  EXPECT_EQ(copy.GetHeight(), 2);

  // An empty record copies as empty.
  CBitmap empty;
  // The copy held a bitmap until now, so assigning an empty record must also reset its handle and
  // size.
  copy = empty;
  EXPECT_FALSE(copy.GetHandle());
  EXPECT_EQ(copy.GetWidth(), 0);
  bitmap.Clear();
  EXPECT_FALSE(bitmap.GetHandle());
  EXPECT_EQ(bitmap.GetHeight(), 0);
}

// A screen port placed on the screen at a fixed offset.
class PlacedPort : public CScreenPort {
 public:
  PlacedPort(int32_t width, int32_t height, CPoint screen)
      : port_(width, height), screen_(screen) {}
  platform::DcHandle GetDC() override { return port_.GetDC(); }
  void GetBounds(CRect& out) override { port_.GetBounds(out); }
  void GetLocalBounds(CRect& out) override {
    GetBounds(out);
    // Local bounds are the device bounds shifted by the origin: for 40 x 30 at origin (0, 100)
    // they are (0, 100, 40, 130).
    out += GetOriginPoint();
  }
  void GetScreenOffset(CPoint& out) override { out = screen_; }

 private:
  twtest::TestPort port_;
  CPoint screen_;
};

TEST_F(ImagesTest, ScreenPortsConvertBetweenLocalDeviceAndScreen) {
  PlacedPort port(40, 30, CPoint(50, 60));
  port.SetOrigin(CPoint(0, 100));
  EXPECT_EQ(port.GetScreenOffsetPoint(), CPoint(50, 60));
  // Local to screen is the screen offset less the origin: 50 - 0 = 50 and 60 - 100 = -40.
  EXPECT_EQ(port.GetLocalToScreenOffset(), CPoint(50, -40));

  CRect screen;
  port.GetScreenBounds(screen);
  EXPECT_EQ(screen, CRect(50, 60, 90, 90));

  const CPoint local(3, 104);
  // Adding that offset gives 3 + 50 = 53 and 104 - 40 = 64.
  EXPECT_EQ(port.LocalToScreen(local), CPoint(53, 64));
  EXPECT_EQ(port.ScreenToLocal(CPoint(53, 64)), local);
  // Device coordinates start at the port's corner and leave out the origin, so device (3, 4) and
  // local (3, 104) are the same screen point.
  EXPECT_EQ(port.DeviceToScreen(CPoint(3, 4)), CPoint(53, 64));
  EXPECT_EQ(port.ScreenToDevice(CPoint(53, 64)), CPoint(3, 4));
  EXPECT_EQ(port.LocalToScreen(CRect(0, 100, 10, 110)), CRect(50, 60, 60, 70));
  EXPECT_EQ(port.ScreenToLocal(CRect(50, 60, 60, 70)), CRect(0, 100, 10, 110));
  EXPECT_EQ(port.DeviceToScreen(CRect(0, 0, 1, 1)), CRect(50, 60, 51, 61));
  EXPECT_EQ(port.ScreenToDevice(CRect(50, 60, 51, 61)), CRect(0, 0, 1, 1));

  CRegion region(0, 100, 10, 110);
  // Regions are converted in place, so each call starts from the result of the one before. The
  // chain goes from local to screen and device, then back the same way to the first region.
  port.LocalToScreen(region);
  EXPECT_TRUE(region.Equals(CRegion(50, 60, 60, 70)));
  port.ScreenToDevice(region);
  EXPECT_TRUE(region.Equals(CRegion(0, 0, 10, 10)));
  port.DeviceToScreen(region);
  port.ScreenToLocal(region);
  EXPECT_TRUE(region.Equals(CRegion(0, 100, 10, 110)));
}

}  // namespace images_test

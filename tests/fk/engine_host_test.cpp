// The engine host: its own sniffer, factories of engine classes, the DNG
// version policy with its camera exceptions, and the source file's
// context (digest, sidecar, modification times).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "fk/host/fk_content_digest.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_sniffer.h"
#include "fk/pipe/fk_image.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_shared.h"
#include "fk/settings/fk_file_helpers.h"
#include "fk/settings/fk_xmp.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/fk_test_support.h"

namespace engine_host_test {

// Does nothing when polled. The test below needs it only as an object whose address it can
// recognise.
class QuietSniffer : public dng_abort_sniffer {
 public:
  void CheckForAbort() override {}
};

TEST(EngineHost, MadeWithoutSnifferOwnsADefaultOne) {
  fk_host host;
  ASSERT_NE(host.OwnedSniffer(), nullptr);
  EXPECT_EQ(host.Sniffer(), host.OwnedSniffer());

  // A sniffer passed in is borrowed: the host reports it but does not own it. It is declared
  // before the host so that it outlives it.
  QuietSniffer mine;
  fk_host lent(nullptr, &mine);
  EXPECT_EQ(lent.OwnedSniffer(), nullptr);
  EXPECT_EQ(lent.Sniffer(), &mine);
}

TEST(EngineHost, FactoriesMakeEngineClasses) {
  fk_host host;
  // The factories return base class pointers, so the cast is what shows the engine's own type. The
  // temporary object lives until the end of the statement, long enough for the check.
  EXPECT_NE(dynamic_cast<fk_exif*>(host.MakeExif().get()), nullptr);
  EXPECT_NE(dynamic_cast<fk_xmp*>(host.MakeXmp().get()), nullptr);
  EXPECT_NE(dynamic_cast<fk_shared*>(host.MakeShared().get()), nullptr);
  EXPECT_NE(dynamic_cast<fk_ifd*>(host.MakeIfd().get()), nullptr);
  EXPECT_NE(dynamic_cast<fk_negative*>(host.MakeNegative().get()), nullptr);
  auto image = host.MakeImage(dng_rect_int32(0, 0, 4, 6), 3, kPixelType_uint16);
  EXPECT_NE(dynamic_cast<fk_image*>(image.get()), nullptr);
  EXPECT_EQ(image->Planes(), 3u);
}

TEST(EngineHost, CompatibilityVersionChoosesTheDngVersion) {
  struct Case {
    uint32_t compatibility;
    uint32_t expected;
  };
  // The written version changes between compatibility 0x05030000 and 0x05040000. Zero means no
  // compatibility version, and then the version set on the host is used as it is.
  const Case cases[] = {{0x05030000, 0x01010000},
                        {0x05040000, 0x01030000},
                        {0x06000000, 0x01030000},
                        {0, 0x01040000}};
  for (const Case& c : cases) {
    fk_host host;
    host.SetSaveDNGVersion(0x01040000);
    host.SetCompatibilityVersion(c.compatibility);
    EXPECT_EQ(host.DngVersionToWrite(), c.expected)
        << std::hex << c.compatibility;
  }
}

TEST(EngineHost, LinearDngForTwoCamerasAndLateLayouts) {
  struct Case {
    const char* model;
    uint32_t compatibility;
    uint32_t layout;  // 0: no mosaic
    bool linear;
  };
  // Two rules are mixed here. The two named cameras are linear up to a compatibility version of
  // their own, whatever the case of the name. Any camera is linear with layout 6 below 0x05040000,
  // but not with layout 5.
  const Case cases[] = {
      {"Fujifilm IS Pro", 0x04050000, 0, true},
      {"FUJIFILM IS PRO", 0x04050000, 0, true},
      {"Fujifilm IS Pro", 0x04060000, 0, false},  // the mosaic rule decides
      {"Fujifilm IS Pro", 0x04060000, 6, true},
      {"Fujifilm FinePix S5Pro", 0x04000000, 0, true},
      {"Fujifilm FinePix S5Pro", 0x04010000, 0, false},
      {"Other", 0x05030000, 6, true},
      {"Other", 0x05030000, 5, false},
      {"Other", 0x05040000, 6, false},
  };
  for (const Case& c : cases) {
    fk_host host;
    host.SetCompatibilityVersion(c.compatibility);
    auto negative = host.MakeNegative();
    negative->SetModelName(c.model);
    if (c.layout) {
      // The mosaic info has to be created before its layout can be set. Rows with layout 0 skip
      // this, so the negative has no mosaic at all.
      negative->NeedMosaicInfo();
      negative->GetMosaicInfo()->fCFALayout = c.layout;
    }
    EXPECT_EQ(host.SaveAsLinearDng(*negative), c.linear)
        << c.model << " " << std::hex << c.compatibility << " " << c.layout;
  }

  fk_host base;
  auto negative = base.MakeNegative();
  negative->SetModelName("Fujifilm IS Pro");
  // With no compatibility version set, the camera's name alone does not force a linear file; the
  // host's own flag does.
  EXPECT_FALSE(base.SaveAsLinearDng(*negative));
  base.SetSaveLinearDNG(true);
  EXPECT_TRUE(base.SaveAsLinearDng(*negative));
}

TEST(EngineHost, SidecarNamesAndCodeTexts) {
  struct Case {
    const char* path;
    const char* sidecar;
  };
  // A short extension is replaced, as in IMG_0001.CR2 and a.b, while the four letters of jpeg are
  // kept and the new suffix is added after them. A dot in a folder name does not start an
  // extension.
  const Case cases[] = {{"FOLDER.NAME/IMAGE", "FOLDER.NAME/IMAGE.xmp"},
                        {"IMG_0001.CR2", "IMG_0001.xmp"},
                        {"notes", "notes.xmp"},
                        {"a.b", "a.xmp"},
                        {"photo.jpeg", "photo.jpeg.xmp"}};
  for (const Case& c : cases) {
    dng_utf8_string path;
    path.AssignText(c.path);
    EXPECT_STREQ(SidecarPath(path).Text(), c.sidecar) << c.path;
  }
  // The bytes are read from the highest down. A zero byte ends the text, a trailing blank is
  // dropped, and the byte 0x80 cuts the third code after A even though two letters follow it.
  EXPECT_STREQ(FourCharCodeText(0x46495400).Text(), "FIT");
  EXPECT_STREQ(FourCharCodeText(0x33465220).Text(), "3FR");
  EXPECT_STREQ(FourCharCodeText(0x41804243).Text(), "A");

  dng_utf8_string_list list;
  // The entry added here must be gone afterwards: the list is replaced, not extended, so its first
  // item is TIF.
  list.Append(dng_utf8_string());
  fk_host::RawFileExtensions(list);
  ASSERT_EQ(list.Count(), 26u);
  EXPECT_STREQ(list[0].Text(), "TIF");
  EXPECT_STREQ(list[11].Text(), "DNG");
  EXPECT_STREQ(list[24].Text(), "3FR");
  EXPECT_STREQ(list[25].Text(), "SRW");
}

TEST(EngineHost, WithoutASourceFolderNothingIsFound) {
  fk_host host;
  host.SetSourceName("IMG.DNG");
  // The second round shows that a failed attempt is not remembered as a known digest.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(host.SourceDigest().IsNull());
    EXPECT_FALSE(host.SourceDigestKnown());
  }
  EXPECT_EQ(host.SidecarModificationTime(), 0u);
  EXPECT_EQ(host.SourceModificationTime(), 0u);
  EXPECT_EQ(host.OpenSidecarFile(), nullptr);
  dng_utf8_string path;
  // A failed read has to clear the caller's path, so that an old one is not taken for the
  // sidecar's.
  path.AssignText("stale");
  EXPECT_EQ(host.ReadSidecarFile(&path), nullptr);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(host.ReadImageResource(0x414E5041, 10000), nullptr);
}

// Gives each test its own images folder on disk, so the host can look for the source and its
// sidecar by name.
class EngineHostFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = folders_.dir() / "images";
    std::filesystem::create_directories(folder_);
  }

  // A host reading `name` in the images folder.
  std::unique_ptr<fk_host> HostFor(const char* name) {
    auto host = std::make_unique<fk_host>();
    host->SetSourceName(name);
    // The variable has the base class type because AdoptSourceFolder takes it by reference. The
    // host takes ownership and leaves the pointer null, which is checked next.
    std::unique_ptr<fk_directory> dir =
        std::make_unique<fk_base_directory>(folder_);
    host->AdoptSourceFolder(dir);
    EXPECT_EQ(dir, nullptr);
    return host;
  }

  std::string Path(const char* name) const { return folder_ + "/" + name; }

  fktest::EngineFolders folders_;
  std::string folder_;
};

TEST_F(EngineHostFolder, SourceDigestIsComputedOnce) {
  fktest::WriteFile(Path("IMG.DNG"), "first contents");
  auto host = HostFor("IMG.DNG");
  const dng_md5_fingerprint digest = host->SourceDigest();
  EXPECT_TRUE(host->SourceDigestKnown());
  EXPECT_EQ(digest, ComputeFileDigest(fk_base_file(Path("IMG.DNG"))));
  EXPECT_NE(host->SourceModificationTime(), 0u);

  // The new contents differ in length as well, so a digest computed again would not match. The
  // host must return the one it kept from the first call.
  fktest::WriteFile(Path("IMG.DNG"), "other contents, longer");
  EXPECT_EQ(host->SourceDigest(), digest);
}

TEST_F(EngineHostFolder, SidecarIsReadWithItsPath) {
  fktest::WriteFile(Path("IMG.DNG"), "raw");
  fktest::WriteFile(Path("IMG.xmp"), "<x:xmpmeta/>");
  auto host = HostFor("IMG.DNG");
  EXPECT_NE(host->SidecarModificationTime(), 0u);
  // The path is an output: ReadSidecarFile fills it with the place the sidecar was read from.
  dng_utf8_string path;
  auto block = host->ReadSidecarFile(&path);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(
      std::string(static_cast<const char*>(block->Data()), block->ByteCount()),
      "<x:xmpmeta/>");
  EXPECT_TRUE(path.HasSuffix("IMG.xmp", true)) << path.Text();
}

TEST_F(EngineHostFolder, EmptyAndOversizedSidecarsReadAsNone) {
  fktest::WriteFile(Path("IMG.DNG"), "raw");
  fktest::WriteFile(Path("IMG.xmp"), "");
  auto host = HostFor("IMG.DNG");
  // The path argument may be null when the caller does not need it.
  EXPECT_EQ(host->ReadSidecarFile(nullptr), nullptr);

  // Sparse: 17 MiB claimed, almost nothing on disk.
  std::filesystem::resize_file(Path("IMG.xmp"), 17u << 20);
  dng_utf8_string path;
  EXPECT_EQ(host->ReadSidecarFile(&path), nullptr);
  EXPECT_TRUE(path.IsEmpty());

  // The limit is inclusive: a sidecar of exactly this size is still read, and in full.
  std::filesystem::resize_file(Path("IMG.xmp"), fk_host::kMaxSidecarBytes);
  auto block = host->ReadSidecarFile(&path);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->ByteCount(), fk_host::kMaxSidecarBytes);
}

TEST_F(EngineHostFolder, MissingFilesAreNotErrorsForTheSidecar) {
  // The folder exists but holds neither the source nor a sidecar. Each call has to report that by
  // a null or zero result and not by an exception.
  auto host = HostFor("IMG.DNG");
  EXPECT_EQ(host->OpenSidecarFile(), nullptr);
  EXPECT_EQ(host->SidecarModificationTime(), 0u);
  EXPECT_EQ(host->ReadSidecarFile(nullptr), nullptr);
}

}  // namespace engine_host_test

namespace engine_host_test {

// The samples of a one-plane 16-bit image, row by row.
std::vector<uint16_t> PlaneSamples(const dng_image& image) {
  const dng_rect_int32 b = image.Bounds();
  // The height is widened before the multiplication, so the product is computed as size_t.
  std::vector<uint16_t> out(size_t(b.H()) * b.W());
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  // The row step is counted in samples, not bytes, so rows lie next to each other in the vector.
  buffer.fRowStep = int32_t(b.W());
  buffer.fData = out.data();
  image.ReadPixels(buffer);
  return out;
}

TEST(EngineHost, OpcodeListsRunThroughPipesAsTheyWouldOneByOne) {
  fk_host host;
  auto negative = host.MakeNegative();
  dng_opcode_sequence list(3);
  for (int i = 0; i < 3; ++i) {
    // The linear term differs for each opcode, 0.95, 0.94 and 0.93, so one that is skipped or run
    // twice changes the result.
    const double c[3] = {0.01, 0.95 - 0.01 * i, 0.02};
    list.Add(std::make_unique<dng_opcode_MapPolynomial>(
        dng_opcode_area(dng_rect_int32(), 0, 1, 1, 1), 2, c));
  }
  std::unique_ptr<dng_image> piped =
      twtest::PatternImage(host, 70, 90, 1, kPixelType_uint16);
  // The copy is taken before the first run, because RunOpcodeList works on the image it is handed
  // and both runs need the same input.
  std::unique_ptr<dng_image> single = piped->Clone();
  host.RunOpcodeList(list, *negative, piped);
  // The qualified name bypasses the engine's override and runs the base class version, which
  // serves as the reference.
  host.dng_host::RunOpcodeList(list, *negative, single);
  // A batch keeps its samples in the work buffer between opcodes, so only
  // the last rounding differs from running them one by one.
  const auto a = PlaneSamples(*piped);
  const auto b = PlaneSamples(*single);
  ASSERT_EQ(a.size(), b.size());
  int maxDiff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    maxDiff = std::max(maxDiff, std::abs(int(a[i]) - int(b[i])));
  EXPECT_LE(maxDiff, 2);
  // The result must also differ from the untouched pattern; otherwise two runs that both did
  // nothing would pass the comparison.
  EXPECT_NE(a, PlaneSamples(
                   *twtest::PatternImage(host, 70, 90, 1, kPixelType_uint16)));
}

}  // namespace engine_host_test

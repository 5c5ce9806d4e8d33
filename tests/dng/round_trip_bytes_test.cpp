// Files read and written again must come out byte for byte as they always
// have: the shared camera profiles, and the camera DNG written
// uncompressed and as lossless JPEG. The digests were taken from the
// writer's output before the readers were made faster; a change in any
// reader (tables, XMP, lossless JPEG) that alters a value shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/md5.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/writer/dng_image_writer.h"
#include "dng_test_util.h"
#include "tests/outside_data.h"

namespace round_trip_bytes_test {

std::string DigestOf(dng_stream& stream) {
  stream.FlushWriteBuffer();
  auto block = stream.ReadWholeIntoBlock(DefaultMemoryAllocator());
  base::Md5Context context;
  base::Md5Init(&context);
  base::Md5Update(&context, block->Buffer_uint8(), block->ByteCount());
  uint8_t digest[16];
  base::Md5Final(digest, &context);
  std::string hex;
  for (uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(RoundTripBytes, SharedCameraProfiles) {
  struct Case {
    const char* name;
    const char* little;  // written little-endian
    const char* big;
  } cases[] = {
      {"NIKON D850.dcp", "2840e3e379b33154379c3be45958c680",
       "d7480255f3b1517c359aea1f339989d7"},
      {"FUJIFILM X-T4.dcp", "7d5e1b7965b6215856a2ab54465dd491",
       "6f122ec93e93f8db353bcd911b642e37"},
      {"Canon EOS 5D Mark IV.dcp", "7b776a760fc97f97c5d7118c7b2c3edf",
       "fc080cca7756b8d3c3615277ecf75953"},
      {"Canon EOS RP.dcp", "fa3849af7017ab97bb5f83476cc16cef",
       "0a747c4d208434d40b27d93fbf6dc3f4"},
  };
  const std::filesystem::path dir =
      std::filesystem::path(TW_SHARED_DATA_DIR) / "dcp";
  int found = 0;
  for (const Case& c : cases) {
    if (!twtest::HaveFileOrFailInCI((dir / c.name).string())) continue;
    ++found;
    SCOPED_TRACE(c.name);
    dng_camera_profile profile;
    {
      dng_file_stream file((dir / c.name).string().c_str());
      ASSERT_TRUE(profile.ReadFromStream(file));
    }
    for (bool bigEndian : {false, true}) {
      dng_memory_stream out(DefaultMemoryAllocator());
      out.SetBigEndian(bigEndian);
      tiff_dng_extended_color_profile writer(profile);
      writer.Put(out);
      EXPECT_EQ(DigestOf(out), bigEndian ? c.big : c.little) << bigEndian;
    }
  }
  if (found == 0) TW_SKIP_OR_FAIL_IN_CI("no DCP files under " + dir.string());
}

TEST(RoundTripBytes, CameraDng) {
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kStage1);
  // Uncompressed, then lossless JPEG.
  const char* expected[2] = {"36b469a22e99d3ee6f0d10e4b694680f",
                             "7ea8a7291d052327a6b47f1fc620dc31"};
  int index = 0;
  for (uint32_t compression : {1u, 7u}) {
    SCOPED_TRACE(compression);
    dng_memory_stream out(host.Allocator());
    dng_image_writer writer;
    writer.WriteDng(host, out, *camera->negative, nullptr, compression,
                    nullptr);
    EXPECT_EQ(DigestOf(out), expected[index++]);

    // The raw image read back from what was written is the one written.
    dng_info info;
    out.SeekForReading(0);
    info.ParseStream(host, out);
    info.FinishParse(host);
    ASSERT_TRUE(info.IsValidDng());
    const dng_ifd& raw = *info.fIFD[size_t(info.fMainIndex)];
    const dng_image& original = *camera->negative->Stage1Image();
    dng_simple_image back(original.Bounds(), original.Planes(),
                          original.PixelType(), host.Allocator());
    raw.ReadImageInto(host, out, back);
    EXPECT_TRUE(
        back.AreasEqual(original, original.Bounds(), 0, original.Planes()));
  }
}

}  // namespace round_trip_bytes_test

// The shared camera DNG read the way the application reads an image, set
// against what LibRaw's raw-identify reports of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dng/image/dng_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/negative/dng_linearization_info.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/read/fk_info.h"
#include "fk/settings/fk_xmp.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/fk_test_support.h"
#include "tests/outside_data.h"
#include "xmp/XMPNamespaces.h"

namespace read_negative_real_file_test {

using fktest::Field;
using fktest::RunCommand;

TEST(ReadNegativeRealFile, MatchesRawIdentify) {
  const std::string path = twtest::CameraDngPath();
  TW_REQUIRE_FILE(path);
  TW_REQUIRE_TOOL("raw-identify");
  const std::string report = RunCommand("raw-identify -v '" + path + "'");

  // As the application opens an image.
  fk_host host;
  host.SetForPreview(true);
  host.SetNeedsMeta(true);
  host.SetSourceName(path.c_str());
  dng_file_stream stream(path.c_str());
  std::unique_ptr<fk_negative> negative = ReadNegative(host, stream);

  // Only the file's own profile: the model has no built-in one.
  ASSERT_EQ(negative->ProfileCount(), 1u);
  EXPECT_TRUE(negative->ProfileByIndex(0).WasReadFromDNG());

  bool applied = true;
  ASSERT_TRUE(negative->FkXMP().GetBooleanValue(kXMP_NS_FennickSettings,
                                                "AlreadyApplied", applied));
  EXPECT_FALSE(applied);

  EXPECT_EQ(Field(report, "UniqueCameraModel: ="), "Canon EOS Kiss X4=");
  EXPECT_STREQ(negative->ModelName().Text(), "Canon EOS Kiss X4");

  // The stage builds use up the linearisation; a read without the image
  // keeps it.
  fk_host metaHost;
  metaHost.SetForPreview(true);
  metaHost.SetNeedsImage(false);
  metaHost.SetSourceName(path.c_str());
  dng_file_stream metaStream(path.c_str());
  std::unique_ptr<fk_negative> parsed = ReadNegative(metaHost, metaStream);
  const dng_linearization_info* linear = parsed->GetLinearizationInfo();
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(std::to_string(int(linear->fBlackLevel[0][0][0])),
            Field(report, "black: "));
  const std::string limits = Field(report, "Highlight linearity limits: ");
  EXPECT_EQ(limits.substr(0, limits.find(' ')),
            std::to_string(parsed->WhiteLevel(0)));

  // Full size is the main image, image size the default crop.
  const std::string full = Field(report, "Full size:   ");
  const std::string crop = Field(report, "Image size:  ");
  fk_info info;
  dng_file_stream infoStream(path.c_str());
  info.ParseStream(metaHost, infoStream);
  info.FinishParse(metaHost);
  ASSERT_GE(info.fMainIndex, 0);
  const dng_ifd& main = *info.fIFD[info.fMainIndex];
  EXPECT_EQ(full, std::to_string(main.fImageWidth) + " x " +
                      std::to_string(main.fImageLength));
  EXPECT_EQ(crop, std::to_string(negative->DefaultOutputWidth()) + " x " +
                      std::to_string(negative->DefaultOutputHeight()));
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_TRUE(negative->HasLevel(1));
}

}  // namespace read_negative_real_file_test

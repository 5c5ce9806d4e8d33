// The output-sharpening settings and their XMP form.
#include <gtest/gtest.h>

#include "dng/base/dng_exceptions.h"
#include "fk/settings/fk_output_sharpen_settings.h"
#include "settings_test_support.h"

namespace output_sharpen_settings_test {

// The base fixture supplies the writer, the reader and Value(), which work on one shared set of
// properties: what a test writes, Read sees.
class OutputSharpen : public fktest::SettingsRecordTest {};

// Names match without regard to case. An unknown or absent strength reads as 1, while a mode of
// "None" or no mode switches the record off.
TEST_F(OutputSharpen, ReadsAMediumAndAStrength) {
  struct Case {
    const char* mode;
    const char* amount;
    bool enabled;
    int32_t readMode;
    int32_t readAmount;
  } cases[] = {
      {"glossy paper", "HIGH", true, 1, 2}, {"Matte Paper", "Low", true, 2, 0},
      {"Screen", "Extreme", true, 0, 1},    {"Screen", nullptr, true, 0, 1},
      {"None", "High", false, 0, 1},        {nullptr, "High", false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "(absent)");
    // Both properties go first, because a null entry sets nothing and would otherwise inherit the
    // previous case's text.
    writer.Remove("OutputSharpenMode");
    writer.Remove("OutputSharpenAmount");
    if (c.mode) writer.SetText("OutputSharpenMode", c.mode);
    if (c.amount) writer.SetText("OutputSharpenAmount", c.amount);
    fk_output_sharpen_settings settings;
    // Starting enabled proves that Read itself clears the flag for "None" and for an absent mode.
    settings.fEnabled = true;
    settings.Read(reader);
    EXPECT_EQ(settings.fEnabled, c.enabled);
    if (c.enabled) {
      EXPECT_EQ(settings.fMode, c.readMode);
      EXPECT_EQ(settings.fAmount, c.readAmount);
    }
  }
}

TEST_F(OutputSharpen, WritesNoneWhenOffAndComparesOnlyWhatCounts) {
  fk_output_sharpen_settings off;
  // A mode set on a disabled record must neither reach the written text nor make it unequal to a
  // default record.
  off.fMode = 2;
  off.Write(writer);
  EXPECT_EQ(Value("OutputSharpenMode"), "None");
  EXPECT_EQ(off, fk_output_sharpen_settings());

  fk_output_sharpen_settings on;
  on.fEnabled = true;
  on.fMode = fk_output_sharpen_settings::kMattePaper;
  on.fAmount = fk_output_sharpen_settings::kHigh;
  on.Write(writer);
  EXPECT_EQ(Value("OutputSharpenMode"), "Matte Paper");
  EXPECT_EQ(Value("OutputSharpenAmount"), "High");
  fk_output_sharpen_settings back;
  back.Read(reader);
  EXPECT_EQ(back, on);
  EXPECT_NE(back, off);

  // Strengths run from 0 to 2, so 3 has no name to write and Write throws.
  on.fAmount = 3;
  EXPECT_THROW(on.Write(writer), dng_exception);
}

}  // namespace output_sharpen_settings_test

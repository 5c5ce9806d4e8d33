/*
 * Stores the output sharpening choice as two named texts and reads it back. The mode text carries
 * the on/off state, so the amount is read or written only when a medium is chosen.
 */
#include "fk/settings/fk_output_sharpen_settings.h"

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// Both tables are indexed by the enum values of the class, so their order must follow the enums.
const char* const kModeNames[] = {"Screen", "Glossy Paper", "Matte Paper"};
const char* const kAmountNames[] = {"Low", "Standard", "High"};

}  // namespace

void fk_output_sharpen_settings::Read(const fk_params_reader& reader) {
  // Starting from off makes fEnabled double as the match flag. With no match, including the "None"
  // that Write stores, fMode and fAmount keep their earlier values.
  fEnabled = false;
  dng_utf8_string text;
  if (!reader.GetString("OutputSharpenMode", text)) return;
  for (int32_t mode = kScreen; mode <= kMattePaper; ++mode) {
    if (text.EqualsText(kModeNames[mode], false)) {
      fEnabled = true;
      fMode = mode;
    }
  }
  if (!fEnabled) return;
  fAmount = kStandard;
  if (reader.GetString("OutputSharpenAmount", text)) {
    if (text.EqualsText("Low", false))
      fAmount = kLow;
    else if (text.EqualsText("High", false))
      fAmount = kHigh;
  }
}

void fk_output_sharpen_settings::Write(fk_params_writer& writer) const {
  if (!fEnabled) {
    writer.SetText("OutputSharpenMode", "None");
    return;
  }
  // This check must precede the table lookups below, which would otherwise read outside the
  // arrays.
  if (fMode < kScreen || fMode > kMattePaper || fAmount < kLow ||
      fAmount > kHigh)
    ThrowProgramError("Bad output sharpening settings");
  writer.SetText("OutputSharpenMode", kModeNames[fMode]);
  writer.SetText("OutputSharpenAmount", kAmountNames[fAmount]);
}

bool fk_output_sharpen_settings::operator==(
    const fk_output_sharpen_settings& other) const {
  if (fEnabled != other.fEnabled) return false;
  return !fEnabled || (fMode == other.fMode && fAmount == other.fAmount);
}

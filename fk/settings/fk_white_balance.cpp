#include "fk/settings/fk_white_balance.h"

#include <cmath>

#include "dng/base/dng_string.h"
#include "fk/settings/fk_settings_io.h"
#include "fk/settings/fk_white_balance_values.h"

namespace {

int32_t RoundToInt(double v) { return int32_t(std::lround(v)); }

bool IsValidPoint(const dng_chroma_xy& p) { return p.x > 0 && p.y > 0; }

}  // namespace

fk_white_balance::fk_white_balance() : fCustom(D50WhiteAsXY()) {}

void fk_white_balance::SetUndefined() {
  fMode = kUndefined;
  fCustom = dng_chroma_xy();
  fEffective = dng_chroma_xy();
}

void fk_white_balance::SetCustomWhiteBalance(const dng_chroma_xy& white) {
  fMode = kCustom;
  fCustom = white;
  fEffective = white;
}

void fk_white_balance::ForgetEffective() {
  if (fMode == kAsShot || fMode == kAuto) fEffective = dng_chroma_xy();
}

bool fk_white_balance::IsEqual(const fk_white_balance& other,
                               bool strict) const {
  if (fMode != other.fMode) return false;
  if (fMode == kCustom && fCustom != other.fCustom) return false;
  return !strict || fEffective == other.fEffective;
}

void fk_white_balance::SetFromTemperatureTint(int32_t temperature, int32_t tint,
                                              bool incremental) {
  SetCustomWhiteBalance(NumbersToWhiteBalance(temperature, tint, incremental));
}

fk_white_balance::temperature_tint fk_white_balance::EffectiveTemperatureTint(
    bool incremental) const {
  temperature_tint result;
  if (fMode == kUndefined) return result;
  uint32_t kind = uint32_t(fMode);
  if (incremental && fMode != kAsShot && fMode != kAuto) kind = kCustom;
  result.name = WhiteBalanceName(kind);
  if (!result.name) return result;
  const dng_chroma_xy& white = fMode == kCustom ? fCustom : fEffective;
  if (IsValidPoint(white)) {
    const std::pair<int32_t, int32_t> n =
        WhiteBalanceToNumbers(white, incremental);
    result.temperature = n.first;
    result.tint = n.second;
  }
  return result;
}

void fk_white_balance::Read(const fk_params_reader& reader) {
  int32_t t = 0, tint = 0, it = 0, itint = 0;
  const bool hasT = reader.GetInteger("Temperature", t);
  const bool hasTint = reader.GetInteger("Tint", tint);
  const bool hasIT = reader.GetInteger("IncrementalTemperature", it);
  const bool hasITint = reader.GetInteger("IncrementalTint", itint);
  if (hasT && hasTint)
    SetFromTemperatureTint(t, tint, false);
  else if (hasIT && hasITint)
    SetFromTemperatureTint(it, itint, true);
  else if (hasT && hasITint)
    SetFromTemperatureTint(t, RoundToInt(RelativeToTint(itint)), false);
  else if (hasIT && hasTint)
    SetFromTemperatureTint(RoundToInt(RelativeToTemperature(it)), tint, false);

  dng_utf8_string name;
  if (reader.GetString("WhiteBalance", name)) {
    const uint32_t kind = WhiteBalanceKindFromString(name);
    if (kind != kWhiteBalanceUnknown) fMode = int32_t(kind);
  }
}

void fk_white_balance::Write(fk_params_writer& writer, bool incremental) const {
  const temperature_tint tt = EffectiveTemperatureTint(incremental);
  if (!tt.name) return;
  writer.SetText("WhiteBalance", tt.name);
  if (tt.temperature == -999999 || tt.tint == -999999) {
    writer.Remove("Temperature");
    writer.Remove("Tint");
    writer.Remove("IncrementalTemperature");
    writer.Remove("IncrementalTint");
  } else if (incremental) {
    writer.SetInteger("IncrementalTemperature", tt.temperature, true);
    writer.SetInteger("IncrementalTint", tt.tint, true);
    writer.Remove("Temperature");
    writer.Remove("Tint");
  } else {
    writer.SetUnsigned("Temperature", uint32_t(tt.temperature));
    writer.SetInteger("Tint", tt.tint, true);
    writer.Remove("IncrementalTemperature");
    writer.Remove("IncrementalTint");
  }
}

void fk_white_balance::Remove(fk_params_writer& writer) {
  writer.Remove("WhiteBalance");
  writer.Remove("Temperature");
  writer.Remove("Tint");
  writer.Remove("IncrementalTemperature");
  writer.Remove("IncrementalTint");
}

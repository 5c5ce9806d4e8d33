/*
 * Stores a three-dimensional table of hue shifts and saturation and value scales, and copies,
 * blends or reads such tables from a stream. SetDivisions sizes the table and must come before any
 * write; entries then go in through SetDelta, or in bulk through SafeGetDeltas. Both writers make
 * the storage unique first, so a change does not reach another map that shares it. Entries at
 * saturation 0 are meant to keep a value scale of 1: StoreDelta and the stream reader enforce
 * this, while bulk writers must see to it themselves.
 */
#include "dng/color/dng_hue_sat_map.h"

#include <cstring>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"

dng_hue_sat_map::dng_hue_sat_map(const dng_hue_sat_map& src) { *this = src; }

dng_hue_sat_map& dng_hue_sat_map::operator=(const dng_hue_sat_map& src) {
  if (this == &src) return *this;
  if (src.HasValidTable()) {
    fHueDivisions = src.fHueDivisions;
    fSatDivisions = src.fSatDivisions;
    fValDivisions = src.fValDivisions;
    fHueStep = src.fHueStep;
    fValStep = src.fValStep;
    fDeltas = src.fDeltas;
  } else {
    // An invalid source leaves this map empty instead of keeping its old table.
    Reset();
  }
  return *this;
}

dng_hue_sat_map::~dng_hue_sat_map() = default;

// Two saturation steps are the minimum: the grey axis and one coloured entry.
bool dng_hue_sat_map::HasValidTable() const {
  return fHueDivisions >= 1 && fSatDivisions >= 2 && fValDivisions >= 1 &&
         fDeltas.Data() != nullptr;
}

void dng_hue_sat_map::Reset() {
  fHueDivisions = fSatDivisions = fValDivisions = 0;
  fHueStep = fValStep = 0;
  fDeltas.Release();
}

void dng_hue_sat_map::SetDivisions(uint32_t hueDivisions, uint32_t satDivisions,
                                   uint32_t valDivisions) {
  // Done before the comparison, so that 0 and 1 count as the same size. Asking for the size the
  // map already has keeps its entries.
  if (valDivisions == 0) valDivisions = 1;
  if (hueDivisions == fHueDivisions && satDivisions == fSatDivisions &&
      valDivisions == fValDivisions)
    return;

  // Computed in 64 bits so that the limit can be tested: 90 by 30 by 1 gives 2700 entries of 12
  // bytes, 32400 in all. These checks precede the release, so a refused size leaves the map
  // untouched.
  const uint64_t entries = uint64_t(hueDivisions) * satDivisions * valDivisions;
  const uint64_t bytes = entries * sizeof(HSBModify);
  if (bytes > 0xFFFFFFFFull) ThrowOutOfMemory();
  if (uint64_t(hueDivisions) * satDivisions > 0xFFFFFFFFull) ThrowOutOfMemory();

  fDeltas.Release();
  fHueDivisions = hueDivisions;
  fSatDivisions = satDivisions;
  fValDivisions = valDivisions;
  fHueStep = satDivisions;
  fValStep = hueDivisions * satDivisions;

  if (bytes != 0) {
    fDeltas.Reserve(uint32_t(bytes));
    // Zeroed scales are not neutral, so the table needs filling before use. StoreDelta also relies
    // on the zero to tell that a grey entry has not been set.
    std::memset(fDeltas.Data(), 0, size_t(bytes));
  }
}

void dng_hue_sat_map::GetDivisions(uint32_t& hueDivisions,
                                   uint32_t& satDivisions,
                                   uint32_t& valDivisions) const {
  hueDivisions = fHueDivisions;
  satDivisions = fSatDivisions;
  valDivisions = fValDivisions;
}

// Saturation varies fastest, then hue, then value. With 90 hues and 30 saturations, hue 2 and
// saturation 5 at value 0 give 2 * 30 + 5 = 65.
uint32_t dng_hue_sat_map::Index(uint32_t hueDiv, uint32_t satDiv,
                                uint32_t valDiv) const {
  if (hueDiv >= fHueDivisions || satDiv >= fSatDivisions ||
      valDiv >= fValDivisions || fDeltas.Data() == nullptr)
    ThrowProgramError("Bad hue/sat map index");
  return valDiv * fValStep + hueDiv * fHueStep + satDiv;
}

dng_hue_sat_map::HSBModify dng_hue_sat_map::GetDelta(uint32_t hueDiv,
                                                     uint32_t satDiv,
                                                     uint32_t valDiv) const {
  return GetConstDeltas()[Index(hueDiv, satDiv, valDiv)];
}

void dng_hue_sat_map::EnsureWritable() { fDeltas.MakeUnique(); }

void dng_hue_sat_map::SetDelta(uint32_t hueDiv, uint32_t satDiv,
                               uint32_t valDiv, const HSBModify& modify) {
  Index(hueDiv, satDiv, valDiv);  // checks before a copy is made
  EnsureWritable();
  StoreDelta(hueDiv, satDiv, valDiv, modify);
}

// Writes in place, so the caller must have called EnsureWritable already.
void dng_hue_sat_map::StoreDelta(uint32_t hueDiv, uint32_t satDiv,
                                 uint32_t valDiv, const HSBModify& modify) {
  HSBModify* deltas = static_cast<HSBModify*>(fDeltas.Data());
  const uint32_t index = Index(hueDiv, satDiv, valDiv);
  deltas[index] = modify;

  // Saturation 0 is the grey axis, which has no value scaling.
  if (satDiv == 0) {
    if (modify.fValScale != 1.0f) deltas[index].fValScale = 1.0f;
  } else if (satDiv == 1) {
    // A grey entry whose value scale is not yet 1 is filled from its neighbour. In a new table,
    // storing (5, 1.2, 0.9) at saturation 1 also puts (5, 1.2, 1) at saturation 0. The nested
    // SetDelta ends in the branch above, so it goes one level deep.
    const HSBModify zero = GetDelta(hueDiv, 0, valDiv);
    if (zero.fValScale != 1.0f) {
      HSBModify grey = modify;
      grey.fValScale = 1.0f;
      SetDelta(hueDiv, 0, valDiv, grey);
    }
  }
}

const dng_hue_sat_map::HSBModify* dng_hue_sat_map::GetConstDeltas() const {
  return static_cast<const HSBModify*>(fDeltas.Data());
}

// The raw pointer bypasses the index checks and the grey-axis rule of StoreDelta.
dng_hue_sat_map::HSBModify* dng_hue_sat_map::SafeGetDeltas() {
  EnsureWritable();
  return static_cast<HSBModify*>(fDeltas.Data());
}

bool dng_hue_sat_map::operator==(const dng_hue_sat_map& other) const {
  if (fHueDivisions != other.fHueDivisions ||
      fSatDivisions != other.fSatDivisions ||
      fValDivisions != other.fValDivisions)
    return false;
  if (!HasValidTable()) return true;
  if (!other.HasValidTable()) return false;
  if (fDeltas.Data() == other.fDeltas.Data()) return true;
  // Compares bits, not numbers, so 0.0 and -0.0 count as different.
  return std::memcmp(fDeltas.Data(), other.fDeltas.Data(),
                     size_t(DeltasCount()) * sizeof(HSBModify)) == 0;
}

std::unique_ptr<dng_hue_sat_map> dng_hue_sat_map::Interpolate(
    const dng_hue_sat_map& map1, const dng_hue_sat_map& map2, double weight1) {
  // At either end the result is a plain copy, and the other map is not examined; it may be empty
  // or of another size.
  if (weight1 >= 1.0) {
    if (!map1.HasValidTable()) ThrowProgramError("Bad hue/sat map");
    return std::make_unique<dng_hue_sat_map>(map1);
  }
  if (weight1 <= 0.0) {
    if (!map2.HasValidTable()) ThrowProgramError("Bad hue/sat map");
    return std::make_unique<dng_hue_sat_map>(map2);
  }
  if (!map1.HasValidTable() || !map2.HasValidTable() ||
      map1.fHueDivisions != map2.fHueDivisions ||
      map1.fSatDivisions != map2.fSatDivisions ||
      map1.fValDivisions != map2.fValDivisions)
    ThrowProgramError("Mismatched hue/sat maps");

  auto result = std::make_unique<dng_hue_sat_map>();
  result->SetDivisions(map1.fHueDivisions, map1.fSatDivisions,
                       map1.fValDivisions);

  const float f = float(weight1);
  // With weight1 = 0.25, shifts of 8 in map1 and 4 in map2 give 0.75 * 4 + 0.25 * 8 = 5.
  const float g = 1.0f - f;
  const HSBModify* a = map1.GetConstDeltas();
  const HSBModify* b = map2.GetConstDeltas();
  HSBModify* out = result->SafeGetDeltas();
  const uint32_t count = map1.DeltasCount();
  for (uint32_t i = 0; i < count; i++) {
    out[i].fHueShift = g * b[i].fHueShift + f * a[i].fHueShift;
    out[i].fSatScale = g * b[i].fSatScale + f * a[i].fSatScale;
    out[i].fValScale = g * b[i].fValScale + f * a[i].fValScale;
  }
  return result;
}

void ReadHueSatMapFromStream(dng_stream& stream, dng_hue_sat_map& map,
                             uint32_t hueDivisions, uint32_t satDivisions,
                             uint32_t valDivisions, bool skipSat0) {
  // The direct read below treats the entries as a flat float array, which holds only without
  // padding.
  static_assert(sizeof(dng_hue_sat_map::HSBModify) == 3 * sizeof(float));
  map.SetDivisions(hueDivisions, satDivisions, valDivisions);
  const uint32_t first = skipSat0 ? 1 : 0;
  // The test avoids wrapping below zero when satDivisions is 0.
  const uint32_t stored = satDivisions > first ? satDivisions - first : 0;
  // Takes the value count from the map, where SetDivisions has turned 0 into 1.
  const uint64_t rows = uint64_t(map.ValDivisions()) * hueDivisions;
  const uint64_t floats = rows * stored * 3;
  if (floats == 0) return;
  // Keeps the byte count, four per float, within 32 bits.
  if (floats > 0x3FFFFFFFu) ThrowProgramError("Hue/sat table too large");

  // One read for the table, one private copy for the writes.
  dng_hue_sat_map::HSBModify* deltas = map.SafeGetDeltas();
  std::vector<float> packed;
  if (first == 0) {
    stream.ReadReal32Array(&deltas[0].fHueShift, uint32_t(floats));
  } else {
    // The stored rows lack their first entry, so they are read packed and spread out. With 30
    // saturations a row holds 29 entries, or 87 floats, which go to places 1 to 29.
    packed.resize(size_t(floats));
    stream.ReadReal32Array(packed.data(), uint32_t(floats));
    for (uint64_t r = 0; r < rows; ++r)
      std::memcpy(deltas + r * satDivisions + 1, packed.data() + r * stored * 3,
                  size_t(stored) * sizeof(dng_hue_sat_map::HSBModify));
  }

  // The grey axis (saturation 0) has no value scaling; a table stored
  // without it takes it from saturation 1 (as StoreDelta would).
  for (uint64_t r = 0; r < rows; ++r) {
    dng_hue_sat_map::HSBModify* row = deltas + r * satDivisions;
    if (first == 0) {
      row[0].fValScale = 1.0f;
    } else if (satDivisions > 1 && row[0].fValScale != 1.0f) {
      // A newly sized table has 0 here, so the grey entry takes the hue shift and saturation scale
      // of its neighbour.
      row[0] = row[1];
      row[0].fValScale = 1.0f;
    }
  }
}

// The recipe's derived colour data: 360 x 100 tables resampled from the
// base profile's maps, working tables with the colour edits applied, the
// 90 x 25 maps that go into profiles, and the look map.
#include "source/tw_recipe.h"

#include <cmath>
#include <cstring>

#include "dng/base/dng_utils.h"
#include "dng/image/dng_reference.h"
#include "source/tw_assert.h"
#include "source/tw_utils.h"

namespace Project {

namespace {

constexpr TableEntry kIdentity{0.0f, 1.0f, 1.0f};

bool IsIdentity(const TableEntry& e) {
  return e.fHueShift == 0.0f && e.fSatScale == 1.0f && e.fValScale == 1.0f;
}

float Fraction(float x) { return x - std::floor(x); }

// Which buffer holds which table.
constexpr int32_t kWorking1 = 0;
// WorkingTable and BaseTable add the illuminant index 0 or 1 to the first buffer of a pair, so the
// two buffers of each pair must stay next to each other.
constexpr int32_t kWorking2 = 1;
constexpr int32_t kBase1 = 2;
constexpr int32_t kBase2 = 3;

}  // namespace

TableEntry* Recipe::Table(int32_t buffer) {
  return static_cast<TableEntry*>(tables_[buffer].Buffer());
}

const TableEntry* Recipe::WorkingTable(int32_t illuminant) const {
  TW_ASSERT(illuminant == 0 || illuminant == 1, "bad illuminant index");
  return static_cast<const TableEntry*>(
      tables_[kWorking1 + illuminant].Buffer());
}

const TableEntry* Recipe::BaseTable(int32_t illuminant) const {
  TW_ASSERT(illuminant == 0 || illuminant == 1, "bad illuminant index");
  return static_cast<const TableEntry*>(tables_[kBase1 + illuminant].Buffer());
}

// Allocates nothing: each of the four buffers must already hold hueSteps_ * satSteps_ entries.
void Recipe::ResetTables() {
  const size_t count = size_t(hueSteps_) * size_t(satSteps_);
  const size_t bytes = count * sizeof(TableEntry);
  TableEntry* working1 = Table(kWorking1);
  for (size_t i = 0; i < count; ++i) working1[i] = kIdentity;
  std::memcpy(Table(kWorking2), working1, bytes);
  std::memcpy(Table(kBase1), working1, bytes);
  std::memcpy(Table(kBase2), working1, bytes);
}

void Recipe::LoadBaseTables() {
  TW_ASSERT(baseProfile_ != nullptr, "invalid base profile");
  // The identity fill is what remains in the base tables when the profile has no maps. The working
  // tables stay at identity until RebuildHueSatMaps copies the base tables into them.
  ResetTables();
  const dng_camera_profile& profile = baseProfile_->profile;
  ResampleHueSatMap(profile.HueSatDeltas1(), Table(kBase1), hueSteps_,
                    satSteps_);
  // A profile with one map gives two equal tables.
  std::memcpy(Table(kBase2), Table(kBase1),
              size_t(hueSteps_) * size_t(satSteps_) * sizeof(TableEntry));
  ResampleHueSatMap(profile.HueSatDeltas2(), Table(kBase2), hueSteps_,
                    satSteps_);
  RecomputeCombinedToneCurve();
}

void ResampleHueSatMap(const dng_hue_sat_map& map, TableEntry* table,
                       int32_t hueSteps, int32_t satSteps) {
  const uint32_t H = map.HueDivisions();
  const uint32_t S = map.SatDivisions();
  const TableEntry* deltas = map.GetConstDeltas();
  // An empty map leaves the table untouched. LoadBaseTables relies on this to keep the identity
  // fill for a missing first map and the copy of the first table for a missing second one.
  if (H == 0 || S == 0 || !deltas) return;
  // Value division 0 only, laid out like the tables: (h, s) at h + H * s.
  std::vector<TableEntry> scratch(size_t(H) * S);
  for (uint32_t h = 0; h < H; ++h)
    for (uint32_t s = 0; s < S; ++s)
      scratch[h + size_t(H) * s] = deltas[s + size_t(h) * S];
  ResampleTable(scratch.data(), table, int32_t(H), int32_t(S), hueSteps,
                satSteps);
}

// Bilinear resampling; source and destination must be separate buffers, since source entries are
// read again after destination entries are written.
void ResampleTable(const TableEntry* source, TableEntry* destination,
                   int32_t hueDivisions, int32_t satDivisions, int32_t hueSteps,
                   int32_t satSteps) {
  const int64_t H = hueDivisions;
  const int64_t S = satDivisions;
  // Source division k lands at k * steps / divisions. A 90 x 25 map in a 360 x 100 table therefore
  // sits exactly on every fourth entry, with blends between; column 2 lies at 0.5, halfway between
  // source columns 0 and 1.
  const float rowScale = float(S) / float(satSteps);
  const float columnScale = float(H) / float(hueSteps);
  for (int32_t r = 0; r < satSteps; ++r) {
    // The integer quotient picks the lower neighbour and the float fraction gives the weight of
    // the upper one. At the end both neighbours are the same: row 99 of 100 with 25 divisions lies
    // at 24.75, so g0 and g1 are both 24.
    const int64_t g0 = int64_t(r) * S / satSteps;
    const int64_t g1 = g0 < S - 1 ? g0 + 1 : g0;
    const float fr = Fraction(float(r) * rowScale);
    for (int32_t c = 0; c < hueSteps; ++c) {
      // Hue holds its last column rather than wrapping to the first.
      const int64_t o0 = int64_t(c) * H / hueSteps;
      const int64_t o1 = o0 < H - 1 ? o0 + 1 : o0;
      const float fc = Fraction(float(c) * columnScale);
      const TableEntry& a = source[o0 + H * g0];
      const TableEntry& b = source[o1 + H * g0];
      const TableEntry& p = source[o0 + H * g1];
      const TableEntry& q = source[o1 + H * g1];
      auto blend = [&](float TableEntry::*m) {
        return (1.0f - fr) * ((1.0f - fc) * a.*m + fc * b.*m) +
               fr * ((1.0f - fc) * p.*m + fc * q.*m);
      };
      TableEntry& out = destination[c + int64_t(hueSteps) * r];
      out.fHueShift = blend(&TableEntry::fHueShift);
      out.fSatScale = blend(&TableEntry::fSatScale);
      out.fValScale = blend(&TableEntry::fValScale);
    }
  }
}

// Samples the working tables as they stand, so the caller must put the wanted contents there
// first. RebuildHueSatMaps calls this once with plain base data and once after the edits.
void Recipe::BuildHueSatMaps(dng_hue_sat_map& map1, dng_hue_sat_map& map2,
                             bool& identity1, bool& identity2) {
  // Every build starts from cleared maps, so that saturation division 0
  // always follows division 1 of this build.
  map1 = dng_hue_sat_map();
  map2 = dng_hue_sat_map();
  map1.SetDivisions(kMapHueDivisions, kMapSatDivisions, 1);
  map2.SetDivisions(kMapHueDivisions, kMapSatDivisions, 1);
  identity1 = true;
  identity2 = true;
  const TableEntry* table1 = WorkingTable(0);
  const TableEntry* table2 = WorkingTable(1);
  for (uint32_t h = 0; h < kMapHueDivisions; ++h) {
    // Table row 0 is neither read nor tested for identity.
    for (uint32_t s = 1; s < kMapSatDivisions; ++s) {
      // With 360 hue steps and a map step of 4, h = 2 and s = 3 read entry 8 + 360 * 12 = 4328.
      const size_t at = size_t(kMapStep) * h + size_t(hueSteps_) * kMapStep * s;
      const TableEntry& a = table1[at];
      if (identity1 && !IsIdentity(a)) identity1 = false;
      map1.SetDelta(h, s, 0, a);
      const TableEntry& b = table2[at];
      if (identity2 && !IsIdentity(b)) identity2 = false;
      map2.SetDelta(h, s, 0, b);
    }
  }
  TW_ASSERT(map1.IsValid(), "Invalid lut 1");
  TW_ASSERT(map2.IsValid(), "Invalid lut 2");
}

void Recipe::RebuildHueSatMaps() {
  const size_t bytes =
      size_t(hueSteps_) * size_t(satSteps_) * sizeof(TableEntry);
  // Starting again from the base tables keeps the edits of an earlier rebuild from piling up.
  std::memcpy(Table(kWorking1), Table(kBase1), bytes);
  std::memcpy(Table(kWorking2), Table(kBase2), bytes);
  // Must come before the edits, while the working tables still hold plain base data; otherwise the
  // base maps would contain the edits too.
  BuildHueSatMaps(baseMap1_, baseMap2_, baseIdentity1_, baseIdentity2_);
  // Only the entries that reach the maps are edited.
  TableEntry* working1 = Table(kWorking1);
  TableEntry* working2 = Table(kWorking2);
  // Entries between the map positions keep their base values, so a reader of WorkingTable finds
  // edits only where hue and saturation are multiples of kMapStep and saturation is not 0.
  for (int32_t h = 0; h < int32_t(kMapHueDivisions); ++h) {
    for (int32_t s = 1; s < int32_t(kMapSatDivisions); ++s) {
      const int32_t hue = kMapStep * h;
      const int32_t sat = kMapStep * s;
      const size_t at = size_t(hue) + size_t(hueSteps_) * size_t(sat);
      ApplyColorEdits(hue, sat, edits1_, working1[at]);
      ApplyColorEdits(hue, sat, edits2_, working2[at]);
    }
  }
  BuildHueSatMaps(editedMap1_, editedMap2_, editedIdentity1_, editedIdentity2_);
  BuildLookMap();
}

// ---- The look map ----

dng_vector_3 ApplyHueSatMapToRGB(const dng_hue_sat_map& map,
                                 const dng_vector& rgb) {
  float in[3];
  for (uint32_t i = 0; i < 3; ++i) in[i] = float(PinReal64(0.0, rgb[i], 1.0));
  dng_hue_sat_table table;
  table.hueDivisions = map.HueDivisions();
  table.satDivisions = map.SatDivisions();
  table.valDivisions = map.ValDivisions();
  // This cast needs TableEntry to be three packed floats in the order hue shift, saturation scale,
  // value scale.
  table.entries = reinterpret_cast<const float*>(map.GetConstDeltas());
  float out[3];
  // Runs the row routine on a single pixel, so the look edits are measured with the same kernel
  // table that handles whole rows.
  gDngKernels.HueSatMap(&in[0], &in[1], &in[2], &out[0], &out[1], &out[2], 1,
                        table);
  return dng_vector_3(out[0], out[1], out[2]);
}

float LookEditDistance(const dng_vector_3& point,
                       const LookEditRecord& record) {
  const float pHue = float(point[0]);
  const float pSat = float(point[1]);
  const float pVal = float(point[2]);
  const float cHue = float(record.color[0]);
  const float cSat = float(record.color[1]);
  const float cVal = float(record.color[2]);
  const float ds = pSat - cSat;
  float dh = 0.0f;
  float dv = 0.0f;
  // Grey has no hue, so when either colour is grey only saturation counts. A point with saturation
  // 0.5 and value 0.9 is 0.25 from the neutral record, whatever its value.
  if (pSat > 0.0f && cSat > 0.0f) {
    dh = float(HueDistance(int32_t(pHue), int32_t(cHue)));
    dv = pVal - cVal;
  }
  const float h = 0.6f * dh;
  // The distance stays squared, so the weights 1 / d in InterpolateLookEdits fall with the square
  // of the distance.
  return h * h + ds * ds + dv * dv;
}

TableEntry InterpolateLookEdits(const dng_vector_3& point,
                                const std::vector<LookEditRecord>& records) {
  // The records, then the neutral record at mid grey.
  static const LookEditRecord kNeutral{dng_vector_3(0.0, 0.0, 0.5), kIdentity};
  TableEntry sum{0.0f, 0.0f, 0.0f};
  float weights = 0.0f;
  for (size_t i = 0; i <= records.size(); ++i) {
    // The neutral record pulls towards no change, most strongly near grey. It comes last, so a
    // record at the same place wins over it.
    const LookEditRecord& record = i < records.size() ? records[i] : kNeutral;
    const float d = LookEditDistance(point, record);
    // A point on a record takes that adjustment whole, which also avoids dividing by zero. Of
    // several records this close the first wins, and a weight of 1 skips the division below.
    if (d < 0.001f) {
      sum = record.adjust;
      weights = 1.0f;
      break;
    }
    const float w = 1.0f / d;
    weights += w;
    sum.fHueShift += record.adjust.fHueShift * w;
    sum.fSatScale += record.adjust.fSatScale * w;
    sum.fValScale += record.adjust.fValScale * w;
  }
  if (weights != 0.0f && weights != 1.0f) {
    sum.fHueShift /= weights;
    sum.fSatScale /= weights;
    sum.fValScale /= weights;
  }
  sum.fHueShift = FoldAngle(sum.fHueShift);
  return sum;
}

void Recipe::BuildLookMap() {
  lookMap_ = dng_hue_sat_map();
  lookMapFlag_ = true;
  if (baseProfile_ && baseProfile_->profile.LookTable().IsValid())
    lookMap_ = baseProfile_->profile.LookTable();
  // Without look edits the result is the base profile's look table, or an empty map when it has
  // none.
  if (lookEdits_.empty()) return;

  if (!lookMap_.IsValid()) {
    lookMap_ = dng_hue_sat_map();
    // The edits are multiplied into existing entries, so a base profile without a look table needs
    // an identity table to start from.
    lookMap_.SetDivisions(36, 8, 16);
    lookMap_.EnsureWritable();
    TableEntry* deltas = lookMap_.SafeGetDeltas();
    for (uint32_t i = 0; i < lookMap_.DeltasCount(); ++i) deltas[i] = kIdentity;
  }
  TW_ASSERT(lookMap_.IsValid(), "bad look table");

  std::vector<LookEditRecord> records;
  for (const LookEdit& edit : lookEdits_) {
    const dng_vector_3& c = edit.first;
    const dng_vector_3& t = edit.second;
    // What the look map already makes of the source colour. All records are worked out before the
    // loop below changes the map, so one edit does not alter the measurement of another.
    const dng_vector_3 m = RGBVectorToHSV(
        ApplyHueSatMapToRGB(lookMap_, HSVVectorToRGB(c, false)), false);
    // A grey source, or a look map that turns the source grey, has no
    // ratio to keep: that edit is skipped rather than stopping the program.
    if (!(c[1] > 0.0) || !(c[2] > 0.0) || !(m[1] > 0.0) || !(m[2] > 0.0))
      continue;
    const float cHue = float(c[0]) * 60.0f;
    const float wanted = HueDifference(float(t[0]) * 60.0f, cHue);
    const float done = HueDifference(float(m[0]) * 60.0f, cHue);
    const float wantSat = float(t[1] / c[1]);
    const float wantVal = float(t[2] / c[2]);
    const float doneSat = float(m[1] / c[1]);
    const float doneVal = float(m[2] / c[2]);
    LookEditRecord record;
    record.color = c;
    // Only the change still missing is recorded. For saturation 0.5 with target 0.6 where the map
    // already gives 0.55, wantSat is 1.2 and doneSat 1.1; the record gets about 1.09, which times
    // the map's 1.1 gives 1.2.
    record.adjust = TableEntry{HueDifference(wanted, done), wantSat / doneSat,
                               wantVal / doneVal};
    records.push_back(record);
  }

  const uint32_t H = lookMap_.HueDivisions();
  const uint32_t S = lookMap_.SatDivisions();
  const uint32_t V = lookMap_.ValDivisions();
  for (uint32_t r = 0; r < H; ++r) {
    for (uint32_t s = 1; s < S; ++s) {
      for (uint32_t v = 1; v < V; ++v) {
        // Hue runs in sixths of the circle and stops short of 6, which would repeat 0; saturation
        // and value reach 1 at their last division. The loops start at 1, so S - 1 and V - 1 are
        // not zero here.
        const dng_vector_3 p(6.0 * r / H, double(s) / (S - 1),
                             double(v) / (V - 1));
        const TableEntry a = InterpolateLookEdits(p, records);
        const TableEntry e = lookMap_.GetDelta(r, s, v);
        const TableEntry out{FoldAngle(e.fHueShift + a.fHueShift),
                             e.fSatScale * a.fSatScale,
                             e.fValScale * a.fValScale};
        lookMap_.SetDelta(r, s, v, out);
        // Value division 0 repeats division 1, so the darkest colours get the same adjustment.
        if (v == 1) lookMap_.SetDelta(r, s, 0, out);
      }
    }
  }
}

void Recipe::ApplyColorEditToAdjustment(int32_t hue, int32_t sat,
                                        TableEntry& adjustment,
                                        const ColorEdit& edit) {
  if (!edit.Enabled) return;
  float w = 0.0f;
  // Saturation steps 0 to 2 get weight 0, which keeps near-greys free of the edit.
  if (sat >= 3) {
    w = ColorEditWeight(hue, sat, edit);
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
  }
  adjustment.fHueShift +=
      HueDifference(float(edit.TargetHue()), float(edit.SrcHue)) * w;
  // Scales move towards the edit's scale while hue shifts add up. From 1, two edits with scale 1.5
  // and weight 0.5 give 1.25 and then 1.375, so the order of edits with different scales matters.
  const float sat1 =
      adjustment.fSatScale + (edit.SatScale() - adjustment.fSatScale) * w;
  const float val1 =
      adjustment.fValScale + (edit.ValScale() - adjustment.fValScale) * w;
  adjustment.fSatScale = sat1 < 0.0f ? 0.0f : (sat1 > 100.0f ? 100.0f : sat1);
  adjustment.fValScale = val1 < 0.0f ? 0.0f : (val1 > 100.0f ? 100.0f : val1);
}

}  // namespace Project

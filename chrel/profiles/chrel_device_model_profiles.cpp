#include "chrel/profiles/chrel_device_model_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "chrel/core/chrel_calendar_time.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_device_links.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/profiles/chrel_transform_tag.h"

namespace chrel {

namespace {

constexpr uint32_t ModelSig(const char (&text)[5]) { return ChrelFourCC(text); }

constexpr double kModelTolerance = 0.0001;

// The day only, so that equal models made on one day give equal bytes.
ChrelProfileHeader DeviceModelHeader(uint32_t deviceClass, uint32_t space,
                                     uint32_t pcs, uint32_t intent) {
  ChrelCalendarTime now, day;
  // If the clock cannot be read, day keeps its default value and the profile is still made.
  if (ChrelCurrentCalendarTime(now)) {
    day.year = now.year;
    day.month = now.month;
    day.day = now.day;
  }
  return ChrelMakeEngineHeader(0x02100000, deviceClass, space, pcs, day,
                               intent);
}

// Rounds first and then saturates, so a scaled curve above full scale becomes 65535 instead of
// wrapping.
uint16_t Clamp16(double v) {
  return uint16_t(std::clamp(ChrelRoundToInt32(v), 0, 65535));
}

// 256 two-byte entries from a curve: its table scaled, or the ramp.
void FillCurveTable(ChrelGlobals* context, const ChrelCurveFunction& curve,
                    double scale, ChrelCurveTable& out) {
  auto* entries = static_cast<uint16_t*>(context->Allocate(256 * 2));
  out = {2, 256, entries};
  for (uint32_t i = 0; i < 256; ++i) {
    const double v = curve.kind == kChrelCurveTable256 && curve.table
                         ? curve.table[i]
                         : i / 255.0;
    entries[i] = Clamp16(v * scale);
  }
}

// Where the grid can be taken as it is: unit ranges everywhere in front of
// it, one size in every dimension, and a table small enough to be written.
bool GridIsPlain(const ChrelDeviceModel& model, uint32_t& dimensions) {
  if (model.kind == kChrelModelGrid4) {
    dimensions = 4;
    if (!model.grid4 || !ChrelIsUnitRanges(&model.fourthRange, 1)) return false;
  } else if (model.kind == kChrelModelGrid3) {
    dimensions = 3;
    if (!model.grid3) return false;
  } else {
    return false;
  }
  if (!ChrelIsUnitRanges(model.gridInputRanges, 3) ||
      !ChrelIsUnitRanges(model.gridNormRanges, dimensions) ||
      !ChrelIsUnitRanges(model.deviceRanges, 3)) {
    return false;
  }
  const uint32_t g = model.gridSize[0];
  for (uint32_t d = 1; d < dimensions; ++d)
    if (model.gridSize[d] != g) return false;
  // A lut holds its grid size in a byte, and all its sizes in 32 bits.
  if (g < 2 || g > 255) return false;
  // Counted in 64 bits, since 255 points in four dimensions exceed 32. The limit assumes two bytes
  // per sample whatever precision is used later: with four inputs, 137 points give 2113652166
  // bytes and pass, 138 do not.
  uint64_t samples = 3;
  for (uint32_t d = 0; d < dimensions; ++d) samples *= g;
  return samples * 2 <= 0x7FFFFFFFu;
}

// Expects plain to have its input curves removed and asks whether grid output v means L = 100v and
// a, b = 256v - 128, so that 0.5 stands for 50, 0, 0. The model's XYZ is compared with the Lab
// formula on 125 points.
bool GridHoldsLab(const ChrelDeviceModel& plain) {
  for (uint32_t i = 0; i <= 4; ++i)
    for (uint32_t j = 0; j <= 4; ++j)
      for (uint32_t k = 0; k <= 4; ++k) {
        double got[3], want[3];
        const double at[3] = {i / 4.0, j / 4.0, k / 4.0};
        double in[3];
        for (uint32_t c = 0; c < 3; ++c)
          in[c] =
              plain.deviceRanges[c].min +
              (plain.deviceRanges[c].max - plain.deviceRanges[c].min) * at[c];
        ChrelEvaluateDeviceModel(got, in[0], in[1], in[2], 0, false, plain);
        const double lab[3] = {100 * at[0], 256 * at[1] - 128,
                               256 * at[2] - 128};
        ChrelLabToXYZ(lab, want, plain.white);
        for (uint32_t c = 0; c < 3; ++c)
          if (std::fabs(got[c] - want[c]) > kModelTolerance) return false;
      }
  return true;
}

bool GridHoldsXYZ(const ChrelDeviceModel& plain) {
  if (!ChrelIsIdentityMatrix(plain.first) ||
      !ChrelAreIdentityCurves(plain.outputCurves, plain.outputRanges))
    return false;
  for (uint32_t k = 0; k < 9; ++k) {
    // Full scale of ICC's 16-bit XYZ encoding is 65535/32768, just under 2. With this diagonal and
    // the identities checked above, samples can be copied as encoded XYZ.
    const double want = k % 4 == 0 ? 65535.0 / 32768.0 : 0.0;
    if (std::fabs(plain.second[k] - want) > kModelTolerance) return false;
  }
  return true;
}

// The grid samples in lut order, first input outermost.
void* CopyGrid(ChrelGlobals* context, const ChrelDeviceModel& model,
               uint32_t dimensions, int32_t precision, uint32_t factor) {
  const size_t g = model.gridSize[0];
  const size_t plane = g * g * 3;  // the last two dimensions
  const size_t planes = dimensions == 4 ? g * g : g;
  void* samples = context->Allocate(planes * plane * size_t(precision));
  for (size_t p = 0; p < planes; ++p) {
    // A 4D grid is walked as g x g planes: with g = 9, p = 20 is plane 2 of cube 2.
    const uint8_t* from =
        dimensions == 4 ? model.grid4[p / g][p % g] : model.grid3[p];
    if (precision == 1) {
      std::copy(from, from + plane, static_cast<uint8_t*>(samples) + p * plane);
    } else {
      uint16_t* to = static_cast<uint16_t*>(samples) + p * plane;
      // A factor of 257 maps byte 255 to 65535, the full 16-bit scale; 256 maps it to 65280, which
      // is L 100 in the 16-bit Lab encoding of version 2 luts.
      for (size_t s = 0; s < plane; ++s) to[s] = uint16_t(from[s] * factor);
    }
  }
  return samples;
}

}  // namespace

ChrelProfileBytes ChrelFinishDeviceModelProfile(const ChrelString* description,
                                                ChrelGlobals* context,
                                                ChrelProfileWriter& writer) {
  (void)context;
  if (description != nullptr) {
    CDescriptionTag tag(description, nullptr);
    writer.AddTag(&tag);
    return writer.MakeProfileBytes();
  }
  // Without a description the bytes are made twice: the checksum of the unnamed profile goes into
  // its name, so equal bytes get an equal name.
  const ChrelProfileBytes first = writer.MakeProfileBytes();
  char text[64];
  std::snprintf(text, sizeof text, "Profile %u from PostScript CSA",
                ChrelCRC32(first.data(), first.size()));
  CDescriptionTag tag(nullptr, text);
  writer.AddTag(&tag);
  return writer.MakeProfileBytes();
}

// Returns false before touching writer, so the caller can go on with the same writer. The model's
// grid curves become the input tables, its grid the samples and its input curves the output
// tables.
bool ChrelMakeDeviceModelLutProfile(const ChrelDeviceModel& model,
                                    uint32_t space, ChrelProfileWriter& writer,
                                    const ChrelString* description,
                                    ChrelGlobals* context,
                                    ChrelProfileBytes& result) {
  uint32_t dimensions = 0;
  if (!GridIsPlain(model, dimensions)) return false;

  // What lies behind the grid, on its own.
  ChrelDeviceModel plain = model;
  // Kind 2 makes the evaluation start at the input curves; with those cleared, grid outputs go
  // straight into the first matrix.
  plain.kind = kChrelModelCurves;
  for (ChrelCurveFunction& curve : plain.inputCurves) curve = {};
  const bool lab = GridHoldsLab(plain);
  if (!lab && !GridHoldsXYZ(plain)) return false;

  ChrelLutDescription d(context);
  d.inputSpace = space;
  d.outputSpace = lab ? ModelSig("Lab ") : ModelSig("XYZ ");
  d.inputs = dimensions;
  d.outputs = 3;
  for (uint32_t c = 0; c < dimensions; ++c)
    FillCurveTable(context, model.gridCurves[c], 65535, d.inputTables[c]);
  d.gridPoints = model.gridSize[0];
  d.precision = lab && model.precision != 2 ? 1 : 2;
  d.samples =
      CopyGrid(context, model, dimensions, d.precision, lab ? 256 : 257);
  for (uint32_t c = 0; c < 3; ++c) {
    // GridHoldsLab reads byte n as 256n/255 - 128, while 8-bit ICC Lab means n - 128; the factor
    // 256/255 makes up the difference. On the ramp the last entry would be 65792 and saturates at
    // 65535.
    const double s = lab && c > 0 ? 65535.0 * 256 / 255 : 65535.0;
    FillCurveTable(context, model.inputCurves[c], s, d.outputTables[c]);
  }

  if (!lab) writer.SetConnectionSpace(ModelSig("XYZ "));
  CTransformTag tag(ModelSig("A2B0"));
  tag.SetFromLutDescription(d);
  writer.AddTag(&tag);
  result = ChrelFinishDeviceModelProfile(description, context, writer);
  return true;
}

ChrelProfileBytes ChrelMakeDeviceModelProfile(ChrelGlobals* context,
                                              const ChrelDeviceModel& model,
                                              uint32_t intent,
                                              const ChrelString* description) {
  ChrelDeviceModel copy = model;
  double white[3] = {kChrelD50White[0], kChrelD50White[1], kChrelD50White[2]};
  const uint32_t space = ChrelClassifyDeviceModel(copy);
  if (intent == kChrelIntentAbsoluteColorimetric && space != ModelSig("XYZ ")) {
    double w[3];
    ChrelFindDeviceWhite(w, copy);
    // The scaling divides by w, so a white with a component of 0 leaves the model as it is and D50
    // in the white tag.
    if (w[0] > 0 && w[1] > 0 && w[2] > 0) {
      // Absolute intent: the device's own white becomes D50.
      for (int r = 0; r < 3; ++r) {
        // Element 3c + r belongs to output r, so that output is scaled as a whole: a device Y of
        // 0.8 against a D50 Y of 1 multiplies its three coefficients by 1.25.
        for (int c = 0; c < 3; ++c) copy.second[3 * c + r] *= white[r] / w[r];
      }
      // Has to follow the loop above, which still reads D50 from white; from here on it holds the
      // device white for the tag.
      for (int r = 0; r < 3; ++r) white[r] = w[r];
    }
  }

  // The curves may point into the extraction's own tables: kept in place.
  auto matrixTRC = std::make_unique<ChrelMatrixTRC>();
  bool exact = false;
  uint8_t tables[768];
  enum class Form { kMatrix, kGray, kLab, kLut } form;
  uint32_t deviceClass = ModelSig("scnr");
  uint32_t profileSpace = space;
  uint32_t pcs = ModelSig("Lab ");
  // The first form that fits wins and the lut takes what is left. Gray cannot pass the extraction,
  // and the Lab test also fills tables for the clamps below.
  if (ChrelExtractMatrixTRC(copy, space, *matrixTRC)) {
    form = Form::kMatrix;
    pcs = ModelSig("XYZ ");
    if (space == ModelSig("RGB ")) deviceClass = ModelSig("mntr");
  } else if (copy.kind == kChrelModelGray) {
    form = Form::kGray;
    pcs = ModelSig("XYZ ");
    deviceClass = ModelSig("prtr");
  } else if (ChrelIsLabModel(copy, exact, tables)) {
    form = Form::kLab;
    profileSpace = ModelSig("Lab ");
    if (exact) deviceClass = ModelSig("spac");
  } else {
    form = Form::kLut;
  }

  ChrelProfileWriter writer(
      context, DeviceModelHeader(deviceClass, profileSpace, pcs, intent));
  CCopyrightTag copyright(int32_t(writer.Header().date.year));
  CXYZTag whiteTag(ModelSig("wtpt"), white, true);
  writer.AddTag(&copyright);
  writer.AddTag(&whiteTag);

  switch (form) {
    case Form::kMatrix: {
      ChrelMatrix3by4 adaptation, colorants;
      // ICC colorants are relative to D50, so the matrix is adapted from the model's own white
      // before its columns are written.
      if (!MakeBradfordAdaptation(adaptation, copy.white, kChrelD50White))
        ThrowChrelException(kChrelBadParameter);
      ChrelMatrix3by4::Concat(colorants, adaptation, matrixTRC->matrix);
      colorants.Quantize(65536);
      static constexpr uint32_t kTRC[3] = {ModelSig("rTRC"), ModelSig("gTRC"),
                                           ModelSig("bTRC")};
      static constexpr uint32_t kXYZ[3] = {ModelSig("rXYZ"), ModelSig("gXYZ"),
                                           ModelSig("bXYZ")};
      // Declared outside the loops so that the tags still exist when the bytes are made.
      std::unique_ptr<CTRCTag> curves[3];
      std::unique_ptr<CXYZTag> columns[3];
      for (int c = 0; c < 3; ++c) {
        curves[c] = std::make_unique<CTRCTag>(kTRC[c]);
        curves[c]->SetCurveFunction(&matrixTRC->curves[c],
                                    matrixTRC->scales[c]);
        writer.AddTag(curves[c].get());
      }
      for (int c = 0; c < 3; ++c) {
        columns[c] = std::make_unique<CXYZTag>(
            kXYZ[c], colorants.c[0][c], colorants.c[1][c], colorants.c[2][c]);
        writer.AddTag(columns[c].get());
      }
      return ChrelFinishDeviceModelProfile(description, context, writer);
    }
    case Form::kGray: {
      CTRCTag gray(ModelSig("kTRC"));
      gray.SetDeviceModel(&copy);
      writer.AddTag(&gray);
      return ChrelFinishDeviceModelProfile(description, context, writer);
    }
    case Form::kLab: {
      // An exact Lab model has class spac and gets both directions; one with narrower ranges gets
      // a single direction, with its limits applied by the clamp tables.
      CTransformTag lut =
          exact ? CTransformTag(ModelSig("A2B0"), ModelSig("B2A0"))
                : CTransformTag(ModelSig("A2B0"));
      lut.SetPrecision(1);
      lut.SetSpaces(ModelSig("Lab "), ModelSig("Lab "));
      ChrelCurveTable clamps[3];
      if (!exact) {
        for (int c = 0; c < 3; ++c) {
          clamps[c] = {1, 256, tables + 256 * c};
          lut.SetInputTable(uint32_t(c), &clamps[c]);
        }
      }
      writer.AddTag(&lut);
      return ChrelFinishDeviceModelProfile(description, context, writer);
    }
    case Form::kLut:
      break;
  }
  // Takes the grid as it stands where possible. Otherwise the writer is unchanged, and the tag
  // below is given the whole model instead.
  ChrelProfileBytes direct;
  if (ChrelMakeDeviceModelLutProfile(copy, space, writer, description, context,
                                     direct))
    return direct;
  CTransformTag lut(ModelSig("A2B0"));
  lut.SetDeviceModel(&copy, space);
  lut.SetSpaces(space, ModelSig("Lab "));
  writer.AddTag(&lut);
  return ChrelFinishDeviceModelProfile(description, context, writer);
}

}  // namespace chrel

/*
 * Turns curves and profile colour maps into lookup tables and runs pixels through them. The 1-D
 * stage builds its table when it is appended, so the source function is needed only until then;
 * the colour stage owns its map and expands it in Prepare, which must run before Process32. The
 * append functions leave the pipe untouched when the function is an identity or the profile has no
 * usable map.
 */
#include "fk/color/fk_table_stages.h"

#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_camera_profile.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_adjust_set.h"

fk_stage_1d_table::fk_stage_1d_table() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
}

fk_stage_1d_table::~fk_stage_1d_table() = default;

void fk_stage_1d_table::Initialize(dng_host& host,
                                   const dng_1d_function& function,
                                   uint32_t planes) {
  // Process16 loops over fDstPlanes, so this count also sets how many planes are changed; any
  // other count throws before the table is built.
  if (planes != 1 && planes != 3) ThrowProgramError("table stage planes");
  fDstPlanes = planes;
  fLookup.Build(host, function, false);
}

const uint16_t* fk_stage_1d_table::Lookup() const { return fLookup.Data(); }

void fk_stage_1d_table::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                  const dng_rect_int32& a) {
  const uint16_t* table = Lookup();
  const uint32_t cols = a.W();
  for (int32_t r = a.t; r < a.b; ++r)
    for (uint32_t p = 0; p < fDstPlanes; ++p) {
      // Both sample formats are accepted, and each has its own kernel for reading the same table.
      // Source and destination are the same row, as fInPlace promises.
      if (b.IsSigned()) {
        int16_t* row = b.Signed(r, a.l, p);
        gFkKernels.LookupTable16(row, row, cols, table);
      } else {
        uint16_t* row = b.Unsigned(r, a.l, p);
        gFkKernels.Map16Row(row, row, cols, table);
      }
    }
}

void Append1DTableStage(dng_host& host, fk_pipe& pipe,
                        const dng_1d_function& function, uint32_t planes) {
  if (function.IsIdentity()) return;
  auto stage = std::make_unique<fk_stage_1d_table>();
  stage->Initialize(host, function, planes);
  pipe.Append(std::move(stage));
}

void AppendInverse1DTableStage(dng_host& host, fk_pipe& pipe,
                               const dng_1d_function& function,
                               uint32_t planes) {
  // The inverse of an identity is an identity too, so the forward function can be tested before
  // the wrapper is made.
  if (function.IsIdentity()) return;
  const dng_1d_inverse inverse(function);
  auto stage = std::make_unique<fk_stage_1d_table>();
  stage->Initialize(host, inverse, planes);
  pipe.Append(std::move(stage));
}

void ExpandHueSatMap(const dng_hue_sat_map& map, float* out) {
  const uint32_t hues = map.HueDivisions();
  const uint32_t sats = map.SatDivisions();
  const uint32_t vals = map.ValDivisions();
  for (uint32_t v = 0; v < vals; ++v)
    for (uint32_t h = 0; h <= hues; ++h)
      for (uint32_t s = 0; s < sats; ++s) {
        // The extra row h == hues wraps to hue 0, so a kernel can interpolate past the last hue
        // without wrapping. Shifts go from degrees to sixths of a turn: 30 degrees becomes 0.5.
        const dng_hue_sat_map::HSBModify e = map.GetDelta(h % hues, s, v);
        *out++ = e.fHueShift * 0.016666668f;
        *out++ = e.fSatScale;
        *out++ = e.fValScale;
        *out++ = 0.0f;
      }
}

fk_stage_color_table::fk_stage_color_table(std::unique_ptr<dng_hue_sat_map> map,
                                           float encodeScale, bool srgbEncoded)
    : fMap(std::move(map)),
      fEncodeScale(encodeScale),
      fSRGBEncoded(srgbEncoded) {
  fDstPlanes = 3;
}

fk_stage_color_table::~fk_stage_color_table() = default;

void fk_stage_color_table::Prepare(fk_pipe& pipe, uint32_t threadCount,
                                   uint32_t bufferKind,
                                   const dng_point_int32& dstTileSize,
                                   const dng_rect_int32& dstArea,
                                   dng_memory_allocator& allocator,
                                   dng_abort_sniffer* sniffer) {
  fk_stage_simple_32::Prepare(pipe, threadCount, bufferKind, dstTileSize,
                              dstArea, allocator, sniffer);
  if (!fMap || !fMap->HasValidTable()) ThrowProgramError("colour table");
  fMap->GetDivisions(fHueDivisions, fSatDivisions, fValDivisions);
  // The product is formed in 64 bits because NewBlock is given a 32-bit size, and a wrapped size
  // would give a block too small for the expansion. A 90 x 30 x 1 map needs 91 * 30 * 1 * 4 * 4 =
  // 43680 bytes.
  const uint64_t bytes = uint64_t(fHueDivisions + 1) * fSatDivisions *
                         fValDivisions * 4 * sizeof(float);
  if (bytes > 0xFFFFFFFFu) ThrowOutOfMemory();
  fTable = allocator.NewBlock(uint32_t(bytes));
  ExpandHueSatMap(*fMap, static_cast<float*>(fTable->Data()));
  // The sRGB tables do not depend on the map, so they are built at the first Prepare that needs
  // them and kept, unlike fTable.
  if (fSRGBEncoded && fSRGBEncode.IsEmpty()) {
    const dng_1d_function& encode = dng_function_GammaEncode_sRGB::Get();
    const dng_1d_inverse decode(encode);
    fSRGBEncode.BuildFromFunction(allocator, encode);
    fSRGBDecode.BuildFromFunction(allocator, decode);
  }
}

void fk_stage_color_table::Encode(float* p, uint32_t count, bool decode) const {
  // The pipe's values are the map's over the encode scale: the curve runs
  // on the map's values, and the result goes back to the pipe's scale.
  // Hue and saturation do not change with that scale, and the 3-D kernels
  // apply it to the value again.
  const dng_1d_table& table = decode ? fSRGBDecode : fSRGBEncode;
  const float in = fEncodeScale;
  const float out = 1.0f / fEncodeScale;
  for (uint32_t i = 0; i < count; ++i) {
    const float x = p[i] * in;
    // With an encode scale of 2, a sample of 0.25 becomes 0.5, encodes to about 0.735 and is
    // stored as about 0.368. A sample of 0.5 scales to exactly 1 and is left alone.
    if (x > 0.0f && x < 1.0f) p[i] = table.InterpolateAt(x) * out;
  }
}

const float* fk_stage_color_table::ExpandedTable() const {
  return fTable ? static_cast<const float*>(fTable->Data()) : nullptr;
}

void fk_stage_color_table::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                     const dng_rect_int32& a) {
  const float* table = ExpandedTable();
  if (!table) ThrowProgramError("colour table not prepared");
  for (int32_t r = a.t; r < a.b; ++r) {
    float* p0 = b.Pixel(r, a.l, 0);
    float* p1 = b.Pixel(r, a.l, 1);
    float* p2 = b.Pixel(r, a.l, 2);
    if (fSRGBEncoded)
      for (float* p : {p0, p1, p2}) Encode(p, a.W(), false);
    // With a single value slice the value picks no table entry, so the 2-D kernel needs no encode
    // scale.
    if (fValDivisions == 1)
      gFkKernels.HueSatMap2D(p0, p1, p2, 1, a.W(), b.RowStep(), table,
                             fHueDivisions, fSatDivisions);
    else
      gFkKernels.HueSatMap3D(p0, p1, p2, 1, a.W(), b.RowStep(), table,
                             fHueDivisions, fSatDivisions, fValDivisions,
                             fEncodeScale);
    if (fSRGBEncoded)
      for (float* p : {p0, p1, p2}) Encode(p, a.W(), true);
  }
}

void AppendHueSatMapStage(dng_host& host, fk_pipe& pipe,
                          const fk_negative& negative,
                          const fk_adjust_set& settings, double encodeScale) {
  const dng_camera_profile* profile =
      negative.ProfileByNameDigest(settings.fCameraProfile, true);
  if (!profile) return;
  // The map is interpolated for one white, so a change of white balance needs a newly appended
  // stage.
  std::unique_ptr<dng_hue_sat_map> map =
      profile->InterpolatedHueSatMap(SettingsWhite(host, negative, settings));
  if (!map) return;
  const bool srgb =
      profile->ExtraTags().fHueSatMapEncoding == kProfileEncodingSRGB;
  pipe.Append(std::make_unique<fk_stage_color_table>(std::move(map),
                                                     float(encodeScale), srgb));
}

void AppendLookTableStage(dng_host&, fk_pipe& pipe, const fk_negative& negative,
                          const fk_adjust_set& settings) {
  const dng_camera_profile* profile =
      negative.ProfileByNameDigest(settings.fCameraProfile, true);
  if (!profile || !profile->LookTable().HasValidTable()) return;
  // The copy shares the profile's reference-counted entries.
  auto map = std::make_unique<dng_hue_sat_map>(profile->LookTable());
  // The look table has its own encoding tag, so one profile can have one of its two stages encoded
  // and the other not.
  const bool srgb =
      profile->ExtraTags().fLookTableEncoding == kProfileEncodingSRGB;
  pipe.Append(
      std::make_unique<fk_stage_color_table>(std::move(map), 1.0f, srgb));
}

// The 1-D table stage and the hue/saturation table stage: when installers
// append nothing, how the expanded table is laid out, the kernels' edge
// cells, and the SSE2 forms against the portable ones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_hue_sat_map.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/color/fk_hue_sat_lookup.h"
#include "fk/color/fk_table_stages.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_adjust_set.h"
#include "tests/fk/color_test_support.h"
#include "tests/fk/pipe_test_support.h"

namespace color_table_stages_test {

// Identity functions must cost no stage in either direction. The sRGB curve then goes into the
// same, still empty pipe, so the forward stage is at index 0 and the inverse at 1, each with the
// plane count passed as the last argument.
TEST(TableStages, IdentityFunctionsAppendNothing) {
  dng_host host;
  fk_pipe pipe;
  Append1DTableStage(host, pipe, dng_1d_identity::Get(), 3);
  AppendInverse1DTableStage(host, pipe, dng_1d_identity::Get(), 1);
  EXPECT_EQ(pipe.StageCount(), 0u);
  Append1DTableStage(host, pipe, dng_function_GammaEncode_sRGB::Get(), 3);
  AppendInverse1DTableStage(host, pipe, dng_function_GammaEncode_sRGB::Get(),
                            1);
  ASSERT_EQ(pipe.StageCount(), 2u);
  EXPECT_EQ(pipe.Stage(0)->fDstPlanes, 3u);
  EXPECT_EQ(pipe.Stage(1)->fDstPlanes, 1u);
}

TEST(TableStages, OneDTableMapsSignedAndUnsignedSamples) {
  dng_host host;
  fk_stage_1d_table stage;
  stage.Initialize(host, dng_function_GammaEncode_sRGB::Get(), 3);
  dng_1d_table table;
  table.BuildFromFunction(host.Allocator(),
                          dng_function_GammaEncode_sRGB::Get());
  // One entry for each 16-bit input, filled from the table class directly, so the stage is checked
  // against a result it did not compute.
  std::vector<uint16_t> expect(65536);
  table.ExpandToUInt16(expect.data());
  for (bool isSigned : {true, false}) {
    const dng_rect_int32 area(0, 0, 2, 11);
    const uint32_t size = fk_pipe_buffer_16::SpaceNeeded({2, 11}, 3);
    std::vector<uint8_t> memory(size + 16);
    // Skips to the next 16-byte boundary. An address ending in 5 moves on by 11 and an aligned one
    // by (16 - 0) % 16 = 0; at most 15 of the 16 spare bytes are used, so size bytes still fit.
    void* data = memory.data() + (16 - (uintptr_t(memory.data()) & 15)) % 16;
    fk_pipe_buffer_16 buffer;
    buffer.Initialize(area, 3, data, size, isSigned);
    // The largest value is 40000 + 3000 + 970 = 43970, so nothing wraps, and the inputs fall on
    // both sides of 32768, where the signed form changes sign.
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 11; ++c)
          *buffer.Unsigned(r, c, p) = uint16_t(p * 20000 + r * 3000 + c * 97);
    fk_pipe pipe;
    stage.Process16(pipe, 0, buffer, area);
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 11; ++c) {
          // The stage works in place and has overwritten the input, so the input is computed again
          // from the same formula.
          const uint16_t in = uint16_t(p * 20000 + r * 3000 + c * 97);
          // Signed buffers hold samples with the top bit flipped: raw 0x0000 stands for 32768 and
          // must read entry 32768. The result is stored in the same form and is flipped back
          // before comparing.
          const uint16_t u = isSigned ? uint16_t(in ^ 0x8000) : in;
          const uint16_t want = expect[u];
          const uint16_t got = *buffer.Unsigned(r, c, p);
          EXPECT_EQ(isSigned ? uint16_t(got ^ 0x8000) : got, want);
        }
  }
}

// A small map whose entries say where they sit.
dng_hue_sat_map MakeMap(uint32_t hues, uint32_t sats, uint32_t vals) {
  // The hue shift encodes hue and saturation index, and the value scale also depends on the slice,
  // so a read from the wrong cell tends to show as a wrong number. At hue 2, saturation 1, value 1
  // the entry is a shift of 12.5 degrees and scales of 1.12 and 0.96.
  dng_hue_sat_map map;
  map.SetDivisions(hues, sats, vals);
  for (uint32_t v = 0; v < vals; ++v)
    for (uint32_t h = 0; h < hues; ++h)
      for (uint32_t s = 0; s < sats; ++s)
        map.SetDelta(h, s, v,
                     {float(6.0 * h + 0.5 * s),
                      1.0f + 0.1f * float(s) + 0.01f * float(h),
                      1.0f - 0.05f * float(v) + 0.01f * float(s)});
  return map;
}

TEST(TableStages, ExpandedTableRepeatsTheFirstHueRowPerSlice) {
  const dng_hue_sat_map map = MakeMap(3, 2, 2);
  // Each slice has one hue row more than the map, and each entry takes four floats: 4 * 2 * 2 * 4
  // = 64 in all.
  std::vector<float> table((3 + 1) * 2 * 2 * 4);
  ExpandHueSatMap(map, table.data());
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t h = 0; h <= 3; ++h)
      for (uint32_t s = 0; s < 2; ++s) {
        // Value varies slowest, then hue, then saturation. The last entry, v = 1, h = 3, s = 1,
        // starts at ((4 + 3) * 2 + 1) * 4 = 60.
        const float* e = &table[((v * 4 + h) * 2 + s) * 4];
        // Row 3 wraps to hue 0, which lets interpolation run past the last hue without a special
        // case.
        const dng_hue_sat_map::HSBModify d = map.GetDelta(h % 3, s, v);
        // Degrees become sextants, the hue unit of the kernels: 12.5 degrees is stored as about
        // 0.208.
        EXPECT_FLOAT_EQ(e[0], d.fHueShift * 0.016666668f);
        EXPECT_EQ(e[1], d.fSatScale);
        EXPECT_EQ(e[2], d.fValScale);
        EXPECT_EQ(e[3], 0.0f);
      }
}

TEST(TableStages, EdgeCellsTakeFractionOne) {
  const dng_hue_sat_map map = MakeMap(4, 3, 3);
  std::vector<float> table((4 + 1) * 3 * 3 * 4);
  ExpandHueSatMap(map, table.data());
  // Reads the expanded table by value, hue, saturation and component; the 5 is the four hues plus
  // the repeated row.
  auto at = [&](uint32_t v, uint32_t h, uint32_t s, uint32_t k) {
    return table[((v * 5 + h) * 3 + s) * 4 + k];
  };
  // Hue exactly 6 reads the copied first row.
  fk_hue_sat::modifiers m =
      fk_hue_sat::Lookup(6.0f, 0.0f, 0.5f, table.data(), 4, 3, 1, 1.0f, false);
  // Hue 6 is a full turn, 6 * 4 / 6 = 4, one past the last real row. Staying on row 3 would give a
  // saturation scale of 1.03 instead of the first row's 1.0.
  EXPECT_FLOAT_EQ(m.hueShift, at(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(m.satScale, at(0, 0, 0, 1));
  // Saturation 1 reads the last column.
  m = fk_hue_sat::Lookup(0.0f, 1.0f, 0.5f, table.data(), 4, 3, 1, 1.0f, false);
  // 1.0 * (3 - 1) = 2 is the last column, with scale 1.2. There is no column after it to
  // interpolate towards, so the cell before it is used with fraction one.
  EXPECT_FLOAT_EQ(m.satScale, at(0, 0, 2, 1));
  // A value above 1 / encode scale reads the last slice.
  m = fk_hue_sat::Lookup(0.0f, 0.0f, 3.0f, table.data(), 4, 3, 3, 0.5f, true);
  // 3.0 * 0.5 = 1.5 is beyond the encoded range and is held at the last slice.
  EXPECT_FLOAT_EQ(m.valScale, at(2, 0, 0, 2));
  m = fk_hue_sat::Lookup(0.0f, 0.0f, 1.0f, table.data(), 4, 3, 3, 0.5f, true);
  // The value encodes to 0.5, and 0.5 * (3 - 1) = 1 hits slice 1 exactly. The expected expression
  // reduces to that slice's entry.
  EXPECT_FLOAT_EQ(m.valScale, 0.5f * (at(0, 0, 0, 2) + at(1, 0, 0, 2)) +
                                  0.5f * (at(1, 0, 0, 2) - at(0, 0, 0, 2)));
}

TEST(TableStages, HueSatKernelAppliesShiftAndScales) {
  // One hue and two saturation divisions: a constant modifier.
  dng_hue_sat_map map;
  map.SetDivisions(1, 2, 1);
  // Both columns carry the same modifier, so interpolation cannot affect the result.
  for (uint32_t s = 0; s < 2; ++s) map.SetDelta(0, s, 0, {60.0f, 0.5f, 1.0f});
  std::vector<float> table(2 * 2 * 4);
  ExpandHueSatMap(map, table.data());
  fktest::Planes<float> p(3, 1, 1);
  p.At(0, 0, 0) = 1.0f;  // pure red: hue 0, saturation 1
  p.At(1, 0, 0) = 0.0f;
  p.At(2, 0, 0) = 0.0f;
  fk_color_kernels::HueSatMap2D(p.Plane(0), p.Plane(1), p.Plane(2), 1, 1,
                                p.RowStep(), table.data(), 1, 2);
  // Hue one sextant on (yellow), saturation halved.
  EXPECT_NEAR(p.At(0, 0, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(p.At(1, 0, 0), 1.0f, 1e-6f);
  // With value 1 and saturation 0.5 the smallest component is 1 * (1 - 0.5) = 0.5, and for yellow
  // that is blue.
  EXPECT_NEAR(p.At(2, 0, 0), 0.5f, 1e-6f);
}

// The counters are globals because the kernel suite holds plain function pointers, which cannot
// carry captured state.
int gCalls2D = 0;
int gCalls3D = 0;
void Count2D(float*, float*, float*, uint32_t, uint32_t, int32_t, const float*,
             uint32_t, uint32_t) {
  ++gCalls2D;
}
void Count3D(float*, float*, float*, uint32_t, uint32_t, int32_t, const float*,
             uint32_t, uint32_t, uint32_t, float) {
  ++gCalls3D;
}

TEST(TableStages, OneValueDivisionUsesTheTwoDimensionalKernel) {
  // The suite is global, so the counting kernels go in before the stage is built and the saved
  // copy must go back at the end. The checks in the loop are EXPECTs for that reason: a failing
  // ASSERT would return early and leave the replacements in place for later tests.
  const fk_kernel_suite saved = gFkKernels;
  gFkKernels.HueSatMap2D = Count2D;
  gFkKernels.HueSatMap3D = Count3D;
  for (uint32_t vals : {1u, 3u}) {
    gCalls2D = gCalls3D = 0;
    fk_stage_color_table stage(
        std::make_unique<dng_hue_sat_map>(MakeMap(6, 3, vals)), 7.0f);
    fk_pipe pipe;
    fktest::ExactAllocator allocator;
    stage.Prepare(pipe, 1, kPipeBufferKind32, {4, 4}, {0, 0, 4, 4}, allocator,
                  nullptr);
    std::vector<float> memory(fk_pipe_buffer_32::SpaceNeeded({4, 4}, 3) / 4 +
                              4);
    fk_pipe_buffer_32 buffer;
    // The same alignment step counted in floats: an address 4 bytes past a boundary skips 3
    // floats, 12 bytes, to reach the next one.
    void* data = memory.data() + (4 - (uintptr_t(memory.data()) & 15) / 4) % 4;
    buffer.Initialize({0, 0, 4, 4}, 3, data,
                      fk_pipe_buffer_32::SpaceNeeded({4, 4}, 3));
    stage.Process32(pipe, 0, buffer, {0, 0, 4, 4});
    // Four calls for a four-row area, all to one kernel; the other counter must stay at zero.
    EXPECT_EQ(gCalls2D, vals == 1 ? 4 : 0);
    EXPECT_EQ(gCalls3D, vals == 1 ? 0 : 4);
  }
  gFkKernels = saved;
}

TEST(TableStages, ProfilesWithoutMapsAppendNothing) {
  fk_host host;
  std::unique_ptr<fk_negative> negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Plain");
  // The profile has a colour matrix but no hue/saturation maps and no look table, so neither
  // installer has anything to apply.
  profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  negative->AddProfile(std::move(profile));
  fk_adjust_set settings;
  fk_pipe pipe;
  AppendHueSatMapStage(host, pipe, *negative, settings, 1.0);
  AppendLookTableStage(host, pipe, *negative, settings);
  EXPECT_EQ(pipe.StageCount(), 0u);
}

// A pixel with a negative component has saturation above 1; the lookup
// takes the last column as it is instead of interpolating on past it
// (which here would shift the hue by 12 x 2.5 x 29 degrees).
TEST(TableStages, SaturationAboveOneTakesTheLastColumn) {
  dng_hue_sat_map map;
  map.SetDivisions(6, 30, 1);
  // Just the last column shifts the hue, so the result shows directly how much of that column was
  // applied.
  for (uint32_t h = 0; h < 6; ++h)
    for (uint32_t s = 0; s < 30; ++s)
      map.SetDelta(h, s, 0, {s == 29 ? 12.0f : 0.0f, 1.0f, 1.0f});
  std::vector<float> table((6 + 1) * 30 * 4);
  ExpandHueSatMap(map, table.data());
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    // Four equal pixels so that the SSE2 form takes them as one group:
    // magenta (hue 300) with green below zero, saturation 1.5.
    fktest::Planes<float> p(3, 1, 4);
    for (uint32_t c = 0; c < 4; ++c) {
      p.At(0, 0, c) = 0.5f;
      p.At(1, 0, c) = -0.25f;
      p.At(2, 0, c) = 0.5f;
    }
    k->HueSatMap2D(p.Plane(0), p.Plane(1), p.Plane(2), 1, 4, p.RowStep(),
                   table.data(), 6, 30);
    for (uint32_t c = 0; c < 4; ++c) {
      float h, sat, v;
      RGBToHueSatVal(p.At(0, 0, c), p.At(1, 0, c), p.At(2, 0, c), h, sat, v);
      // The start is hue 300 with saturation (0.5 + 0.25) / 0.5 = 1.5. The last column adds its 12
      // degrees once, giving 312, or 5.2 sextants. The resulting saturation is limited to 1, while
      // the value stays 0.5.
      EXPECT_NEAR(h * 60.0f, 312.0f, 0.01f) << c;
      EXPECT_NEAR(sat, 1.0f, 1e-5f) << c;
      EXPECT_NEAR(v, 0.5f, 1e-5f) << c;
    }
  }
}

TEST(TableStages, SSE2HueSatKernelsMatchPortableInTheLastBits) {
  const fk_kernel_suite& sse2 = SSE2KernelSuite();
  // Equal pointers mean that the SSE2 suite holds the portable kernel, and comparing it with
  // itself would prove nothing.
  if (sse2.HueSatMap2D == PortableKernelSuite().HueSatMap2D)
    GTEST_SKIP() << "no SSE2 forms in this build";
  const dng_hue_sat_map map = MakeMap(6, 4, 3);
  std::vector<float> table((6 + 1) * 4 * 3 * 4);
  ExpandHueSatMap(map, table.data());
  for (bool threeD : {false, true}) {
    // 27 columns make six groups of four and three left over, so the pixels after the last full
    // group are compared as well.
    fktest::Planes<float> a(3, 3, 27);
    fktest::Planes<float> b(3, 3, 27);
    fktest::Noise noise(21);
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 27; ++c)
          a.At(k, r, c) = b.At(k, r, c) = noise.Unit();
    // With equal components the maximum minus the minimum is zero, so hue has no defined value and
    // the kernels must not divide by that difference.
    a.At(0, 0, 0) = a.At(1, 0, 0) = a.At(2, 0, 0) = 0.25f;  // gray
    b.At(0, 0, 0) = b.At(1, 0, 0) = b.At(2, 0, 0) = 0.25f;
    if (threeD) {
      // With an encode scale of 1.3, values above 1 / 1.3, about 0.77, exceed the encoded range
      // and exercise the limit at the last slice.
      fk_color_kernels::HueSatMap3D(a.Plane(0), a.Plane(1), a.Plane(2), 3, 27,
                                    a.RowStep(), table.data(), 6, 4, 3, 1.3f);
      sse2.HueSatMap3D(b.Plane(0), b.Plane(1), b.Plane(2), 3, 27, b.RowStep(),
                       table.data(), 6, 4, 3, 1.3f);
    } else {
      fk_color_kernels::HueSatMap2D(a.Plane(0), a.Plane(1), a.Plane(2), 3, 27,
                                    a.RowStep(), table.data(), 6, 4);
      sse2.HueSatMap2D(b.Plane(0), b.Plane(1), b.Plane(2), 3, 27, b.RowStep(),
                       table.data(), 6, 4);
    }
    // The two forms may round differently, hence a tolerance. ASSERT stops at the first mismatch
    // instead of reporting up to 243 samples.
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 27; ++c)
          ASSERT_NEAR(a.At(k, r, c), b.At(k, r, c), 1e-5f)
              << threeD << " " << k << " " << r << " " << c;
  }
}

}  // namespace color_table_stages_test

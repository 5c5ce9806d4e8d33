/*
 * Checks that the optimised matrix transforms give the same pixels as the kernels they are built
 * on. Three forms are filled with simple ramps and one shared matrix, then each is run twice:
 * through a transform made from it by the factory function, and directly through the kernel.
 * Colour samples may differ by one step, and the pad or low byte is not compared.
 */
#include "chrel/optimized/chrel_matrix_transforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chrel/kernels/optimized_matrix_kernels.h"
#include "chrel_fixture.h"
#include "transform_test_util.h"

using namespace chrel;
using chreltest::C;

namespace matrix_transforms_test {

class MatrixTransformsTest : public chreltest::ChrelHoldingTest {};

// Each class evaluates its native layouts exactly as its kernel does.
TEST_F(MatrixTransformsTest, ClassesRunTheirKernels) {
  auto toXYZ = std::make_unique<ChrelRGBToXYZForm>();
  auto fromXYZ = std::make_unique<ChrelXYZToRGBForm>();
  auto rgb = std::make_unique<ChrelRGBToRGBForm>();
  std::memset(rgb.get(), 0, sizeof *rgb);
  for (int k = 0; k < 3; ++k) {
    // Entry 255 holds 255 * 64 = 16320. The same ramp goes into two forms so that their input
    // stages match.
    for (int i = 0; i < 256; ++i)
      toXYZ->input[k][i] = rgb->input[k][i] = uint16_t(i * 64);
    for (int i = 0; i < 4097; ++i)
      fromXYZ->output[k][i] = rgb->output8[k][i] = uint8_t(i >> 4);
  }
  const int16_t m[9] = {20000, 8000, 4000, 6000, 16384, 2000, 0, 3000, 30000};
  std::memcpy(toXYZ->matrix, m, sizeof m);
  std::memcpy(fromXYZ->matrix, m, sizeof m);
  std::memcpy(rgb->matrix, m, sizeof m);

  // With 37 pixels, code that works in blocks of two, four or eight also has a remainder to
  // handle.
  std::vector<uint32_t> prgb(37);
  // The multiplier spreads the values over the three colour bytes, and the mask clears the low
  // byte, which holds no colour here.
  for (size_t i = 0; i < prgb.size(); ++i)
    prgb[i] = uint32_t(i * 0x01234567u) & 0xFFFFFF00u;

  auto* a = Hold(ChrelMakeOptimizedMatrixRGBtoXYZ(context_, true, *toXYZ));
  EXPECT_TRUE(a->DestinationFlatXYZ());
  EXPECT_EQ(a->NativeSource(0), C("prgb"));
  EXPECT_EQ(a->NativeDest(0), C("PXYZ"));
  std::vector<uint16_t> xyz(4 * prgb.size()), xyzRef(4 * prgb.size());
  a->ApplyToBuffers(prgb.data(), xyz.data(), uint32_t(prgb.size()), C("prgb"),
                    C("PXYZ"), false);
  ChrelKernelMatrixRGBtoXYZ(prgb.data(), xyzRef.data(), uint32_t(prgb.size()),
                            toXYZ.get());
  // Sample 0 of each group of four is the pad, so the comparison starts at 1.
  for (size_t i = 0; i < prgb.size(); ++i)
    for (int k = 1; k < 4; ++k)
      ASSERT_NEAR(xyz[4 * i + k], xyzRef[4 * i + k], 1) << i;

  auto* b = Hold(ChrelMakeOptimizedXYZtoMatrixRGB(context_, true, *fromXYZ));
  EXPECT_TRUE(b->SourceFlatXYZ());
  std::vector<uint32_t> out(prgb.size()), ref(prgb.size());
  // The input is the kernel's XYZ, not the output of the first transform, so a difference found
  // there cannot carry over into this check.
  b->ApplyToBuffers(xyzRef.data(), out.data(), uint32_t(prgb.size()), C("PXYZ"),
                    C("prgb"), false);
  ChrelKernelXYZtoMatrixRGB(xyzRef.data(), ref.data(), uint32_t(prgb.size()),
                            fromXYZ.get());
  // Shifts of 8, 16 and 24 pick the three colour bytes and pass over the low byte.
  for (size_t i = 0; i < prgb.size(); ++i)
    for (int k = 1; k < 4; ++k)
      ASSERT_NEAR(int((out[i] >> (8 * k)) & 0xFF),
                  int((ref[i] >> (8 * k)) & 0xFF), 1)
          << i;

  auto* c = Hold(ChrelMakeOptimizedMatrixRGBtoRGB(context_, *rgb));
  // Both result buffers are reused from the previous check, and this run overwrites them before
  // they are compared.
  c->ApplyToBuffers(prgb.data(), out.data(), uint32_t(prgb.size()), C("prgb"),
                    C("prgb"), false);
  ChrelKernelMatrixRGBtoRGB(prgb.data(), ref.data(), uint32_t(prgb.size()),
                            rgb.get());
  for (size_t i = 0; i < prgb.size(); ++i)
    for (int k = 1; k < 4; ++k)
      ASSERT_NEAR(int((out[i] >> (8 * k)) & 0xFF),
                  int((ref[i] >> (8 * k)) & 0xFF), 1)
          << i;
}

}  // namespace matrix_transforms_test

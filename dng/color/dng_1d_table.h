// A 1-D function sampled at 4096 intervals of [0, 1] for pixel loops.
#pragma once

#include <cstdint>
#include <memory>

class dng_1d_function;
class dng_memory_allocator;
class dng_memory_block;

class dng_1d_table {
 public:
  static constexpr uint32_t kTableBits = 12;
  static constexpr uint32_t kTableEntries = 1u << kTableBits;

  dng_1d_table();
  dng_1d_table(const dng_1d_table&) = delete;
  dng_1d_table& operator=(const dng_1d_table&) = delete;
  virtual ~dng_1d_table();

  // Entries 0 .. 4096 sample the function at i / 4096; entry 4097 repeats
  // entry 4096 so that interpolation at 1.0 may read one past the end.
  // With subdivide, smooth stretches are filled linearly instead of sampled.
  void BuildFromFunction(dng_memory_allocator& allocator,
                         const dng_1d_function& function,
                         bool subdivide = false);

  bool IsEmpty() const { return fTable == nullptr; }
  const float* Table() const { return fTable; }

  // x must lie in [0, 1]: there is no clamping.
  float InterpolateAt(float x) const {
    const float y = x * float(kTableEntries);
    const int32_t index = int32_t(y);
    const float fract = y - float(index);
    return fTable[index] * (1.0f - fract) + fTable[index + 1] * fract;
  }

  // Fills 65536 entries: out[i] is the table at i * 4096 / 65535, scaled to
  // 0 .. 65535 and rounded.
  void ExpandToUInt16(uint16_t* out) const;

 private:
  void SubDivide(const dng_1d_function& function, uint32_t lower,
                 uint32_t upper, double maxDelta);

  std::unique_ptr<dng_memory_block> fBlock;
  float* fTable = nullptr;
};

// Plane buffers for the colour-kernel tests, laid out as the pipe lays its
// tiles: 16-byte-aligned rows with spare samples after each, so the SSE2
// forms may work on whole groups; and a switch that runs a test body once
// per kernel table.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fk/pipe/fk_kernel_suite.h"

namespace fktest {

template <class T>
class Planes {
 public:
  Planes(uint32_t planes, uint32_t rows, uint32_t cols)
      : fPlanes(planes), fRows(rows), fCols(cols) {
    const uint32_t group = 16 / sizeof(T);
    fRowStep = int32_t((cols + group - 1) / group * group + group);
    fPlaneStep = fRowStep * int32_t(rows);
    const size_t bytes = (size_t(fPlaneStep) * planes + 2 * group) * sizeof(T);
    void* p = nullptr;
    if (posix_memalign(&p, 16, bytes) != 0) std::abort();
    std::memset(p, 0, bytes);
    fData = static_cast<T*>(p);
  }
  ~Planes() { free(fData); }
  Planes(const Planes&) = delete;
  Planes& operator=(const Planes&) = delete;

  T* Plane(uint32_t p) {
    return fData + 16 / sizeof(T) + ptrdiff_t(p) * fPlaneStep;
  }
  T& At(uint32_t p, uint32_t r, uint32_t c) {
    return Plane(p)[ptrdiff_t(r) * fRowStep + c];
  }
  int32_t RowStep() const { return fRowStep; }
  uint32_t Rows() const { return fRows; }
  uint32_t Cols() const { return fCols; }

 private:
  uint32_t fPlanes;
  uint32_t fRows;
  uint32_t fCols;
  int32_t fRowStep;
  int32_t fPlaneStep;
  T* fData = nullptr;
};

// A reproducible stream of values (xorshift).
class Noise {
 public:
  explicit Noise(uint32_t seed) : fState(seed ? seed : 1) {}
  uint32_t Next() {
    fState ^= fState << 13;
    fState ^= fState >> 17;
    fState ^= fState << 5;
    return fState;
  }
  int16_t Sample16() { return int16_t(Next() & 0xFFFF); }
  float Unit() { return float(Next() & 0xFFFFFF) / float(0xFFFFFF); }

 private:
  uint32_t fState;
};

}  // namespace fktest

// Helpers of the step-chain tests: big-endian writes into growing byte
// arrays (hand-made tags and profiles), and a context whose profiles made
// from bytes are released at the end of the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "tests/chrel/chrel_fixture.h"

namespace chreltest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (24 - 8 * k));
}
inline void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void PutFloat(Bytes& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}
inline void AppendBytes(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

class ProfileContextTest : public ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    chrel::ChrelEnsureKernelSuite();
  }
  void TearDown() override {
    for (chrel::ChrelProfile* p : profiles_) p->Release();
    ChrelContextTest::TearDown();
  }
  // A memory profile over a copy of the bytes, released at the end.
  chrel::ChrelProfile* Load(const Bytes& bytes) {
    chrel::ChrelProfile* p = chrel::ChrelMakeMemoryProfile(
        context_, bytes.data(), uint32_t(bytes.size()), true);
    profiles_.push_back(p);
    return p;
  }

  std::vector<chrel::ChrelProfile*> profiles_;
};

}  // namespace chreltest

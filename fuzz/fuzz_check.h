// A check whose failure the fuzzer must report: a wrong answer that is not
// a crash still stops the run with the condition's text.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz

// Runs a kernel test with the kernel table in both of its states: the
// option "pOpt" 0 (portable kernels only) and 1 (SSE2 kernels where the
// processor has SSE2). The parameter is the option's value; the table is
// put back to its usual SSE2 state after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_options.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "platform/cpu.h"

namespace chreltest {

class KernelTableParam : public ::testing::WithParamInterface<int> {
 protected:
  // Through the context's option when there is a context.
  void SetKernelTable(chrel::ChrelGlobals* context = nullptr) {
    chrel::ChrelEnsureKernelSuite();
    if (context)
      ASSERT_EQ(chrel::ChrelSetOption(
                    context, chrel::kChrelOptionProcessorKernels, GetParam()),
                0u);
    else
      chrel::ChrelInitKernelSuite(GetParam() != 0);
  }
  static void RestoreKernelTable() { chrel::ChrelInitKernelSuite(true); }
  // Whether the SSE2 kernels are in the table.
  bool SSE2Table() const {
    return GetParam() != 0 && platform::ProcessorHasSSE2();
  }
};

inline std::string KernelTableName(const ::testing::TestParamInfo<int>& info) {
  return info.param ? "pOpt1" : "pOpt0";
}

}  // namespace chreltest

// Instantiates a value-parameterised kernel test suite for both states.
#define TW_KERNEL_TABLE_STATES(Suite)                                   \
  INSTANTIATE_TEST_SUITE_P(KernelTable, Suite, ::testing::Values(0, 1), \
                           chreltest::KernelTableName)

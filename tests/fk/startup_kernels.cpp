// Every test starts with the kernel table the program starts with (the
// vector forms where the processor has them), so that renders are tested
// as users run them. A test that picks a form puts the table back after.
#include <gtest/gtest.h>

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"

namespace startup_kernels {

class StartupKernels : public ::testing::Environment {
 public:
  void SetUp() override { InitKernelSuite(true); }
};

const ::testing::Environment* const kStartupKernels =
    ::testing::AddGlobalTestEnvironment(new StartupKernels);

}  // namespace startup_kernels

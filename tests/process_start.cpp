// Every test program that saves files under a file size limit makes the
// process's settings before the first test, as the program makes them first
// thing at its start (platform/process.h).
#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/test_start.h"

namespace process_start {

class ProcessStart : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!twtest::StartLeftOut()) platform::InitializeProcess();
  }
};

const ::testing::Environment* const kProcessStart =
    ::testing::AddGlobalTestEnvironment(new ProcessStart);

}  // namespace process_start

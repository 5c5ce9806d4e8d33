// Set-up shared by the codec's tests: the tables built with the processor's
// own SSE2 answer, and the skip rule for the shared data.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "env_guard.h"
#include "jpeg_test_util.h"
#include "mxjpeg/mxjpeg.h"
#include "platform/cpu.h"
#include "tests/outside_data.h"

namespace mxtest {

using twtest::InCI;

class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProcessorHasSSE2ForTesting(-1);
    platform::SetProcessorHasAVX2ForTesting(-1);
    platform::SetProcessorHasAVX512ForTesting(-1);
    MXJPEGLibInit();
  }
  void TearDown() override {
    platform::SetProcessorHasSSE2ForTesting(-1);
    platform::SetProcessorHasAVX2ForTesting(-1);
    platform::SetProcessorHasAVX512ForTesting(-1);
    MXJPEGLibInit();
  }
  // Rebuilds the tables with SSE2 forced on or off.
  static void UseSSE2(bool on) {
    platform::SetProcessorHasSSE2ForTesting(on ? 1 : 0);
    MXJPEGLibInit();
  }
};

}  // namespace mxtest

// The shared data may be absent on a developer's machine, never in CI.
#define MX_REQUIRE_SHARED_DATA() \
  TW_REQUIRE_FILE(::mxtest::JpegDataPath("testorig.jpg"))

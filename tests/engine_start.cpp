// Every test program that uses the raw engine starts it before the first
// test as a program that reads files does, with the vector kernel forms
// where the processor has them, so that renders are tested as users run
// them. A test that picks a form puts the table back after.
#include <gtest/gtest.h>

#include "fk/render/fk_engine.h"
#include "tests/test_start.h"

namespace engine_start {

class EngineStart : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!twtest::StartLeftOut()) InitializeRawEngineForReading(true);
  }
};

const ::testing::Environment* const kEngineStart =
    ::testing::AddGlobalTestEnvironment(new EngineStart);

}  // namespace engine_start

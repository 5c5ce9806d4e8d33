// Engine start-up and shut-down: the tile-memory unit, the optional
// negative cache, extra XMP namespaces, a start that is not repeatable,
// the rescan of the engine's lists, and what a program that forgot the
// start gets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/host/fk_read_negative.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_engine.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/render/fk_negative_installs.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_engine_not_started.h"
#include "fk/runtime/fk_fingerprint_cache.h"
#include "fk/runtime/fk_scratch.h"
#include "fk/settings/fk_default_manager.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/engine_dng_fixture.h"
#include "tests/fk/fk_test_support.h"
#include "tests/test_start.h"

namespace engine_startup_test {

using twtest::ErrorOf;

std::string Prefix(const char* uri) {
  dng_xmp_sdk sdk;
  sdk.MakeMeta();
  dng_utf8_string prefix;
  if (!sdk.GetNamespacePrefix(uri, prefix)) return "";
  return prefix.Text();
}

TEST(EngineStartup, StartsAndStopsWithTheDefaults) {
  fktest::EngineFolders folders;
  dng_xmp_sdk::TerminateSDK();
  const dng_xmp_namespace none[] = {
      {nullptr, "none"}, {"http://tintwell.test/never/1.0/", "never"}};

  InitializeRawEngine(none, true, false, 0);
  EXPECT_EQ(TileMemoryUnit(), 266112u);
  EXPECT_TRUE(NegativeCacheSlot().IsEmpty());
  EXPECT_TRUE(NegativeCacheThreadSlot().IsEmpty());
  EXPECT_FALSE(NegativeCacheExists());
  EXPECT_TRUE(dng_xmp_sdk::IsSDKInitialized());
  EXPECT_EQ(Prefix("http://tintwell.test/never/1.0/"), "");
  EXPECT_NE(GetDefaultManager(), nullptr);
  EXPECT_TRUE(FingerprintCacheExists());
  EXPECT_NE(ScratchManager(), nullptr);
  EXPECT_TRUE(fk_lens_profile_manager::IsInitialized());
  EXPECT_TRUE(fk_lens_profile_default_manager::IsInitialized());

  bool profiles = true, lenses = true;
  RefreshRawEngineLists(&profiles, &lenses);
  EXPECT_FALSE(lenses);
  EXPECT_NO_THROW(RefreshRawEngineLists(nullptr, nullptr));

  // Start-up is not repeatable.
  EXPECT_EQ(ErrorOf([] { InitializeRawEngine(nullptr, true, false, 0); }),
            dng_error_program);

  TerminateRawEngine();
  EXPECT_EQ(GetDefaultManager(), nullptr);
  EXPECT_FALSE(FingerprintCacheExists());
  EXPECT_EQ(ScratchManager(), nullptr);
  EXPECT_FALSE(fk_lens_profile_manager::IsInitialized());
  EXPECT_FALSE(dng_xmp_sdk::IsSDKInitialized());
}

TEST(EngineStartup, TakesNamespacesUnitAndCache) {
  fktest::EngineFolders folders;
  dng_xmp_sdk::TerminateSDK();
  const dng_xmp_namespace extra[] = {
      {"http://tintwell.test/extra/1.0/", "twextra"}, {nullptr, nullptr}};

  InitializeRawEngine(extra, false, true, 131072);
  EXPECT_EQ(TileMemoryUnit(), 131072u);
  EXPECT_EQ(Prefix("http://tintwell.test/extra/1.0/"), "twextra:");
  EXPECT_TRUE(NegativeCacheExists());
  EXPECT_FALSE(NegativeCacheThreadSlot().IsEmpty());
  SetNegativeCacheLargePreviewSize(1536);

  TerminateRawEngine();
  EXPECT_TRUE(NegativeCacheSlot().IsEmpty());
  EXPECT_TRUE(NegativeCacheThreadSlot().IsEmpty());
  SetScratchBlockSize(kDefaultScratchBlockSize);

  // The large-preview size went back into the preferences.
  CreateDefaultManager();
  fk_engine_preferences prefs;
  GetDefaultManager()->GetPreferences(prefs);
  EXPECT_EQ(prefs.fNegativeCacheLargePreviewSize, 1536u);
  DestroyDefaultManager();
  SetNegativeCacheLargePreviewSize(1024);
}

TEST(EngineStartup, LensManagersRefuseOutOfOrderCalls) {
  fktest::EngineFolders folders;
  using manager = fk_lens_profile_manager;
  using defaults = fk_lens_profile_default_manager;
  EXPECT_EQ(ErrorOf([] { manager::Terminate(); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { (void)manager::Get(); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { defaults::Terminate(); }), dng_error_program);
  manager::Initialize();
  defaults::Initialize();
  EXPECT_EQ(ErrorOf([] { manager::Initialize(); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { defaults::Initialize(); }), dng_error_program);
  EXPECT_FALSE(manager::Get().Refresh());  // an empty folder
  defaults::Terminate();
  manager::Terminate();
  EXPECT_FALSE(manager::IsInitialized());
}

using AnyKernel = void (*)();
constexpr size_t kSlots = sizeof(fk_kernel_suite) / sizeof(AnyKernel);

AnyKernel Slot(const fk_kernel_suite& table, size_t i) {
  AnyKernel slot = nullptr;
  std::memcpy(&slot, reinterpret_cast<const char*>(&table) + i * sizeof slot,
              sizeof slot);
  return slot;
}

// The bytes of a small Bayer camera file, written by the DNG layer alone.
std::string TestDngBytes() {
  dng_host host;
  auto dng = fktest::WriteTestDng(host, 32, 48);
  std::string bytes(size_t(dng->TotalLength()), '\0');
  dng->SeekForReading(0);
  dng->ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

int32_t ReadError(const std::string& bytes) {
  fk_host host;
  host.SetSourceName("IMG.DNG");
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return ErrorOf([&] { (void)ReadNegative(host, stream); });
}

// Run only as the child of the test below: nothing started the engine.
TEST(EngineStartup, DISABLED_WithoutTheStartEachUseNamesTheError) {
  ASSERT_TRUE(twtest::StartLeftOut());
  fktest::EngineFolders folders;
  const std::string dng = TestDngBytes();

  // No slot of the kernel table is empty: each names the error.
  for (size_t i = 0; i < kSlots; ++i) {
    EXPECT_NE(Slot(gFkKernels, i), nullptr) << i;
    EXPECT_EQ(Slot(gFkKernels, i), Slot(NotStartedKernelSuite(), i)) << i;
    EXPECT_NE(Slot(gFkKernels, i), Slot(PortableKernelSuite(), i)) << i;
  }
  const std::vector<uint16_t> table(65536);
  uint16_t sample = 7;
  EXPECT_EQ(
      ErrorOf([&] { gFkKernels.Map16Row(&sample, &sample, 1, table.data()); }),
      fk_error_engine_not_started);

  // The first negative.
  EXPECT_EQ(ReadError(dng), fk_error_engine_not_started);

  // A negative's parts without the kernel table: the stage builds of the
  // read stop with the error where a null call crashed.
  InstallNegativeRenderParts();
  EXPECT_EQ(ReadError(dng), fk_error_engine_not_started);

  // The light start is all a program that reads files needs.
  InitializeRawEngineForReading(true);
  EXPECT_EQ(ReadError(dng), 0);
  EXPECT_EQ(sample, 7);
  gFkKernels.Map16Row(&sample, &sample, 1, table.data());
  EXPECT_EQ(sample, 0);
}

TEST(EngineStartup, AProgramThatForgetsTheStartGetsTheNamedError) {
  EXPECT_EQ(twtest::RunUnstarted(
                "EngineStartup.DISABLED_WithoutTheStartEachUseNamesTheError"),
            0);
}

// What the engine's start leaves in the table: every slot filled by a
// family of kernels, none of the not-started forms left.
TEST(EngineStartup, TheStartLeavesNoSlotUnfilled) {
  InitializeRawEngineForReading(true);
  const fk_kernel_suite& forms = SSE2KernelSuite();
  for (size_t i = 0; i < kSlots; ++i) {
    EXPECT_NE(Slot(gFkKernels, i), Slot(NotStartedKernelSuite(), i)) << i;
    EXPECT_NE(Slot(forms, i), Slot(NotStartedKernelSuite(), i)) << i;
  }
}

}  // namespace engine_startup_test

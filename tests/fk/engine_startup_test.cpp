// Engine start-up and shut-down: the tile-memory unit, the optional
// negative cache, extra XMP namespaces, a start that is not repeatable,
// and the rescan of the engine's lists.
#include <gtest/gtest.h>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/render/fk_engine.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_fingerprint_cache.h"
#include "fk/runtime/fk_scratch.h"
#include "fk/settings/fk_default_manager.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/fk_test_support.h"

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

}  // namespace engine_startup_test

/*
 * Starts the engine's parts in dependency order and stops them in the reverse order. Two globals
 * remember which of the shared parts, file system and XMP toolkit, this code started itself, so
 * that stopping leaves a host's own ones alone. The smaller start for reading is one step of the
 * full start, and a refresh rescans the lists in between.
 */
#include "fk/render/fk_engine.h"

#include <memory>
#include <mutex>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_resample.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/render/fk_negative_installs.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_fingerprint_cache.h"
#include "fk/runtime/fk_scratch.h"
#include "fk/settings/fk_default_manager.h"
#include "fk/settings/fk_folder_lists.h"
#include "fk/settings/fk_process_version.h"
#include "platform/cpu.h"

namespace {

// Stays null when the host had installed a file system before the start.
std::unique_ptr<fk_file_system> gEngineFileSystem;
bool gEngineStartedXMP = false;

// The calls matter and not their results, so the references are dropped.
void MakeSingletons() {
  (void)dng_1d_identity::Get();
  (void)dng_function_GammaEncode_sRGB::Get();
  (void)dng_function_GammaEncode_1_8::Get();
  (void)dng_function_GammaEncode_2_2::Get();
  (void)dng_space_fakeRGB::Get();
  (void)dng_space_ColorMatch::Get();
  (void)dng_space_sRGB::Get();
  (void)dng_space_NelvoRGB::Get();
  (void)dng_space_ProPhoto::Get();
  (void)dng_space_GrayGamma18::Get();
  (void)dng_space_GrayGamma22::Get();
  (void)dng_space_sRGB_Linear::Get();
  (void)dng_space_NelvoRGB_Linear::Get();
  (void)dng_space_ProPhoto_Linear::Get();
  (void)dng_space_Gray_Linear::Get();
  (void)dng_space_ProPhoto_sRGBGamma::Get();
  (void)dng_space_FlatXYZ::Get();
  (void)dng_resample_bicubic::Get();
  (void)dng_resample_lanczos::Get();
}

// Ties the ends of the table to two named versions: whoever appends a newer process version must
// change the second check too, or start-up throws.
void CheckProcessVersionTable() {
  const uint32_t count = KnownProcessVersionCount();
  const uint32_t first = KnownProcessVersion(0);
  const uint32_t last = KnownProcessVersion(count - 1);
  if (first != fk_process_version::kVersion5_0)
    ThrowProgramError("First process version in table must be the oldest one.");
  if (last != fk_process_version::kVersion5_7)
    ThrowProgramError("Last process version in table must be the current one.");
  if (first >= last)
    ThrowProgramError("Process versions in table must be in increasing order.");
}

}  // namespace

uint32_t TileMemoryUnit() { return ScratchBlockSize(); }

void InitializeRawEngineForReading(bool allowSSE2) {
  InitKernelSuite(allowSSE2);
  // Concurrent first callers wait until the installation is done; if it throws, the next call
  // tries again.
  static std::once_flag installed;
  std::call_once(installed, InstallNegativeRenderParts);
}

void InitializeRawEngine(const dng_xmp_namespace* extraNamespaces,
                         bool allowSSE2, bool startNegativeCache,
                         uint32_t tileMemoryUnit) {
  (void)platform::GetMXCSRMask();
  // Comes before InitializeScratchSystem, which plans with this block size.
  if (tileMemoryUnit != 0) SetScratchBlockSize(tileMemoryUnit);
  MakeSingletons();

  // Comes before the fingerprint cache, which is created just when a file system is present.
  if (!fk_file_system::Get())
    gEngineFileSystem = std::make_unique<fk_base_file_system>();

  InitializeRawEngineForReading(allowSSE2);

  if (!dng_xmp_sdk::IsSDKInitialized()) {
    dng_xmp_sdk::InitializeSDK(extraNamespaces);
    // Set after the call returns, so a throwing start does not make TerminateRawEngine stop a
    // toolkit that never came up.
    gEngineStartedXMP = true;
  }

  CreateDefaultManager();

  fk_lens_profile_manager::Initialize();
  fk_lens_profile_default_manager::Initialize();

  if (fk_file_system::Get() && !FingerprintCacheExists())
    CreateFingerprintCache();

  InitializeScratchSystem();

  if (startNegativeCache) InitializeNegativeCache();

  CheckProcessVersionTable();
}

void TerminateRawEngine() {
  DestroyEngineLists();
  TerminateNegativeCache();
  TerminateScratchSystem();
  // An exception here must not keep the remaining parts from being stopped.
  try {
    DeleteFingerprintCache();
  } catch (...) {
    // Nothing depends on the cache any more.
  }
  fk_lens_profile_default_manager::Terminate();
  fk_lens_profile_manager::Terminate();
  DestroyDefaultManager();
  if (gEngineStartedXMP) {
    dng_xmp_sdk::TerminateSDK();
    // Cleared so that a later start and stop decide afresh who owns the toolkit.
    gEngineStartedXMP = false;
  }
  // Our thread layer keeps no per-thread handle to release.
  gEngineFileSystem.reset();
}

void RefreshRawEngineLists(bool* profilesChanged, bool* lensProfilesChanged) {
  if (profilesChanged) *profilesChanged = false;
  if (lensProfilesChanged) *lensProfilesChanged = false;

  // The refresh stands first in the condition so that it runs even when the caller passes no
  // pointer.
  if (RefreshExternalProfiles() && profilesChanged) *profilesChanged = true;

  if (fk_lens_profile_manager::IsInitialized()) {
    // A default file that does not read is left out; nothing to report.
    (void)fk_lens_profile_default_manager::Get().Reload();
    // The same order of operands as above, for the same reason.
    if (fk_lens_profile_manager::Get().Refresh() && lensProfilesChanged)
      *lensProfilesChanged = true;
  }

  fk_preset_list* presets = GetSettingsPresetList();
  // The preset list may not exist yet, and its outcome is not reported to the caller.
  if (presets) (void)presets->Refresh(false);
}

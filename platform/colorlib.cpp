/*
 * Keeps the installed colour library table, the number of outstanding loads and the device-model
 * flag in process-wide atomics.
 */
#include "platform/colorlib.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<const ColorLibrary*> gInstalled{nullptr};
std::atomic<int> gLoads{0};
std::atomic<bool> gDeviceModels{false};

}  // namespace

const ColorLibrary* LoadColorLibrary() {
  // Read once, so the count and the answer agree even if the table is replaced meanwhile.
  const ColorLibrary* library = gInstalled.load();
  if (library) gLoads.fetch_add(1);
  return library;
}

void UnloadColorLibrary(const ColorLibrary* library) {
  // Null was never counted by LoadColorLibrary, so it must not lower the count.
  if (library) gLoads.fetch_sub(1);
}

bool HasDeviceModelProfiles() { return gDeviceModels.load(); }

void SetDeviceModelProfilesForTesting(bool on) { gDeviceModels.store(on); }

void SetColorLibraryForTesting(const ColorLibrary* library) { gInstalled.store(library); }

int ColorLibraryLoadsForTesting() { return gLoads.load(); }

}  // namespace platform

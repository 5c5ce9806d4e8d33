/*
 * Keeps two pairs of white and reference under one mutex, ordered by last use. After setting A and
 * then B, asking for A swaps them, so setting C next drops B and keeps A.
 */
#include "fk/host/fk_render_caches.h"

#include <utility>

namespace {

// Hierarchy level of the automatic-white mutex, among the negative's cache
// mutexes.
constexpr int32_t kAutoCacheMutexLevel = 24;

}  // namespace

fk_auto_cache::fk_auto_cache()
    : fMutex("fk_auto_cache", kAutoCacheMutexLevel) {}

void fk_auto_cache::SetAutoWhite(const dng_chroma_xy& white,
                                 const dng_profile_name_digest& reference) {
  dng_mutex_guard lock(fMutex);
  fPreviousWhite = fCurrentWhite;
  fPreviousReference = fCurrentReference;
  fCurrentWhite = white;
  fCurrentReference = reference;
}

dng_chroma_xy fk_auto_cache::GetAutoWhite(
    const dng_profile_name_digest& reference) {
  dng_mutex_guard lock(fMutex);
  // Tested first, so if one reference was set twice in a row, the newer white is returned.
  if (reference == fCurrentReference) return fCurrentWhite;
  if (reference == fPreviousReference) {
    std::swap(fCurrentWhite, fPreviousWhite);
    std::swap(fCurrentReference, fPreviousReference);
    return fCurrentWhite;
  }
  return dng_chroma_xy();
}

// Tone-curve presets: the built-in curves and the user's "Curves" folders.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_mutex.h"
#include "dng/io/dng_stream.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_folder_lists.h"

namespace {

// The index field in which ParseFields stores a file's curve as text and where Rebuild looks for
// it.
constexpr const char* kCurveKey = "curve";
constexpr uint32_t kFileBufferSize = 4096;

// Touched only with gParsedCurveMutex held. Built on first use and dropped by DestroyCurvePresets.
std::unique_ptr<fk_parsed_curve_list> gCurveList;

// Parses one "%d:%d" pair at `text`; false when it does not parse.
bool ParsePair(const char*& text, int32_t& x, int32_t& y) {
  // `text` and the outputs change only on success; a failed parse leaves them as they were.
  char* end = nullptr;
  const long a = std::strtol(text, &end, 10);
  if (end == text || *end != ':') return false;
  const char* second = end + 1;
  const long b = std::strtol(second, &end, 10);
  if (end == second) return false;
  x = int32_t(a);
  y = int32_t(b);
  text = end;
  return true;
}

// Under the lock: the list, built when missing or forced.
fk_parsed_curve_list* CurveListLocked(bool force) {
  if (gCurveList && !force) return gCurveList.get();
  // The list leaves the global while it rebuilds, so if Rebuild throws, the half-filled list is
  // freed and the next call starts with a new one. A forced call reuses the existing object.
  std::unique_ptr<fk_parsed_curve_list> list = std::move(gCurveList);
  if (!list) {
    fk_file_system* fs = fk_file_system::Get();
    // Nothing is stored here, so a later call tries again once there is a file system.
    if (!fs) return nullptr;
    list = std::make_unique<fk_parsed_curve_list>(*fs);
  }
  list->Rebuild();
  gCurveList = std::move(list);
  return gCurveList.get();
}

// `index` counts from the first user curve. The caller must hold the mutex for as long as it uses
// the pointer, because a rebuild empties the vector it points into.
const fk_parsed_curve_list::user_curve* UserCurve(uint32_t index) {
  fk_parsed_curve_list* list = CurveListLocked(false);
  if (!list || index >= list->UserCurves().size()) return nullptr;
  return &list->UserCurves()[index];
}

}  // namespace

std::string CurveKeyText(const fk_tone_curve& curve) {
  std::string text;
  char buffer[32];
  for (int32_t i = 0; i < curve.fCount && i < fk_tone_curve::kMaxPoints; ++i) {
    // The point (0, 255) becomes "0000000000:0000000255;". With two minus signs a pair takes 24
    // characters and the terminator, which fits the buffer.
    std::snprintf(buffer, sizeof(buffer), "%.10d:%.10d;", curve.fPoint[i].x,
                  curve.fPoint[i].y);
    text += buffer;
  }
  return text;
}

void ParseCurveKeyText(const char* text, fk_tone_curve& curve) {
  curve.Clear();
  // Ends at kMaxPoints or at the first text that is not a pair, the end of the string included.
  // Points read so far stay in the curve, so the caller has to check IsValid, as Rebuild does.
  while (curve.fCount < fk_tone_curve::kMaxPoints) {
    int32_t x, y;
    if (!ParsePair(text, x, y)) break;
    curve.fPoint[curve.fCount].x = x;
    curve.fPoint[curve.fCount].y = y;
    ++curve.fCount;
    const char* semicolon = std::strchr(text, ';');
    // Without a semicolon this moves to the terminator, where the next ParsePair fails and ends
    // the loop.
    text = semicolon ? semicolon + 1 : text + std::strlen(text);
  }
}

fk_parsed_curve_list::fk_parsed_curve_list(fk_file_system& fileSystem)
    : fk_file_system_db_cache<fk_tone_curve>(fileSystem, ".XMP", false,
                                             kNoLimit) {
  AddEngineFolders(*this, fk_folder_curves);
}

void fk_parsed_curve_list::ParseFields(const fk_file& file,
                                       fk_index_fields& fields) {
  fk_adjust_set set;
  set.SetUndefined();
  try {
    std::unique_ptr<dng_stream> stream = file.OpenStream(1, kFileBufferSize);
    ReadSettingsFile(*stream, set, false);
  } catch (...) {
    return;  // not a settings file: no curve
  }
  if (!set.fToneCurve.IsValid()) return;
  dng_utf8_string key, value;
  key.AssignText(kCurveKey);
  value.AssignText(CurveKeyText(set.fToneCurve).c_str());
  fields[key] = value;
}

void fk_parsed_curve_list::Rebuild() {
  // Emptied first, so that curves whose files have gone do not linger.
  fUserCurves.clear();
  Refresh(false);
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    dng_utf8_string text;
    // Files that held no valid curve take no part.
    if (!GetField(i, kCurveKey, text)) continue;
    user_curve entry;
    ParseCurveKeyText(text.Text(), entry.curve);
    if (!entry.curve.IsValid()) continue;
    // A user curve equal to a built-in one is left out, since CurvePresetIndex would report the
    // built-in index for it anyway.
    if (BuiltInCurvePresetIndex(entry.curve) < kBuiltInCurvePresetCount)
      continue;
    bool known = false;
    // Among files with the same curve, the first item gives the preset its name.
    for (const user_curve& u : fUserCurves) known |= u.curve == entry.curve;
    if (known) continue;
    entry.name = GetName(i);
    fUserCurves.push_back(entry);
  }
}

// The list still belongs to gCurveList and the lock is released on return. The result is null when
// there is no file system.
fk_parsed_curve_list* RefreshCurvePresets(bool force) {
  dng_mutex_guard guard(gParsedCurveMutex);
  return CurveListLocked(force);
}

uint32_t CurvePresetCount(bool includeUser) {
  if (!includeUser) return kBuiltInCurvePresetCount;
  dng_mutex_guard guard(gParsedCurveMutex);
  fk_parsed_curve_list* list = CurveListLocked(false);
  return kBuiltInCurvePresetCount +
         (list ? uint32_t(list->UserCurves().size()) : 0);
}

void GetCurvePreset(fk_tone_curve& curve, uint32_t index) {
  if (index < kBuiltInCurvePresetCount) {
    GetBuiltInCurvePreset(curve, index);
    return;
  }
  // Reset comes first, so an index past the last user curve leaves the curve in its reset state.
  curve.Reset();
  dng_mutex_guard guard(gParsedCurveMutex);
  if (const auto* user = UserCurve(index - kBuiltInCurvePresetCount))
    curve = user->curve;
}

dng_utf8_string CurvePresetName(uint32_t index, bool asKey) {
  dng_utf8_string name;
  if (index >= kBuiltInCurvePresetCount) {
    dng_mutex_guard guard(gParsedCurveMutex);
    if (const auto* user = UserCurve(index - kBuiltInCurvePresetCount)) {
      name = user->name;
      return name;
    }
  }
  // Built-ins by index; any other index names the "Custom" curve.
  name.AssignText(BuiltInCurvePresetName(index, asKey));
  return name;
}

// Looks through the built-in curves, then the user's. Without a match it returns one past the last
// user curve, which CurvePresetName turns into the "Custom" name. With 3 user curves, a match on
// the second gives kBuiltInCurvePresetCount + 1 and no match gives kBuiltInCurvePresetCount + 3.
uint32_t CurvePresetIndex(const fk_tone_curve& curve, bool includeUser) {
  const uint32_t builtIn = BuiltInCurvePresetIndex(curve);
  if (builtIn < kBuiltInCurvePresetCount || !includeUser) return builtIn;
  dng_mutex_guard guard(gParsedCurveMutex);
  fk_parsed_curve_list* list = CurveListLocked(false);
  if (!list) return kBuiltInCurvePresetCount;
  const auto& users = list->UserCurves();
  for (size_t i = 0; i < users.size(); ++i)
    if (users[i].curve == curve) return kBuiltInCurvePresetCount + uint32_t(i);
  return kBuiltInCurvePresetCount + uint32_t(users.size());
}

dng_utf8_string CurveDisplayName(const fk_tone_curve& curve) {
  return CurvePresetName(CurvePresetIndex(curve, true), false);
}

void DestroyCurvePresets() {
  dng_mutex_guard guard(gParsedCurveMutex);
  // Ends the life of the pointers RefreshCurvePresets gave out; the next lookup builds a new list.
  gCurveList.reset();
}

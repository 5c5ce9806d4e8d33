/*
 * Keeps named snapshots in locale-aware name order, one per name regardless of case, and moves
 * them to and from XMP saved settings. Clone and ReadFromXMP both add through Insert, which
 * upholds these rules and sets fModified.
 */
#include "fk/local/fk_snapshot.h"

#include "dng/base/dng_exceptions.h"
#include "fk/settings/fk_defaults_source.h"
#include "fk/settings/fk_xmp.h"

namespace {

constexpr const char* kSnapshotType = "Snapshot";

bool SameNameIgnoringCase(const dng_utf8_string& a, const dng_utf8_string& b) {
  return a.EqualsText(b.Text(), false);
}

}  // namespace

void fk_snapshot_list::Insert(std::unique_ptr<fk_snapshot> snapshot) {
  if (!snapshot) return;
  fModified = true;
  for (auto& existing : fSnapshots)
    if (SameNameIgnoringCase(existing->fName, snapshot->fName)) {
      // The replacement takes the old one's place, so the list does not grow.
      existing = std::move(snapshot);
      return;
    }
  auto it = fSnapshots.begin();
  // Stops at the first greater name, which relies on the list being sorted already; names that
  // compare equal keep their order of arrival.
  while (it != fSnapshots.end() &&
         (*it)->fName.CompareLocaleAware(snapshot->fName) <= 0)
    ++it;
  fSnapshots.insert(it, std::move(snapshot));
}

void fk_snapshot_list::Remove(uint32_t index) {
  if (index >= fSnapshots.size()) ThrowProgramError("Bad snapshot index");
  fSnapshots.erase(fSnapshots.begin() + index);
  fModified = true;
}

std::unique_ptr<fk_snapshot_list> fk_snapshot_list::Clone() const {
  auto copy = std::make_unique<fk_snapshot_list>();
  // Each snapshot is copied into a new object, so editing the clone leaves this list alone.
  for (const auto& s : fSnapshots)
    copy->Insert(std::make_unique<fk_snapshot>(*s));
  return copy;
}

void fk_snapshot_list::ReadFromXMP(const fk_xmp& xmp,
                                   const fk_defaults_source& image) {
  try {
    const int32_t count = xmp.CountSavedSettings();
    // Saved settings are numbered from 1, hence the inclusive end.
    for (int32_t i = 1; i <= count; ++i) {
      dng_utf8_string name;
      dng_utf8_string type;
      xmp.GetSavedSettingInfo(i, name, type);
      if (!type.EqualsText(kSnapshotType, false)) continue;
      auto snapshot = std::make_unique<fk_snapshot>();
      snapshot->fName = name;
      // The defaults go in first so that the stored settings are read over them.
      image.MakeDefaultAdjustSet(snapshot->fParams.fAdjust);
      xmp.GetSavedSetting(i, snapshot->fParams);
      Insert(std::move(snapshot));
    }
  } catch (...) {
    // What was read so far stays.
  }
  // Insert has set the flag for each snapshot read, but loading is not an edit.
  fModified = false;
}

void fk_snapshot_list::WriteToXMP(fk_xmp& xmp,
                                  const fk_defaults_source& image) const {
  // Removal has to come first, or it could take away entries just added.
  xmp.RemoveSavedSettings(true);
  dng_utf8_string type;
  type.AssignText(kSnapshotType);
  for (const auto& s : fSnapshots)
    xmp.AddSavedSetting(s->fName, type, s->fParams, image.IsMonochrome(),
                        image.IsOutputReferred());
}

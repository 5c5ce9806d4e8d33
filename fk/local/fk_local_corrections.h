// Local corrections in the settings: each applies up to ten adjustment
// values (exposure, saturation, ..., a toning hue and saturation) through
// its masks, scaled by an amount. The settings hold them as lists by kind;
// this unit keeps their values, answers what the render stages ask of
// them (neutrality, weighted values, digests) and reads and writes their
// XMP form.
// Masks are shared with copies of the settings through their handles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "fk/local/masks/fk_mask.h"

class fk_structured_item;
class fk_structured_reader;
class fk_structured_writer;

// Local parameters by index.
enum fk_local_parameter : uint32_t {
  fk_local_exposure = 0,
  fk_local_saturation = 1,
  fk_local_contrast = 2,
  fk_local_clarity = 3,
  fk_local_sharpness = 4,
  fk_local_brightness = 5,
  fk_local_toning_hue = 6,
  fk_local_toning_saturation = 7,
  fk_local_toning_blue_yellow = 8,    // derived from 6 and 7
  fk_local_toning_magenta_green = 9,  // derived from 6 and 7
  fk_local_parameter_count = 10,
  fk_local_stored_parameter_count = 8
};

inline constexpr float kLocalParameterUnset = -1000000.0f;

class fk_local_correction {
 public:
  fk_local_correction();
  // One mask (none for null), amount 1, active, and the one value set.
  fk_local_correction(fk_mask_ref<fk_mask> mask, uint32_t index, float value);
  // A correction this version cannot read (a mask of an unknown kind, a
  // field missing), held as the record has it: it changes no pixel and is
  // written back unchanged.
  static fk_local_correction Kept(
      std::shared_ptr<const fk_structured_item> item);

  const std::shared_ptr<const fk_structured_item>& KeptItem() const {
    return fKept;
  }

  bool IsUnset(uint32_t n) const { return fValues[n] == kLocalParameterUnset; }
  // Inactive, amount 0, or value n unset or 0.
  bool IsNeutral(uint32_t n) const;
  // Value n times the amount while set and active, else 0.
  float WeightedValue(uint32_t n) const;
  float Value(uint32_t n) const { return fValues[n]; }
  // Keeps the toning pair 8 and 9 in step with 6 and 7.
  void SetParameter(uint32_t n, float value);

  float Amount() const { return fAmount; }
  void SetAmount(float amount) { fAmount = amount; }
  bool Active() const { return fActive; }
  void SetActive(bool active) { fActive = active; }

  const std::vector<fk_mask_ref<fk_mask>>& Masks() const { return fMasks; }
  void AddMask(fk_mask_ref<fk_mask> mask) { fMasks.push_back(std::move(mask)); }

  bool operator==(const fk_local_correction& other) const;
  bool operator!=(const fk_local_correction& other) const {
    return !(*this == other);
  }

 private:
  void UpdateToningPair();

  float fValues[fk_local_parameter_count];
  float fAmount = 1.0f;
  bool fActive = true;
  std::vector<fk_mask_ref<fk_mask>> fMasks;
  std::shared_ptr<const fk_structured_item> fKept;
};

class fk_local_correction_list {
 public:
  bool IsEmpty() const { return fCorrections.empty(); }
  uint32_t Count() const { return uint32_t(fCorrections.size()); }
  const fk_local_correction& operator[](uint32_t i) const {
    return fCorrections[i];
  }
  fk_local_correction& operator[](uint32_t i) { return fCorrections[i]; }
  void Append(const fk_local_correction& correction) {
    fCorrections.push_back(correction);
  }
  void Clear() { fCorrections.clear(); }

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool enabled) { fEnabled = enabled; }

  // Every correction has value n unset.
  bool IsParameterUnset(uint32_t n) const;
  // Some correction is not neutral for n.
  bool UsesParameter(uint32_t n) const;

  // Feeds what channel n depends on into a digest.
  void AddParameterDigest(dng_md5_printer& printer, uint32_t n) const;

  // One array item per correction; false when there was nothing to write.
  bool Write(fk_structured_writer& writer) const;
  // Appends the corrections of the array at the reader's level. An item
  // whose values or masks cannot be read is kept as it is where the reader
  // can keep it; otherwise bad format (what was appended before stays).
  bool Read(fk_structured_reader& reader);

  // Same count and pairwise equal; the enabled flag does not count.
  bool operator==(const fk_local_correction_list& other) const;
  bool operator!=(const fk_local_correction_list& other) const {
    return !(*this == other);
  }

 private:
  bool fEnabled = true;
  std::vector<fk_local_correction> fCorrections;
};

// The three lists: 0 paint-based, 1 gradient-based, 2 one the XMP form
// does not carry (never written or compared).
class fk_local_corrections {
 public:
  static constexpr uint32_t kPaintBased = 0;
  static constexpr uint32_t kGradientBased = 1;
  static constexpr uint32_t kListCount = 3;

  // Kinds 0 to 2; a program error otherwise.
  fk_local_correction_list& List(uint32_t kind);
  const fk_local_correction_list& List(uint32_t kind) const;

  bool IsParameterUnset(uint32_t n) const;
  bool UsesParameter(uint32_t n) const;

  void ClearLists();
  void ClearList(uint32_t kind) { List(kind).Clear(); }
  void DisableLists();
  bool ListsEnabled() const;
  // The other's lists whose flags are set.
  void CopyListsFrom(const fk_local_corrections& other);
  // Kind 0 or 1 only.
  void CopyListFrom(uint32_t kind, const fk_local_correction_list& list);

  // The digest of both lists' inputs to channel n.
  dng_md5_fingerprint ParameterFingerprint(uint32_t n) const;

  bool operator==(const fk_local_corrections& other) const;
  bool operator!=(const fk_local_corrections& other) const {
    return !(*this == other);
  }

 private:
  fk_local_correction_list fLists[kListCount];
};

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
#include "dng/base/dng_rect.h"
#include "fk/local/masks/fk_mask.h"

class dng_abort_sniffer;
class dng_memory_allocator;
class dng_pixel_buffer;
class fk_color_mask_data;
class fk_mask_render_context;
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

// Channels 6 and 7 combine by screening; the others add up.
inline bool IsScreenedLocalParameter(uint32_t n) {
  return n == fk_local_toning_hue || n == fk_local_toning_saturation;
}

// The correction a render leaves out (the one whose mask is shown as an
// overlay): a list kind 0 to 2 and a position in it. Any other kind, or a
// negative index, leaves nothing out.
struct fk_local_exclusion {
  int32_t kind = -1;
  int32_t index = -1;

  // The position left out of list `kind`, or -1.
  int32_t IndexIn(uint32_t listKind) const {
    return kind >= 0 && uint32_t(kind) == listKind ? index : -1;
  }
};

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
  void AddMask(fk_mask_ref<fk_mask> mask);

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
  void Append(const fk_local_correction& correction);
  void Clear() { fCorrections.clear(); }

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool enabled) { fEnabled = enabled; }

  // Every correction has value n unset.
  bool IsParameterUnset(uint32_t n) const;
  // Some correction is not neutral for n.
  bool UsesParameter(uint32_t n) const;

  // Feeds what channel n depends on into a digest.
  void AddParameterDigest(dng_md5_printer& printer, uint32_t n) const;

  // Folds channel n over area into `value` when every taking part
  // correction's masks are constant there; false otherwise. The
  // correction at `leftOut` takes no part.
  [[nodiscard]] bool EvaluateInArea(uint32_t n, const dng_rect_int32& area,
                                    const fk_mask_render_context& context,
                                    int32_t leftOut, float& value) const;
  // Folds channel n into plane 0 of dst over area; `scratch` is a two-plane
  // float buffer over area. False when no correction rendered anything.
  bool RenderChannelInto(uint32_t n, const dng_rect_int32& area,
                         dng_pixel_buffer& dst, dng_pixel_buffer& scratch,
                         const fk_mask_render_context& context, int32_t leftOut,
                         fk_color_mask_data* source,
                         dng_memory_allocator& allocator) const;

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

  // Channel n over area when every mask taking part is constant there
  // (paint-based list first, then gradient-based); false otherwise.
  [[nodiscard]] bool EvaluateInArea(uint32_t n, const dng_rect_int32& area,
                                    const fk_mask_render_context& context,
                                    const fk_local_exclusion& excluded,
                                    float& value) const;
  // Channel n rendered into plane 0 of the float buffer dst over area
  // (every plane zeroed first); false when nothing was rendered.
  bool RenderChannelDirect(uint32_t n, const dng_rect_int32& area,
                           dng_pixel_buffer& dst,
                           const fk_mask_render_context& context,
                           const fk_local_exclusion& excluded,
                           fk_color_mask_data* source,
                           dng_memory_allocator& allocator) const;
  // Through the context's cache when it has one, else direct.
  bool RenderChannel(uint32_t n, const dng_rect_int32& area,
                     dng_pixel_buffer& dst,
                     const fk_mask_render_context& context,
                     const fk_local_exclusion& excluded,
                     fk_color_mask_data* source,
                     dng_memory_allocator& allocator,
                     dng_abort_sniffer* sniffer) const;

  bool operator==(const fk_local_corrections& other) const;
  bool operator!=(const fk_local_corrections& other) const {
    return !(*this == other);
  }

 private:
  fk_local_correction_list fLists[kListCount];
};

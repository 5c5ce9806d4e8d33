/*
 * Narrows a camera down to one table index through three linear searches, where the first hit ends
 * the work. The two identifier lookups return false without touching the index, so control falls
 * through to the text search. That search picks a make branch, then tests the model against that
 * branch's keys, so row order in the tables decides between overlapping entries.
 */
#include "fk/camera/fk_camera_id.h"

#include "dng/base/dng_string.h"
#include "dng/metadata/dng_exif.h"
#include "fk/camera/fk_camera_tables.h"

namespace {

bool KeyMatches(const dng_utf8_string& model, const fk_model_key& key) {
  switch (key.fMatch) {
    case fk_model_key::kEquals:
      return model.EqualsText(key.fText);
    case fk_model_key::kStartsWith:
      return model.HasPrefix(key.fText);
    case fk_model_key::kEndsWith:
      return model.HasSuffix(key.fText);
  }
  return false;
}

bool FromCanonModelID(uint32_t modelID, uint32_t& index) {
  if (modelID == 0) return false;
  for (const fk_canon_model_id& row : CanonModelIDTable()) {
    if (row.fModelID == modelID) {
      index = row.fIndex;
      return true;
    }
  }
  return false;
}

bool FromSonyModelID(uint32_t modelID, const dng_utf8_string& model,
                     uint32_t& index) {
  if (modelID == 0) return false;
  for (const fk_sony_model_id& row : SonyModelIDTable()) {
    // Two models can share one identifier; the model text then selects the other index, and a null
    // fOtherModel skips that comparison.
    if (row.fModelID != modelID) continue;
    index = row.fOtherModel && model.EqualsText(row.fOtherModel)
                ? row.fOtherIndex
                : row.fIndex;
    return true;
  }
  return false;
}

uint32_t FromMakeAndModel(const dng_utf8_string& make,
                          const dng_utf8_string& model) {
  for (const fk_make_branch& branch : MakeBranchTable()) {
    const bool makeMatches = branch.fMakeMustEqual
                                 ? make.EqualsText(branch.fMake)
                                 : make.HasPrefix(branch.fMake);
    if (!makeMatches) continue;
    // The first matching key wins, so a longer prefix has to stand before a shorter one that also
    // covers it.
    for (const fk_model_key& key : branch.fKeys) {
      if (KeyMatches(model, key)) return key.fIndex;
    }
    // A matching make is final: later branches are not tried even when none of its keys fit.
    return kCameraNotIdentified;
  }
  return kCameraNotIdentified;
}

}  // namespace

uint32_t IdentifyCamera(const dng_exif& exif, uint32_t canonModelID,
                        uint32_t sonyModelID) {
  uint32_t index = kCameraNotIdentified;
  if (FromCanonModelID(canonModelID, index)) return index;
  if (FromSonyModelID(sonyModelID, exif.fModel, index)) return index;
  return FromMakeAndModel(exif.fMake, exif.fModel);
}

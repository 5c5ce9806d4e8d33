// Re-rendering a retouch list incrementally. Spots apply one after
// another, each reading what the earlier ones made, so a changed spot can
// change later ones. Comparing the new list with the one rendered last
// tells which rectangles to restore from the unretouched image and which
// spots to render again; a copy of the image from before the last spot
// lets a change of only that spot restart from there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_rect.h"
#include "fk/local/fk_retouch_info.h"

class dng_image;

class fk_retouch_temp_spot : public fk_retouch_spot {
 public:
  enum : int32_t {
    kNotCompared = 0,
    kUnchanged = 1,
    kRemoved = 2,  // or moved away
    kAdded = 3,    // or moved here
    kRenderAgain = 4
  };

  fk_retouch_temp_spot(const fk_retouch_spot& spot, int32_t index)
      : fk_retouch_spot(spot), fIndex(index) {}

  // Equal fields; the sources only count where there is one.
  [[nodiscard]] bool IsSame(const fk_retouch_temp_spot& other) const;
  // By centre, radius, source (where either has one), kind, opacity.
  [[nodiscard]] bool Less(const fk_retouch_temp_spot& other) const;
  [[nodiscard]] bool SortBefore(const fk_retouch_temp_spot& other) const;

  int32_t fIndex = 0;    // position in its temporary list
  int32_t fPartner = 0;  // the equal spot's index in the other list
  int32_t fMark = kNotCompared;
};

// What a cached render keeps between incremental renders.
class fk_retouch_incremental_state {
 public:
  virtual ~fk_retouch_incremental_state() = default;

  fk_retouch_info fList;              // rendered last
  std::unique_ptr<dng_image> fSaved;  // before its last spot, when kept
};

// Mode 1 ignores every source; mode 2 leaves out spots without one. Both
// lists come back marked and sorted for the merge; callers sort them back
// by index.
void BuildTempSpotLists(const fk_retouch_info& oldList,
                        const fk_retouch_info& newList,
                        std::vector<fk_retouch_temp_spot>& oldTemp,
                        std::vector<fk_retouch_temp_spot>& newTemp,
                        int32_t mode);

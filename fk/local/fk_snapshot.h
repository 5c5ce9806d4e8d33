// Named copies of an image's complete settings, kept sorted by name (names
// unique up to ASCII case) and stored in the image's XMP as saved settings
// of type "Snapshot".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_string.h"
#include "fk/settings/fk_params.h"

class fk_defaults_source;
class fk_xmp;

class fk_snapshot {
 public:
  fk_snapshot() = default;
  fk_snapshot(const dng_utf8_string& name, const fk_params& params)
      : fName(name), fParams(params) {}

  dng_utf8_string fName;
  fk_params fParams;
};

class fk_snapshot_list {
 public:
  uint32_t Count() const { return uint32_t(fSnapshots.size()); }
  const fk_snapshot& Snapshot(uint32_t index) const {
    return *fSnapshots.at(index);
  }
  bool Modified() const { return fModified; }

  // Replaces a snapshot of the same name, else goes in name order.
  void Insert(std::unique_ptr<fk_snapshot> snapshot);
  void Remove(uint32_t index);
  std::unique_ptr<fk_snapshot_list> Clone() const;

  // Saved settings of type "Snapshot", each read over the image's default
  // settings; a failure keeps what was read so far.
  void ReadFromXMP(const fk_xmp& xmp, const fk_defaults_source& image);
  // Replaces the packet's saved settings with the snapshots, in order.
  void WriteToXMP(fk_xmp& xmp, const fk_defaults_source& image) const;

 private:
  std::vector<std::unique_ptr<fk_snapshot>> fSnapshots;
  bool fModified = false;
};

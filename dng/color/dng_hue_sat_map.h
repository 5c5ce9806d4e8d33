// Hue/saturation/value correction tables of camera profiles. Copies share
// one reference-counted table; a writer first takes a private copy.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"

class dng_stream;

class dng_hue_sat_map {
 public:
  struct HSBModify {
    float fHueShift;  // degrees
    float fSatScale;
    float fValScale;
  };

  dng_hue_sat_map() = default;
  dng_hue_sat_map(const dng_hue_sat_map& src);
  dng_hue_sat_map& operator=(const dng_hue_sat_map& src);
  virtual ~dng_hue_sat_map();

  // Hue >= 1, saturation >= 2, value >= 1 and a table.
  bool HasValidTable() const;
  bool IsValid() const { return HasValidTable(); }
  bool IsInvalid() const { return !HasValidTable(); }

  void Reset();

  // A value count of 0 means 1. Same divisions keep the entries; new ones
  // give a private all-zero table.
  void SetDivisions(uint32_t hueDivisions, uint32_t satDivisions,
                    uint32_t valDivisions = 1);
  void GetDivisions(uint32_t& hueDivisions, uint32_t& satDivisions,
                    uint32_t& valDivisions) const;

  uint32_t HueDivisions() const { return fHueDivisions; }
  uint32_t SatDivisions() const { return fSatDivisions; }
  uint32_t ValDivisions() const { return fValDivisions; }
  uint32_t DeltasCount() const {
    return fValDivisions * fHueDivisions * fSatDivisions;
  }

  HSBModify GetDelta(uint32_t hueDiv, uint32_t satDiv, uint32_t valDiv) const;
  void SetDelta(uint32_t hueDiv, uint32_t satDiv, uint32_t valDiv,
                const HSBModify& modify);

  // Stores into a table that must already be private (see SetDelta).
  void StoreDelta(uint32_t hueDiv, uint32_t satDiv, uint32_t valDiv,
                  const HSBModify& modify);

  // The entries in storage order (value, then hue, then saturation
  // fastest); null when there is no table. Writers call EnsureWritable.
  const HSBModify* GetConstDeltas() const;
  HSBModify* SafeGetDeltas();
  void EnsureWritable();

  bool operator==(const dng_hue_sat_map& other) const;
  bool operator!=(const dng_hue_sat_map& other) const {
    return !(*this == other);
  }

  // Weight1 of map1 plus (1 - weight1) of map2, entry by entry.
  static std::unique_ptr<dng_hue_sat_map> Interpolate(
      const dng_hue_sat_map& map1, const dng_hue_sat_map& map2, double weight1);

 private:
  uint32_t Index(uint32_t hueDiv, uint32_t satDiv, uint32_t valDiv) const;

  uint32_t fHueDivisions = 0;
  uint32_t fSatDivisions = 0;
  uint32_t fValDivisions = 0;
  uint32_t fHueStep = 0;
  uint32_t fValStep = 0;
  dng_ref_counted_block fDeltas;
};

// Fills `map` with (hueDivisions, satDivisions, valDivisions) entries of
// three 32-bit floats read at the stream's position. With `skipSat0` the
// stream holds no saturation-0 column; it is derived from column 1.
void ReadHueSatMapFromStream(dng_stream& stream, dng_hue_sat_map& map,
                             uint32_t hueDivisions, uint32_t satDivisions,
                             uint32_t valDivisions, bool skipSat0);

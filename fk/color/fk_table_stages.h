// Table-driven stages: one 1-D function on one or three planes of 16-bit
// data through a 65536-entry lookup, and a camera profile's
// hue/saturation map or look table on float RGB in hue, saturation and
// value space.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_hue_sat_map.h"
#include "fk/color/fk_lookup16.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_1d_function;
class dng_camera_profile;
class dng_host;
class dng_memory_block;
class fk_adjust_set;
class fk_negative;
class fk_pipe;

class fk_stage_1d_table : public fk_pipe_stage {
 public:
  fk_stage_1d_table();
  ~fk_stage_1d_table() override;

  // Samples the function (4096 steps, no subdivision) and expands it into
  // the 16-bit lookup; `planes` is 1 or 3.
  void Initialize(dng_host& host, const dng_1d_function& function,
                  uint32_t planes);

  const uint16_t* Lookup() const;

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  fk_lookup16 fLookup;
};

// Nothing for an identity function.
void Append1DTableStage(dng_host& host, fk_pipe& pipe,
                        const dng_1d_function& function, uint32_t planes);
void AppendInverse1DTableStage(dng_host& host, fk_pipe& pipe,
                               const dng_1d_function& function,
                               uint32_t planes);

class fk_stage_color_table : public fk_stage_simple_32 {
 public:
  // `encodeScale` maps the pipe's values to the map's value encoding.
  // With `srgbEncoded` the map is indexed by sRGB-encoded values (a
  // profile's table encoding tag): samples are encoded before the lookup
  // and decoded after it, as the DNG layer's reference render does.
  fk_stage_color_table(std::unique_ptr<dng_hue_sat_map> map, float encodeScale,
                       bool srgbEncoded = false);
  ~fk_stage_color_table() override;

  // Expands the map into the kernels' table (rebuilt at every run).
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

  const float* ExpandedTable() const;
  float EncodeScale() const { return fEncodeScale; }
  bool SRGBEncoded() const { return fSRGBEncoded; }

 private:
  // Encodes (or decodes) the samples whose scaled value lies inside (0, 1)
  // in place; the curves keep 0 and 1, so the others stay as they are.
  void Encode(float* p, uint32_t count, bool decode) const;

  std::unique_ptr<dng_hue_sat_map> fMap;
  uint32_t fHueDivisions = 0;
  uint32_t fSatDivisions = 0;
  uint32_t fValDivisions = 0;
  std::unique_ptr<dng_memory_block> fTable;
  float fEncodeScale;
  bool fSRGBEncoded;
  dng_1d_table fSRGBEncode;
  dng_1d_table fSRGBDecode;
};

// The map's entries as the kernels read them: per value slice, hue
// divisions + 1 rows (the first repeated last) of {hue shift / 60,
// saturation scale, value scale, 0}. `out` holds
// (hue + 1) x saturation x value x 4 floats.
void ExpandHueSatMap(const dng_hue_sat_map& map, float* out);

// The settings' camera profile's hue/saturation map for the settings'
// white balance; nothing without one.
void AppendHueSatMapStage(dng_host& host, fk_pipe& pipe,
                          const fk_negative& negative,
                          const fk_adjust_set& settings, double encodeScale);
// The profile's look table; nothing without a valid one.
void AppendLookTableStage(dng_host& host, fk_pipe& pipe,
                          const fk_negative& negative,
                          const fk_adjust_set& settings);

// Camera values to linear working RGB (linear ProPhoto): the white-balance
// multipliers, the calibrated camera matrix and, when the exposure leaves
// headroom or the sensor's linear response ends early, a highlight
// reconstruction that brightens clipped areas from the channels that still
// hold detail. One stage for three camera channels, one for four; both
// move part of the exposure into the tone set-up's linear scale.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_matrix.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_color_spec;
class dng_host;
class fk_adjust_set;
class fk_negative;
class fk_params;
class fk_pipe;
class fk_tone_setup;

// What the stage needs of a negative and its settings.
struct fk_camera_rgb_inputs {
  // Camera to working RGB with the calibration, before the white balance:
  // 3 rows, one column per camera channel.
  dng_matrix fMatrix;
  // The camera's white for the settings' white balance, largest entry 1.
  dng_vector fCameraWhite;
  // AnalogBalance per channel (1 where absent).
  dng_vector fAnalogBalance;
  // ShadowTint x -0.0002 (0 without colour).
  double fShadowTint = 0.0;
  double fResponseLimit = 1.0;
  // The most red and most blue camera channel (four channels only; -1
  // when not found).
  int32_t fRedChannel = -1;
  int32_t fBlueChannel = -1;
};

class fk_stage_camera_to_rgb : public fk_stage_simple_32 {
 public:
  uint32_t Channels() const { return fChannels; }
  uint32_t Order(uint32_t i) const { return fOrder[i]; }
  uint32_t Mult16(uint32_t i) const { return fMult16[i]; }
  float MultF(uint32_t i) const { return fMultF[i]; }
  uint32_t Shift() const { return fShift; }
  int32_t Coef16(uint32_t row, uint32_t channel) const {
    return fCoef16[row][channel];
  }
  float CoefF(uint32_t row, uint32_t channel) const {
    return fCoefF[row][channel];
  }
  uint32_t Scale16() const { return fScale16; }
  float ScaleF() const { return fScaleF; }
  uint32_t Clip16() const { return fClip16; }
  float ClipF() const { return fClipF; }
  bool Converts16() const { return fConvert16; }

  // Reads the camera colour record, calibration, shadow tint and response
  // limit of the negative for the settings, then Initialize(inputs, ...).
  void Initialize(dng_host& host, const fk_negative& negative,
                  const fk_params& params, fk_tone_setup& setup,
                  bool mergeFirst, bool mergeThird);
  // Changes the set-up's channel offsets, scale and exposure terms.
  void Initialize(const fk_camera_rgb_inputs& inputs, fk_tone_setup& setup,
                  bool mergeFirst, bool mergeThird);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 protected:
  explicit fk_stage_camera_to_rgb(uint32_t channels);

 private:
  void ApplyMerges(bool mergeFirst, bool mergeThird, int32_t red, int32_t blue);
  void MergeColumns(uint32_t into, uint32_t from);

  uint32_t fChannels;
  uint32_t fOrder[4] = {0, 1, 2, 3};
  uint32_t fMult16[4] = {};
  float fMultF[4] = {};
  uint32_t fShift = 0;
  int32_t fCoef16[3][4] = {};
  float fCoefF[3][4] = {};
  uint32_t fScale16 = 0;
  float fScaleF = 0.0f;
  uint32_t fClip16 = 0;
  float fClipF = 0.0f;
};

class fk_stage_ABCtoRGB : public fk_stage_camera_to_rgb {
 public:
  fk_stage_ABCtoRGB() : fk_stage_camera_to_rgb(3) {}
};

class fk_stage_ABCDtoRGB : public fk_stage_camera_to_rgb {
 public:
  fk_stage_ABCDtoRGB() : fk_stage_camera_to_rgb(4) {}
};

void AppendABCToRGBStage(dng_host& host, fk_pipe& pipe,
                         const fk_negative& negative, const fk_params& params,
                         fk_tone_setup& setup, bool mergeFirst,
                         bool mergeThird);
void AppendABCDToRGBStage(dng_host& host, fk_pipe& pipe,
                          const fk_negative& negative, const fk_params& params,
                          fk_tone_setup& setup, bool mergeFirst,
                          bool mergeThird);

// The white point the settings' white balance resolves to for the
// negative (D50 when it resolves to none).
dng_chroma_xy SettingsWhite(dng_host& host, const fk_negative& negative,
                            const fk_adjust_set& settings);

// The negative's camera colour record for the settings' camera profile,
// its white set to the settings' resolved white balance.
std::unique_ptr<dng_color_spec> MakeRenderColorSpec(dng_host& host,
                                                    const fk_negative& negative,
                                                    const fk_params& params);

// The negative's baseline exposure with the settings' camera profile's
// offset to it (a profile made for another rendering brings its own).
double ProfileBaselineExposure(const fk_negative& negative,
                               const fk_adjust_set& settings);

// Calibration x ProPhoto from PCS x camera to PCS, before the white
// balance: 3 rows, one column per camera channel.
dng_matrix MakeCameraToWorkingMatrix(dng_host& host,
                                     const fk_negative& negative,
                                     const fk_params& params);

// Options a render reads beside the settings proper: colour-space override,
// draft and full-detail rendering, the user's orientation, display flags
// and the like. They travel inside fk_params so one record drives a
// render; the render pipeline gives them their meaning (and adds the
// explicit output-sharpening record and extra stages it carries).
#pragma once

#include <cstdint>

#include <memory>

#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_output_sharpen_params.h"

class dng_host;
class fk_pipe;

// What the render options ask of the clipping displays.
struct fk_clipping_display {
  bool highlightThreshold = false;
  bool shadowThreshold = false;
  bool shadowWarning = false;
  bool highlightWarning = false;
  // Judge clipping by the sRGB encoding rather than the output space's.
  bool sRGBBased = false;

  bool operator==(const fk_clipping_display& other) const = default;
};

// Stages a caller adds after the colour conversion of a render.
class fk_render_extra_stages {
 public:
  virtual ~fk_render_extra_stages() = default;
  // Appends to the pipe and returns the plane count after them.
  virtual uint32_t Append(dng_host& host, fk_pipe& pipe, uint32_t planes) = 0;
};

class fk_render_options {
 public:
  // Replaces the output colour space; 0 for none.
  int32_t fOutputSpaceOverride = 0;
  bool fFast = false;
  bool fFullDetail = true;
  // Display and preview flags the render stages read.
  uint8_t fDisplayFlags[14] = {};
  // Capture-sharpening previews, each a grayscale view of one ingredient
  // of sharpening: the radius high-pass, the edge mask, the limited detail
  // and the sharpened result.
  bool fShowSharpenRadius = false;
  bool fShowSharpenMask = false;
  bool fShowSharpenDetail = false;
  bool fShowSharpenGrayscale = false;
  // The user's orientation on top of the image's; 0 is the identity.
  uint32_t fOrientation = 0;
  // 0 by default; 1 for renders that take no noise reduction.
  int32_t fRenderMode = 0;
  // One flag per adjustment value, for previews of a single value.
  uint8_t fParamFlags[kAdjustParamCount] = {};
  uint8_t fOmitFlags[3] = {};
  int32_t fTableSubdivision = 3;
  // The mask under the pointer: the correction at index fRolloverMask of
  // list kind fRolloverKind (0 to 2); -1 for none.
  int32_t fRolloverMask = -1;
  int32_t fRolloverKind = -1;
  // Its overlay: colour (planes 0 to 2), opacity, mix (0 multiplies the
  // image by the colour, 1 paints the colour) and inversion.
  float fRolloverColor[3] = {1.0f, 0.0f, 0.0f};
  float fRolloverOpacity = 0.5f;
  float fRolloverMix = 1.0f;
  bool fRolloverInverted = false;
  float fDisplayFactors[5] = {1.0f, 1.0f, 1.0f, 0.5f, 1.0f};

  // What the chain of stages leaves out.
  bool fOmitCurves = false;
  bool fSkipColor = false;
  bool fSkipAdjustments = false;
  bool fOmitGradientCorrections = false;
  bool fOmitWarpMask = false;
  // Reuse the negative's pre-rendered products (fill light, local
  // contrast) as they are, without checking them against the settings:
  // for quick redraws while a control is being dragged.
  bool fKeepPrerendered = false;
  // Show the first or third camera channel in place of the others.
  bool fShowFirstChannel = false;
  bool fShowThirdChannel = false;
  // Clipped shadows and highlights shown in warning colours, or a
  // threshold view; only renders without another preview show them.
  fk_clipping_display fClipping;
  // Split toning at full saturation for the shadows, the highlights or
  // both (the split-tone preview values); 0 for none.
  uint32_t fSplitTonePreview = 0;
  // Display modes that paint a gray image in colour.
  bool fColorOverGray[3] = {};
  // Output sharpening for renders whose settings have it switched off:
  // callers that sharpen for their own medium set it.
  fk_output_sharpen_params fOutputSharpen;
  // Appended after the colour conversion when set; shared by copies.
  std::shared_ptr<fk_render_extra_stages> fExtraStages;

  bool operator==(const fk_render_options& other) const = default;
};

// The engine's colour model of a camera profile. It
// remembers whether the image is rendered (output-referred), so that white
// points found from camera neutrals come out as ones the white-balance
// controls can show exactly: on the temperature slider's steps for raw
// images, on whole incremental steps for rendered ones.
#pragma once

#include "dng/color/dng_camera_color.h"

class dng_camera_profile;
class dng_negative;

class fk_color_spec : public dng_color_spec {
 public:
  fk_color_spec(const dng_negative& negative,
                const dng_camera_profile* profile);

  bool Incremental() const { return fIncremental; }

  dng_chroma_xy WhiteBalanceFromNeutral(const dng_vector& neutral) const;

 private:
  bool fIncremental;
};

// What the status texts of the profile commands say: the colour
// temperatures of the base profile's two calibration illuminants (the
// edited one and the other), their labels, and the camera model a profile
// is exported for.
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CString.h"

namespace Project {

class PImageDocument;

// Kelvin of calibration illuminant 1 (index 0) or 2 (index 1) of the
// recipe's base profile; 2850 and 6500 without a base profile or for an
// illuminant without a known temperature. Another index is fatal.
int32_t GetColorTemperature(int32_t index);
// The illuminant the editor edits (0 or 1), and the other.
int32_t EditedIlluminantTemperature();
int32_t OtherIlluminantTemperature();
// "2850 K" and the like.
Ormund::CString EditedIlluminantLabel();
Ormund::CString OtherIlluminantLabel();

// The image's camera model; without an image, the base profile's camera
// restriction or else its model name (a base profile is required).
std::string ProfileCameraModel(const PImageDocument* document);
Ormund::CString ProfileCameraModelText(const PImageDocument* document);

}  // namespace Project

// Camera profiles built into the engine for known camera models: a table
// of rows, each a list of model names and what it puts into a main and a
// second profile (names, colour matrices for light A and D65, forward
// matrices, a calibration tuning baked in). A negative of a known model
// receives copies of them, in a fixed order and under fixed rules, along
// with the external profiles that fit it.
#pragma once

#include <cstdint>

class dng_host;
class dng_negative;
class dng_utf8_string;
class fk_camera_profile;

// Fills both profiles for the negative's model name. Adds nothing.
void MakeBuiltInCameraProfile(const dng_negative& negative,
                              fk_camera_profile& mainProfile,
                              fk_camera_profile& secondProfile);
void MakeBuiltInCameraProfileForModel(const dng_utf8_string& model,
                                      fk_camera_profile& mainProfile,
                                      fk_camera_profile& secondProfile);

// Adds the built-in profiles of a scene-referred colour negative, then
// the external profiles that fit it, then the "Matrix" fallback when it
// still has no profile at all.
void AddBuiltInCameraProfiles(dng_host& host, dng_negative& negative);

// "Embedded" and the version names of profiles without forward matrices.
bool IsLegacyProfileName(const dng_utf8_string& name);

// Plain-text model keys of the table (the scrambled ones not counted).
uint32_t BuiltInCameraProfileKeyCount();

// The calibration signature and copyright notices the table sets.
inline constexpr const char* kBuiltInProfileSignature = "org.tintw";
extern const char* const kBuiltInProfileCopyright;
extern const char* const kBuiltInProfileLaterCopyright;

// Built-in noise tables by camera model: for each known model the noise
// parameters at a series of ISO speeds, turned into a noise profile for a
// negative whose file carries none. Models are tested in a fixed order;
// some models choose among tables by the noise-table variant.
#pragma once

#include <cstdint>

#include "dng/image/dng_noise_profile.h"
#include "fk/noise/fk_noise_adjust.h"

class dng_utf8_string;

// The profile of the model at the ISO (shifted by the adjustment's stops),
// or an empty profile when no key matches or the model has no rows. Keys
// match ignoring ASCII case. A four-variant model with a variant outside
// 0..3 is a program error.
dng_noise_profile MakeBuiltInNoiseProfile(const dng_utf8_string& modelName,
                                          const fk_noise_adjust& params,
                                          uint32_t iso);

// Number of model keys, the two stored scrambled among them.
uint32_t BuiltInNoiseKeyCount();
// The position of the first key the model matches, or -1.
int32_t FindBuiltInNoiseKey(const dng_utf8_string& modelName);

// For tests: while withheld, every model yields an empty profile.
void SetBuiltInNoiseTablesWithheld(bool withheld);

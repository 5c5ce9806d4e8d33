/*
 * Evaluates the per-plane noise model and checks that its list of functions suits a given channel
 * count, with a list of one serving every plane.
 */
#include "dng/image/dng_noise_profile.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"

double dng_noise_function::Evaluate(double x) const {
  return std::sqrt(fScale * x + fOffset);
}

dng_noise_profile::dng_noise_profile(
    const std::vector<dng_noise_function>& functions)
    : fFunctions(functions) {}

void dng_noise_profile::AddFunction(const dng_noise_function& function) {
  fFunctions.push_back(function);
}

const dng_noise_function& dng_noise_profile::NoiseFunction(
    uint32_t plane) const {
  // Returned before the range check, so with a single function any plane index is accepted, even
  // 7.
  if (fFunctions.size() == 1) return fFunctions[0];
  if (plane >= fFunctions.size())
    ThrowProgramError("Bad plane index argument for NoiseFunction ().");
  return fFunctions[plane];
}

bool dng_noise_profile::IsValid() const {
  // An empty list, which stands for no model, is not valid.
  if (fFunctions.empty() || fFunctions.size() > 4) return false;
  for (const dng_noise_function& f : fFunctions)
    if (!f.IsValid()) return false;
  return true;
}

bool dng_noise_profile::IsValidForChannels(uint32_t colorChannels) const {
  if (FunctionCount() != 1 && FunctionCount() != colorChannels) return false;
  return IsValid();
}

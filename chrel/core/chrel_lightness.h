// The CIE lightness function and its inverse, as the engine's colour maths
// uses them: both odd, so a negative argument gives the negated value of
// its absolute value.
#pragma once

namespace chrel {

// L*(t) = 116 t^(1/3) - 16 above 216/24389, else 24389/27 t.
double ChrelLightness(double t);
// ((L + 16)/116)^3 above 8, else L / (24389/27).
double ChrelLightnessInverse(double lightness);

}  // namespace chrel

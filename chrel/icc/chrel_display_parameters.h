// Two descriptions of an RGB display: by colorants (gammas and the XYZ of
// the primaries, white and black) or by chromaticities (one gamma and the
// x, y of the primaries and the white), with conversion both ways and a
// comparison within fixed tolerances.
#pragma once

namespace chrel {

struct ChrelRGBDisplayParameters {
  double gamma[3] = {};  // red, green, blue
  double red[3] = {};    // XYZ
  double green[3] = {};
  double blue[3] = {};
  double white[3] = {};
  double black[3] = {};
};

struct ChrelRGBPrimaries {
  double gamma = 0;
  double red[2] = {};  // x, y
  double green[2] = {};
  double blue[2] = {};
  double white[2] = {};
};

[[nodiscard]] bool NearlyEqual(double a, double b, double tolerance);

// Gammas within 0.005, every XYZ component within 0.001.
[[nodiscard]] bool SameRGBDisplayParameters(const ChrelRGBDisplayParameters& a,
                                            const ChrelRGBDisplayParameters& b);

// The colorants of chromaticities (white Y = 1, black 0); false for
// degenerate primaries.
[[nodiscard]] bool PrimariesToXYZ(const ChrelRGBPrimaries& primaries,
                                  ChrelRGBDisplayParameters& parameters);

// x, y of an XYZ triple: y within 0.0001..1, x within 0..1 - y.
void XYToChromaticity(double x, double y, double z, double xy[2]);

// The chromaticities of colorants (the green gamma standing for all);
// `exact` tells whether they rebuild the colorants. False when the rebuild
// fails.
[[nodiscard]] bool XYZToPrimaries(const ChrelRGBDisplayParameters& parameters,
                                  ChrelRGBPrimaries& primaries, bool& exact);

}  // namespace chrel

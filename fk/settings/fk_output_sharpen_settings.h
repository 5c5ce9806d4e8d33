// The output-sharpening choice of a settings set: off, or a medium
// (screen, glossy or matte paper) and a strength (low, standard, high).
// The stage that applies it comes with the detail stages.
#pragma once

#include <cstdint>

class fk_params_reader;
class fk_params_writer;
class fk_output_sharpen_params;

class fk_output_sharpen_settings {
 public:
  enum : int32_t { kScreen = 0, kGlossyPaper = 1, kMattePaper = 2 };
  enum : int32_t { kLow = 0, kStandard = 1, kHigh = 2 };

  // "OutputSharpenMode": a medium's name in any letter case enables it;
  // anything else leaves it off. "OutputSharpenAmount" then: "Low",
  // "High", else standard.
  void Read(const fk_params_reader& reader);
  // "None" when off. A mode or amount outside 0..2 is a program error.
  void Write(fk_params_writer& writer) const;

  // The sharpening record for an output resolution in pixels per inch.
  fk_output_sharpen_params MakeParams(double ppi) const;

  // Mode and amount count only while enabled.
  bool operator==(const fk_output_sharpen_settings& other) const;
  bool operator!=(const fk_output_sharpen_settings& other) const {
    return !(*this == other);
  }

  bool fEnabled = false;
  int32_t fMode = kScreen;
  int32_t fAmount = kStandard;
};

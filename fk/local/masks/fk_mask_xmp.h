// The settings form of a mask: one structure per mask with its kind name
// ("What"), its value and its kind's fields, written through a mask
// visitor and read back by ReadMask. Paint strokes keep their dabs as
// short instruction texts ("r", "f", "h", "m", "s", "M", "d") that carry
// only what changes from one dab to the next. Works through the settings
// layer's structured writer and reader; never sees XMP paths.
#pragma once

#include <cstdint>

#include "fk/local/masks/fk_mask.h"

class fk_structured_reader;
class fk_structured_writer;

// Flow is kept internally as x and stored as f = 8x / (7|x| + 1); the
// two are exact inverses with 0, 1 and -1 fixed.
double StoredFlow(double internal);
double InternalFlow(double stored);

// Writes each mask it visits into the writer's current structure.
class fk_mask_writer : public fk_mask_visitor {
 public:
  explicit fk_mask_writer(fk_structured_writer& writer) : fWriter(writer) {}

  void VisitPolygon(const fk_mask_polygon& mask) override;
  void VisitEllipse(const fk_mask_ellipse& mask) override;
  void VisitPaint(const fk_mask_paint& mask) override;
  void VisitGradient(const fk_mask_gradient& mask) override;
  void VisitClip(const fk_mask_clip& mask) override;

 private:
  void WriteCommon(const fk_mask& mask);

  fk_structured_writer& fWriter;
};

// Writes the mask into the structure the writer stands in.
void WriteMask(fk_structured_writer& writer, const fk_mask& mask);

// Reads the mask structure the reader stands in. `kind` demands one kind
// (its name must match "What", any case) or is fk_mask::kAnyKind. False,
// with `mask` empty, on any failure; never a part of a mask.
[[nodiscard]] bool ReadMask(fk_mask_ref<fk_mask>& mask,
                            fk_structured_reader& reader, uint32_t kind);

// How ReadRealInRange treats a value outside [low, high].
enum class fk_range_rule {
  kPin,     // clamped into the range
  kAbsent,  // counts as absent
};

// A real field held to [low, high]. A value that is not a finite number
// counts as absent under both rules.
[[nodiscard]] bool ReadRealInRange(fk_structured_reader& reader,
                                   const char* name, double low, double high,
                                   fk_range_rule rule, double& value);

/*
 * Turns masks into named fields of a settings structure and back. Writing goes through Accept,
 * which picks the visit method, and a clip passes its members to the same visitor. Reading looks
 * up the kind from What, builds that kind and then sets its value; clips recurse through
 * ReadMaskAt with a depth count. Builders report bad fields by throwing, and ReadMaskAt turns a
 * dng_exception into false with the mask left empty. VisitPaint and BuildPaint must track the same
 * running dab state, or the dab texts change meaning.
 */
#include "fk/local/masks/fk_mask_xmp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// Clips nest clips; a record nested deeper than any editor makes is bad
// format rather than a deep recursion.
constexpr uint32_t kMaxClipDepth = 32;

// Declared ahead because clips recurse: ReadMaskAt calls BuildKind, which reaches BuildClip and
// ReadClipMember and so comes back here.
bool ReadMaskAt(fk_mask_ref<fk_mask>& mask, fk_structured_reader& reader,
                uint32_t kind, uint32_t depth);

// A real field that must be a finite number: NaN or infinity would reach
// the integer conversions of dab and ellipse bounds.
[[nodiscard]] bool ReadFinite(fk_structured_reader& reader, const char* name,
                              double& value) {
  double x = 0.0;
  if (!reader.GetReal(name, x) || !std::isfinite(x)) return false;
  value = x;
  return true;
}

double ReadRequired(fk_structured_reader& reader, const char* name,
                    const char* failure) {
  double x = 0.0;
  if (!ReadFinite(reader, name, x)) ThrowBadFormat(failure);
  return x;
}

// The stroke state that dab texts change and dabs take.
struct DabState {
  float radius = 0.0f;
  float flow = 0.0f;
  float centerWeight = 0.0f;
  bool autoMask = false;
};

void AppendText(dng_utf8_string_list& list, const char* text) {
  dng_utf8_string s;
  s.AssignText(text);
  list.Append(s);
}

// One instruction of a stroke's dab list.
void ApplyDabText(const char* text, DabState& state, fk_mask_paint& paint) {
  double a = 0.0, b = 0.0;
  const char letter = text[0];
  // An empty text or an unknown letter is ignored, so the rest of the stroke still reads.
  if (letter == 0) return;
  const int count = std::sscanf(text + 1, "%lf %lf", &a, &b);
  // A number that is not finite counts as not read.
  const bool one = count >= 1 && std::isfinite(a);
  // A dab needs both numbers: "M 0.5" adds none, though it still switches auto mask on.
  const bool two = one && count == 2 && std::isfinite(b);
  switch (letter) {
    case 'r':
      if (one && a > 0.0) state.radius = float(a);
      break;
    case 'f':
      // The range test also keeps InternalFlow away from its pole at 8/7. Negative flow is allowed
      // here, unlike the stroke's own Flow, which BuildPaint pins to 0 to 1.
      if (one && a >= -1.0 && a <= 1.0) state.flow = float(InternalFlow(a));
      break;
    case 'h':
      if (one && a >= -1.0 && a <= 1.0) state.centerWeight = float(a);
      break;
    case 'm':
      state.autoMask = false;
      break;
    case 's':
      state.autoMask = true;
      break;
    case 'M':
    case 'd':
      // M switches auto mask on for the dabs after it too, while d leaves the state alone: after
      // an M or s, a d dab is still auto-masked until an m arrives.
      if (letter == 'M') state.autoMask = true;
      if (two) {
        fk_paint_dab dab;
        dab.center = dng_point_real64(b, a);  // written horizontal first
        dab.radius = state.radius;
        dab.flow = state.flow;
        dab.centerWeight = state.centerWeight;
        dab.autoMask = state.autoMask;
        paint.AppendDab(dab);
      }
      break;
    default:
      break;
  }
}

fk_mask_ref<fk_mask> BuildPolygon(fk_structured_reader& reader) {
  auto polygon = MakeMask<fk_mask_polygon>();
  fk_structured_pop_holder array;
  // A missing Points array gives an empty polygon, but one unreadable item fails the whole mask.
  if (reader.OpenArray("Points", array)) {
    const int32_t count = reader.CountItems();
    for (int32_t i = 1; i <= count; ++i) {
      fk_structured_pop_holder item;
      if (!reader.OpenArrayItem(i, item))
        ThrowBadFormat("Could not push point entry");
      double x = 0.0, y = 0.0;
      if (!ReadFinite(reader, "X", x) || !ReadFinite(reader, "Y", y))
        ThrowBadFormat("Could not read point coordinates");
      polygon->AppendPoint(dng_point_real64(y, x));
    }
  }
  return polygon;
}

fk_mask_ref<fk_mask> BuildEllipse(fk_structured_reader& reader) {
  auto ellipse = MakeMask<fk_mask_ellipse>();
  const char* const center = "Could not read ellipse center";
  const double x = ReadRequired(reader, "X", center);
  const double y = ReadRequired(reader, "Y", center);
  ellipse->SetCenter(dng_point_real64(y, x));
  const char* const radius = "Could not read ellipse radius";
  const double rx = ReadRequired(reader, "RadiusX", radius);
  const double ry = ReadRequired(reader, "RadiusY", radius);
  ellipse->SetRadii(dng_point_real64(ry, rx));
  ellipse->SetAngle(
      ReadRequired(reader, "Angle", "Could not read ellipse angle"));
  ellipse->SetCenterValue(ReadRequired(reader, "CenterValue",
                                       "Could not read ellipse center value"));
  ellipse->SetPerimeterValue(ReadRequired(
      reader, "PerimeterValue", "Could not read ellipse perimeter value"));
  return ellipse;
}

fk_mask_ref<fk_mask> BuildGradient(fk_structured_reader& reader) {
  auto gradient = MakeMask<fk_mask_gradient>();
  const char* const zero = "Could not read gradient zero point";
  const double zx = ReadRequired(reader, "ZeroX", zero);
  const double zy = ReadRequired(reader, "ZeroY", zero);
  gradient->SetZeroPoint(dng_point_real64(zy, zx));
  const char* const full = "Could not read gradient full point";
  const double fx = ReadRequired(reader, "FullX", full);
  const double fy = ReadRequired(reader, "FullY", full);
  gradient->SetFullPoint(dng_point_real64(fy, fx));
  return gradient;
}

fk_mask_ref<fk_mask> BuildPaint(fk_structured_reader& reader) {
  auto paint = MakeMask<fk_mask_paint>();
  double value = 0.0;
  // Flow must be present, though a value out of range is pinned: 1.5 reads as 1.
  if (!ReadRealInRange(reader, "Flow", 0.0, 1.0, fk_range_rule::kPin, value))
    ThrowBadFormat("Could not read stroke flow");
  paint->SetFlow(InternalFlow(value));
  // Optional: when absent, the stroke keeps the centre weight it was built with.
  if (ReadRealInRange(reader, "CenterWeight", 0.0, 1.0, fk_range_rule::kPin,
                      value))
    paint->SetCenterWeight(value);
  paint->SetRadius(
      ReadRequired(reader, "Radius", "Could not read stroke radius"));

  dng_utf8_string_list dabs;
  if (!reader.GetStringList("Dabs", dabs))
    ThrowBadFormat("Could not get dabs list");
  // Dabs before the first r, f or h text use the stroke's own values, which is why the state
  // starts from them. VisitPaint starts its previous state the same way and omits those texts.
  DabState state;
  state.radius = float(paint->Radius());
  state.flow = float(paint->Flow());
  state.centerWeight = float(paint->CenterWeight());
  for (uint32_t i = 0; i < dabs.Count(); ++i)
    ApplyDabText(dabs[i].Text(), state, *paint);
  return paint;
}

// A member of a clip: absent leaves it empty, present must read. The
// settings reader enters any name, so a member without "What" counts as
// absent: a clip written without its clip member reads back whole.
fk_mask_ref<fk_mask> ReadClipMember(fk_structured_reader& reader,
                                    const char* name, uint32_t depth) {
  fk_structured_pop_holder level;
  if (!reader.OpenStruct(name, level)) return nullptr;
  dng_utf8_string what;
  if (!reader.GetString("What", what)) return nullptr;
  fk_mask_ref<fk_mask> member;
  // A member that names a kind but fails to read throws, which the enclosing ReadMaskAt turns into
  // false, so one bad member rejects the whole clip tree.
  if (!ReadMaskAt(member, reader, fk_mask::kAnyKind, depth))
    ThrowBadFormat("Could not read mask for clipped construct");
  return member;
}

fk_mask_ref<fk_mask> BuildClip(fk_structured_reader& reader, uint32_t depth) {
  // The outermost mask has depth 0, so 32 clips may nest (depths 0 to 31); a 33rd throws, while a
  // plain mask at depth 32 still reads.
  if (depth >= kMaxClipDepth) ThrowBadFormat("Clips nested too deeply");
  fk_mask_ref<fk_mask> mask = ReadClipMember(reader, "Mask", depth + 1);
  fk_mask_ref<fk_mask> clip = ReadClipMember(reader, "Clip", depth + 1);
  return MakeMask<fk_mask_clip>(std::move(mask), std::move(clip));
}

// Each kind that the search in ReadMaskAt can find needs a case here, as the result is used there
// without a null test.
fk_mask_ref<fk_mask> BuildKind(uint32_t kind, fk_structured_reader& reader,
                               uint32_t depth) {
  switch (kind) {
    case fk_mask::kPolygon:
      return BuildPolygon(reader);
    case fk_mask::kEllipse:
      return BuildEllipse(reader);
    case fk_mask::kPaint:
      return BuildPaint(reader);
    case fk_mask::kGradient:
      return BuildGradient(reader);
    case fk_mask::kClip:
      return BuildClip(reader, depth);
    default:
      return nullptr;
  }
}

}  // namespace

// Expands the low end: an internal 1/9 gives (8/9) / (16/9) = 0.5. The sign is kept and the
// divisor is at least 1.
double StoredFlow(double internal) {
  return 8.0 * internal / (7.0 * std::fabs(internal) + 1.0);
}

// Solves StoredFlow for its input: 0.5 gives 0.5 / 4.5 = 1/9. The divisor reaches zero at 8/7 in
// magnitude, so callers limit the value to -1 to 1 first.
double InternalFlow(double stored) {
  return stored / (8.0 - 7.0 * std::fabs(stored));
}

bool ReadRealInRange(fk_structured_reader& reader, const char* name, double low,
                     double high, fk_range_rule rule, double& value) {
  double x = 0.0;
  if (!ReadFinite(reader, name, x)) return false;
  if (rule == fk_range_rule::kPin) {
    value = std::clamp(x, low, high);
    return true;
  }
  // The limits themselves still pass, and a rejected value leaves the caller's variable unchanged.
  if (x < low || x > high) return false;
  value = x;
  return true;
}

// ---- writing -----------------------------------------------------------

void WriteMask(fk_structured_writer& writer, const fk_mask& mask) {
  fk_mask_writer visitor(writer);
  mask.Accept(visitor);
}

void fk_mask_writer::WriteCommon(const fk_mask& mask) {
  fWriter.SetText("What", fk_mask::KindName(mask.Kind()));
  fWriter.SetReal("MaskValue", mask.MaskValue());
}

void fk_mask_writer::VisitPolygon(const fk_mask_polygon& mask) {
  WriteCommon(mask);
  const fk_structured_pop_holder array = fWriter.BeginArray("Points");
  for (uint32_t i = 0; i < mask.PointCount(); ++i) {
    const fk_structured_pop_holder item =
        fWriter.BeginArrayItem(int32_t(i + 1));
    fWriter.SetReal("X", mask.Point(i).h);
    fWriter.SetReal("Y", mask.Point(i).v);
  }
}

void fk_mask_writer::VisitEllipse(const fk_mask_ellipse& mask) {
  WriteCommon(mask);
  fWriter.SetReal("X", mask.Center().h);
  fWriter.SetReal("Y", mask.Center().v);
  fWriter.SetReal("RadiusX", mask.Radii().h);
  fWriter.SetReal("RadiusY", mask.Radii().v);
  fWriter.SetReal("Angle", mask.Angle());
  fWriter.SetReal("CenterValue", mask.CenterValue());
  fWriter.SetReal("PerimeterValue", mask.PerimeterValue());
}

void fk_mask_writer::VisitGradient(const fk_mask_gradient& mask) {
  WriteCommon(mask);
  fWriter.SetReal("ZeroX", mask.ZeroPoint().h);
  fWriter.SetReal("ZeroY", mask.ZeroPoint().v);
  fWriter.SetReal("FullX", mask.FullPoint().h);
  fWriter.SetReal("FullY", mask.FullPoint().v);
}

void fk_mask_writer::VisitPaint(const fk_mask_paint& mask) {
  WriteCommon(mask);
  fWriter.SetReal("Radius", mask.Radius());
  fWriter.SetReal("Flow", StoredFlow(mask.Flow()));
  fWriter.SetReal("CenterWeight", mask.CenterWeight());

  dng_utf8_string_list texts;
  DabState previous;
  // Mirrors the reader's starting state, auto mask off included, so a dab that matches the stroke
  // writes only its position.
  previous.radius = float(mask.Radius());
  previous.flow = float(mask.Flow());
  previous.centerWeight = float(mask.CenterWeight());
  char text[1024];
  // Change texts go ahead of the dab they apply to, since the reader uses its state at the moment
  // the dab text arrives. Two auto-masked dabs and a plain one give M, M, m, d.
  for (uint32_t i = 0; i < mask.DabCount(); ++i) {
    const fk_paint_dab& dab = mask.Dab(i);
    if (dab.radius != previous.radius) {
      std::snprintf(text, sizeof text, "r %0.6f", double(dab.radius));
      AppendText(texts, text);
    }
    if (dab.flow != previous.flow) {
      std::snprintf(text, sizeof text, "f %0.4f", StoredFlow(dab.flow));
      AppendText(texts, text);
    }
    if (dab.centerWeight != previous.centerWeight) {
      std::snprintf(text, sizeof text, "h %0.4f", double(dab.centerWeight));
      AppendText(texts, text);
    }
    // Only the switch-off needs a text, because M switches auto mask on by itself; s is read but
    // never written here.
    if (previous.autoMask && !dab.autoMask) AppendText(texts, "m");
    std::snprintf(text, sizeof text, "%c %0.6f %0.6f", dab.autoMask ? 'M' : 'd',
                  dab.center.h, dab.center.v);
    AppendText(texts, text);
    previous.radius = dab.radius;
    previous.flow = dab.flow;
    previous.centerWeight = dab.centerWeight;
    previous.autoMask = dab.autoMask;
  }
  fWriter.SetStringList("Dabs", texts, false);
}

void fk_mask_writer::VisitClip(const fk_mask_clip& mask) {
  WriteCommon(mask);
  if (!mask.Mask()) return;
  {
    const fk_structured_pop_holder level = fWriter.BeginStruct("Mask");
    // The member writes its own What and value inside this structure, and a nested clip repeats
    // the step.
    mask.Mask()->Accept(*this);
  }
  if (mask.Clip()) {
    const fk_structured_pop_holder level = fWriter.BeginStruct("Clip");
    mask.Clip()->Accept(*this);
  }
}

// ---- reading -----------------------------------------------------------

namespace {

bool ReadMaskAt(fk_mask_ref<fk_mask>& mask, fk_structured_reader& reader,
                uint32_t kind, uint32_t depth) {
  // Cleared first, so each early return below leaves the caller with an empty mask.
  mask.Reset();
  dng_utf8_string what;
  if (!reader.GetString("What", what)) return false;
  if (kind != fk_mask::kAnyKind) {
    const char* name = fk_mask::KindName(kind);
    if (!name || !what.EqualsText(name, false)) return false;
  }
  // kCombine serves as the no-match mark. The search walks the kind values from kPolygon to kClip,
  // so a kind outside that range is not found.
  uint32_t found = fk_mask::kCombine;
  for (uint32_t k = fk_mask::kPolygon; k <= fk_mask::kClip; ++k) {
    if (what.EqualsText(fk_mask::KindName(k), false)) {
      found = k;
      break;
    }
  }
  if (found == fk_mask::kCombine) return false;

  fk_mask_ref<fk_mask> built;
  try {
    built = BuildKind(found, reader, depth);
  } catch (const dng_exception&) {
    return false;
  }
  double value = 0.0;
  if (ReadRealInRange(reader, "MaskValue", -1.0, 1.0, fk_range_rule::kPin,
                      value)) {
    built->SetMaskValue(value);
  } else {
    // Erase counts only when MaskValue is missing or not finite: true gives value 0, and otherwise
    // the mask keeps the value it was built with.
    bool erase = false;
    if (reader.GetBoolean("Erase", erase) && erase) built->SetMaskValue(0.0);
  }
  mask = std::move(built);
  return true;
}

}  // namespace

bool ReadMask(fk_mask_ref<fk_mask>& mask, fk_structured_reader& reader,
              uint32_t kind) {
  return ReadMaskAt(mask, reader, kind, 0);
}

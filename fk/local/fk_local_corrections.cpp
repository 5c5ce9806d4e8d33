/*
 * Holds the values and masks of local corrections, moves them to and from XMP, and folds them into
 * one float result per channel for the render stages. Values are set through SetParameter, which
 * keeps the derived toning pair current, so channels 8 and 9 can be read like the others. A
 * channel is folded in two ways: EvaluateInArea gives a single number where the masks are
 * constant, while RenderChannel goes to the context's cache, or to RenderChannelDirect without
 * one, to draw the masks. Both EvaluateInArea and RenderChannelDirect start from zero, walk the
 * paint-based list before the gradient-based one, and pass over corrections that TakesPart turns
 * down.
 */
#include "fk/local/fk_local_corrections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/local/fk_digest_bytes.h"
#include "fk/local/kernels/fk_combine_kernels.h"
#include "fk/local/masks/fk_mask_render.h"
#include "fk/local/masks/fk_mask_xmp.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// The XMP field of each stored parameter.
const char* const kFieldNames[fk_local_stored_parameter_count] = {
    "LocalExposure",  "LocalSaturation",      "LocalContrast",
    "LocalClarity",   "LocalSharpness",       "LocalBrightness",
    "LocalToningHue", "LocalToningSaturation"};

// A real read only when it lies in [low, high]; anything else is absent.
bool ReadInRange(fk_structured_reader& reader, const char* name, double low,
                 double high, double& value) {
  return ReadRealInRange(reader, name, low, high, fk_range_rule::kAbsent,
                         value);
}

// The values and masks of the item at the reader's level; bad format when a
// mask cannot be entered or read.
void ReadCorrection(fk_structured_reader& reader,
                    fk_local_correction& correction) {
  // One variable serves all the reads below, so it may be used only after a read that returned
  // true. A field that is absent or out of range leaves the constructor's default: amount 1,
  // active, value unset.
  double value = 0.0;
  if (ReadInRange(reader, "CorrectionAmount", 0.0, 2.0, value))
    correction.SetAmount(float(value));
  bool active = true;
  if (reader.GetBoolean("CorrectionActive", active))
    correction.SetActive(active);
  // The loop stops at sharpness because brightness has two possible field names and the toning
  // values have other ranges.
  for (uint32_t n = fk_local_exposure; n <= fk_local_sharpness; ++n) {
    if (ReadInRange(reader, kFieldNames[n], -1.0, 1.0, value))
      correction.SetParameter(n, float(value));
  }
  // The second name is tried only when the first gives no usable value, so LocalBrightness wins
  // when both are present. Write stores the value under LocalBrightness whichever name it came
  // from.
  if (ReadInRange(reader, "LocalBrightness", -1.0, 1.0, value) ||
      ReadInRange(reader, "LocalToningLuminance", -1.0, 1.0, value))
    correction.SetParameter(fk_local_brightness, float(value));
  // A hue wraps, so any number of degrees is kept as read (-5 is 355);
  // one that is not a finite float would poison the toning maths.
  if (reader.GetReal("LocalToningHue", value) && std::isfinite(float(value)))
    correction.SetParameter(fk_local_toning_hue, float(value));
  if (ReadInRange(reader, "LocalToningSaturation", 0.0, 1.0, value))
    correction.SetParameter(fk_local_toning_saturation, float(value));

  fk_structured_pop_holder masksPop;
  if (!reader.OpenArray("CorrectionMasks", masksPop))
    ThrowBadFormat("Could not push masks array");
  // Array items count from 1. An empty array is accepted and leaves a correction without masks.
  const int32_t maskCount = reader.CountItems();
  for (int32_t maskItem = 1; maskItem <= maskCount; ++maskItem) {
    fk_structured_pop_holder maskPop;
    if (!reader.OpenArrayItem(maskItem, maskPop))
      ThrowBadFormat("Could not push mask item");
    fk_mask_ref<fk_mask> mask;
    if (!ReadMask(mask, reader, fk_mask::kAnyKind))
      ThrowBadFormat("Could not read mask");
    correction.AddMask(std::move(mask));
  }
}

// Corrections of a list that take part in channel n.
bool TakesPart(const fk_local_correction& c, uint32_t n, uint32_t index,
               int32_t leftOut) {
  // A leftOut of -1 matches no position, so nothing is excluded then.
  return int32_t(index) != leftOut && !c.KeptItem() && !c.IsNeutral(n);
}

// Two absent items are equal, and one absent item differs from any present one. The pointer test
// comes first so that copies sharing an item need no byte comparison.
bool SameKeptItem(const std::shared_ptr<const fk_structured_item>& a,
                  const std::shared_ptr<const fk_structured_item>& b) {
  if (!a || !b) return a == b;
  return a == b || a->Bytes() == b->Bytes();
}

}  // namespace

// ---- fk_local_correction
// ----------------------------------------------------------

fk_local_correction::fk_local_correction() {
  std::fill(std::begin(fValues), std::end(fValues), kLocalParameterUnset);
}

// Delegating first fills every value with the unset mark, which SetParameter needs to find there.
// An index of 10 or more ends in a program error.
fk_local_correction::fk_local_correction(fk_mask_ref<fk_mask> mask,
                                         uint32_t index, float value)
    : fk_local_correction() {
  if (mask) fMasks.push_back(std::move(mask));
  SetParameter(index, value);
}

// The values stay unset, so the result is neutral for every channel and does not make
// UsesParameter true, although its amount is 1 and it is active.
fk_local_correction fk_local_correction::Kept(
    std::shared_ptr<const fk_structured_item> item) {
  fk_local_correction correction;
  correction.fKept = std::move(item);
  return correction;
}

bool fk_local_correction::IsNeutral(uint32_t n) const {
  return !fActive || fAmount == 0.0f || IsUnset(n) || fValues[n] == 0.0f;
}

// The unset test keeps the -1000000 mark out of the product. With value 0.5 and amount 2 the
// weight is 1.0.
float fk_local_correction::WeightedValue(uint32_t n) const {
  if (IsUnset(n) || !fActive) return 0.0f;
  return fValues[n] * fAmount;
}

void fk_local_correction::SetParameter(uint32_t n, float value) {
  if (n >= fk_local_parameter_count) ThrowProgramError("Bad local parameter");
  // An unchanged value returns early, which is sound because the toning pair was already derived
  // when that value was stored.
  if (fValues[n] == value) return;
  fValues[n] = value;
  if (n == fk_local_toning_hue || n == fk_local_toning_saturation)
    UpdateToningPair();
}

// Turns hue and saturation into two signed components, an angle and a length, so that toning can
// be summed over corrections. It must run after each change of either input.
void fk_local_correction::UpdateToningPair() {
  // With half of the input missing there is no direction or length, so both outputs become unset
  // and channels 8 and 9 neutral.
  if (IsUnset(fk_local_toning_hue) || IsUnset(fk_local_toning_saturation)) {
    fValues[fk_local_toning_blue_yellow] = kLocalParameterUnset;
    fValues[fk_local_toning_magenta_green] = kLocalParameterUnset;
    return;
  }
  const float h = fValues[fk_local_toning_hue];
  const float s = fValues[fk_local_toning_saturation];
  // Capping d at 1 keeps the term under the root at 2.75390625 or more for saturations from 0 up.
  // Beyond 1 the length grows linearly through the max factor. Saturation 0.5 gives about 0.518, 1
  // gives about 1.168 and 2 gives twice that.
  const float d = std::min(1.0f, s);
  const float f =
      std::max(s, 1.0f) * d * 1.9375f / std::sqrt(3.75390625f - d * d);
  // The hue is in degrees and the axes are turned by 48.75: a hue of 48.75 puts the whole length
  // in value 8, one of 138.75 puts it in value 9. Sine and cosine take care of hues outside 0 to
  // 360.
  const float a = (h - 48.75f) * float(M_PI / 180.0);
  fValues[fk_local_toning_blue_yellow] = std::cos(a) * f;
  fValues[fk_local_toning_magenta_green] = std::sin(a) * f;
}

// A null handle is stored as it comes, unlike in the constructor, so readers of the mask vector
// must test for it.
void fk_local_correction::AddMask(fk_mask_ref<fk_mask> mask) {
  fMasks.push_back(std::move(mask));
}

bool fk_local_correction::operator==(const fk_local_correction& other) const {
  if (fAmount != other.fAmount || fActive != other.fActive) return false;
  if (!SameKeptItem(fKept, other.fKept)) return false;
  // The derived pair is left out of the comparison. Unset values compare equal, since the mark is
  // an ordinary float.
  for (uint32_t n = 0; n < fk_local_stored_parameter_count; ++n)
    if (fValues[n] != other.fValues[n]) return false;
  // Masks are compared position by position, so the same masks in another order make the
  // corrections differ.
  if (fMasks.size() != other.fMasks.size()) return false;
  for (size_t i = 0; i < fMasks.size(); ++i)
    if (CompareMaskRefs(fMasks[i], other.fMasks[i]) != 0) return false;
  return true;
}

// ---- fk_local_correction_list
// -----------------------------------------------------

void fk_local_correction_list::Append(const fk_local_correction& correction) {
  fCorrections.push_back(correction);
}

// True for an empty list. An inactive correction with a value still counts as set here, though
// UsesParameter ignores it.
bool fk_local_correction_list::IsParameterUnset(uint32_t n) const {
  return std::all_of(
      fCorrections.begin(), fCorrections.end(),
      [n](const fk_local_correction& c) { return c.IsUnset(n); });
}

bool fk_local_correction_list::UsesParameter(uint32_t n) const {
  return std::any_of(
      fCorrections.begin(), fCorrections.end(),
      [n](const fk_local_correction& c) { return !c.IsNeutral(n); });
}

void fk_local_correction_list::AddParameterDigest(dng_md5_printer& printer,
                                                  uint32_t n) const {
  for (const fk_local_correction& c : fCorrections) {
    if (c.KeptItem()) continue;  // changes no pixel
    // Channel 8 takes all eight stored values and skips no neutral correction, so its digest also
    // changes with, say, an exposure edit.
    if (n == fk_local_toning_blue_yellow) {
      for (uint32_t i = 0; i < fk_local_stored_parameter_count; ++i)
        AddDigestReal32(printer, c.Value(i));
    } else {
      // Corrections that are neutral for n or have no masks feed nothing, so editing them in ways
      // that keep them so leaves this channel's digest as it was.
      if (c.IsNeutral(n) || c.Masks().empty()) continue;
      AddDigestReal32(printer, c.WeightedValue(n));
    }
    // The amount goes in beside the weighted value, so value 0.5 at amount 2 and value 1 at amount
    // 1 get different digests though both weigh 1.0.
    AddDigestReal32(printer, c.Amount());
    const uint8_t active = c.Active() ? 1 : 0;
    printer.AddBytes(&active, 1);
    // A null mask still feeds 16 bytes, those of a default fingerprint, so its place in the list
    // counts.
    for (const fk_mask_ref<fk_mask>& mask : c.Masks()) {
      const dng_md5_fingerprint f =
          mask ? mask->Fingerprint() : dng_md5_fingerprint();
      printer.AddBytes(f.data, 16);
    }
  }
}

bool fk_local_correction_list::Write(fk_structured_writer& writer) const {
  int32_t item = 0;
  for (const fk_local_correction& c : fCorrections) {
    if (c.KeptItem()) {
      // The counter advances for kept items too, so that the next BeginArrayItem gets the position
      // after the appended one.
      ++item;
      writer.AppendKeptItem(*c.KeptItem());
      continue;
    }
    const fk_structured_pop_holder pop = writer.BeginArrayItem(++item);
    writer.SetText("What", "Correction");
    writer.SetReal("CorrectionAmount", c.Amount());
    writer.SetBoolean("CorrectionActive", c.Active());
    // Unset values are left out, and reading their absence gives unset again. The derived pair is
    // not written; SetParameter rebuilds it on reading.
    for (uint32_t n = 0; n < fk_local_stored_parameter_count; ++n) {
      if (!c.IsUnset(n)) writer.SetReal(kFieldNames[n], c.Value(n));
    }
    // The holders are destroyed in reverse order at the end of each pass, which closes the mask
    // array before the correction's item.
    const fk_structured_pop_holder masks = writer.BeginArray("CorrectionMasks");
    int32_t maskItem = 0;
    for (const fk_mask_ref<fk_mask>& mask : c.Masks()) {
      const fk_structured_pop_holder maskPop =
          writer.BeginArrayItem(++maskItem);
      if (mask) WriteMask(writer, *mask);
    }
  }
  // Kept items count as written, so false means the list was empty.
  return item > 0;
}

// Failure is reported by exception; the return value is true whenever the walk finishes, even if
// no item was a correction.
bool fk_local_correction_list::Read(fk_structured_reader& reader) {
  const int32_t count = reader.CountItems();
  for (int32_t item = 1; item <= count; ++item) {
    fk_structured_pop_holder itemPop;
    if (!reader.OpenArrayItem(item, itemPop))
      ThrowBadFormat("Could not push correction");
    dng_utf8_string what;
    // Items of another or no type are passed over and not kept, so a later Write does not bring
    // them back.
    if (!reader.GetString("What", what) ||
        std::strcmp(what.Text(), "Correction") != 0)
      continue;

    fk_local_correction correction;
    try {
      ReadCorrection(reader, correction);
    } catch (const dng_exception& e) {
      // Only this error code leads to keeping the item. Others, such as memory full, pass on.
      if (e.ErrorCode() != dng_error_malformed) throw;
      // The item level is the reader's again: the mask levels closed as
      // the exception left them.
      std::shared_ptr<const fk_structured_item> kept = reader.KeepLevel();
      // Without a kept copy the original exception continues, and items appended earlier remain in
      // the list.
      if (!kept) throw;
      // Replaces the whole object, so values and masks read before the failure do not survive
      // beside the kept item.
      correction = fk_local_correction::Kept(std::move(kept));
    }
    fCorrections.push_back(std::move(correction));
  }
  return true;
}

bool fk_local_correction_list::operator==(
    const fk_local_correction_list& other) const {
  return fCorrections == other.fCorrections;
}

// ---- fk_local_corrections
// ---------------------------------------------------------

fk_local_correction_list& fk_local_corrections::List(uint32_t kind) {
  if (kind >= kListCount) ThrowProgramError("Bad local correction kind");
  return fLists[kind];
}

const fk_local_correction_list& fk_local_corrections::List(
    uint32_t kind) const {
  if (kind >= kListCount) ThrowProgramError("Bad local correction kind");
  return fLists[kind];
}

// List 2 is not consulted, here or in the other queries and renders below; it is reached through
// List.
bool fk_local_corrections::IsParameterUnset(uint32_t n) const {
  return fLists[kPaintBased].IsParameterUnset(n) &&
         fLists[kGradientBased].IsParameterUnset(n);
}

bool fk_local_corrections::UsesParameter(uint32_t n) const {
  return fLists[kPaintBased].UsesParameter(n) ||
         fLists[kGradientBased].UsesParameter(n);
}

void fk_local_corrections::ClearLists() {
  fLists[kPaintBased].Clear();
  fLists[kGradientBased].Clear();
}

// The corrections stay in place. The renders here do not look at the flag; ListsEnabled and
// CopyListsFrom do.
void fk_local_corrections::DisableLists() {
  fLists[kPaintBased].SetEnabled(false);
  fLists[kGradientBased].SetEnabled(false);
}

bool fk_local_corrections::ListsEnabled() const {
  return fLists[kPaintBased].Enabled() && fLists[kGradientBased].Enabled();
}

void fk_local_corrections::CopyListsFrom(const fk_local_corrections& other) {
  for (uint32_t kind : {kPaintBased, kGradientBased}) {
    // A disabled list leaves the receiver's own list untouched, while an enabled one replaces it
    // whole, flag included. If the other has only its paint-based list enabled, the gradient-based
    // list here stays.
    if (other.fLists[kind].Enabled()) fLists[kind] = other.fLists[kind];
  }
}

// Unlike CopyListsFrom this copies a disabled list as well, and its flag with it.
void fk_local_corrections::CopyListFrom(uint32_t kind,
                                        const fk_local_correction_list& list) {
  if (kind != kPaintBased && kind != kGradientBased)
    ThrowProgramError("Bad local correction kind");
  fLists[kind] = list;
}

bool fk_local_correction_list::EvaluateInArea(
    uint32_t n, const dng_rect_int32& area,
    const fk_mask_render_context& context, int32_t leftOut,
    float& value) const {
  const bool screened = IsScreenedLocalParameter(n);
  // Starting from the caller's value lets one list continue where the previous one ended. The work
  // is done on a copy so that a false return leaves the caller's value as it was.
  float acc = value;
  for (uint32_t i = 0; i < Count(); ++i) {
    const fk_local_correction& c = fCorrections[i];
    if (!TakesPart(c, n, i, leftOut)) continue;
    float m = 0.0f;
    // One mask list that varies over the area is enough to give up, since the result is then no
    // single number. Corrections already skipped are not asked, so their masks may vary.
    if (!MaskListConstant(context, c.Masks(), area, m)) return false;
    // One sample through the same arithmetic as the planes.
    const float w = c.WeightedValue(n);
    if (screened)
      fk_combine_kernels::ScreenAccumulatePlane32(&m, 1, &acc, 1, w, 1, 1);
    else
      fk_combine_kernels::AddScaledPlane32(w, &m, 1, &acc, 1, 1, 1);
  }
  value = acc;
  return true;
}

// Adds to what dst holds, so the caller must have cleared it or filled it with an earlier list's
// result. Plane 0 of scratch receives the combined mask of one correction at a time, and plane 1
// is working space.
bool fk_local_correction_list::RenderChannelInto(
    uint32_t n, const dng_rect_int32& area, dng_pixel_buffer& dst,
    dng_pixel_buffer& scratch, const fk_mask_render_context& context,
    int32_t leftOut, fk_color_mask_data* source,
    dng_memory_allocator& allocator) const {
  const bool screened = IsScreenedLocalParameter(n);
  // Declared outside the loop so that it lives across the mask renders of the whole list.
  std::unique_ptr<fk_temp_pixel_buffer> sourcePlanes;
  fk_render_channel_cache* cache = context.Cache();
  bool any = false;
  // After an empty render the plane holds zeros already.
  bool lastEmpty = false;
  for (uint32_t i = 0; i < Count(); ++i) {
    const fk_local_correction& c = fCorrections[i];
    if (!TakesPart(c, n, i, leftOut)) continue;
    const bool drawn =
        cache ? cache->RenderMaskList(c.Masks(), area, scratch, 0, scratch, 1,
                                      context, source, sourcePlanes, allocator,
                                      lastEmpty)
              : RenderMaskList(c.Masks(), area, scratch, 0, scratch, 1, context,
                               source, sourcePlanes, allocator, lastEmpty);
    // Must be updated on every pass: a drawn mask leaves values behind, so the next render may not
    // assume zeros. It also starts false, because scratch may be fresh memory or hold the previous
    // list's last mask.
    lastEmpty = !drawn;
    if (!drawn) continue;
    any = true;
    // The two buffers have their own row steps, so the kernels get both, along with the same
    // starting pixel.
    const float* m = scratch.ConstPixel_real32(area.t, area.l, 0);
    float* acc = dst.DirtyPixel_real32(area.t, area.l, 0);
    const float w = c.WeightedValue(n);
    if (screened)
      gFkKernels.ScreenAccumulatePlane32(m, scratch.fRowStep, acc, dst.fRowStep,
                                         w, area.H(), area.W());
    else
      gFkKernels.AddScaledPlane32(w, m, scratch.fRowStep, acc, dst.fRowStep,
                                  area.H(), area.W());
  }
  return any;
}

bool fk_local_corrections::EvaluateInArea(uint32_t n,
                                          const dng_rect_int32& area,
                                          const fk_mask_render_context& context,
                                          const fk_local_exclusion& excluded,
                                          float& value) const {
  // When no correction takes part the result is true with value 0.
  float acc = 0.0f;
  for (uint32_t kind : {kPaintBased, kGradientBased})
    if (!fLists[kind].EvaluateInArea(n, area, context, excluded.IndexIn(kind),
                                     acc))
      return false;
  value = acc;
  return true;
}

bool fk_local_corrections::RenderChannelDirect(
    uint32_t n, const dng_rect_int32& area, dng_pixel_buffer& dst,
    const fk_mask_render_context& context, const fk_local_exclusion& excluded,
    fk_color_mask_data* source, dng_memory_allocator& allocator) const {
  // An empty area returns before dst is touched. For any other area dst is cleared even if the
  // result is false, so it can be read as zeros.
  if (area.IsEmpty()) return false;
  for (uint32_t p = 0; p < dst.fPlanes; ++p)
    for (int32_t r = area.t; r < area.b; ++r)
      std::memset(dst.DirtyPixel(r, area.l, dst.fPlane + p), 0,
                  size_t(area.W()) * dst.fPixelSize);
  bool any = false;
  std::unique_ptr<dng_memory_block> block;
  fk_pipe_buffer_32 scratch;
  for (uint32_t kind : {kPaintBased, kGradientBased}) {
    const fk_local_correction_list& list = fLists[kind];
    const int32_t leftOut = excluded.IndexIn(kind);
    bool used = false;
    // Looks for a first participant before memory is taken, so a channel nobody uses costs no
    // allocation.
    for (uint32_t i = 0; i < list.Count() && !used; ++i)
      used = TakesPart(list[i], n, i, leftOut);
    if (!used) continue;
    // Allocated at most once and shared by both lists. The block owns the memory that scratch
    // points into and so has to outlive its use.
    if (!block) {
      const uint32_t size = fk_pipe_buffer_32::SpaceNeeded(area.Size(), 2);
      block = allocator.NewBlock(size);
      scratch.Initialize(area, 2, block->Data(), size);
    }
    // The call stands in the condition, not behind a test of any, so the second list is rendered
    // even when the first has drawn.
    if (list.RenderChannelInto(n, area, dst, scratch.Buffer(), context, leftOut,
                               source, allocator))
      any = true;
  }
  return any;
}

// The sniffer is handed on only with a cache; the direct path takes none.
bool fk_local_corrections::RenderChannel(uint32_t n, const dng_rect_int32& area,
                                         dng_pixel_buffer& dst,
                                         const fk_mask_render_context& context,
                                         const fk_local_exclusion& excluded,
                                         fk_color_mask_data* source,
                                         dng_memory_allocator& allocator,
                                         dng_abort_sniffer* sniffer) const {
  if (fk_render_channel_cache* cache = context.Cache())
    return cache->RenderChannel(
        {*this, n, area, dst, context, excluded, source, allocator, sniffer});
  return RenderChannelDirect(n, area, dst, context, excluded, source,
                             allocator);
}

// Lets a cache render a part of the request uncached. It calls RenderChannelDirect because
// RenderChannel would lead back into the cache.
bool fk_channel_render::Direct(const dng_rect_int32& part,
                               dng_pixel_buffer& into) const {
  return corrections.RenderChannelDirect(channel, part, into, context, excluded,
                                         source, allocator);
}

// Feeds the lists in the order the renders fold them. An excluded correction is still digested, so
// the digest alone cannot tell a render with an exclusion from one without.
dng_md5_fingerprint fk_local_corrections::ParameterFingerprint(
    uint32_t n) const {
  dng_md5_printer printer;
  fLists[kPaintBased].AddParameterDigest(printer, n);
  fLists[kGradientBased].AddParameterDigest(printer, n);
  return printer.DigestResult();
}

bool fk_local_corrections::operator==(const fk_local_corrections& other) const {
  return fLists[kPaintBased] == other.fLists[kPaintBased] &&
         fLists[kGradientBased] == other.fLists[kGradientBased];
}

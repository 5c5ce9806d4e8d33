// The recipe's colour edits: the edit point itself, the two per-illuminant
// lists with their selection, mirroring changes into the other illuminant's
// list, and the inverse-distance weighting that turns edits into table
// adjustments.
#include "source/tw_recipe.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "source/tw_assert.h"
#include "source/tw_utils.h"

namespace Project {

namespace {

// -30..30 onto 0.5..1.5.
float AdjustScale(int32_t adjust) {
  // -30 gives 0.5, 0 gives exactly 1 and 15 gives 45 / 60 + 0.5 = 1.25. The pin on the next line
  // matters because a field can be written without Normalize, so the adjustment may lie outside
  // -30..30.
  float t = float(adjust + 30) / 60.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return 0.5f + t;
}

float PinFloat(float low, float x, float high) {
  return x < low ? low : (x > high ? high : x);
}

// The neutral edit every weighting adds after the list: grey, no
// adjustment. Made once; the lists are walked in place rather than copied.
const ColorEdit& NeutralEdit() {
  // Its source saturation of 0 makes Distance ignore hue, so it lies sat * sat away from a queried
  // colour. Its adjustments of 0 give a hue shift of 0 and scales of 1.
  static const ColorEdit neutral(0, 0, 0, 0, 0);
  return neutral;
}

// Calls f on each edit of the list, then on the neutral edit, until f
// answers false.
template <typename F>
void ForEachWithNeutral(const std::vector<ColorEdit>& edits, F&& f) {
  // When f answers false within the list, the neutral edit is skipped as well.
  for (const ColorEdit& edit : edits)
    if (!f(edit)) return;
  (void)f(NeutralEdit());  // the last one: nothing follows either way
}

bool InList(int32_t index, const std::vector<ColorEdit>& list) {
  return index >= 0 && size_t(index) < list.size();
}

}  // namespace

// ---- ColorEdit ----

ColorEdit::ColorEdit(int32_t srcHue, int32_t srcSat, int32_t hueAdjust,
                     int32_t satAdjust, int32_t valAdjust) {
  TW_ASSERT(srcHue >= 0 && srcHue <= 359, "invalid hue");
  TW_ASSERT(srcSat >= 0 && srcSat <= 100, "invalid sat");
  SrcHue = srcHue;
  SrcSat = srcSat;
  HueAdjust = hueAdjust;
  SatAdjust = satAdjust;
  ValAdjust = valAdjust;
  FeatherAdjust = 0;
  // The window is 35 degrees to either side and may cross zero: source hue 10 gives 335 to 45, so
  // HueLow can be greater than HueHigh.
  HueLow = WrappedHue(srcHue - 35);
  HueHigh = WrappedHue(srcHue + 35);
  SatLow = 0;
  SatHigh = 100;
  Enabled = 1;
  Normalize();
}

int32_t* ColorEdit::FieldAt(int32_t index) {
  // The cast is allowed because this object is not const; going through the const overload keeps a
  // single table of members.
  return const_cast<int32_t*>(std::as_const(*this).FieldAt(index));
}

const int32_t* ColorEdit::FieldAt(int32_t index) const {
  // Enabled has to stay last, because operator== leaves out the final entry.
  static constexpr int32_t ColorEdit::*kFields[kFieldCount] = {
      &ColorEdit::SrcHue,    &ColorEdit::SrcSat,    &ColorEdit::HueAdjust,
      &ColorEdit::SatAdjust, &ColorEdit::ValAdjust, &ColorEdit::FeatherAdjust,
      &ColorEdit::HueLow,    &ColorEdit::HueHigh,   &ColorEdit::SatLow,
      &ColorEdit::SatHigh,   &ColorEdit::Enabled};
  if (index < 0 || index >= kFieldCount) return nullptr;
  return &(this->*kFields[index]);
}

void ColorEdit::Normalize() {
  WrapHue(SrcHue);
  SrcSat = PinInt32(0, SrcSat, 100);
  HueAdjust = PinInt32(-30, HueAdjust, 30);
  SatAdjust = PinInt32(-30, SatAdjust, 30);
  ValAdjust = PinInt32(-30, ValAdjust, 30);
  FeatherAdjust = PinInt32(-30, FeatherAdjust, 30);
  WrapHue(HueLow);
  WrapHue(HueHigh);
  SatLow = PinInt32(0, SatLow, 100);
  SatHigh = PinInt32(0, SatHigh, 100);
  // The swap comes before the source test, which needs ordered bounds. The hues get no such swap,
  // since a hue window that crosses zero is rightly the other way round.
  if (SatLow > SatHigh) std::swap(SatLow, SatHigh);
  // A source outside its own window moves to the middle: a window of 40 to 80 with source 10 gives
  // 60.
  if (SrcSat < SatLow || SrcSat > SatHigh) SrcSat = (SatLow + SatHigh) / 2;
  Enabled = Enabled ? 1 : 0;
}

// Both arguments are in and out: they bring the wanted colour and leave with the one the edit can
// reach. With source saturation 40 and a target of 100, the ratio 2.5 is pinned to 1.5, SatAdjust
// becomes 30 and targetSat comes back as 60.
void ColorEdit::SetTarget(int32_t& targetHue, int32_t& targetSat) {
  WrapHue(targetHue);
  const float difference = HueDifference(float(targetHue), float(SrcHue));
  HueAdjust = PinInt32(-30, int32_t(difference), 30);
  SatAdjust = SatAdjustForTarget(SrcSat, targetSat);
  targetHue = TargetHue();
  targetSat = TargetSatRounded();
}

float ColorEdit::SatScale() const { return AdjustScale(SatAdjust); }
float ColorEdit::ValScale() const { return AdjustScale(ValAdjust); }
int32_t ColorEdit::TargetHue() const { return WrapHueAdd(SrcHue, HueAdjust); }

float ColorEdit::TargetSat() const {
  // The upper pin is needed because a source of 80 at scale 1.5 would reach 120.
  return PinFloat(0.0f, SatScale() * float(SrcSat), 100.0f);
}

int32_t ColorEdit::TargetSatRounded() const {
  return int32_t(std::lround(TargetSat()));
}

float ColorEdit::Distance(int32_t hue, int32_t sat) const {
  // A grey source has no meaningful hue, so only saturation separates it from a colour.
  const float dh = SrcSat <= 0 ? 0.0f : float(HueDistance(hue, SrcHue));
  // The subtraction is done in 64 bits so that extreme arguments cannot overflow. The result is a
  // squared distance, in which a degree of hue counts as much as a point of saturation: 3 and 4
  // apart give 25.
  const float ds = float(int64_t(sat) - int64_t(SrcSat));
  return dh * dh + ds * ds;
}

bool ColorEdit::operator==(const ColorEdit& other) const {
  // Enabled is left out of the comparison, so an edit still finds its twin when just one of the
  // two is switched off.
  for (int32_t i = 0; i < kFieldCount - 1; ++i)
    if (*FieldAt(i) != *other.FieldAt(i)) return false;
  return true;
}

int32_t SatAdjustForTarget(int32_t srcSat, int32_t targetSat) {
  const float src = float(PinInt32(0, srcSat, 100));
  const float dst = float(PinInt32(0, targetSat, 100));
  // A grey source cannot be scaled: a coloured target asks for the most,
  // a grey one for nothing (and 0 / 0 must not reach the pin).
  float ratio;
  if (src == 0.0f)
    ratio = dst > 0.0f ? 1.5f : 1.0f;
  else
    ratio = PinFloat(0.5f, dst / src, 1.5f);
  // This is AdjustScale run backwards: source 50 and target 60 give ratio 1.2, t 0.7 and an
  // adjustment of 12, which AdjustScale turns into 1.2 again.
  const float t = PinFloat(0.0f, ratio - 0.5f, 1.0f);
  return int32_t(std::lround(-30.0f + 60.0f * t));
}

// ---- The lists ----

bool Recipe::IsEditingIlluminant1() {
  // The host counts illuminants from 1, while the members here that take an illuminant index count
  // from 0. The host is asked on each call, so the current and other lists trade places as soon as
  // its selection changes.
  const int32_t selection = host_->IlluminantSelection();
  TW_ASSERT(selection == 1 || selection == 2, "Bad illuminant selection");
  return selection != 2;
}

std::vector<ColorEdit>& Recipe::CurrentList() {
  return IsEditingIlluminant1() ? edits1_ : edits2_;
}

std::vector<ColorEdit>& Recipe::OtherList() {
  return IsEditingIlluminant1() ? edits2_ : edits1_;
}

int32_t& Recipe::CurrentSelection() {
  return IsEditingIlluminant1() ? selected1_ : selected2_;
}

int32_t& Recipe::OtherSelection() {
  return IsEditingIlluminant1() ? selected2_ : selected1_;
}

const std::vector<ColorEdit>& Recipe::CurrentColorEdits() {
  return CurrentList();
}

int32_t Recipe::ColorEditCount() { return int32_t(CurrentList().size()); }

int32_t Recipe::ColorEditCount(int32_t illuminant) const {
  TW_ASSERT(illuminant == 0 || illuminant == 1, "Invalid illuminant index");
  return int32_t(illuminant == 0 ? edits1_.size() : edits2_.size());
}

// The pointer leads into the list's own storage, so adding or removing an edit can leave it
// dangling. An index out of range gives null.
const ColorEdit* Recipe::ColorEditAt(int32_t index) {
  std::vector<ColorEdit>& list = CurrentList();
  return InList(index, list) ? &list[size_t(index)] : nullptr;
}

int32_t Recipe::SelectedColorEditIndex() { return CurrentSelection(); }

const ColorEdit* Recipe::SelectedColorEdit() {
  // The bounds check in ColorEditAt turns a selection past the end, as after the lists are
  // cleared, into null.
  return ColorEditAt(CurrentSelection());
}

ColorEdit* Recipe::SelectedEditForChange() {
  std::vector<ColorEdit>& list = CurrentList();
  const int32_t index = CurrentSelection();
  return InList(index, list) ? &list[size_t(index)] : nullptr;
}

void Recipe::SelectColorEdit(int32_t index) {
  if (index < 0) return;
  if (index < ColorEditCount()) CurrentSelection() = index;
}

bool Recipe::CanAddColorEdit() {
  // When both illuminants are edited together an add can go to both lists, so both need room.
  if (host_->EditBothIlluminants())
    return edits1_.size() < size_t(kMaxColorEdits) &&
           edits2_.size() < size_t(kMaxColorEdits);
  return CurrentList().size() < size_t(kMaxColorEdits);
}

void Recipe::AddColorEdit(int32_t srcHue, int32_t srcSat, int32_t hueAdjust,
                          int32_t satAdjust, int32_t valAdjust, bool toBoth) {
  // One edit is built first and copied into the lists, so the two copies compare equal and
  // FindTwin can pair them.
  const ColorEdit edit(srcHue, srcSat, hueAdjust, satAdjust, valAdjust);
  if (toBoth && host_->EditBothIlluminants()) {
    TW_ASSERT(CanAddColorEdit(), "Max number of edits reached");
    edits1_.push_back(edit);
    selected1_ = int32_t(edits1_.size()) - 1;
    edits2_.push_back(edit);
    selected2_ = int32_t(edits2_.size()) - 1;
    return;
  }
  std::vector<ColorEdit>& list = CurrentList();
  TW_ASSERT(list.size() < size_t(kMaxColorEdits),
            "Max number of edits reached");
  list.push_back(edit);
  CurrentSelection() = int32_t(list.size()) - 1;
}

// Twins are matched by value, not by any stored link, so callers must look for the twin before
// they change the edit. The first equal edit in the other list is taken, and without mirroring the
// answer is null.
ColorEdit* Recipe::FindTwin(const ColorEdit& edit) {
  if (!host_->EditBothIlluminants()) return nullptr;
  for (ColorEdit& other : OtherList())
    if (other == edit) return &other;
  return nullptr;
}

void Recipe::RemoveColorEdit(int32_t index) {
  std::vector<ColorEdit>& list = CurrentList();
  if (!InList(index, list)) return;
  std::vector<ColorEdit>& other = OtherList();
  // The search needs the edit still in place, so it comes before the erase. The twin is then kept
  // as an index, with -1 for none.
  ColorEdit* twin = FindTwin(list[size_t(index)]);
  const ptrdiff_t twinIndex = twin ? twin - other.data() : -1;
  list.erase(list.begin() + index);
  if (twinIndex >= 0) other.erase(other.begin() + twinIndex);
}

void Recipe::SetColorEditField(int32_t editIndex, int32_t fieldIndex,
                               int32_t value) {
  std::vector<ColorEdit>& list = CurrentList();
  if (!InList(editIndex, list)) return;
  ColorEdit& edit = list[size_t(editIndex)];
  int32_t* field = edit.FieldAt(fieldIndex);
  if (!field) return;
  // Once the new value is stored the two no longer compare equal, so the twin is looked up first.
  ColorEdit* twin = FindTwin(edit);
  *field = value;
  // The index needs no second check: a bad one has already returned through the null field above.
  if (twin) *twin->FieldAt(fieldIndex) = value;
}

void Recipe::SetSelectedColorEditSource(int32_t srcHue, int32_t srcSat,
                                        int32_t hueLow, int32_t hueHigh,
                                        int32_t satLow, int32_t satHigh) {
  ColorEdit* edit = SelectedEditForChange();
  if (!edit) return;
  ColorEdit* twin = FindTwin(*edit);
  // Hues are pinned to 0..360 here, not wrapped: the editor's hue scale
  // runs to 360.
  edit->SrcHue = PinInt32(0, srcHue, 360);
  edit->SrcSat = PinInt32(0, srcSat, 100);
  edit->HueLow = PinInt32(0, hueLow, 360);
  edit->HueHigh = PinInt32(0, hueHigh, 360);
  edit->SatLow = PinInt32(0, satLow, 100);
  edit->SatHigh = PinInt32(0, satHigh, 100);
  if (twin) {
    // The copy would carry Enabled across too. The twin may be switched on or off on its own, so
    // its state is kept and put back.
    const int32_t enabled = twin->Enabled;
    *twin = *edit;
    twin->Enabled = enabled;
  }
}

void Recipe::SetSelectedColorEditTarget(int32_t& targetHue,
                                        int32_t& targetSat) {
  ColorEdit* edit = SelectedEditForChange();
  if (!edit) return;
  ColorEdit* twin = FindTwin(*edit);
  edit->SetTarget(targetHue, targetSat);
  if (twin) {
    const int32_t enabled = twin->Enabled;
    *twin = *edit;
    twin->Enabled = enabled;
  }
}

void Recipe::ToggleColorEditEnabled(int32_t index) {
  std::vector<ColorEdit>& list = CurrentList();
  if (!InList(index, list)) return;
  ColorEdit& edit = list[size_t(index)];
  ColorEdit* twin = FindTwin(edit);
  edit.Enabled = edit.Enabled ? 0 : 1;
  // The twin takes the new state instead of flipping its own: if the edit was off and the twin on,
  // both end up on.
  if (twin) twin->Enabled = edit.Enabled;
}

int32_t Recipe::FindColorEditNear(int32_t hue, int32_t sat, int32_t tolerance) {
  const std::vector<ColorEdit>& list = CurrentList();
  for (size_t i = 0; i < list.size(); ++i) {
    // Plain differences, in 64 bits so that no input can overflow them.
    const int64_t dh = std::llabs(int64_t(list[i].SrcHue) - hue);
    const int64_t ds = std::llabs(int64_t(list[i].SrcSat) - sat);
    // The first match in list order wins, even when a later edit is nearer. A difference equal to
    // the tolerance still counts.
    if (dh <= tolerance && ds <= tolerance) return int32_t(i);
  }
  return -1;
}

void Recipe::CopyColorEditsToOtherIlluminant() {
  OtherList() = CurrentList();
  // The selection goes along with the list so that the same index names the same edit on both
  // sides.
  OtherSelection() = CurrentSelection();
}

void Recipe::ClearColorEdits(int32_t illuminant) {
  TW_ASSERT(illuminant == 0 || illuminant == 1, "bad illuminant index");
  (illuminant == 0 ? edits1_ : edits2_).clear();
}

// The argument's type picks the overload: an integer clears one illuminant's list, a bool clears
// both lists and the look edits and then refreshes.
void Recipe::ClearColorEdits(bool refresh) {
  edits1_.clear();
  edits2_.clear();
  lookEdits_.clear();
  RefreshAndRerender(refresh);
}

// ---- Weighting ----

void Recipe::ApplyColorEdits(int32_t hue, int32_t sat,
                             const std::vector<ColorEdit>& edits,
                             TableEntry& entry) {
  // W sums the weights; H, S and V sum the weighted adjustments. Take one edit at saturation 40
  // with HueAdjust 20, queried at its own hue and saturation 20: it and the neutral edit both lie
  // 400 away, weigh the same, and the shift comes out as 10.
  float W = 0.0f;
  float H = 0.0f;
  float S = 0.0f;
  float V = 0.0f;
  ForEachWithNeutral(edits, [&](const ColorEdit& edit) {
    if (!edit.Enabled) return true;
    const float d = edit.Distance(hue, sat);
    // Also keeps 1 / d from dividing by zero. At saturation 0 the neutral edit itself is hit, so
    // grey stays unchanged unless an enabled edit with a grey source comes first.
    if (d < 0.001f) {
      // On an edit's source point that edit alone counts.
      H = float(edit.HueAdjust);
      S = edit.SatScale();
      V = edit.ValScale();
      // A total of 1 tells the averaging below that the values are already final.
      W = 1.0f;
      return false;
    }
    const float w = 1.0f / d;
    W += w;
    H += float(edit.HueAdjust) * w;
    S += edit.SatScale() * w;
    V += edit.ValScale() * w;
    return true;
  });
  if (W != 1.0f && W != 0.0f) {
    const float k = 1.0f / W;
    H *= k;
    S *= k;
    V *= k;
  }
  // The result is laid over what the entry already holds: shifts add and scales multiply, so
  // several calls on one entry stack up.
  entry.fHueShift += H;
  entry.fSatScale *= S;
  entry.fValScale *= V;
  // One turn is enough for an entry within 180 degrees and a shift of at most 30: 170 + 20 = 190
  // becomes -170.
  if (entry.fHueShift > 180.0f)
    entry.fHueShift -= 360.0f;
  else if (entry.fHueShift < -180.0f)
    entry.fHueShift += 360.0f;
}

// Gives the share, 0 to 1, that this edit has in the mix ApplyColorEdits would make with the
// current list. If the edit and the neutral one both lie 400 away, sum is 0.005 and the share is
// 200 / 400 = 0.5.
float Recipe::ColorEditWeight(int32_t hue, int32_t sat, const ColorEdit& edit) {
  if (!edit.Enabled) return 0.0f;
  const float d0 = edit.Distance(hue, sat);
  if (d0 < 0.001f) return 1.0f;
  float sum = 0.0f;
  bool hit = false;
  ForEachWithNeutral(CurrentList(), [&](const ColorEdit& other) {
    if (!other.Enabled) return true;
    const float d = other.Distance(hue, sat);
    if (d < 0.001f) {
      hit = true;
      return false;
    }
    sum += 1.0f / d;
    return true;
  });
  // Another edit sits exactly on this point and takes the whole weight, just as in
  // ApplyColorEdits.
  if (hit) return 0.0f;
  // The pin covers an edit that is not in the current list: its own weight is then missing from
  // sum and the quotient can exceed 1.
  return PinFloat(0.0f, (1.0f / sum) / d0, 1.0f);
}

void Recipe::InterpolatedAdjustment(int32_t hue, int32_t sat, float& hueShift,
                                    float& satScale, float& valScale) {
  // Starting from no shift and scales of 1 makes the result the effect of the edits alone.
  TableEntry entry{0.0f, 1.0f, 1.0f};
  ApplyColorEdits(hue, sat, CurrentList(), entry);
  hueShift = entry.fHueShift;
  satScale = entry.fSatScale;
  valScale = entry.fValScale;
}

void Recipe::PreviewTable(int32_t& hueSteps, int32_t& satSteps,
                          const TableEntry*& table) {
  hueSteps = hueSteps_;
  satSteps = satSteps_;
  table = WorkingTable(IsEditingIlluminant1() ? 0 : 1);
}

}  // namespace Project

/*
 * Gives the mask components their ordering, deep copies, emptiness tests and MD5 digests.
 * CompareMaskRefs is the full comparison: it settles nulls, kinds and mask values before it asks a
 * mask's Compare for the fields of its shape. Fingerprint digests what AddDigest feeds it and
 * keeps the result, and each setter ends by forgetting it. An atomic state lets several threads
 * ask for a fingerprint at once, but the setters write plain fields and need the mask to
 * themselves. A clip holds two other masks and builds its results from theirs.
 */
#include "fk/local/masks/fk_mask.h"

#include "fk/local/fk_digest_bytes.h"

namespace {

// KindName indexes this by the kind number, so the strings have to stand in the order of those
// numbers, with kCombine's last.
const char* const kKindNames[] = {"Mask/Polygon", "Mask/Ellipse",
                                  "Mask/Paint",   "Mask/Gradient",
                                  "Mask/Clip",    "Mask/Combine"};

// -1, 0 or 1; a pair that is neither ordered nor equal (NaN) gives 1.
template <class T>
int32_t Order(T a, T b) {
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

// Field by field, the first difference decides.
class Comparer {
 public:
  // Returning *this lets the pairs be chained in order of importance. Pairs after the first
  // difference are still evaluated but change nothing: (1, 1)(3, 2)(0, 5) gives 1.
  template <class T>
  Comparer& operator()(T a, T b) {
    if (fResult == 0) fResult = Order(a, b);
    return *this;
  }
  int32_t Result() const { return fResult; }

 private:
  int32_t fResult = 0;
};

// Fingerprint passes false, so renaming a mask does not change its fingerprint.
void AddName(dng_md5_printer& printer, const dng_utf8_string& name,
             bool includeName) {
  if (includeName) printer.AddBytes(name.Text(), name.ByteLength());
}

// The order of the values is part of the digest; swapping h and v would change the fingerprint of
// existing masks.
void AddPoint(dng_md5_printer& printer, const dng_point_real64& p) {
  AddDigestReal64(printer, p.h);
  AddDigestReal64(printer, p.v);
}

}  // namespace

// Gives null for a number past kCombine, so callers with an unchecked kind have to test the
// result.
const char* fk_mask::KindName(uint32_t kind) {
  return kind <= kCombine ? kKindNames[kind] : nullptr;
}

int32_t CompareMaskRefs(const fk_mask_ref<fk_mask>& a,
                        const fk_mask_ref<fk_mask>& b) {
  // Settles two nulls as well as one shared object, so at most one side is null below. A null
  // sorts before any mask.
  if (a.Get() == b.Get()) return 0;
  if (!a) return -1;
  if (!b) return 1;
  if (a->Kind() != b->Kind()) return a->Kind() < b->Kind() ? -1 : 1;
  // The Compare methods in this file leave the mask value out, so calling them directly misses a
  // difference that is found here.
  if (const int32_t v = Order(a->MaskValue(), b->MaskValue())) return v;
  return a->Compare(*b);
}

// ---- fk_mask -----------------------------------------------------------

dng_md5_fingerprint fk_mask::Fingerprint() const {
  // The acquire pairs with the release store below: a thread that sees kKept also sees the
  // finished fFingerprint.
  if (fFingerprintState.load(std::memory_order_acquire) == kKept)
    return fFingerprint;
  dng_md5_printer printer;
  AddDigest(printer, false);
  const dng_md5_fingerprint digest = printer.DigestResult();
  uint8_t expected = kNoFingerprint;
  // Only the thread that moves the state from kNoFingerprint to kComputing writes the field.
  // Others that got here at the same time do not wait; they return the digest they worked out
  // themselves.
  if (fFingerprintState.compare_exchange_strong(expected, kComputing,
                                                std::memory_order_acquire)) {
    fFingerprint = digest;
    // Has to follow the write of fFingerprint, or a reader could take a half-written digest for a
    // kept one.
    fFingerprintState.store(kKept, std::memory_order_release);
  }
  // Returns the local value, since another thread may be writing the field at this moment.
  return digest;
}

void fk_mask::SetName(const dng_utf8_string& name) {
  fName = name;
  ForgetFingerprint();
}

// No AddDigest in this file feeds the mask value, so masks that differ only in it share a
// fingerprint.
void fk_mask::SetMaskValue(double value) {
  fMaskValue = value;
  ForgetFingerprint();
}

void fk_mask::CopyBaseTo(fk_mask& copy) const {
  copy.fName = fName;
  copy.fMaskValue = fMaskValue;
  // A state of kComputing is not carried over, because no thread would ever finish it in the copy.
  // The Clone methods go on to assign the fields directly; going through the setters would drop
  // the fingerprint handed over here.
  if (fFingerprintState.load(std::memory_order_acquire) == kKept) {
    copy.fFingerprint = fFingerprint;
    copy.fFingerprintState.store(kKept, std::memory_order_relaxed);
  }
}

int32_t fk_mask::CompareKinds(const fk_mask& a, const fk_mask& b) {
  return Order(a.Kind(), b.Kind());
}

// ---- ellipse -----------------------------------------------------------

int32_t fk_mask_ellipse::Compare(const fk_mask& other) const {
  // The cast below is valid only for equal kinds, so a difference has to return first. The other
  // Compare methods begin the same way.
  if (const int32_t k = CompareKinds(*this, other)) return k;
  const auto& o = static_cast<const fk_mask_ellipse&>(other);
  // The angle takes no part.
  return Comparer()(fCenter.h, o.fCenter.h)(fCenter.v, o.fCenter.v)(
             fRadii.h, o.fRadii.h)(fRadii.v, o.fRadii.v)(
             fCenterValue, o.fCenterValue)(fPerimeterValue, o.fPerimeterValue)
      .Result();
}

// One radius of zero is enough, as the ellipse then has no area.
bool fk_mask_ellipse::IsEmpty() const {
  return fRadii.v == 0.0 || fRadii.h == 0.0;
}

fk_mask_ref<fk_mask> fk_mask_ellipse::Clone() const {
  auto copy = MakeMask<fk_mask_ellipse>();
  CopyBaseTo(*copy);
  copy->fCenter = fCenter;
  copy->fRadii = fRadii;
  // Compare and AddDigest both pass over the angle, so an angle lost here would go unnoticed by
  // either.
  copy->fAngle = fAngle;
  copy->fCenterValue = fCenterValue;
  copy->fPerimeterValue = fPerimeterValue;
  return copy;
}

void fk_mask_ellipse::AddDigest(dng_md5_printer& printer,
                                bool includeName) const {
  AddName(printer, Name(), includeName);
  AddPoint(printer, fCenter);
  AddDigestReal64(printer, fRadii.h);
  AddDigestReal64(printer, fRadii.v);
  AddDigestReal64(printer, fCenterValue);
  AddDigestReal64(printer, fPerimeterValue);
}

void fk_mask_ellipse::SetCenter(const dng_point_real64& center) {
  fCenter = center;
  ForgetFingerprint();
}

void fk_mask_ellipse::SetRadii(const dng_point_real64& radii) {
  fRadii = radii;
  ForgetFingerprint();
}

void fk_mask_ellipse::SetAngle(double degrees) {
  fAngle = degrees;
  ForgetFingerprint();
}

void fk_mask_ellipse::SetCenterValue(double value) {
  fCenterValue = value;
  ForgetFingerprint();
}

void fk_mask_ellipse::SetPerimeterValue(double value) {
  fPerimeterValue = value;
  ForgetFingerprint();
}

// ---- gradient ----------------------------------------------------------

int32_t fk_mask_gradient::Compare(const fk_mask& other) const {
  if (const int32_t k = CompareKinds(*this, other)) return k;
  const auto& o = static_cast<const fk_mask_gradient&>(other);
  return Comparer()(fZero.h, o.fZero.h)(fZero.v, o.fZero.v)(fFull.h, o.fFull.h)(
             fFull.v, o.fFull.v)
      .Result();
}

// With both points in one place the ramp has no direction or length.
bool fk_mask_gradient::IsEmpty() const { return fZero == fFull; }

fk_mask_ref<fk_mask> fk_mask_gradient::Clone() const {
  auto copy = MakeMask<fk_mask_gradient>();
  CopyBaseTo(*copy);
  copy->fZero = fZero;
  copy->fFull = fFull;
  return copy;
}

void fk_mask_gradient::AddDigest(dng_md5_printer& printer,
                                 bool includeName) const {
  AddName(printer, Name(), includeName);
  AddPoint(printer, fZero);
  AddPoint(printer, fFull);
}

void fk_mask_gradient::SetZeroPoint(const dng_point_real64& point) {
  fZero = point;
  ForgetFingerprint();
}

void fk_mask_gradient::SetFullPoint(const dng_point_real64& point) {
  fFull = point;
  ForgetFingerprint();
}

// ---- paint -------------------------------------------------------------

int32_t fk_mask_paint::Compare(const fk_mask& other) const {
  if (const int32_t k = CompareKinds(*this, other)) return k;
  const auto& o = static_cast<const fk_mask_paint&>(other);
  // The stroke's own values take no part.
  if (const int32_t n = Order(fDabs.size(), o.fDabs.size())) return n;
  // The counts are equal by now, so i is in range for both lists. A stroke with fewer dabs sorts
  // first whatever its dabs hold.
  for (size_t i = 0; i < fDabs.size(); ++i) {
    const fk_paint_dab& a = fDabs[i];
    const fk_paint_dab& b = o.fDabs[i];
    const int32_t r =
        Comparer()(a.center.h, b.center.h)(a.center.v, b.center.v)(
            a.radius, b.radius)(a.flow, b.flow)(a.centerWeight, b.centerWeight)(
            a.autoMask, b.autoMask)
            .Result();
    if (r) return r;
  }
  return 0;
}

fk_mask_ref<fk_mask> fk_mask_paint::Clone() const {
  auto copy = MakeMask<fk_mask_paint>();
  CopyBaseTo(*copy);
  // These three are the stroke's own settings, which the digest leaves out; the dabs carry their
  // own radius, flow and weight.
  copy->fRadius = fRadius;
  copy->fFlow = fFlow;
  copy->fCenterWeight = fCenterWeight;
  copy->fDabs = fDabs;
  return copy;
}

void fk_mask_paint::AddDigest(dng_md5_printer& printer,
                              bool includeName) const {
  AddName(printer, Name(), includeName);
  for (const fk_paint_dab& d : fDabs) {
    AddPoint(printer, d.center);
    AddDigestReal32(printer, d.radius);
    AddDigestReal32(printer, d.flow);
    AddDigestReal32(printer, d.centerWeight);
    // Fed as a byte of exactly 0 or 1, so the digest does not rest on how the compiler stores a
    // bool.
    const uint8_t autoMask = d.autoMask ? 1 : 0;
    printer.AddBytes(&autoMask, 1);
  }
}

bool fk_mask_paint::IsEmpty() const { return fDabs.empty(); }

// A single auto-mask dab is enough, since its weight comes from the image's colours. A stroke
// without dabs gives false.
bool fk_mask_paint::DependsOnImage() const {
  for (const fk_paint_dab& d : fDabs)
    if (d.autoMask) return true;
  return false;
}

// Dabs already appended keep the radius they were given.
void fk_mask_paint::SetRadius(double radius) {
  fRadius = radius;
  ForgetFingerprint();
}

void fk_mask_paint::SetFlow(double flow) {
  fFlow = flow;
  ForgetFingerprint();
}

void fk_mask_paint::SetCenterWeight(double weight) {
  fCenterWeight = weight;
  ForgetFingerprint();
}

// The order of dabs counts in both Compare and the digest, so the same dabs appended in another
// order make a different mask.
void fk_mask_paint::AppendDab(const fk_paint_dab& dab) {
  fDabs.push_back(dab);
  ForgetFingerprint();
}

// ---- polygon -----------------------------------------------------------

int32_t fk_mask_polygon::Compare(const fk_mask& other) const {
  if (const int32_t k = CompareKinds(*this, other)) return k;
  const auto& o = static_cast<const fk_mask_polygon&>(other);
  if (const int32_t n = Order(fPoints.size(), o.fPoints.size())) return n;
  // Points are compared by position, so the same outline begun at another corner counts as
  // different.
  for (size_t i = 0; i < fPoints.size(); ++i) {
    const int32_t r =
        Comparer()(fPoints[i].h, o.fPoints[i].h)(fPoints[i].v, o.fPoints[i].v)
            .Result();
    if (r) return r;
  }
  return 0;
}

fk_mask_ref<fk_mask> fk_mask_polygon::Clone() const {
  auto copy = MakeMask<fk_mask_polygon>();
  CopyBaseTo(*copy);
  copy->fPoints = fPoints;
  return copy;
}

void fk_mask_polygon::AddDigest(dng_md5_printer& printer,
                                bool includeName) const {
  AddName(printer, Name(), includeName);
  for (const dng_point_real64& p : fPoints) AddPoint(printer, p);
}

// One or two points enclose no area but do not count as empty here.
bool fk_mask_polygon::IsEmpty() const { return fPoints.empty(); }

void fk_mask_polygon::AppendPoint(const dng_point_real64& point) {
  fPoints.push_back(point);
  ForgetFingerprint();
}

// ---- clip --------------------------------------------------------------

fk_mask_clip::fk_mask_clip(fk_mask_ref<fk_mask> mask, fk_mask_ref<fk_mask> clip)
    : fMask(std::move(mask)), fClip(std::move(clip)) {}

int32_t fk_mask_clip::Compare(const fk_mask& other) const {
  if (const int32_t k = CompareKinds(*this, other)) return k;
  const auto& o = static_cast<const fk_mask_clip&>(other);
  // Going through CompareMaskRefs handles missing members and brings in their mask values.
  if (const int32_t m = CompareMaskRefs(fMask, o.fMask)) return m;
  return CompareMaskRefs(fClip, o.fClip);
}

// The clip member has no say: a mask with a missing or empty clip is not empty.
bool fk_mask_clip::IsEmpty() const { return !fMask || fMask->IsEmpty(); }

fk_mask_ref<fk_mask> fk_mask_clip::Clone() const {
  // Clones the members too, so changing a part of the copy leaves this mask's parts alone.
  auto copy = MakeMask<fk_mask_clip>(fMask ? fMask->Clone() : nullptr,
                                     fClip ? fClip->Clone() : nullptr);
  CopyBaseTo(*copy);
  return copy;
}

void fk_mask_clip::AddDigest(dng_md5_printer& printer, bool includeName) const {
  AddName(printer, Name(), includeName);
  // A missing member adds nothing, not even a marker.
  if (fMask) fMask->AddDigest(printer, includeName);
  if (fClip) fClip->AddDigest(printer, includeName);
}

// Worked out anew on each call and not kept, because a member can be changed through its own
// setters without this clip being told. The members keep theirs, so a repeat call mostly hashes 16
// bytes for each. Being a digest of digests, it differs from what AddDigest would give.
dng_md5_fingerprint fk_mask_clip::Fingerprint() const {
  dng_md5_printer printer;
  for (const fk_mask_ref<fk_mask>* member : {&fMask, &fClip}) {
    if (!*member) continue;
    const dng_md5_fingerprint f = (*member)->Fingerprint();
    printer.AddBytes(f.data, 16);
  }
  return printer.DigestResult();
}

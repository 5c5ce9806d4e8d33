/*
 * Keeps one picture for each state of a skin element in a counted body that copied sets share.
 * Loading first detaches the set from its sharers, then fills the states either from one resource
 * type per state or from a single file, and derives what is still lacking from the normal picture.
 * Lookups turn an index or a control's flags into a state and hand out a picture handle.
 */
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace Ormund {

namespace {

// Resource types of the states, in state order.
constexpr const char* kStateTypes[CPictureSet::kStateCount] = {"PICn", "PICp", "PICr",
                                                               "PICi", "PICd", "PICx"};
// The fade of a state made from the normal picture.
constexpr double kInactiveOpacity = 0.4;

}  // namespace

struct CPictureSet::Body {
  int32_t refCount = 1;
  CPicture pictures[kStateCount];
};

CPictureSet::CPictureSet() : body_(new Body) {}

// Delegating: a load that throws leaves a finished object, whose destructor
// releases the body.
CPictureSet::CPictureSet(uint16_t id) : CPictureSet() { Load(id); }
CPictureSet::CPictureSet(const char* name) : CPictureSet() { Load(name); }
CPictureSet::CPictureSet(const CVolEntry& file) : CPictureSet() { Load(file); }
CPictureSet::CPictureSet(const CString& path) : CPictureSet() { LoadPath(path); }

CPictureSet::CPictureSet(const CPictureSet& other) : body_(other.body_) { ++body_->refCount; }

CPictureSet& CPictureSet::operator=(const CPictureSet& other) {
  if (body_ != other.body_) {
    ++other.body_->refCount;
    Release();
    body_ = other.body_;
  }
  return *this;
}

CPictureSet::~CPictureSet() { Release(); }

// Leaves the handle without a body, so a caller other than the destructor must set body_ right
// after.
void CPictureSet::Release() {
  if (--body_->refCount == 0) delete body_;
  body_ = nullptr;
}

void CPictureSet::Own() {
  if (body_->refCount == 1) return;
  // Allocated before the release: if this throws, the handle still holds its old body.
  Body* fresh = new Body;
  Release();
  body_ = fresh;
}

void CPictureSet::Clear() {
  if (body_->refCount == 1) {
    for (CPicture& picture : body_->pictures) picture.Clear();
    return;
  }
  Own();
}

const CPicture& CPictureSet::Get(int32_t state) const { return body_->pictures[state]; }

int32_t CPictureSet::GetShareCount() const { return body_->refCount; }

template <class Key>
void CPictureSet::LoadStates(Key key) {
  // Also makes the body unshared, so the writes below cannot reach other handles.
  Clear();
  CPicture* p = body_->pictures;
  bool found[kStateCount];
  for (int32_t i = 0; i < kStateCount; ++i) found[i] = p[i].Load(kStateTypes[i], key);
  // The order matters, since later states copy earlier ones. With only PICn and PICd found,
  // pressed and rollover take normal, inactive takes faded normal, and disabled-inactive takes
  // PICd.
  if (!found[kPressed]) p[kPressed] = p[kNormal];
  if (!found[kRollover]) p[kRollover] = p[kNormal];
  if (!found[kInactive]) {
    p[kInactive] = p[kNormal];
    // The change gives this handle its own body, so the normal picture keeps its full opacity.
    p[kInactive].SetOpacity(kInactiveOpacity);
  }
  if (!found[kDisabled]) p[kDisabled] = p[kInactive];
  if (!found[kDisabledInactive]) p[kDisabledInactive] = p[kDisabled];
}

void CPictureSet::DeriveFromNormal() {
  CPicture* p = body_->pictures;
  p[kPressed] = p[kNormal];
  p[kRollover] = p[kNormal];
  p[kInactive] = p[kNormal];
  p[kInactive].SetOpacity(kInactiveOpacity);
  p[kDisabled] = p[kInactive];
  p[kDisabledInactive] = p[kDisabled];
}

void CPictureSet::Load(uint16_t id) { LoadStates(id); }

void CPictureSet::Load(const char* name) { LoadStates(name); }

void CPictureSet::Load(const CVolEntry& file) {
  Clear();
  body_->pictures[kNormal].Load(file);
  DeriveFromNormal();
}

void CPictureSet::LoadPath(const CString& path) {
  Clear();
  body_->pictures[kNormal].LoadPath(path);
  DeriveFromNormal();
}

CPicture CPictureSet::GetPictureByIndex(int32_t index) const {
  // Index 0, negative indexes and 6 or more all give normal.
  return Get(index >= kPressed && index < kStateCount ? index : kNormal);
}

CPictureSet::State CPictureSet::StateFromFlags(bool enabled, bool windowActive, bool pressed,
                                               bool rollover) {
  // Pressed and rollover count only here; a pressed control in an inactive window gets kInactive.
  if (enabled && windowActive) {
    if (pressed) return kPressed;
    if (rollover) return kRollover;
    return kNormal;
  }
  if (enabled) return kInactive;
  return windowActive ? kDisabled : kDisabledInactive;
}

CPicture CPictureSet::GetStatePicture(bool enabled, bool windowActive, bool pressed,
                                      bool rollover) const {
  return Get(StateFromFlags(enabled, windowActive, pressed, rollover));
}

}  // namespace Ormund

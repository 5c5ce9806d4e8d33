/*
 * Gathers what a drag brings to a view into one record, built either from a framework drag and a
 * mouse event or from what OLE passes to a drop target. ChooseEffect settles the effect from the
 * record's modifiers and allowed bits, and ToOleEffect translates the result for OLE. OfferedKinds
 * and IsAsync ask the data object afresh on each call and cache nothing. The data pointer changes
 * only in TakeData, so each record holds exactly one reference on its data.
 */
#include "ormund/windows/dragdrop/CDrop.h"

#include "ormund/windows/dragdrop/CDrag.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/tracking/CTracker.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/ole/drag_extras.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

namespace {

constexpr uint32_t kMaxFormatsRead = 0x10000;

// Control is reported as both the command and the control key; ChooseEffect accepts either one.
CModifierKeys ModifiersFromKeyState(uint32_t keyState) {
  CModifierKeys keys;
  const bool control = keyState & platform::kMkControl;
  keys.SetCommandDown(control);
  keys.SetControlDown(control);
  keys.SetOptionDown(keyState & platform::kMkAlt);
  keys.SetShiftDown(keyState & platform::kMkShift);
  return keys;
}

}  // namespace

// The two numberings differ, so a cast will not do: the framework's move is 1, a value that means
// copy among the allowed bits. An unknown effect becomes none.
uint32_t DropEffectToOle(int32_t effect) {
  switch (effect) {
    case kDropEffect_Move:
      return platform::kDropEffectMove;
    case kDropEffect_Copy:
      return platform::kDropEffectCopy;
    case kDropEffect_Link:
      return platform::kDropEffectLink;
    default:
      return platform::kDropEffectNone;
  }
}

// The data stays null and the allowed effects stay 0 here, so ChooseEffect keeps the wish
// unchanged and OfferedKinds finds nothing.
CDrop::CDrop(CDrag* drag, const CMouseEvent& event) : fDrag(drag), fEvent(event) {}

CDrop::CDrop(platform::IDataObject* data, uint32_t keyState, int32_t x, int32_t y,
             uint32_t allowedEffects)
    : fEvent(CPoint(x, y), ModifiersFromKeyState(keyState), GetTickSeconds()),
      fKeyState(keyState),
      fX(x),
      fY(y),
      fAllowed(allowedEffects) {
  TakeData(data);
  fDrag = dynamic_cast<CDrag*>(CTracker::Current());
}

CDrop::CDrop(const CDrop& other)
    : fDrag(other.fDrag),
      fEvent(other.fEvent),
      fEffect(other.fEffect),
      fKeyState(other.fKeyState),
      fX(other.fX),
      fY(other.fY),
      fAllowed(other.fAllowed) {
  // fData is missing from the initializers and is therefore still null: nothing is released, and
  // the copy gets a reference of its own.
  TakeData(other.fData);
}

CDrop& CDrop::operator=(const CDrop& other) {
  if (this == &other) return *this;
  fDrag = other.fDrag;
  fEvent = other.fEvent;
  fEffect = other.fEffect;
  TakeData(other.fData);
  fKeyState = other.fKeyState;
  fX = other.fX;
  fY = other.fY;
  fAllowed = other.fAllowed;
  return *this;
}

CDrop::~CDrop() { TakeData(nullptr); }

void CDrop::TakeData(platform::IDataObject* data) {
  // The new reference first: the two may be one object.
  if (data) data->AddRef();
  if (fData) fData->Release();
  fData = data;
}

void CDrop::ChooseEffect(int32_t wanted) {
  const CModifierKeys keys = fEvent.GetModifiers();
  const bool control = keys.IsControlDown() || keys.IsCommandDown();
  const bool shift = keys.IsShiftDown();
  fEffect = wanted;
  // The order of these three tests matters, as a later one overrides an earlier one. With Control
  // and Shift down and all effects allowed (0x7), the effect goes move, copy, link; with only copy
  // and move allowed (0x3) it stops at copy.
  if (CanMove() && (fEffect == kDropEffect_None || shift)) fEffect = kDropEffect_Move;
  if (CanCopy() && (control || fEffect == kDropEffect_None)) fEffect = kDropEffect_Copy;
  if (CanLink() && ((control && shift) || fEffect == kDropEffect_None)) fEffect = kDropEffect_Link;
}

uint32_t CDrop::OfferedKinds(uint32_t wanted) const {
  uint32_t found = 0;
  if (!fData || !wanted) return found;
  platform::IEnumFormatEtc* formats = nullptr;
  if (fData->EnumFormatEtc(platform::kDataDirGet, &formats) != platform::kSOk || !formats)
    return found;
  const uint16_t descriptors = GetDragClipboardFormat(0);
  platform::FormatEtc format;
  uint32_t fetched = 0;
  // The enumerator is the source's: one that never ends is read no
  // further than there are clipboard formats.
  uint32_t read = 0;
  while ((found & wanted) != wanted && read++ < kMaxFormatsRead &&
         formats->Next(1, &format, &fetched) == platform::kSOk && fetched == 1) {
    if (format.format == platform::kCfHDrop) found |= kDropKind_Files;
    // An id of 0 means there is no such format to compare with, so it must not match.
    if (descriptors && format.format == descriptors) found |= kDropKind_FileDescriptors;
  }
  formats->Release();
  // The loop may also note a kind nobody asked for: with only files wanted, a descriptor format
  // read first makes found 0x3, and the mask leaves 0x1.
  return found & wanted;
}

bool CDrop::IsAsync() const {
  if (!fData) return false;
  void* object = nullptr;
  if (fData->QueryInterface(platform::kIidIDataObjectAsyncCapability, &object) != platform::kSOk ||
      !object)
    return false;
  auto* capability = static_cast<platform::IDataObjectAsyncCapability*>(object);
  bool async = false;
  const bool asked = capability->GetAsyncMode(&async) == platform::kSOk;
  capability->Release();
  return asked && async;
}

uint32_t CDrop::ToOleEffect() const { return DropEffectToOle(fEffect); }

}  // namespace Ormund

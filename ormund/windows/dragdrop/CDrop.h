// What a view learns of a drag that enters, moves over or is dropped on
// it: the framework's own drag when it started in this process, the
// pointer (screen coordinates) and keys, the OLE data object (held with a
// reference), the effects the source allows and the one chosen. Drop
// targets and internal drags hand views the same record.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/ole/data_object.h"

namespace Ormund {

class CDrag;

// The framework's drop effects.
inline constexpr int32_t kDropEffect_None = 0;
inline constexpr int32_t kDropEffect_Move = 1;
inline constexpr int32_t kDropEffect_Copy = 2;
inline constexpr int32_t kDropEffect_Link = 3;

// What OfferedKinds looks for.
inline constexpr uint32_t kDropKind_Files = 0x1;            // CF_HDROP
inline constexpr uint32_t kDropKind_FileDescriptors = 0x2;  // "FileGroupDescriptorW"

class CDrop {
 public:
  CDrop() = default;
  CDrop(CDrag* drag, const CMouseEvent& event);
  // What a drop target hears from OLE: takes a reference on the data,
  // reads the modifiers from the key state and the drag from the running
  // tracker when that is a framework drag.
  CDrop(platform::IDataObject* data, uint32_t keyState, int32_t x, int32_t y,
        uint32_t allowedEffects);
  CDrop(const CDrop& other);
  CDrop& operator=(const CDrop& other);
  virtual ~CDrop();

  virtual void SetEffect(int32_t effect) { fEffect = effect; }
  // The wanted effect, then the keys and the allowed effects: with no
  // wish and no key the first allowed of move, copy, link; Shift asks for
  // move, Control for copy, both for link. The result may be one the
  // source does not allow: callers check.
  virtual void ChooseEffect(int32_t wanted);

  bool CanCopy() const { return fAllowed & 0x1; }
  bool CanMove() const { return fAllowed & 0x2; }
  bool CanLink() const { return fAllowed & 0x4; }
  int32_t GetEffect() const { return fEffect; }
  uint32_t GetAllowedEffects() const { return fAllowed; }
  // Which of the wanted kDropKind_ kinds the data offers; the formats are
  // read until every wanted kind is found.
  uint32_t OfferedKinds(uint32_t wanted) const;
  bool IsAsync() const;
  // The effect as OLE's DROPEFFECT bits.
  uint32_t ToOleEffect() const;

  CDrag* GetDrag() const { return fDrag; }
  const CMouseEvent& GetMouseEvent() const { return fEvent; }
  platform::IDataObject* GetDataObject() const { return fData; }
  uint32_t GetKeyState() const { return fKeyState; }
  CPoint GetScreenPoint() const { return CPoint(fX, fY); }

 private:
  void TakeData(platform::IDataObject* data);

  CDrag* fDrag = nullptr;
  CMouseEvent fEvent;
  int32_t fEffect = kDropEffect_None;
  platform::IDataObject* fData = nullptr;
  uint32_t fKeyState = 0;
  int32_t fX = 0;
  int32_t fY = 0;
  uint32_t fAllowed = 0;
};

// The framework's effect for OLE's DROPEFFECT bits and back.
uint32_t DropEffectToOle(int32_t effect);

}  // namespace Ormund

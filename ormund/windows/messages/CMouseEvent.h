// Mouse event records and the record of a chosen menu item: plain values
// the window hands straight to views, trackers and menus.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/windows/keys/CModifierKeys.h"

namespace platform {
struct Msg;
}

namespace Ormund {

class CMenu;
class CMenuItemBase;

class CMouseEvent {
 public:
  CMouseEvent() = default;
  CMouseEvent(CPoint point, CModifierKeys modifiers, double time)
      : fPoint(point), fModifiers(modifiers), fTime(time) {}
  // The record's cursor position (screen) and time; modifiers read now.
  explicit CMouseEvent(const platform::Msg& record);

  CPoint GetPoint() const { return fPoint; }
  void SetPoint(CPoint point) { fPoint = point; }
  CModifierKeys GetModifiers() const { return fModifiers; }
  double GetTime() const { return fTime; }

  // Time is not compared: a repeated event at one place is the same event.
  bool operator==(const CMouseEvent& other) const {
    return fPoint == other.fPoint && fModifiers == other.fModifiers;
  }

 private:
  CPoint fPoint;
  CModifierKeys fModifiers;
  double fTime = 0;
};

class CMouseButtonEvent : public CMouseEvent, public CMouseButtonEventBase {
 public:
  CMouseButtonEvent() = default;
  CMouseButtonEvent(CPoint point, CModifierKeys modifiers, double time, CObjID button, CObjID kind)
      : CMouseEvent(point, modifiers, time), CMouseButtonEventBase(button), fKind(kind) {}
  CMouseButtonEvent(const CMouseEvent& event, CObjID button, CObjID kind)
      : CMouseEvent(event), CMouseButtonEventBase(button), fKind(kind) {}

  CObjID GetKind() const { return fKind; }
  bool IsPrimary() const { return GetButton() == PrimaryMouseButtonID(); }

  // Unlike plain mouse events, presses at different times differ.
  bool operator==(const CMouseButtonEvent& other) const {
    return GetButton() == other.GetButton() && fKind == other.fKind &&
           CMouseEvent::operator==(other) && GetTime() == other.GetTime();
  }

 private:
  CObjID fKind;
};

inline constexpr uint32_t kMenuChoiceByKey = 0x1;
inline constexpr uint32_t kMenuChoiceAutoRepeat = 0x2;

class CMenuChoice {
 public:
  CMenuChoice() = default;
  CMenuChoice(CMenuItemBase* item, CModifierKeys modifiers, double time, bool byKey,
              bool autoRepeat);

  CMenuItemBase* GetItem() const { return fItem; }
  CMenu* GetMenu() const { return fMenu; }
  CModifierKeys GetModifiers() const { return fModifiers; }
  double GetTime() const { return fTime; }
  bool IsByKey() const { return fFlags & kMenuChoiceByKey; }
  bool IsAutoRepeat() const { return fFlags & kMenuChoiceAutoRepeat; }

  bool operator==(const CMenuChoice& other) const {
    return fItem == other.fItem && fModifiers == other.fModifiers && fFlags == other.fFlags;
  }

 private:
  CMenuItemBase* fItem = nullptr;
  CMenu* fMenu = nullptr;
  CModifierKeys fModifiers;
  double fTime = 0;
  uint32_t fFlags = 0;
};

}  // namespace Ormund

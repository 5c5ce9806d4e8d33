// Moving a tab after a drag: a posted process event that runs once the
// drag's loop has unwound, takes the tab out of its dock (and the dock out
// of its stack when it empties) and puts its panel into the target dock, a
// new dock, or a floating enclosure of its own. An event whose tab or
// target dock is destroyed before it runs does nothing.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/program/CProcessEvent.h"

namespace Ormund {

class CTabDock;
class CTabPane;

// Where a drop puts a tab: into the dock, into a new dock above or below.
inline constexpr int32_t kTabZone_None = 0;
inline constexpr int32_t kTabZone_Into = 1;
inline constexpr int32_t kTabZone_Above = 2;
inline constexpr int32_t kTabZone_Below = 3;

inline constexpr int8_t kTabEventPriority = 50;

class CTabEvent : public CProcessEvent {
 public:
  // No target dock: a float to the screen point.
  CTabEvent(CTabPane* tab, CTabDock* target, const CPoint& point, int32_t zone);
  CTabEvent(const CTabEvent& other);
  CTabEvent& operator=(const CTabEvent& other);
  ~CTabEvent() override;

  void Run() override { Process(); }
  virtual void Process();

  [[nodiscard]] CTabPane* GetTab() const { return fTab; }
  [[nodiscard]] CTabDock* GetTargetDock() const { return fTargetDock; }
  [[nodiscard]] const CPoint& GetPoint() const { return fPoint; }
  [[nodiscard]] int32_t GetZone() const { return fZone; }

  // A tab pane or dock going away: every waiting event that names it
  // does nothing.
  static void ForgetTab(const CTabPane* tab);
  static void ForgetDock(const CTabDock* dock);

 private:
  void Register();

  CTabPane* fTab;
  CTabDock* fTargetDock;
  CPoint fPoint;
  int32_t fZone;
};

// Post a move into a dock's zone, or a float to a screen point; the event.
CTabEvent* PostTabMove(CTabPane* tab, CTabDock* dock, int32_t zone);
CTabEvent* PostTabFloat(CTabPane* tab, const CPoint& screenPoint);

}  // namespace Ormund

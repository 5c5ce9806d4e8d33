// The drop target of one native window: turns the system's four drag
// callbacks into the framework's drag protocol. It wraps the data in a
// CDrop, finds the view under the pointer that accepts the drag, tells
// views when the drag enters, moves within and leaves them, hands the drop
// to the accepting view and answers the chosen effect. The view the drag is
// over is one process-wide value shared by every window's target.
#pragma once

#include <cstdint>

#include "ormund/windows/window/CWindowParts.h"
#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/ole/com.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/ole/drag_extras.h"

namespace Ormund {

class CDrop;
class CView;

class CWinDragTarget final
    : public platform::ComObject<platform::IDropTarget, platform::kIidIDropTarget>,
      public CWindowDropTarget {
 public:
  // Registers itself for the window's native handle (when it has one); the
  // window owns the first reference.
  explicit CWinDragTarget(CWindow& window);

  platform::HResult DragEnter(platform::IDataObject* data, uint32_t keyState,
                              platform::Point screen, uint32_t* effect) override;
  platform::HResult DragOver(uint32_t keyState, platform::Point screen, uint32_t* effect) override;
  platform::HResult DragLeave() override;
  platform::HResult Drop(platform::IDataObject* data, uint32_t keyState, platform::Point screen,
                         uint32_t* effect) override;

  // The window's native handle goes: revoke, forget the window and drop
  // its reference. Callbacks after this answer no effect.
  void ReleaseFromWindow() override;

  CWindow* GetWindow() const { return fWindow; }
  platform::IDataObject* GetHeldData() const { return fData; }
  uint32_t GetEffect() const { return fEffect; }

 private:
  ~CWinDragTarget() override;

  // The accepting view at the drop's point, or none.
  CView* FindTarget(CDrop& drop);
  // Leave, enter and within, as the target view changes or not.
  static void Notify(CView* previous, CView* target, CDrop& drop);
  // Remembers the callback's values, runs `body` on a drop made from them
  // (with a window only) and answers its effect to OLE.
  template <typename Body>
  void Answer(platform::IDataObject* data, uint32_t keyState, platform::Point screen,
              uint32_t* effect, Body body);
  void Forget();

  CWindow* fWindow;
  platform::WindowHandle fHandle;
  platform::IDataObject* fData = nullptr;
  uint32_t fKeyState = 0;
  platform::Point fPoint;
  uint32_t fEffect = 0;
  platform::IDropTargetHelper* fHelper = nullptr;
};

// The maker the window's creation hook calls.
CWindowDropTarget* MakeWinDragTarget(CWindow& window);

}  // namespace Ormund

// Drag and drop between windows: drop targets registered per window, the
// modal drag loop of a drag source (DoDragDrop), and files dropped from
// outside the program (a presenter's or the test desk's): offered first to
// the drop target under the pointer, else posted as WM_DROPFILES to a
// window there that accepts files. The target of a point is the window
// under it or its nearest ancestor with a registered target. UI thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/ole/com.h"
#include "platform/ui/ole/data_object.h"
#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr uint32_t kDropEffectNone = 0;
inline constexpr uint32_t kDropEffectCopy = 1;
inline constexpr uint32_t kDropEffectMove = 2;
inline constexpr uint32_t kDropEffectLink = 4;

// Key state of the drag callbacks: the mouse messages' kMk bits, with
// Alt where those have the first extra button.
inline constexpr uint32_t kMkAlt = 0x20;

inline constexpr HResult kDragDropSDrop = HResult(0x00040100);
inline constexpr HResult kDragDropSCancel = HResult(0x00040101);
inline constexpr HResult kDragDropSUseDefaultCursors = HResult(0x00040102);
inline constexpr HResult kDragDropENotRegistered = HResult(0x80040100u);
inline constexpr HResult kDragDropEAlreadyRegistered = HResult(0x80040101u);
inline constexpr HResult kDragDropEInvalidHwnd = HResult(0x80040102u);

inline constexpr uint32_t kWsExAcceptFiles = 0x00000010;

class IDropTarget : public IUnknown {
 public:
  // Points are screen coordinates; effect comes in as what the source
  // allows and goes out as what the target would do.
  virtual HResult DragEnter(IDataObject* data, uint32_t keyState, Point screen,
                            uint32_t* effect) = 0;
  virtual HResult DragOver(uint32_t keyState, Point screen, uint32_t* effect) = 0;
  virtual HResult DragLeave() = 0;
  virtual HResult Drop(IDataObject* data, uint32_t keyState, Point screen, uint32_t* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

class IDropSource : public IUnknown {
 public:
  // S_OK goes on, kDragDropSDrop drops, kDragDropSCancel cancels.
  virtual HResult QueryContinueDrag(bool escapePressed, uint32_t keyState) = 0;
  // kDragDropSUseDefaultCursors: the loop shows the arrow or the no-drop cursor.
  virtual HResult GiveFeedback(uint32_t effect) = 0;

 protected:
  ~IDropSource() = default;
};

// The window keeps a reference until RevokeDragDrop or its destruction.
HResult RegisterDragDrop(WindowHandle window, IDropTarget* target);
HResult RevokeDragDrop(WindowHandle window);

// Runs until the source drops or cancels: the pointer's moves and the keys
// are taken here (Escape is told to the source), everything else is
// dispatched. A cancel sends the target DragLeave; a drop sends Drop when
// the target's last answer allowed something, else DragLeave. The effect
// is the dropped one (none on a cancel).
HResult DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects,
                   uint32_t* effect);

// The key state of the moment (buttons and Shift, Ctrl, Alt).
[[nodiscard]] uint32_t DragKeyState();

// Sets or clears the window's kWsExAcceptFiles.
void DragAcceptFiles(WindowHandle window, bool accept);

// Files dropped from outside at a screen point: a target there takes them
// through DragEnter, DragOver and Drop (copy allowed); else a window there
// (or an ancestor) that accepts files is posted WM_DROPFILES with a drop
// block (client coordinates), which it frees with DragFinish. The effect
// done; none when nothing took the files.
uint32_t DropFilesAt(std::span<const std::u16string> paths, Point screen, uint32_t keyState = 0);

}  // namespace platform

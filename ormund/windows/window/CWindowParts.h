// What a window asks of the views it keeps lists of, and the hook through
// which drag and drop gives each native window its drop target. Buttons,
// mnemonic views and the drop target are built by later layers; the window
// only needs these answers from them.
#pragma once

#include <cstdint>

namespace Ormund {

class CBlock;
class CKeyboardMessage;
class CString;
class CView;
class CWindow;

// A button that may be the window's default or cancel button.
class CWindowButton {
 public:
  virtual ~CWindowButton();
  virtual CView* GetButtonView() = 0;
  virtual bool IsDesignatedDefault() const = 0;
  virtual bool IsCancelButton() const = 0;
  virtual void SetDesignatedDefault(bool on) = 0;
  virtual void SetCancelButton(bool on) = 0;
  // Whether the button shows the default mark.
  virtual void ShowDefaultMark(bool on) = 0;
  // Presses the button; whether it did.
  virtual bool PressButton() = 0;
  virtual bool IsPushButton() const { return false; }
};

// A view that acts on a keyboard mnemonic.
class CMnemonicView {
 public:
  virtual ~CMnemonicView();
  virtual CView* GetMnemonicView() = 0;
  virtual bool HasMnemonicKey() const = 0;
  virtual bool MatchesMnemonic(const CKeyboardMessage& message) const = 0;
  virtual bool HandleMnemonicKey(CKeyboardMessage* message) = 0;
};

// The drop target of one native window; the window drops its reference
// when the native window goes.
class CWindowDropTarget {
 public:
  virtual ~CWindowDropTarget();
  virtual void ReleaseFromWindow() = 0;
};

// Makes a window's drop target (null: none); drag and drop installs it.
using CWindowDropTargetMaker = CWindowDropTarget* (*)(CWindow& window);
void SetWindowDropTargetMaker(CWindowDropTargetMaker maker);
CWindowDropTargetMaker GetWindowDropTargetMaker();

// Where a window's layout comes from: text, a block holding text, or a
// layout resource by number or by name.
struct CLayoutSource {
  enum Kind { kText, kBlock, kResourceNumber, kResourceName } kind = kText;
  const CString* text = nullptr;  // kText and kResourceName
  const CBlock* block = nullptr;
  uint16_t resource = 0;
};

// Builds a layout into an existing window and answers the window it built
// (the given one, or another that the caller then deletes); throws when
// the layout cannot be built. The layout language installs it
// (InstallQelWindowBuilds); a window opened from a layout without it
// throws a CDebugError with kLayoutBuildsNotInstalled.
using CWindowLayoutBuilder = CWindow* (*)(CWindow& into, const CLayoutSource& source);
void SetWindowLayoutBuilder(CWindowLayoutBuilder builder);
CWindowLayoutBuilder GetWindowLayoutBuilder();
inline constexpr char kLayoutBuildsNotInstalled[] =
    "A window opens from a layout before InstallQelWindowBuilds installed the layout language.";

}  // namespace Ormund

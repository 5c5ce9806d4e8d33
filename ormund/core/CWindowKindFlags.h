// The kind bits of a window's flag word and the tests the window layer asks
// of them. CWindow derives from CWindowKindFlags; window creation fills the
// word from the window's kind code and features.
#pragma once

#include <cstdint>

#include "ormund/core/CFlags.h"

namespace Ormund {

// Kind codes of windows, as the layout constants name them; 9 to 11 have no
// layout constant.
enum : int32_t {
  kWin_Document = 1,
  kWin_Alert = 2,
  kWin_Dialog = 3,
  kWin_Palette = 4,
  kWin_Toolbar = 5,
  kWin_Popup = 6,
  kWin_MDIFrame = 7,
  kWin_MDIDocument = 8,
  kWin_LayeredToolPopup = 9,   // popup, layered, tool window
  kWin_ToolPopup = 10,         // popup, tool window
  kWin_TopmostToolWindow = 11  // caption, tool window, topmost
};

inline constexpr FlagWord kWindowPopupBit = 0x1;
inline constexpr FlagWord kWindowModalBit = 0x2;
inline constexpr FlagWord kWindowFloatingBit = 0x4;
inline constexpr FlagWord kWindowToolBit = 0x8;
inline constexpr FlagWord kWindowLayeredBit = 0x10;
inline constexpr FlagWord kWindowMDIFrameBit = 0x1000;
inline constexpr FlagWord kWindowMDIDocumentBit = 0x2000;
// From the feature kWin_DisableOwner; follows the modal bit afterwards.
inline constexpr FlagWord kWindowDisableOwnerBit = 0x4000;
// A state bit the window sets and clears while it runs.
inline constexpr FlagWord kWindowStateBit8000000 = 0x8000000;

// The bit that window creation sets for a kind code; 0 for documents, tool
// popups and unknown codes.
constexpr FlagWord WindowKindBit(int32_t kind) {
  switch (kind) {
    case kWin_Alert:
    case kWin_Dialog:
      return kWindowModalBit;
    case kWin_Palette:
    case kWin_Toolbar:
      return kWindowFloatingBit;
    case kWin_Popup:
      return kWindowPopupBit;
    case kWin_MDIFrame:
      return kWindowMDIFrameBit;
    case kWin_MDIDocument:
      return kWindowMDIDocumentBit;
    case kWin_LayeredToolPopup:
      return kWindowLayeredBit;
    case kWin_TopmostToolWindow:
      return kWindowToolBit;
    default:
      return 0;
  }
}

class CWindowKindFlags {
 public:
  bool IsPopup() const { return TestAnyFlags(flags_, kWindowPopupBit); }
  bool IsModal() const { return TestAnyFlags(flags_, kWindowModalBit); }
  bool IsFloating() const { return TestAnyFlags(flags_, kWindowFloatingBit); }
  bool IsToolWindow() const { return TestAnyFlags(flags_, kWindowToolBit); }
  bool IsLayered() const { return TestAnyFlags(flags_, kWindowLayeredBit); }
  bool IsMDIFrame() const { return TestAnyFlags(flags_, kWindowMDIFrameBit); }
  bool IsMDIDocument() const { return TestAnyFlags(flags_, kWindowMDIDocumentBit); }
  bool TestKindFlag8000000() const { return TestAnyFlags(flags_, kWindowStateBit8000000); }

  FlagWord GetKindFlags() const { return flags_; }

 protected:
  // Window creation: the word is cleared, then takes the kind's bit and the
  // bits of the window's features.
  void InitKindFlags(int32_t kind, FlagWord featureBits) {
    ClearAllFlags(flags_);
    AddFlags(flags_, WindowKindBit(kind) | featureBits);
  }
  // The modal setter moves the modal and disable-owner bits together.
  void SetModalFlags(bool modal) {
    SetOrClearFlags(flags_, kWindowModalBit | kWindowDisableOwnerBit, modal);
  }
  void SetKindFlag8000000(bool on) { SetOrClearFlags(flags_, kWindowStateBit8000000, on); }

 private:
  FlagWord flags_ = 0;
};

}  // namespace Ormund

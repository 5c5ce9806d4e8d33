// A visual-styles theme of one window and one theme class, as a small
// shared handle: copies share one counted record, and the last release
// closes the theme the record opened (a theme borrowed from a window is
// not closed). A drawing operation makes one on the stack, draws or reads
// colours while it is open, and drops it; nothing keeps one across drawing
// calls, so a change of the visual theme needs no work here. Without the
// library, or when no theme opens, every operation quietly does nothing.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/tools/CColor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/visual_styles.h"

namespace Ormund {

struct CThemeRecord {
  uint32_t fRefCount = 1;
  // What drawing uses; null when no theme.
  platform::ThemeHandle fTheme;
  // What the last release closes; null when the theme was borrowed.
  platform::ThemeHandle fOwned;
};

class CThemeData {
 public:
  // No theme.
  CThemeData();
  CThemeData(const CThemeData& other);
  CThemeData& operator=(const CThemeData& other);
  ~CThemeData();

  // Each replaces what the handle held.
  void ConstructEmpty();
  // The window's own theme, borrowed.
  void ConstructFromWindowTheme(platform::WindowHandle window);
  // Opened for the current process's owner window (null without one).
  void ConstructForApplication(const char16_t* classList);
  // Opened for the window: what every drawing caller uses ("TOOLBAR").
  void ConstructForWindow(platform::WindowHandle window, const char16_t* classList);
  void ConstructCopy(const CThemeData& other);
  void Assign(const CThemeData& other);
  // Drops this handle's share; the handle then holds no theme.
  void Destroy();

  bool IsOpen() const;
  // Device coordinates; the library's answer is not looked at.
  void DrawBackground(platform::DcHandle dc, int32_t part, int32_t state, const CRect& rect,
                      const CRect* clip) const;
  // Black unless the library answers the colour.
  CColor GetColor(int32_t part, int32_t state, int32_t property) const;

  const CThemeRecord* GetRecord() const { return fRecord; }

 private:
  void Release();
  void Open(platform::WindowHandle window, const char16_t* classList);

  CThemeRecord* fRecord;
};

// The window whose owner handle the current process reports, for themes
// opened for the application. The window layer installs the answer; null
// until it does (no process object).
using OwnerWindowQuery = platform::WindowHandle (*)();
void SetApplicationOwnerWindowQuery(OwnerWindowQuery query);

// Parts, states and properties of the visual-styles library that the
// framework's own drawing uses.
inline constexpr char16_t kThemeClassButton[] = u"BUTTON";
inline constexpr char16_t kThemeClassToolbar[] = u"TOOLBAR";
inline constexpr char16_t kThemeClassEdit[] = u"EDIT";
inline constexpr char16_t kThemeClassComboBox[] = u"COMBOBOX";
inline constexpr int32_t kThemePartGroupBox = 4;           // BUTTON
inline constexpr int32_t kThemePartToolbarButton = 1;      // TOOLBAR
inline constexpr int32_t kThemePartSeparator = 5;          // TOOLBAR
inline constexpr int32_t kThemePartSeparatorVertical = 6;  // TOOLBAR
inline constexpr int32_t kThemePartEditText = 1;           // EDIT
inline constexpr int32_t kThemePartComboDropDown = 1;      // COMBOBOX
inline constexpr int32_t kThemeStateNormal = 1;
inline constexpr int32_t kThemePropertyFillColorHint = 3821;

}  // namespace Ormund

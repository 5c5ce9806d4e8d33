// The visual-styles library: themed parts (buttons, toolbars, combo boxes,
// edit frames, scroll bars) drawn the way the user's theme draws them. The
// framework loads it at run time, looks its entry points up by name and
// falls back to its own drawing when any of that fails. This layer has no
// such library of its own: the default provider answers that the library
// is missing, so every themed path draws unthemed, as on a system without
// it. Tests install a provider of their own to drive the themed paths.
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

namespace platform {

// A theme of one window and class list; null when no theme opened.
struct ThemeHandle {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(const ThemeHandle&, const ThemeHandle&) = default;
};

// The loaded library; null when it is not loaded.
struct VisualStylesModule {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(const VisualStylesModule&, const VisualStylesModule&) = default;
};

// The library's file name.
inline constexpr char16_t kVisualStylesLibraryName[] = u"UxTheme.dll";

// What a load reports when the library is not there.
inline constexpr uint32_t kErrorModuleNotFound = 126;

// The entry points, by the names the library exports. The int32_t results
// are status codes, 0 for success; IsAppThemed answers non-zero for yes.
namespace theme_procs {
using IsAppThemed = int32_t (*)();
using OpenThemeData = ThemeHandle (*)(WindowHandle window, const char16_t* classList);
using CloseThemeData = int32_t (*)(ThemeHandle theme);
using GetWindowTheme = ThemeHandle (*)(WindowHandle window);
using DrawThemeBackground = int32_t (*)(ThemeHandle theme, DcHandle dc, int32_t part, int32_t state,
                                        const Rect* rect, const Rect* clip);
// size receives the width and height; sizeKind 0 minimum, 1 true, 2 draw.
using GetThemePartSize = int32_t (*)(ThemeHandle theme, DcHandle dc, int32_t part, int32_t state,
                                     const Rect* rect, int32_t sizeKind, Point* size);
using GetThemeBackgroundContentRect = int32_t (*)(ThemeHandle theme, DcHandle dc, int32_t part,
                                                  int32_t state, const Rect* bounds, Rect* content);
using GetThemeBackgroundExtent = int32_t (*)(ThemeHandle theme, DcHandle dc, int32_t part,
                                             int32_t state, const Rect* content, Rect* extent);
using GetThemeColor = int32_t (*)(ThemeHandle theme, int32_t part, int32_t state, int32_t property,
                                  ColorRef* color);
}  // namespace theme_procs

// An entry point of any type; callers cast it back to its own type.
using VisualStylesProc = void (*)();

// Where the library comes from.
class VisualStylesProvider {
 public:
  virtual ~VisualStylesProvider() = default;
  // The loaded library, or null with the last error set.
  virtual VisualStylesModule Load(const char16_t* name) = 0;
  // The entry point of that name, or null when the library lacks it.
  virtual VisualStylesProc GetProc(VisualStylesModule module, const char* name) = 0;
  virtual bool Free(VisualStylesModule module) = 0;
};

// Installs a provider (null: the default, which finds no library) and
// answers the one installed before. The caller keeps ownership.
VisualStylesProvider* SetVisualStylesProvider(VisualStylesProvider* provider);

// Through the installed provider.
[[nodiscard]] VisualStylesModule LoadVisualStylesLibrary(const char16_t* name);
[[nodiscard]] VisualStylesProc GetVisualStylesProc(VisualStylesModule module, const char* name);
bool FreeVisualStylesLibrary(VisualStylesModule module);

// The entry point cast to its own type: Proc is one of theme_procs.
template <class Proc>
[[nodiscard]] Proc GetVisualStylesEntry(VisualStylesModule module, const char* name) {
  return reinterpret_cast<Proc>(GetVisualStylesProc(module, name));
}

}  // namespace platform

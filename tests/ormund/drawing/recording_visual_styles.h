// A visual-styles library for tests: the application is themed, themes of
// the classes "BUTTON" and "TOOLBAR" open (and, when asked, "EDIT" and
// "COMBOBOX"; any other class does not), every
// themed background drawn is recorded with its part, state and rectangle
// and marked by filling the rectangle with kMarker, and GetThemeColor
// answers kColor. Installing it also resets the framework's decision about
// the library, so the next themed call loads this one; removing it does the
// same for the default (no library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ormund/drawing/visual/CThemeLibrary.h"
#include "platform/ui/blit.h"
#include "platform/ui/visual_styles.h"

namespace twtest {

// Replaces the platform's visual-styles provider for as long as the object lives. The framework
// loads the module, looks up entry points by name and receives the static functions below; these
// are plain function pointers without an object, so they reach the counters and lists through
// sCurrent. That allows one instance at a time, and it must outlive the themed calls made through
// it. Tests set the switches, let the framework draw, then read what was recorded.
class RecordingVisualStyles : public platform::VisualStylesProvider {
 public:
  static constexpr platform::ColorRef kMarker = 0x00FF00FF;  // magenta
  static constexpr platform::ColorRef kColor = 0x00336699;
  // The handle values are made up and distinct, so a recorded draw or colour query tells which
  // class's theme was used.
  static constexpr uint64_t kButtonTheme = 0xB0;
  static constexpr uint64_t kToolbarTheme = 0x7B;
  static constexpr uint64_t kEditTheme = 0xED;
  static constexpr uint64_t kComboTheme = 0xCB;

  struct Drawn {
    uint64_t theme;
    int32_t part;
    int32_t state;
    // Kept exactly as passed, in device coordinates, before the marker's origin shift.
    platform::Rect rect;
    // Tells whether a clip rectangle was passed, not what it was.
    bool clipped;
  };
  // One GetThemeColor call.
  struct ColorQuery {
    uint64_t theme;
    int32_t part;
    int32_t state;
    int32_t property;
  };

  // The theme library is released before the provider is swapped, so anything loaded earlier is
  // given back while its own provider is installed.
  RecordingVisualStyles() {
    sCurrent = this;
    Ormund::ReleaseThemeLibrary();
    previous_ = platform::SetVisualStylesProvider(this);
  }
  // The reverse order matters: releasing first lets the free and close calls reach this object
  // while sCurrent is set, since CloseImpl uses it without a check.
  ~RecordingVisualStyles() override {
    Ormund::ReleaseThemeLibrary();
    platform::SetVisualStylesProvider(previous_);
    sCurrent = nullptr;
  }
  // A copy's destructor would restore the provider and clear sCurrent while the original is still
  // in use.
  RecordingVisualStyles(const RecordingVisualStyles&) = delete;
  RecordingVisualStyles& operator=(const RecordingVisualStyles&) = delete;

  // What the framework asked of the library.
  int32_t loads = 0;
  int32_t frees = 0;
  // Counts every lookup, including names that get no entry point.
  int32_t lookups = 0;
  // Counts opens that succeeded; refused classes appear just in openedClasses.
  int32_t opens = 0;
  int32_t closes = 0;
  int32_t colorQueries = 0;
  std::vector<ColorQuery> colorsAsked;
  // Read on every IsAppThemed call, so a test can switch it at any time.
  bool themed = true;
  // "EDIT" and "COMBOBOX" open too.
  bool fieldThemes = false;
  std::vector<std::u16string> openedClasses;
  std::vector<Drawn> drawn;
  // Entry points the library should not have.
  std::vector<std::string> missing;

  // Counts the attempt before checking the name, so a refused name counts as a load too.
  platform::VisualStylesModule Load(const char16_t* name) override {
    ++loads;
    if (std::u16string(name) != platform::kVisualStylesLibraryName) return {};
    return platform::VisualStylesModule{0x5157};
  }
  platform::VisualStylesProc GetProc(platform::VisualStylesModule, const char* name) override {
    ++lookups;
    const std::string n(name);
    // Checked before the known names and at lookup time, so a name must be listed before the
    // framework asks for it.
    for (const std::string& m : missing)
      if (m == n) return nullptr;
    using namespace platform::theme_procs;
    if (n == "IsAppThemed") return Proc<IsAppThemed>(&IsAppThemedImpl);
    if (n == "OpenThemeData") return Proc<OpenThemeData>(&OpenImpl);
    if (n == "CloseThemeData") return Proc<CloseThemeData>(&CloseImpl);
    if (n == "GetWindowTheme") return Proc<GetWindowTheme>(&WindowThemeImpl);
    if (n == "DrawThemeBackground") return Proc<DrawThemeBackground>(&DrawImpl);
    if (n == "GetThemePartSize") return Proc<GetThemePartSize>(&PartSizeImpl);
    if (n == "GetThemeBackgroundContentRect")
      return Proc<GetThemeBackgroundContentRect>(&ContentRectImpl);
    if (n == "GetThemeBackgroundExtent") return Proc<GetThemeBackgroundExtent>(&ExtentImpl);
    if (n == "GetThemeColor") return Proc<GetThemeColor>(&ColorImpl);
    return nullptr;
  }
  bool Free(platform::VisualStylesModule) override {
    ++frees;
    return true;
  }

 private:
  // F is given explicitly at the calls, so the compiler checks the implementation against the
  // declared signature before the cast erases it.
  template <class F>
  static platform::VisualStylesProc Proc(F f) {
    return reinterpret_cast<platform::VisualStylesProc>(f);
  }
  // Answers unthemed when no instance is installed; the other functions need one.
  static int32_t IsAppThemedImpl() { return sCurrent && sCurrent->themed ? 1 : 0; }
  static platform::ThemeHandle OpenImpl(platform::WindowHandle, const char16_t* classList) {
    sCurrent->openedClasses.push_back(classList);
    // The whole list is compared, exactly and with case, so a list of several classes opens
    // nothing.
    const std::u16string c(classList);
    if (c == u"BUTTON") return Opened(kButtonTheme);
    if (c == u"TOOLBAR") return Opened(kToolbarTheme);
    if (sCurrent->fieldThemes && c == u"EDIT") return Opened(kEditTheme);
    if (sCurrent->fieldThemes && c == u"COMBOBOX") return Opened(kComboTheme);
    return {};
  }
  static platform::ThemeHandle Opened(uint64_t value) {
    ++sCurrent->opens;
    return platform::ThemeHandle{value};
  }
  static int32_t CloseImpl(platform::ThemeHandle) {
    ++sCurrent->closes;
    return 0;
  }
  // Does not count as an open, and gives a toolbar theme for whatever non-null window is asked
  // about.
  static platform::ThemeHandle WindowThemeImpl(platform::WindowHandle window) {
    return window ? platform::ThemeHandle{kToolbarTheme} : platform::ThemeHandle{};
  }
  static int32_t DrawImpl(platform::ThemeHandle theme, platform::DcHandle dc, int32_t part,
                          int32_t state, const platform::Rect* rect, const platform::Rect* clip) {
    sCurrent->drawn.push_back({theme.value, part, state, *rect, clip != nullptr});
    // The marker goes where the device rectangle is: undo the DC's origin.
    platform::Point origin;
    (void)platform::GetWindowOrgEx(dc, &origin);
    // FillRect takes logical coordinates. With window origin (5, 7), a device rectangle (0, 0, 10,
    // 10) becomes (5, 7, 15, 17) and lands back on the same pixels. The marker is not limited to
    // the clip rectangle.
    const platform::Rect logical{rect->left + origin.x, rect->top + origin.y,
                                 rect->right + origin.x, rect->bottom + origin.y};
    const platform::BrushHandle brush = platform::CreateSolidBrush(kMarker);
    (void)platform::FillRect(dc, logical, brush);
    (void)platform::DeleteObject(brush);
    // Zero is the success result, here and in the functions below.
    return 0;
  }
  static int32_t PartSizeImpl(platform::ThemeHandle, platform::DcHandle, int32_t, int32_t,
                              const platform::Rect*, int32_t, platform::Point* size) {
    *size = platform::Point{13, 13};
    return 0;
  }
  // Insets by 2 on each side, and ExtentImpl undoes it: bounds (0, 0, 20, 10) give content (2, 2,
  // 18, 8), whose extent is (0, 0, 20, 10) again.
  static int32_t ContentRectImpl(platform::ThemeHandle, platform::DcHandle, int32_t, int32_t,
                                 const platform::Rect* bounds, platform::Rect* content) {
    *content =
        platform::Rect{bounds->left + 2, bounds->top + 2, bounds->right - 2, bounds->bottom - 2};
    return 0;
  }
  static int32_t ExtentImpl(platform::ThemeHandle, platform::DcHandle, int32_t, int32_t,
                            const platform::Rect* content, platform::Rect* extent) {
    *extent = platform::Rect{content->left - 2, content->top - 2, content->right + 2,
                             content->bottom + 2};
    return 0;
  }
  static int32_t ColorImpl(platform::ThemeHandle theme, int32_t part, int32_t state,
                           int32_t property, platform::ColorRef* color) {
    ++sCurrent->colorQueries;
    // The colour is the same for every query, so this record is what tells the queries apart.
    sCurrent->colorsAsked.push_back({theme.value, part, state, property});
    *color = kColor;
    return 0;
  }

  // Declared inline so that the header can define it and all including files share one pointer.
  inline static RecordingVisualStyles* sCurrent = nullptr;
  platform::VisualStylesProvider* previous_ = nullptr;
};

}  // namespace twtest

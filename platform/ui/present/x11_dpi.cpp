/*
 * Asks the default display for its resolution over a connection opened and closed within the call.
 */
#include "platform/ui/present/x11_dpi.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform::present_detail {

int32_t X11ScreenDpi() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  double dpi = 0;
  if (const char* resources = XResourceManagerString(d)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && type &&
          std::strcmp(type, "String") == 0)
        dpi = std::strtod(value.addr, nullptr);
      // The resource value points into the database, so it is parsed before this.
      XrmDestroyDatabase(db);
    }
  }
  if (dpi <= 0) {
    const int screen = DefaultScreen(d);
    const int mm = DisplayHeightMM(d, screen);
    // 1080 pixels over 286 mm give 95.9, rounded to 96.
    if (mm > 0) dpi = DisplayHeight(d, screen) * 25.4 / mm;
  }
  XCloseDisplay(d);
  // A NaN from strtod fails both comparisons and gives 0.
  return dpi > 0 && dpi < 10000 ? int32_t(std::lround(dpi)) : 0;
}

}  // namespace platform::present_detail

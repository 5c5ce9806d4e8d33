#include "platform/ui/present/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstring>

namespace platform::present_detail {

std::vector<uint32_t> X11FirstLevelKeySyms(void* display, std::span<const char* const> names) {
  std::vector<uint32_t> out(names.size(), 0);
  if (!display) return out;
  auto* d = static_cast<Display*>(display);
  XkbDescPtr xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) return out;
  XkbStateRec state{};
  if (XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys &&
      XkbGetState(d, XkbUseCoreKbd, &state) == Success) {
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
      const char* name = xkb->names->keys[kc].name;
      for (size_t i = 0; i < names.size(); ++i) {
        if (std::strncmp(name, names[i], XkbKeyNameLength) != 0) continue;
        // A key with fewer groups than the keyboard's wraps around.
        const int groups = XkbKeyNumGroups(xkb, kc);
        if (groups > 0) out[i] = uint32_t(XkbKeySymEntry(xkb, kc, 0, state.group % groups));
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return out;
}

}  // namespace platform::present_detail

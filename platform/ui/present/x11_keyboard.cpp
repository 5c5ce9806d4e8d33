#include "platform/ui/present/x11_keyboard.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstring>

namespace platform::present_detail {

namespace {

// The group of a key that the keyboard's group falls in, as XKB picks it
// for a key with fewer groups.
int KeyGroup(XkbDescPtr xkb, int kc, int group, int groups) {
  if (group < groups) return group;
  const unsigned info = XkbKeyGroupInfo(xkb, kc);
  switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange:
      return groups - 1;
    case XkbRedirectIntoRange: {
      const int to = XkbOutOfRangeGroupNumber(info);
      return to < groups ? to : 0;
    }
    default:
      return group % groups;
  }
}

// The level that Shift alone picks in the key's type for the group, 0
// where it picks none.
int ShiftLevel(XkbDescPtr xkb, int kc, int group) {
  const unsigned index = XkbKeyKeyTypeIndex(xkb, kc, group);
  if (!xkb->map->types || index >= xkb->map->num_types) return 0;
  const XkbKeyTypeRec& type = xkb->map->types[index];
  if (!type.map) return 0;
  for (int i = 0; i < type.map_count; ++i) {
    const XkbKTMapEntryRec& e = type.map[i];
    if (e.active && e.mods.mask == ShiftMask) return e.level < type.num_levels ? e.level : 0;
  }
  return 0;
}

// The keysym at a level of the key's group, 0 where the server's map
// holds none there.
uint32_t SymAt(XkbDescPtr xkb, int kc, int group, int level) {
  const int width = XkbKeyGroupsWidth(xkb, kc);
  const int at = width * group + level;
  if (level >= width || at >= XkbKeyNumSyms(xkb, kc)) return 0;
  return uint32_t(XkbKeySymEntry(xkb, kc, level, group));
}

}  // namespace

std::array<GroupKeySyms, kKeyboardGroups> X11GroupKeySyms(void* display,
                                                          std::span<const char* const> names) {
  std::array<GroupKeySyms, kKeyboardGroups> out;
  for (GroupKeySyms& g : out) g.plain = g.shifted = std::vector<uint32_t>(names.size(), 0);
  if (!display) return out;
  auto* d = static_cast<Display*>(display);
  XkbDescPtr xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) return out;
  if (xkb->map && xkb->map->key_sym_map && xkb->map->syms &&
      XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
      const char* name = xkb->names->keys[kc].name;
      const int groups = XkbKeyNumGroups(xkb, kc);
      if (groups <= 0) continue;
      for (size_t i = 0; i < names.size(); ++i) {
        if (std::strncmp(name, names[i], XkbKeyNameLength) != 0) continue;
        for (int g = 0; g < kKeyboardGroups; ++g) {
          const int own = KeyGroup(xkb, kc, g, groups);
          out[size_t(g)].plain[i] = SymAt(xkb, kc, own, 0);
          if (const int level = ShiftLevel(xkb, kc, own))
            out[size_t(g)].shifted[i] = SymAt(xkb, kc, own, level);
        }
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return out;
}

int X11KeyboardGroup(void* display) {
  XkbStateRec state{};
  if (!display || XkbGetState(static_cast<Display*>(display), XkbUseCoreKbd, &state) != Success)
    return 0;
  return state.group < kKeyboardGroups ? state.group : 0;
}

int X11KeyPressGroup(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != KeyPress) return -1;
  // The group rides in the event's state, as XKB gives it to its clients.
  return XkbGroupForCoreState(message.msg.x11.event.xkey.state);
}

}  // namespace platform::present_detail

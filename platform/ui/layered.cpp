/*
 * Keeps a side table of what layered windows show and uses it to blend windows into a picture. The
 * two setters replace a window's entry and raise a change counter; Shown turns an entry and a
 * window point into one premultiplied pixel. Both composers draw the top-level windows bottom up
 * and blend such pixels in with Over, while the hit test looks only at their alpha. Entries live
 * apart from the window objects, so Prune drops those whose window is gone.
 */
#include "platform/ui/layered.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/presentation.h"
#include "platform/ui/surface.h"
#include "platform/ui/window_system.h"
#include "platform/ui/windows.h"

namespace platform {

using namespace ui_detail;

namespace {

// An entry has two modes. With perPixel set, pixels holds width * height values and the attribute
// fields are not read; otherwise pixels is empty and the window's framebuffer is shown through the
// attributes.
struct Layer {
  WindowHandle window;
  bool perPixel = false;  // UpdateLayeredWindow: the pixels below
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, top row first
  uint32_t attributeFlags = 0;   // SetLayeredWindowAttributes
  uint8_t alpha = 255;
  ColorRef key = 0;
};

uint64_t& Generation() {
  static uint64_t generation = 0;
  return generation;
}

std::vector<Layer>& Layers() {
  static std::vector<Layer>* layers = new std::vector<Layer>;
  return *layers;
}

void Prune() {
  std::erase_if(Layers(), [](const Layer& l) { return !PeekWindowObject(l.window); });
}

Layer* FindLayer(WindowHandle h) {
  for (Layer& l : Layers())
    if (l.window == h) return &l;
  return nullptr;
}

// Returns the entry for h, adding a blank one if needed. The reference holds only until the table
// next grows or is pruned, so callers fill it in at once.
Layer& Make(WindowHandle h) {
  Prune();
  if (Layer* l = FindLayer(h)) return *l;
  Layer fresh;
  fresh.window = h;
  Layers().push_back(std::move(fresh));
  return Layers().back();
}

bool IsLayered(const WindowObject& w) { return (w.exStyle & kWsExLayered) && !w.parent; }

// Scales all four channels by a/255, rounded to nearest, which keeps a premultiplied pixel
// premultiplied. For 200 and a = 128: (25600 + 127) / 255 = 100.
uint32_t Scale(uint32_t p, uint32_t a) {
  auto ch = [&](int s) { return ((((p >> s) & 0xFF) * a + 127) / 255) << s; };
  return ch(0) | ch(8) | ch(16) | ch(24);
}

// s over d, s premultiplied; d opaque.
uint32_t Over(uint32_t s, uint32_t d) {
  // The share of d that still shows. 0x80800000 over 0x0000FF keeps 127: red is 128 + 0, blue (255
  // * 127 + 127) / 255 = 127, giving 0x80007F.
  const uint32_t keep = 255 - (s >> 24);
  auto ch = [&](int sh) {
    const uint32_t v = ((s >> sh) & 0xFF) + (((d >> sh) & 0xFF) * keep + 127) / 255;
    // The clamp matters when a source colour exceeds its alpha; the sum could otherwise spill into
    // the next channel.
    return std::min<uint32_t>(v, 255) << sh;
  };
  return ch(0) | ch(8) | ch(16);
}

// What the window shows at a window point, premultiplied; 0 for nothing.
uint32_t Shown(const WindowObject& w, const Layer* l, int32_t x, int32_t y) {
  if (!l) return 0;
  if (l->perPixel) {
    if (x < 0 || y < 0 || x >= l->width || y >= l->height) return 0;
    return l->pixels[size_t(y) * size_t(l->width) + size_t(x)];
  }
  if (!w.framebuffer || x < 0 || y < 0 || x >= w.framebuffer->Width() ||
      y >= w.framebuffer->Height())
    return 0;
  const uint32_t c = w.framebuffer->Get(x, y) & 0xFFFFFF;
  // The key is compared with the painted colour before alpha is applied, and without the
  // framebuffer's top byte, which could spoil the match.
  if ((l->attributeFlags & kLwaColorKey) && c == ColorRefToPixel(l->key & 0xFFFFFF)) return 0;
  const uint32_t a = (l->attributeFlags & kLwaAlpha) ? l->alpha : 255;
  return Scale(c | 0xFF000000u, a);
}

}  // namespace

bool UpdateLayeredWindow(WindowHandle h, DcHandle, const Point* position, const Size* size,
                         DcHandle source, const Point* sourcePosition, ColorRef key,
                         const BlendFunction* blend, uint32_t flags) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  // The blend check here is what lets the code below read blend whenever kUlwAlpha is set.
  if (!IsLayered(*w) || (size && (size->cx < 1 || size->cy < 1)) ||
      ((flags & kUlwAlpha) && !blend)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (position || size) {
    const Point at = position ? *position : Point{w->window.left, w->window.top};
    const Size extent =
        size ? *size : Size{int32_t(w->window.Width()), int32_t(w->window.Height())};
    SetWindowPos(
        h, WindowHandle{}, at.x, at.y, extent.cx, extent.cy,
        kSwpNoZOrder | kSwpNoActivate | (position ? 0 : kSwpNoMove) | (size ? 0 : kSwpNoSize));
    // Moving or sizing can run the window's own message handlers, which may destroy it, so the old
    // pointer is not used again.
    if (!(w = PeekWindowObject(h))) return false;
  }
  // Each side is capped at 16384, so at most 2^28 pixels of 4 bytes (1 GiB) are asked for. Points
  // beyond the cap have no pixel and show nothing.
  const int32_t width = int32_t(std::min<int64_t>(w->window.Width(), 16384));
  const int32_t height = int32_t(std::min<int64_t>(w->window.Height(), 16384));
  if (width < 1 || height < 1) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::vector<uint32_t> pixels;
  try {
    pixels.assign(size_t(width) * size_t(height), 0);
  } catch (const std::bad_alloc&) {
    SetLastError(kErrorOutOfMemory);
    return false;
  }
  if (source) {
    // Read through a 32-bit DIB of that size: the source may be any DC.
    DibInfo info;
    info.header.width = width;
    // A negative height makes the DIB top-down, and 32-bit rows carry no padding, so its bits
    // match pixels and one memcpy is enough.
    info.header.height = -height;
    info.header.bitCount = 32;
    uint8_t* bits = nullptr;
    const BitmapHandle dib = CreateDIBSection(DcHandle{}, info, DibColors::kRgb, &bits);
    const DcHandle dc = CreateCompatibleDC(DcHandle{});
    if (!dib || !dc || !bits) {
      if (dib) DeleteObject(dib);
      if (dc) DeleteDC(dc);
      return false;
    }
    const auto old = SelectObject(dc, dib);
    const Point from = sourcePosition ? *sourcePosition : Point{};
    BitBlt(dc, 0, 0, width, height, source, from.x, from.y, RasterOp::kSrcCopy);
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
  }
  const bool perPixelAlpha = (flags & kUlwAlpha) && (blend->alphaFormat & kBlendSourceAlpha);
  const uint32_t constant = (flags & kUlwAlpha) ? blend->constantAlpha : 255;
  const uint32_t keyPixel = ColorRefToPixel(key & 0xFFFFFF);
  for (uint32_t& p : pixels) {
    if ((flags & kUlwColorKey) && (p & 0xFFFFFF) == keyPixel) {
      p = 0;
      continue;
    }
    if (!perPixelAlpha) p |= 0xFF000000u;
    // An opaque red 0xFFFF0000 with constant 128 becomes 0x80800000, still premultiplied.
    if (constant != 255) p = Scale(p, constant);
  }
  // The entry is touched only past every failure return, so a failed call keeps the previous look,
  // though the window may already have moved.
  Layer& l = Make(h);
  l.perPixel = true;
  l.width = width;
  l.height = height;
  l.pixels = std::move(pixels);
  l.attributeFlags = 0;
  ++Generation();
  return true;
}

bool SetLayeredWindowAttributes(WindowHandle h, ColorRef key, uint8_t alpha, uint32_t flags) {
  const WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  if (!IsLayered(*w)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  Layer& l = Make(h);
  l.perPixel = false;
  l.pixels.clear();
  l.width = l.height = 0;
  l.attributeFlags = flags & (kLwaAlpha | kLwaColorKey);
  l.alpha = alpha;
  l.key = key;
  ++Generation();
  return true;
}

bool GetLayeredWindowAttributes(WindowHandle h, ColorRef* key, uint8_t* alpha, uint32_t* flags) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !IsLayered(*w)) return false;
  const Layer* l = FindLayer(h);
  if (!l || l->perPixel) return false;
  if (key) *key = l->key;
  if (alpha) *alpha = l->alpha;
  if (flags) *flags = l->attributeFlags;
  return true;
}

// Rises by one with each successful call of either setter. Moving or repainting a window does not
// change it by itself.
uint64_t LayeredWindowsGeneration() { return Generation(); }

// Pictures the window over the top-level windows beneath it, on black. Windows above it are left
// out and the desktop is not drawn. Returns null if h is not a layered window or its rectangle is
// empty.
std::shared_ptr<Surface> ComposeLayeredWindow(WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  if (!w || !IsLayered(*w) || w->window.IsEmpty()) return nullptr;
  const Rect area = w->window;
  const int32_t width = int32_t(std::min<int64_t>(area.Width(), 16384));
  const int32_t height = int32_t(std::min<int64_t>(area.Height(), 16384));
  auto out = Surface::Create(width, height, 32, 4, false, {});
  if (!out) return nullptr;
  std::memset(out->Bits(), 0, out->ByteSize());
  const auto row = [](const Surface& surface, int32_t y) {
    return reinterpret_cast<const uint32_t*>(surface.Row(y));
  };
  // The windows beneath it, bottom up, each as the screen would show it.
  const auto& list = System().topLevel;
  // Without this check the loop below would never meet h and would draw every window.
  if (std::find(list.begin(), list.end(), h) == list.end()) return out;
  for (auto it = list.rbegin(); it != list.rend() && *it != h; ++it) {
    const WindowObject* b = PeekWindowObject(*it);
    if (!b || !b->visible || b->minimized || !b->framebuffer) continue;
    // Screen coordinates. The framebuffer's own bounds clip too, as it may be smaller than the
    // window: 100x50 at (10, 20) covers x 10 to 110 and y 20 to 70.
    const Rect r = Intersect(Intersect(b->window, area),
                             Offset(b->framebuffer->Bounds(), b->window.left, b->window.top));
    const bool layered = IsLayered(*b);
    const Layer* l = layered ? FindLayer(*it) : nullptr;
    for (int32_t y = r.top; y < r.bottom && y - area.top < height; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(out->Row(y - area.top));
      const uint32_t* src = row(*b->framebuffer, y - b->window.top);
      for (int32_t x = r.left; x < r.right && x - area.left < width; ++x) {
        if (b->hasShape && !b->shape.Contains(x - b->window.left, y - b->window.top)) continue;
        uint32_t& d = dst[x - area.left];
        if (!layered)
          d = src[x - b->window.left] & 0xFFFFFF;
        else if (const uint32_t p = Shown(*b, l, x - b->window.left, y - b->window.top))
          d = Over(p, d);
      }
    }
  }
  const Layer* l = FindLayer(h);
  for (int32_t y = 0; y < height; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(out->Row(y));
    for (int32_t x = 0; x < width; ++x)
      if (const uint32_t p = Shown(*w, l, x, y)) dst[x] = Over(p, dst[x]);
  }
  return out;
}

namespace ui_detail {

// A window that is not layered takes the click; a layered one needs alpha above 0 at the point, so
// alpha 1 is already enough.
bool LayeredHitTest(const WindowObject& w, Point screen) {
  if (!IsLayered(w)) return true;
  return (Shown(w, FindLayer(w.self), screen.x - w.window.left, screen.y - w.window.top) >> 24) !=
         0;
}

// Redraws the whole screen with blending, or returns false and leaves it untouched when no visible
// layered window needs it.
bool ComposeWithLayers(Surface& screen) {
  WindowSystem& s = System();
  Prune();
  const bool any = std::any_of(s.topLevel.begin(), s.topLevel.end(), [](WindowHandle h) {
    const WindowObject* w = PeekWindowObject(h);
    return w && w->visible && !w->minimized && IsLayered(*w);
  });
  if (!any) return false;
  // Bottom up, so a layered window blends over whatever lies beneath.
  const Rect vs = VirtualScreen();
  auto row = [](Surface& surface, int32_t y) {
    return reinterpret_cast<uint32_t*>(surface.Row(y));
  };
  for (int32_t y = 0; y < screen.Height(); ++y) {
    uint32_t* out = row(screen, y);
    const int32_t have =
        s.desktop && y < s.desktop->Height() ? std::min(screen.Width(), s.desktop->Width()) : 0;
    if (have) std::memcpy(out, row(*s.desktop, y), size_t(have) * 4);
    std::fill(out + have, out + screen.Width(), 0u);
  }
  // The surface's first pixel is the virtual screen's corner, which can be negative: with vs.left
  // = -1920 a window at x = -1900 starts in column 20.
  const Rect bounds = Offset(screen.Bounds(), vs.left, vs.top);
  for (auto it = s.topLevel.rbegin(); it != s.topLevel.rend(); ++it) {
    const WindowObject* w = PeekWindowObject(*it);
    if (!w || !w->visible || w->minimized || !w->framebuffer) continue;
    Region area(Intersect(Intersect(w->window, bounds),
                          Offset(w->framebuffer->Bounds(), w->window.left, w->window.top)));
    if (w->hasShape) {
      Region shape = w->shape;
      shape.Offset(w->window.left, w->window.top);
      area.IntersectWith(shape);
    }
    const bool layered = IsLayered(*w);
    const Layer* l = layered ? FindLayer(*it) : nullptr;
    for (const Rect& r : area.Rects())
      for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* out = row(screen, y - vs.top) + (r.left - vs.left);
        const int32_t wx = r.left - w->window.left, wy = y - w->window.top;
        if (!layered) {
          std::memcpy(out, row(*w->framebuffer, wy) + wx, size_t(r.Width()) * 4);
          continue;
        }
        for (int32_t i = 0; i < int32_t(r.Width()); ++i)
          if (const uint32_t p = Shown(*w, l, wx + i, wy)) out[i] = Over(p, out[i]);
      }
  }
  return true;
}

}  // namespace ui_detail

}  // namespace platform

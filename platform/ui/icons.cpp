/*
 * Loads icons and bitmaps from resource tables, resizes them, converts icons to and from bitmap
 * pairs, and draws icons. An icon resource is parsed into a Dib that points at the resource bytes,
 * expanded to an Image, resized, and stored as an IconObject with its own surfaces; copying a
 * colour icon rejoins that path at the Image. An IconObject without a colour surface is monochrome
 * and keeps two stacked halves in its mask, so code that takes an icon must test color first.
 * Bitmap resources use the same parser but go straight to a bitmap surface.
 */
#include "platform/ui/icons.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/objects.h"
#include "platform/ui/painting.h"
#include "platform/ui/system_metrics.h"

// The stock icons, compiled in from platform/ui/art.
const platform::CResourceTable& SystemArtResources();

namespace platform {

using namespace ui_detail;

namespace {

// An icon's pixels as colours 0xAARRGGBB plus transparency per pixel.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;
  std::vector<uint32_t> argb;
  // Nonzero means clear. It shares the row-major index of argb, and once SettleAlpha has run a
  // pixel is clear exactly where its alpha byte is 0.
  std::vector<uint8_t> transparent;
};

// A set mask bit keeps the destination and a zero bit blanks it before the colour goes on. In a
// monochrome icon, rows from 0 are this AND half and rows from height on are the XOR half.
struct IconObject : Object {
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;
  std::shared_ptr<Surface> color;  // 32-bit; null: monochrome
  std::shared_ptr<Surface> mask;   // 1-bit, height (or twice it when monochrome)
};

// Built from single bytes, lowest first, so the data needs no alignment and the host's byte order
// does not matter.
uint16_t IconU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

// ---- Reading DIBs ----

struct Dib {
  int32_t width = 0;
  int32_t height = 0;  // rows of the colour part
  bool bottomUp = true;
  int32_t bits = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  // Points into the caller's bytes, as mask does; the Dib owns neither, so the resource data must
  // outlive it.
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
  const uint8_t* mask = nullptr;  // icons only
  size_t maskStride = 0;

  uint32_t Color(int32_t x, int32_t y) const {  // 0xAARRGGBB, alpha 0 below 32 bits
    const uint8_t* row = pixels + size_t(bottomUp ? height - 1 - y : y) * stride;
    switch (bits) {
      case 32:
        return U32(row + size_t(x) * 4);
      case 24:
        return uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) |
               (uint32_t(row[x * 3 + 2]) << 16);
      default: {
        const int32_t perByte = 8 / bits;
        const uint8_t byte = row[x / perByte];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with shift 4
        // and x = 3 reads the same byte with shift 0.
        const int32_t shift = 8 - bits * (x % perByte + 1);
        const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
        // A file may declare fewer colours than its depth can index; an index past the table reads
        // as black.
        return index < palette.size() ? palette[index] : 0;
      }
    }
  }
  // Valid only for a Dib parsed as an icon, since otherwise mask is null. The mask has one bit per
  // pixel whatever the colour depth.
  bool Transparent(int32_t x, int32_t y) const {
    const uint8_t* row = mask + size_t(bottomUp ? height - 1 - y : y) * maskStride;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
};

// A DIB of size bytes: header, colour table, pixels and (for icons) the
// mask; every count is checked against the bytes there are.
bool ParseDib(const uint8_t* data, size_t size, bool icon, int32_t maxSide, Dib& out) {
  if (size < 40) return false;
  const uint32_t headerSize = U32(data);
  const int32_t width = I32(data + 4);
  const int32_t rawHeight = I32(data + 8);
  const uint16_t planes = IconU16(data + 12);
  const uint16_t bits = IconU16(data + 14);
  const uint32_t compression = U32(data + 16);
  uint32_t colorsUsed = U32(data + 32);
  if (headerSize < 40 || headerSize > size || planes != 1 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // INT32_MIN is refused because the negation on the next line would overflow.
  if (width < 1 || width > maxSide || rawHeight == INT32_MIN) return false;
  int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (icon) {
    // An icon's header height counts the colour rows and the mask rows together, so 64 means a
    // 32-row icon and an odd value cannot be split.
    if (rawHeight < 0 || height % 2) return false;
    height /= 2;
  }
  if (height < 1 || height > maxSide) return false;
  if (bits <= 8) {
    // Zero stands for the full table, 256 entries at 8 bits; a larger count is cut to the same
    // size.
    if (colorsUsed == 0 || colorsUsed > (1u << bits)) colorsUsed = 1u << bits;
  } else {
    colorsUsed = 0;
  }
  out = Dib{};
  out.width = width;
  out.height = height;
  out.bottomUp = rawHeight > 0;
  out.bits = bits;
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which gives a stride of 16.
  out.stride = ((size_t(width) * bits + 31) / 32) * 4;
  size_t at = headerSize;
  // Each check subtracts from size and does not add to at. As at has already been shown to be no
  // more than size, the subtraction cannot wrap.
  if (size - at < size_t(colorsUsed) * 4) return false;
  for (uint32_t i = 0; i < colorsUsed; ++i)
    out.palette.push_back(U32(data + at + i * 4) & 0xFFFFFF);
  at += size_t(colorsUsed) * 4;
  if (size - at < out.stride * size_t(height)) return false;
  out.pixels = data + at;
  at += out.stride * size_t(height);
  if (icon) {
    out.maskStride = ((size_t(width) + 31) / 32) * 4;
    if (size - at < out.maskStride * size_t(height)) return false;
    out.mask = data + at;
  }
  return true;
}

// An image of w x h whose pixels pixel(x, y, argb, transparent) gives.
template <class Pixel>
Image BuildImage(int32_t w, int32_t h, Pixel&& pixel) {
  Image im;
  im.width = w;
  im.height = h;
  const size_t n = size_t(w) * size_t(h);
  im.argb.resize(n);
  im.transparent.resize(n);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      // Both values are preset, so a callback that leaves one alone gets black or opaque.
      uint32_t argb = 0;
      bool clear = false;
      pixel(x, y, argb, clear);
      im.argb[i] = argb;
      im.transparent[i] = clear;
    }
  return im;
}

// Settles alpha and mask: a 32-bit source with any alpha has alpha (clear
// where it is 0); otherwise the mask decides and opaque pixels get full
// alpha.
void SettleAlpha(Image& im, bool mayHaveAlpha) {
  // A 32-bit source whose alpha bytes are all 0 is taken to have none, or it would vanish
  // entirely; the mask decides for it instead.
  if (mayHaveAlpha)
    for (uint32_t c : im.argb)
      if (c >> 24) {
        im.alpha = true;
        break;
      }
  for (size_t i = 0; i < im.argb.size(); ++i) {
    if (im.alpha)
      im.transparent[i] = (im.argb[i] >> 24) == 0;
    else
      im.argb[i] = (im.argb[i] & 0xFFFFFF) | (im.transparent[i] ? 0u : 0xFF000000u);
  }
}

// Needs a Dib parsed as an icon, because it reads the mask.
Image ImageOfDib(const Dib& d) {
  Image im = BuildImage(d.width, d.height, [&](int32_t x, int32_t y, uint32_t& c, bool& clear) {
    c = d.Color(x, y);
    clear = d.Transparent(x, y);
  });
  SettleAlpha(im, d.bits == 32);
  return im;
}

// ---- Area-averaged resizing ----

// For each destination cell its source interval [a, b) in source pixels.
void MaskSpans(int32_t from, int32_t to, int32_t i, double& a, double& b) {
  // Going from 3 pixels to 2, cell 0 covers [0, 1.5) and cell 1 covers [1.5, 3). Neighbouring
  // cells share an edge, so no source area is skipped or counted twice.
  a = double(i) * from / to;
  b = double(i + 1) * from / to;
}

// Averages the source area under each destination cell. It relies on SettleAlpha having run,
// because the alpha byte is the colour weight even for images that only have a mask.
Image Resize(const Image& src, int32_t w, int32_t h) {
  if (src.width == w && src.height == h) return src;
  Image out;
  out.width = w;
  out.height = h;
  out.alpha = src.alpha;
  out.argb.resize(size_t(w) * size_t(h));
  out.transparent.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    double y0, y1;
    MaskSpans(src.height, h, y, y0, y1);
    for (int32_t x = 0; x < w; ++x) {
      double x0, x1;
      MaskSpans(src.width, w, x, x0, x1);
      double sum[4] = {}, area = 0, clear = 0;
      for (int32_t sy = int32_t(y0); sy < src.height && sy < y1; ++sy) {
        // The height of this source row inside the cell's span: for [1.5, 3), row 1 counts 0.5 and
        // row 2 counts 1.
        const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        for (int32_t sx = int32_t(x0); sx < src.width && sx < x1; ++sx) {
          const double wgt = wy * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
          if (wgt <= 0) continue;
          const size_t i = size_t(sy) * size_t(src.width) + size_t(sx);
          const uint32_t c = src.argb[i];
          const double a = double(c >> 24) / 255.0;
          // Colours weigh by their alpha so clear pixels do not darken edges.
          sum[0] += wgt * a * ((c >> 16) & 0xFF);
          sum[1] += wgt * a * ((c >> 8) & 0xFF);
          sum[2] += wgt * a * (c & 0xFF);
          sum[3] += wgt * a;
          area += wgt;
          clear += src.transparent[i] ? wgt : 0;
        }
      }
      const size_t o = size_t(y) * size_t(w) + size_t(x);
      uint32_t c = 0;
      // With no alpha weight there is no colour to recover, so the pixel stays 0 and the division
      // is avoided.
      if (sum[3] > 0) {
        const auto ch = [&](int k) {
          return uint32_t(std::clamp(sum[k] / sum[3] + 0.5, 0.0, 255.0));
        };
        // Half opaque red and half clear gives alpha 128, while red stays 255 because it was
        // divided by the alpha weight and not by the area.
        const uint32_t alpha = uint32_t(std::clamp(sum[3] / area * 255.0 + 0.5, 0.0, 255.0));
        c = (alpha << 24) | (ch(0) << 16) | (ch(1) << 8) | ch(2);
      }
      out.argb[o] = c;
      // Without alpha a pixel is either clear or opaque: it is clear when more than half its area
      // was, and an even split stays opaque.
      out.transparent[o] = src.alpha ? (c >> 24) == 0 : clear * 2 > area;
      if (!src.alpha) out.argb[o] = out.transparent[o] ? (c & 0xFFFFFF) : (c | 0xFF000000u);
    }
  }
  return out;
}

// ---- Icon objects ----

IconHandle AddIcon(std::unique_ptr<IconObject> icon) {
  return HandleCast<HandleKind::kIcon>(AddObject(HandleKind::kIcon, std::move(icon)));
}

std::shared_ptr<Surface> NewMask(int32_t w, int32_t h) {
  return Surface::Create(w, h, 1, 2, false, {0x000000, 0xFFFFFF});
}

IconHandle IconOfImage(const Image& im) {
  auto icon = std::make_unique<IconObject>();
  icon->width = im.width;
  icon->height = im.height;
  icon->alpha = im.alpha;
  icon->color = Surface::Create(im.width, im.height, 32, 4, false, {});
  icon->mask = NewMask(im.width, im.height);
  // The unique_ptr still owns the icon here, so a failed surface frees what was built and no
  // handle is handed out.
  if (!icon->color || !icon->mask) return IconHandle{};
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x) {
      const size_t i = size_t(y) * size_t(im.width) + size_t(x);
      // Without alpha, the colour of a clear pixel is black so XOR leaves
      // the destination; stored pixels carry no alpha then.
      const uint32_t c = im.argb[i];
      icon->color->Set(x, y, im.alpha ? c : (im.transparent[i] ? 0u : c & 0xFFFFFF));
      icon->mask->Set(x, y, im.transparent[i]);
    }
  return AddIcon(std::move(icon));
}

// Only for icons with a colour surface; CopyImage tests that first.
Image ImageOfIcon(const IconObject& icon) {
  Image im =
      BuildImage(icon.width, icon.height, [&](int32_t x, int32_t y, uint32_t& c, bool& clear) {
        c = icon.color->Get(x, y);
        clear = icon.mask->Get(x, y) != 0;
      });
  // Set before SettleAlpha, which is told not to look for alpha itself. With the flag on, clear
  // pixels are derived from alpha; with it off, opaque pixels get back the full alpha that was
  // left out when they were stored.
  im.alpha = icon.alpha;
  SettleAlpha(im, false);
  return im;
}

// ---- Loading ----

const CResourceEntry* FindImage(const CResourceTable* module, const char* type,
                                const ResourceKey& name) {
  const CResourceTable* table = module ? module : &SystemArtResources();
  const CResourceEntry* e = FindResource(table, ParseResourceKey(type), name);
  if (!e) SetLastError(kErrorResourceNameNotFound);
  return e;
}

AnyHandle Damaged() {
  SetLastError(kErrorInvalidData);
  return AnyHandle{};
}

AnyHandle LoadIcon(const CResourceEntry& e, int32_t cx, int32_t cy, uint32_t flags) {
  const uint8_t* data = e.data;
  const size_t size = e.size;
  // The directory opens with a zero word, the type 1 and the entry count, followed by 16 bytes per
  // entry, so two entries need at least 38 bytes.
  if (!data || size < 6 || IconU16(data) != 0 || IconU16(data + 2) != 1) return Damaged();
  const uint32_t count = IconU16(data + 4);
  if (count == 0 || size < 6 + size_t(count) * 16) return Damaged();
  struct Entry {
    Dib dib;
    int32_t bits;
  };
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* d = data + 6 + size_t(i) * 16;
    const uint32_t bytes = U32(d + 8), offset = U32(d + 12);
    // The offset is tested first so that size - offset cannot wrap. A bad entry is passed over,
    // and the load fails only when no entry is usable.
    if (offset > size || bytes > size - offset) continue;
    // PNG entries need a decoder this layer does not have.
    if (bytes >= 8 && std::memcmp(data + offset, "\x89PNG", 4) == 0) continue;
    Dib dib;
    // Width, height and depth come from the image's own header; the copies in the directory entry
    // are not consulted.
    if (ParseDib(data + offset, bytes, true, 256, dib)) entries.push_back({dib, dib.bits});
  }
  if (entries.empty()) return Damaged();
  // Without the default-size flag a zero side takes that of the first entry that parsed, which
  // need not be the first in the directory.
  if (cx == 0) cx = (flags & kLrDefaultSize) ? GetSystemMetrics(kSmCxIcon) : entries[0].dib.width;
  if (cy == 0) cy = (flags & kLrDefaultSize) ? GetSystemMetrics(kSmCyIcon) : entries[0].dib.height;
  if (cx < 0 || cy < 0 || cx > 256 || cy > 256) {
    SetLastError(kErrorInvalidParameter);
    return AnyHandle{};
  }
  // The exact size (deepest first), else the smallest larger one, else the
  // largest of all.
  const Entry* best = nullptr;
  const auto area = [](const Entry& en) { return int64_t(en.dib.width) * en.dib.height; };
  // With 16, 32 and 48 pixel squares on offer, a request for 24 takes 32 and shrinks it, and a
  // request for 64 takes 48 and enlarges it. At equal depth the earlier entry wins.
  for (const Entry& en : entries)
    if (en.dib.width == cx && en.dib.height == cy && (!best || en.bits > best->bits)) best = &en;
  if (!best)
    for (const Entry& en : entries)
      if (en.dib.width >= cx && en.dib.height >= cy && (!best || area(en) < area(*best)))
        best = &en;
  if (!best)
    for (const Entry& en : entries)
      if (!best || area(en) > area(*best)) best = &en;
  return IconOfImage(Resize(ImageOfDib(best->dib), cx, cy));
}

AnyHandle LoadBitmapResource(const CResourceEntry& e, int32_t cx, int32_t cy) {
  const uint8_t* data = e.data;
  size_t size = e.size;
  if (!data) return Damaged();
  // The resource may carry the 14-byte file header or start at the DIB. The header is skipped, and
  // the pixels are located from the DIB header and colour table alone.
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    data += 14;
    size -= 14;
  }
  Dib dib;
  if (!ParseDib(data, size, false, 32768, dib)) return Damaged();
  const bool mono = dib.bits == 1;
  const BitmapHandle h = CreateBitmap(dib.width, dib.height, 1, mono ? 1 : 32, nullptr);
  const std::shared_ptr<Surface> s = GetBitmapSurface(h);
  if (!s) return AnyHandle{};
  if (mono) {
    // A two-colour bitmap keeps its bits; its colours go in the table.
    std::vector<uint32_t> table = dib.palette;
    // The file may list a single colour; white fills the second place so that both bit values have
    // one.
    table.resize(2, 0xFFFFFF);
    s->SetColorTable(table);
  }
  for (int32_t y = 0; y < dib.height; ++y)
    for (int32_t x = 0; x < dib.width; ++x) {
      if (mono) {
        const uint8_t* row =
            dib.pixels + size_t(dib.bottomUp ? dib.height - 1 - y : y) * dib.stride;
        // Copies the raw index and not a colour, since the colours were put in the table above.
        s->Set(x, y, (row[x >> 3] >> (7 - (x & 7))) & 1);
      } else {
        s->Set(x, y, dib.Color(x, y));
      }
    }
  // A zero side keeps its own length, so the bitmap is returned as it is when neither side
  // changes.
  if ((cx == 0 || cx == dib.width) && (cy == 0 || cy == dib.height)) return h;
  const BitmapHandle sized = CopyImage(h, cx ? cx : dib.width, cy ? cy : dib.height);
  // Only the resized copy is returned, so the first bitmap would leak if it were not deleted here.
  DeleteObject(h);
  return sized;
}

}  // namespace

AnyHandle LoadImage(const CResourceTable* module, const ResourceKey& name, ImageType type,
                    int32_t cx, int32_t cy, uint32_t flags) {
  const CResourceEntry* e = FindImage(module, type == ImageType::kIcon ? "ICON" : "BITMAP", name);
  if (!e) return AnyHandle{};
  // The flags reach icons only; for a bitmap a zero side means the stored size whatever they say.
  return type == ImageType::kIcon ? LoadIcon(*e, cx, cy, flags) : LoadBitmapResource(*e, cx, cy);
}

// Makes new bitmaps for the caller, who has to delete them. A monochrome icon gives a null color
// and a mask of twice the icon's height.
bool GetIconInfo(IconHandle icon, IconInfo& out) {
  auto* ic = Find<IconObject>(icon);
  if (!ic) return false;
  out = IconInfo{};
  // Icons store no hotspot, so the centre is reported: 16, 16 for a 32-pixel square.
  out.xHotspot = uint32_t(ic->width / 2);
  out.yHotspot = uint32_t(ic->height / 2);
  out.mask = CreateBitmap(ic->mask->Width(), ic->mask->Height(), 1, 1, ic->mask->Bits());
  if (!out.mask) return false;
  if (ic->color) {
    out.color = CreateBitmap(ic->width, ic->height, 1, 32, ic->color->Bits());
    if (!out.color) {
      // Undoes the first bitmap, so that a failed call leaves the caller nothing to delete.
      DeleteObject(out.mask);
      out.mask = BitmapHandle{};
      return false;
    }
  }
  return true;
}

// Reads the pixels into surfaces of the icon's own; the bitmaps in info are not deleted and remain
// the caller's.
IconHandle CreateIconIndirect(const IconInfo& info) {
  const std::shared_ptr<Surface> mask = GetBitmapSurface(info.mask);
  if (!mask) return IconHandle{};
  auto icon = std::make_unique<IconObject>();
  if (!info.color) {
    // With no colour bitmap the mask has to hold the AND half above the XOR half, so its height
    // must be even and at least 2.
    if (mask->Height() < 2 || mask->Height() % 2) {
      SetLastError(kErrorInvalidParameter);
      return IconHandle{};
    }
    icon->width = mask->Width();
    icon->height = mask->Height() / 2;
    icon->mask = NewMask(icon->width, mask->Height());
    if (!icon->mask) return IconHandle{};
    for (int32_t y = 0; y < mask->Height(); ++y)
      for (int32_t x = 0; x < mask->Width(); ++x)
        icon->mask->Set(x, y, (mask->GetColor(x, y) & 0xFFFFFF) != 0);
    return AddIcon(std::move(icon));
  }
  const std::shared_ptr<Surface> color = GetBitmapSurface(info.color);
  if (!color) return IconHandle{};
  // A larger mask is accepted and only its top-left part, the size of the colour bitmap, is used;
  // a smaller one would be read past its edge.
  if (mask->Width() < color->Width() || mask->Height() < color->Height()) {
    SetLastError(kErrorInvalidParameter);
    return IconHandle{};
  }
  // Only a 32-bit bitmap can bring alpha, so it is read raw. Other depths go through their
  // colours, and the mask alone decides what is clear.
  const bool deep = color->BitsPerPixel() == 32;
  Image im = BuildImage(color->Width(), color->Height(),
                        [&](int32_t x, int32_t y, uint32_t& c, bool& clear) {
                          c = deep ? color->Get(x, y) : color->GetColor(x, y) & 0xFFFFFF;
                          clear = (mask->GetColor(x, y) & 0xFFFFFF) != 0;
                        });
  SettleAlpha(im, deep);
  return IconOfImage(im);
}

bool DestroyIcon(IconHandle icon) { return RemoveObject(AnyHandle(icon), HandleKind::kIcon); }

IconHandle CopyImage(IconHandle icon, int32_t cx, int32_t cy) {
  auto* ic = Find<IconObject>(icon);
  if (!ic) return IconHandle{};
  if (cx < 0 || cy < 0 || cx > 4096 || cy > 4096) {
    SetLastError(kErrorInvalidParameter);
    return IconHandle{};
  }
  if (cx == 0) cx = ic->width;
  if (cy == 0) cy = ic->height;
  if (ic->color) return IconOfImage(Resize(ImageOfIcon(*ic), cx, cy));
  // Monochrome: both halves by nearest pixel.
  auto copy = std::make_unique<IconObject>();
  copy->width = cx;
  copy->height = cy;
  copy->mask = NewMask(cx, 2 * cy);
  if (!copy->mask) return IconHandle{};
  // Both halves are sampled at the same places, so each AND bit stays with its XOR bit; averaging
  // would break up those pairs. From 32 wide to 16, x = 5 reads column 10.
  for (int32_t half = 0; half < 2; ++half)
    for (int32_t y = 0; y < cy; ++y)
      for (int32_t x = 0; x < cx; ++x)
        copy->mask->Set(x, half * cy + y,
                        ic->mask->Get(int32_t(int64_t(x) * ic->width / cx),
                                      half * ic->height + int32_t(int64_t(y) * ic->height / cy)));
  return AddIcon(std::move(copy));
}

namespace {

// Computes a * b / 255 to the nearest whole number without dividing, for inputs from 0 to 255: 255
// * 255 gives 255 and 255 * 128 gives 128.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// The destination colour after the icon's source pixel (sx, sy).
uint32_t IconPixel(const IconObject& ic, int32_t sx, int32_t sy, uint32_t dest, uint32_t flags) {
  const bool mask = flags & kDiMask, image = flags & kDiImage;
  if (!ic.color) {
    uint32_t d = dest;
    // The AND step clears colour but keeps the destination's top byte. With both flags, the AND
    // and XOR bits 0,0 give black, 0,1 white, 1,0 the destination unchanged and 1,1 its inverse.
    if (mask) d &= ic.mask->Get(sx, sy) ? 0xFFFFFFFFu : 0xFF000000u;
    if (image) d ^= ic.mask->Get(sx, ic.height + sy) ? 0x00FFFFFFu : 0u;
    return d;
  }
  const uint32_t c = ic.color->Get(sx, sy);
  // Blending needs both flags; with just one of them an alpha icon goes through the plain mask or
  // image steps below.
  if (ic.alpha && mask && image) {
    const uint32_t a = c >> 24, inv = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // White with alpha 128 over opaque black gives 128 + 0 in each colour, and 128 + 127 = 255
      // for alpha, so an opaque destination stays opaque.
      const uint32_t s = (c >> shift) & 0xFF, d = (dest >> shift) & 0xFF;
      // Colours are straight; alpha itself composes as source over.
      const uint32_t v = shift == 24 ? a + Mul255(d, inv) : Mul255(s, a) + Mul255(d, inv);
      out |= std::min<uint32_t>(v, 255) << shift;
    }
    return out;
  }
  if (!mask) return image ? c : dest;
  uint32_t d = dest & (ic.mask->Get(sx, sy) ? 0xFFFFFFFFu : 0xFF000000u);
  // XOR acts as a plain copy where the AND step has blanked the colour. Clear pixels of an icon
  // without alpha are stored black, so there it changes nothing.
  if (image) d ^= c & 0xFFFFFF;
  return d;
}

}  // namespace

bool DrawIconEx(DcHandle dc, int32_t x, int32_t y, IconHandle icon, int32_t cx, int32_t cy,
                uint32_t step, BrushHandle flickerBrush, uint32_t flags) {
  auto* ic = Find<IconObject>(icon);
  if (!ic) return false;
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return false;
  // A zero size is allowed and filled in below. A nonzero step is refused, as an icon here holds a
  // single image.
  if (step != 0 || cx < 0 || cy < 0 || (flags & kDiNormal) == 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (cx == 0) cx = (flags & kDiDefaultSize) ? GetSystemMetrics(kSmCxIcon) : ic->width;
  if (cy == 0) cy = (flags & kDiDefaultSize) ? GetSystemMetrics(kSmCyIcon) : ic->height;
  // The brush is painted straight onto the target before the icon, so clear pixels show the brush
  // and not what was there before.
  if (flickerBrush && !FillRect(dc, Rect{x, y, AddClamped(x, cx), AddClamped(y, cy)}, flickerBrush))
    return false;
  // With no surface behind the device context there is nothing to draw on, and the call still
  // counts as a success.
  if (!t.surface) return true;
  const Point o = LogicalToSurface(*d, t);
  const Rect area = Offset(Rect{x, y, AddClamped(x, cx), AddClamped(y, cy)}, o.x, o.y);
  Region clipped = t.clip;
  clipped.IntersectWith(area);
  Surface& s = *t.surface;
  const ValueConverter convert(s, d->state.textColor, d->state.backColor);
  // Kept in 64 bits and not clamped as area is, so the source mapping holds even where the
  // rectangle's edges were cut at the 32-bit range.
  const int64_t left = int64_t(o.x) + x, top = int64_t(o.y) + y;
  for (const Rect& r : clipped.Rects())
    for (int32_t py = r.top; py < r.bottom; ++py) {
      const int32_t sy = int32_t((py - top) * ic->height / cy);
      for (int32_t px = r.left; px < r.right; ++px) {
        // Nearest pixel, measured from the unclipped left edge so that clipping does not shift the
        // picture. A 32-pixel icon drawn 48 wide maps its last column, 47, to source column 31.
        const int32_t sx = int32_t((px - left) * ic->width / cx);
        // A 32-bit surface is read and written raw so that its alpha byte takes part; other depths
        // are read as colours and converted back to the surface's own values.
        const uint32_t dest = s.BitsPerPixel() == 32 ? s.Get(px, py) : s.GetColor(px, py);
        const uint32_t v = IconPixel(*ic, sx, sy, dest, flags);
        s.Set(px, py, s.BitsPerPixel() == 32 ? v : convert.FromColor(v & 0xFFFFFF));
      }
    }
  s.AddDamage(clipped.Bounds());
  return true;
}

}  // namespace platform

/*
 * Holds the sample loops for planes described by a CPixelBuffer, written as templates on the
 * sample type and exposed through thin functions for 8, 16 and 32 bits. Rows are located through
 * Row, so padding between rows is stepped over and left unwritten. Edge filling divides the outer
 * rectangle into margins around the inner one, and table mapping comes down to MapPlanesFrom8. The
 * hue conversion stands apart: it works on a single pixel in integer arithmetic.
 */
#include "ormund/pixmaps/kernels/PlaneKernels.h"

#include <cstring>

namespace Ormund::kernels {

namespace {

// Sample (x, y) of plane i; rows are the buffer's row bytes apart.
template <class T>
T* Row(const CPixelBuffer& buffer, int32_t plane, int32_t y) {
  // Row bytes count bytes and not samples, so the offset is added before the cast to T. The 64-bit
  // product keeps it from overflowing.
  return reinterpret_cast<T*>(buffer.PlaneAddress(plane) + int64_t{y} * buffer.GetRowBytes());
}

template <class T>
void Copy(const CPixelBuffer& destination, const CPixelBuffer& source) {
  // A negative width is turned into 0 first, since converting it to size_t would give an enormous
  // byte count.
  const size_t bytes = size_t(destination.GetWidth() > 0 ? destination.GetWidth() : 0) * sizeof(T);
  // memmove allows a destination row to overlap its own source row; that protection covers one row
  // at a time.
  for (int32_t p = 0; p < destination.GetPlaneCount(); ++p)
    for (int32_t y = 0; y < destination.GetHeight(); ++y)
      std::memmove(Row<T>(destination, p, y), Row<T>(source, p, y), bytes);
}

template <class T>
void Fill(const CPixelBuffer& buffer, const void* values) {
  for (int32_t p = 0; p < buffer.GetPlaneCount(); ++p) {
    T value = 0;
    // Copying the bytes out means the values need no alignment for T. With 16-bit samples, plane 2
    // takes bytes 4 and 5.
    if (values) std::memcpy(&value, static_cast<const uint8_t*>(values) + p * sizeof(T), sizeof(T));
    for (int32_t y = 0; y < buffer.GetHeight(); ++y) {
      T* row = Row<T>(buffer, p, y);
      for (int32_t x = 0; x < buffer.GetWidth(); ++x) row[x] = value;
    }
  }
}

template <class T>
void Invert(const CPixelBuffer& buffer) {
  for (int32_t p = 0; p < buffer.GetPlaneCount(); ++p) {
    for (int32_t y = 0; y < buffer.GetHeight(); ++y) {
      T* row = Row<T>(buffer, p, y);
      // Narrow samples are widened to int before the complement, so the cast cuts the result back:
      // for 8 bits, ~10 is -11, stored as 245.
      for (int32_t x = 0; x < buffer.GetWidth(); ++x) row[x] = T(~row[x]);
    }
  }
}

// Thickness of the border on each side. An outer rectangle of (0, 0, 10, 8) around an inner one of
// (2, 1, 7, 6) gives left 2, top 1, right 3, bottom 2 and an outer width of 10. outerWidth is
// computed from left and right, so it must stay declared after them.
struct Margins {
  int32_t top, bottom, left, right, innerWidth, innerHeight, outerWidth;
  Margins(const CRect& outer, const CRect& inner)
      : top(inner.top - outer.top),
        bottom(outer.bottom - inner.bottom),
        left(inner.left - outer.left),
        right(outer.right - inner.right),
        innerWidth(inner.Width()),
        innerHeight(inner.Height()),
        outerWidth(left + inner.Width() + right) {}
};

template <class T>
void FillRun(T* row, int32_t count, T value) {
  for (int32_t x = 0; x < count; ++x) row[x] = value;
}

template <class T>
void EdgesConstant(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner,
                   const void* values) {
  const Margins m(outer, inner);
  for (int32_t p = 0; p < buffer.GetPlaneCount(); ++p) {
    T v = 0;
    if (values) std::memcpy(&v, static_cast<const uint8_t*>(values) + p * sizeof(T), sizeof(T));
    // y runs on through all three loops, so the bottom margin starts at row top + innerHeight
    // without being set again.
    int32_t y = 0;
    for (; y < m.top; ++y) FillRun(Row<T>(buffer, p, y), m.outerWidth, v);
    for (int32_t i = 0; i < m.innerHeight; ++i, ++y) {
      T* row = Row<T>(buffer, p, y);
      // Beside the inner rectangle only the side margins are written, which leaves its own samples
      // intact.
      if (m.left > 0) FillRun(row, m.left, v);
      if (m.right > 0) FillRun(row + m.left + m.innerWidth, m.right, v);
    }
    for (int32_t i = 0; i < m.bottom; ++i, ++y) FillRun(Row<T>(buffer, p, y), m.outerWidth, v);
  }
}

// The inner rectangle needs at least one row and one column, because its outermost samples are the
// source for the whole margin.
template <class T>
void EdgesReplicate(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner) {
  const Margins m(outer, inner);
  const int32_t outerHeight = m.top + m.innerHeight + m.bottom;
  for (int32_t p = 0; p < buffer.GetPlaneCount(); ++p) {
    // Above and below the inner columns first; the side margins then
    // extend every row, those just written included.
    const T* firstRow = Row<T>(buffer, p, m.top) + m.left;
    for (int32_t y = 0; y < m.top; ++y)
      std::memcpy(Row<T>(buffer, p, y) + m.left, firstRow, size_t(m.innerWidth) * sizeof(T));
    const T* lastRow = Row<T>(buffer, p, m.top + m.innerHeight - 1) + m.left;
    for (int32_t y = m.top + m.innerHeight; y < outerHeight; ++y)
      std::memcpy(Row<T>(buffer, p, y) + m.left, lastRow, size_t(m.innerWidth) * sizeof(T));
    // Rows above and below already hold copies of the inner edge rows, so the corners come out
    // right here too. With left 2 and right 1, inner samples 5 6 7 become 5 5 5 6 7 7.
    for (int32_t y = 0; y < outerHeight; ++y) {
      T* row = Row<T>(buffer, p, y);
      if (m.left > 0) FillRun(row, m.left, row[m.left]);
      if (m.right > 0)
        FillRun(row + m.left + m.innerWidth, m.right, row[m.left + m.innerWidth - 1]);
    }
  }
}

}  // namespace

void CopyPlanes8(const CPixelBuffer& d, const CPixelBuffer& s) { Copy<uint8_t>(d, s); }
void CopyPlanes16(const CPixelBuffer& d, const CPixelBuffer& s) { Copy<uint16_t>(d, s); }
void CopyPlanes32(const CPixelBuffer& d, const CPixelBuffer& s) { Copy<uint32_t>(d, s); }

void FillPlanes8(const CPixelBuffer& b, const void* v) { Fill<uint8_t>(b, v); }
void FillPlanes16(const CPixelBuffer& b, const void* v) { Fill<uint16_t>(b, v); }
void FillPlanes32(const CPixelBuffer& b, const void* v) { Fill<uint32_t>(b, v); }

void InvertPlanes8(const CPixelBuffer& b) { Invert<uint8_t>(b); }
void InvertPlanes16(const CPixelBuffer& b) { Invert<uint16_t>(b); }
void InvertPlanes32(const CPixelBuffer& b) { Invert<uint32_t>(b); }

void InvertPlanesFrom8(const CPixelBuffer& destination, const CPixelBuffer& source) {
  for (int32_t p = 0; p < destination.GetPlaneCount(); ++p) {
    for (int32_t y = 0; y < destination.GetHeight(); ++y) {
      uint8_t* d = Row<uint8_t>(destination, p, y);
      const uint8_t* s = Row<uint8_t>(source, p, y);
      for (int32_t x = 0; x < destination.GetWidth(); ++x) d[x] = uint8_t(~s[x]);
    }
  }
}

void FillEdgesConstant8(const CPixelBuffer& b, const CRect& o, const CRect& i, const void* v) {
  EdgesConstant<uint8_t>(b, o, i, v);
}
void FillEdgesConstant16(const CPixelBuffer& b, const CRect& o, const CRect& i, const void* v) {
  EdgesConstant<uint16_t>(b, o, i, v);
}
void FillEdgesConstant32(const CPixelBuffer& b, const CRect& o, const CRect& i, const void* v) {
  EdgesConstant<uint32_t>(b, o, i, v);
}
void FillEdgesReplicate8(const CPixelBuffer& b, const CRect& o, const CRect& i) {
  EdgesReplicate<uint8_t>(b, o, i);
}
void FillEdgesReplicate16(const CPixelBuffer& b, const CRect& o, const CRect& i) {
  EdgesReplicate<uint16_t>(b, o, i);
}
void FillEdgesReplicate32(const CPixelBuffer& b, const CRect& o, const CRect& i) {
  EdgesReplicate<uint32_t>(b, o, i);
}

void MapPlanes8(const CPixelBuffer& buffer, const uint8_t* table) {
  // In place is the mapping with the buffer as its own source.
  MapPlanesFrom8(buffer, buffer, table);
}

void MapPlanesFrom8(const CPixelBuffer& destination, const CPixelBuffer& source,
                    const uint8_t* table) {
  // Each sample is read before its own place is written, and no other sample is consulted, so
  // destination and source may be the same buffer.
  for (int32_t p = 0; p < destination.GetPlaneCount(); ++p) {
    for (int32_t y = 0; y < destination.GetHeight(); ++y) {
      uint8_t* d = Row<uint8_t>(destination, p, y);
      const uint8_t* s = Row<uint8_t>(source, p, y);
      for (int32_t x = 0; x < destination.GetWidth(); ++x) d[x] = table[s[x]];
    }
  }
}

// Row r starts r x 256 bytes into the table. With the blend table, row 128 turns sample 200 into
// 100.
void MapPlanesRow8(const CPixelBuffer& buffer, const uint8_t* table, uint8_t row) {
  MapPlanes8(buffer, table + size_t(row) * 256);
}

void HsvToRgb8(uint8_t* hue, uint8_t* saturation, uint8_t* value) {
  // The inputs are copied first because the results go back into the same three bytes.
  const uint32_t h = *hue, s = *saturation, v = *value;
  // Without saturation the hue has no effect and the result is grey; the value byte already holds
  // its level.
  if (s == 0) {
    *hue = *saturation = uint8_t(v);
    return;
  }
  // Six sectors of 43 hue steps; the last holds the 41 hues from 215.
  const uint32_t sector = h / 43;
  // The position within the sector, 0 to 42, is stretched to 0 to 252 so that it works as a
  // fraction of about 255.
  const uint32_t f6 = (h % 43) * 6;
  // p is the lowest channel, q falls across a sector and t rises. Both bracketed differences stay
  // positive, as s x f6 is at most 64260 and (255 - f6) x s at most 65025, and the products fit in
  // 32 unsigned bits. Hue 100, saturation 200, value 180 gives sector 2, f6 84, p 38 and t 86, so
  // red 38, green 180, blue 86.
  const uint32_t p = ((255 - s) * v) >> 8;
  const uint32_t q = ((v * 256) * (65535 - s * f6)) >> 24;
  const uint32_t t = ((v * 256) * (65535 - (255 - f6) * s)) >> 24;
  uint32_t r, g, b;
  // Even sectors use the rising t and odd ones the falling q.
  switch (sector) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  *hue = uint8_t(r);
  *saturation = uint8_t(g);
  *value = uint8_t(b);
}

}  // namespace Ormund::kernels

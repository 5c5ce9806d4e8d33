/*
 * ConvertColors picks a converter by component count and output space. The colour converters run
 * through EachRow, which hands a row lambda its input rows and plane pointers, and Put drops
 * whatever falls on an absent plane. Where a layout qualifies, a vector form goes first and
 * returns how many pixels it did, and the scalar loop finishes the row. The scalar arithmetic
 * reads tables kept in file globals, so BuildDecoderTables has to come before the first
 * conversion; until then every lookup gives 0.
 */
#include "mxjpeg/decoder/color_convert.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace MXJPEG {

namespace {

// In units of an eighth of a level: 168 levels below neutral to 167 above. Real 8-bit chroma needs
// only -1024..1016, so the rest is headroom for overshoot.
constexpr int kChromaMin = -1344;
constexpr int kChromaMax = 1336;

uint8_t gRangeLimit[768];  // index - 256 clamped to 0..255
int32_t gTR[kChromaMax - kChromaMin + 1];
int32_t gTB[kChromaMax - kChromaMin + 1];
int32_t gTG2[kChromaMax - kChromaMin + 1];
int32_t gTG1[kChromaMax - kChromaMin + 1];
bool gUseSSE2 = false;
bool gConvertUsesAVX2 = false;  // counts only with gUseSSE2
std::atomic<int32_t> gBuilds{0};

inline uint8_t Limit(int32_t v) {
  // The clamp keeps the index inside the table, whose entries then do the limiting to a byte: 300
  // reads entry 556, which holds 255.
  return gRangeLimit[std::clamp(v, -256, 511) + 256];
}

// Rounded level shift of one sample.
inline uint8_t L(int32_t v) { return Limit(((v + 4) >> 3) + 128); }

// Corrupt streams can give chroma past the tables; it is held at their ends.
inline int Chroma(int32_t v) {
  return std::clamp(v, kChromaMin, kChromaMax) - kChromaMin;
}

struct RGBPrime {
  int32_t r, g, b;
};

// The JFIF conversion before limiting; 0x3FD00 in green is deliberate.
// Unsigned arithmetic keeps corrupt luma from overflowing.
inline RGBPrime YCC(int32_t y, int32_t c1, int32_t c2) {
  const uint32_t d = uint32_t(y + 1024) << 16;
  // c1 drives blue and c2 red; green takes a share of both.
  const int i1 = Chroma(c1), i2 = Chroma(c2);
  RGBPrime p;
  // Luma and table entries carry 16 fraction bits on top of the 3 of the samples, hence the shift
  // by 19, with 0x40000 as its half. With y = 0 and c2 = 80, red is 128 + 14 = 142. Results may
  // lie outside 0..255, and callers limit them.
  p.r = int32_t(d + uint32_t(gTR[i2]) + 0x40000u) >> 19;
  p.g = int32_t(d - uint32_t(gTG2[i2]) - uint32_t(gTG1[i1]) + 0x3FD00u) >> 19;
  p.b = int32_t(d + uint32_t(gTB[i1]) + 0x40000u) >> 19;
  return p;
}

// Row j of the destination for plane p, starting at the rectangle's column.
struct Dest {
  const MXJPEGImageContent& c;
  int32_t column, row;
  uint8_t* At(int p, int32_t j) const {
    if (p >= 4 || !c.planes[p]) return nullptr;
    return c.planes[p] + ptrdiff_t(row + j) * c.rowStep +
           ptrdiff_t(column) * c.columnStep;
  }
};

template <typename F>
void EachRow(const ConvertRequest& q, int planes, int first, F f) {
  // Unused entries of in and out stay null, so a lambda may touch only the components the request
  // has. With first = 1 the colours go to planes 1 to 3 and plane 0 is left to Fill.
  const Dest dest{*q.content, q.column, q.row};
  const int32_t step = q.content->columnStep;
  for (int32_t j = 0; j < q.height; ++j) {
    uint8_t* out[4] = {};
    for (int p = 0; p < planes; ++p) out[p] = dest.At(first + p, j);
    const int16_t* in[4] = {};
    for (int k = 0; k < q.components; ++k)
      in[k] = q.samples[k] + ptrdiff_t(j >> q.rowShift[k]) * q.stride;
    f(in, out, step);
  }
}

inline void Put(uint8_t* plane, int32_t i, int32_t step, uint8_t v) {
  if (plane) plane[ptrdiff_t(i) * step] = v;
}

void Fill(const ConvertRequest& q) {
  const Dest dest{*q.content, q.column, q.row};
  for (int32_t j = 0; j < q.height; ++j) {
    uint8_t* out = dest.At(0, j);
    for (int32_t i = 0; i < q.width; ++i)
      Put(out, i, q.content->columnStep, 255);
  }
}

void GrayToPlanes(const ConvertRequest& q, int planes, int first) {
  EachRow(q, planes, first, [&](const int16_t** in, uint8_t** out, int32_t s) {
    int32_t done = 0;
    if (gUseSSE2 && s == 1) {
      // Every call gets the same width and so returns the same count, which lets one scalar tail
      // serve all planes: at width 37 each does 32 pixels and leaves 5.
      for (int p = 0; p < planes; ++p)
        if (out[p]) done = ConvertRowGraySSE2(in[0], q.width, out[p]);
    }
    for (int32_t i = done; i < q.width; ++i) {
      const uint8_t v = L(in[0][i]);
      for (int p = 0; p < planes; ++p) Put(out[p], i, s, v);
    }
  });
}

void YCCToRGB(const ConvertRequest& q, int first) {
  // Planes interleaved as R G B, or as fill R G B, take the packed form.
  uint8_t* const* pl = q.content->planes;
  const int step = q.content->columnStep;
  // The packed forms write every byte of a pixel, so the planes must be adjacent and the step
  // exactly 3 or 4; a wider step would have its other bytes overwritten.
  const bool packed = pl[0] && pl[1] == pl[0] + 1 && pl[2] == pl[0] + 2 &&
                      (first ? step == 4 && pl[3] == pl[0] + 3 : step == 3);
  // out[0] is the R plane even with a fill byte, since first skips plane 0; the packed forms step
  // back one byte themselves.
  EachRow(q, 3, first, [&](const int16_t** in, uint8_t** out, int32_t s) {
    int32_t done = 0;
    if (gUseSSE2 && gConvertUsesAVX2 && packed)
      done = ConvertRowYCCToPackedAVX2(in[0], in[1], in[2], q.width, out[0],
                                       first != 0);
    else if (gUseSSE2 && packed)
      done = ConvertRowYCCToPackedSSE2(in[0], in[1], in[2], q.width, out[0],
                                       first != 0);
    else if (gUseSSE2 && out[0] && out[1] && out[2])
      done = ConvertRowYCCToRGBSSE2(in[0], in[1], in[2], q.width, out[0],
                                    out[1], out[2], s);
    for (int32_t i = done; i < q.width; ++i) {
      const RGBPrime p = YCC(in[0][i], in[1][i], in[2][i]);
      Put(out[0], i, s, Limit(p.r));
      Put(out[1], i, s, Limit(p.g));
      Put(out[2], i, s, Limit(p.b));
    }
  });
}

// Unlike L this shift does not round: a sample of 7 gives 128 here and 129 there.
void Untransformed(const ConvertRequest& q) {
  EachRow(q, 3, 0, [&](const int16_t** in, uint8_t** out, int32_t s) {
    for (int32_t i = 0; i < q.width; ++i)
      for (int p = 0; p < 3; ++p)
        Put(out[p], i, s, Limit((in[p][i] >> 3) + 128));
  });
}

void StoredCMYK(const ConvertRequest& q) {
  EachRow(q, 4, 0, [&](const int16_t** in, uint8_t** out, int32_t s) {
    for (int32_t i = 0; i < q.width; ++i)
      for (int p = 0; p < 4; ++p) Put(out[p], i, s, L(in[p][i]));
  });
}

void StoredCMYKToRGB(const ConvertRequest& q, int first) {
  EachRow(q, 3, first, [&](const int16_t** in, uint8_t** out, int32_t s) {
    for (int32_t i = 0; i < q.width; ++i) {
      // Each colour is scaled by k / 255, so a stored 200 with k = 128 gives 25600 / 255 = 100. A
      // stored 255 leaves k itself.
      const int32_t k = L(in[3][i]);
      for (int p = 0; p < 3; ++p)
        Put(out[p], i, s, uint8_t(std::min(k, L(in[p][i]) * k / 255)));
    }
  });
}

void YCCKToCMYK(const ConvertRequest& q) {
  EachRow(q, 4, 0, [&](const int16_t** in, uint8_t** out, int32_t s) {
    for (int32_t i = 0; i < q.width; ++i) {
      const RGBPrime p = YCC(in[0][i], in[1][i], in[2][i]);
      // Limiting comes before the complement, so the difference stays in 0..255 and cannot wrap in
      // the cast.
      Put(out[0], i, s, uint8_t(255 - Limit(p.r)));
      Put(out[1], i, s, uint8_t(255 - Limit(p.g)));
      Put(out[2], i, s, uint8_t(255 - Limit(p.b)));
      Put(out[3], i, s, L(in[3][i]));
    }
  });
}

void YCCKToRGB(const ConvertRequest& q, int first) {
  EachRow(q, 3, first, [&](const int16_t** in, uint8_t** out, int32_t s) {
    for (int32_t i = 0; i < q.width; ++i) {
      const RGBPrime p = YCC(in[0][i], in[1][i], in[2][i]);
      const int32_t k = L(in[3][i]);
      // p.r is used unlimited, so both ends need holding. With k = 200, p.r = -20 gives 215, which
      // min holds at 200, and p.r = 300 gives -35, which Limit raises to 0.
      Put(out[0], i, s, Limit(std::min(k, k * (255 - p.r) / 255)));
      Put(out[1], i, s, Limit(std::min(k, k * (255 - p.g) / 255)));
      Put(out[2], i, s, Limit(std::min(k, k * (255 - p.b) / 255)));
    }
  });
}

}  // namespace

// Writes plain globals without a lock, so it must finish before another thread converts.
void BuildDecoderTables(bool useSSE2) {
  for (int i = 0; i < 768; ++i)
    gRangeLimit[i] = uint8_t(std::clamp(i - 256, 0, 255));
  for (int i = kChromaMin; i <= kChromaMax; ++i) {
    // Factors are scaled by 65536: 91881 is 1.402. The largest product, 116130 * -1344, is about
    // -156 million and fits 32 bits.
    gTR[i - kChromaMin] = 91881 * i;
    gTB[i - kChromaMin] = 116130 * i;
    gTG2[i - kChromaMin] = 46802 * i;
    gTG1[i - kChromaMin] = 22554 * i;
  }
  gUseSSE2 = useSSE2;
  // Relaxed order suffices for a count; it does not publish the tables to other threads.
  gBuilds.fetch_add(1, std::memory_order_relaxed);
}

int32_t DecoderTableBuilds() { return gBuilds.load(std::memory_order_relaxed); }

bool DecoderUsesSSE2() { return gUseSSE2; }

void SetDecoderConversionUsesAVX2(bool use) { gConvertUsesAVX2 = use; }

int32_t SettleOutputSpace(int32_t requested, int32_t components) {
  switch (requested) {
    case MXJPEGColorSpaceUnknown:
      if (components == 1) return MXJPEGColorSpaceGray;
      if (components == 4) return MXJPEGColorSpaceCMYK;
      return MXJPEGColorSpaceRGB;
    case MXJPEGColorSpaceRGB:
    case MXJPEGColorSpaceGray:
    case MXJPEGColorSpaceCMYK:
    case MXJPEGColorSpaceUntransformed:
    case MXJPEGColorSpaceFillRGB:
      // A known code is returned whatever the component count: grey for four components passes
      // here and is turned down by OutputSpaceSupported.
      return requested;
    default:
      return -1;
  }
}

bool OutputSpaceSupported(int32_t components, int32_t outputSpace) {
  // These pairs have to match the branches of ConvertColors; a pair accepted here without a branch
  // there would leave the colour planes unwritten.
  switch (components) {
    case 1:
      return outputSpace == MXJPEGColorSpaceGray ||
             outputSpace == MXJPEGColorSpaceRGB ||
             outputSpace == MXJPEGColorSpaceFillRGB;
    case 3:
      return outputSpace == MXJPEGColorSpaceGray ||
             outputSpace == MXJPEGColorSpaceRGB ||
             outputSpace == MXJPEGColorSpaceFillRGB ||
             outputSpace == MXJPEGColorSpaceUntransformed;
    case 4:
      return outputSpace == MXJPEGColorSpaceCMYK ||
             outputSpace == MXJPEGColorSpaceRGB ||
             outputSpace == MXJPEGColorSpaceFillRGB;
    default:
      return false;
  }
}

int32_t OutputPlaneCount(int32_t outputSpace) {
  switch (outputSpace) {
    case MXJPEGColorSpaceRGB:
    case MXJPEGColorSpaceUntransformed:
      return 3;
    case MXJPEGColorSpaceGray:
      return 1;
    case MXJPEGColorSpaceCMYK:
    // The fill plane counts as one of the four.
    case MXJPEGColorSpaceFillRGB:
      return 4;
    default:
      return 0;
  }
}

void ConvertColors(const ConvertRequest& q) {
  if (q.width <= 0 || q.height <= 0) return;
  const bool fill = q.outputSpace == MXJPEGColorSpaceFillRGB;
  const bool rgb = fill || q.outputSpace == MXJPEGColorSpaceRGB;
  const int first = fill ? 1 : 0;
  // The support check comes first so that a refused combination leaves even the fill plane
  // untouched.
  if (fill && OutputSpaceSupported(q.components, q.outputSpace)) Fill(q);
  switch (q.components) {
    case 1:
      if (q.outputSpace == MXJPEGColorSpaceGray) GrayToPlanes(q, 1, 0);
      if (rgb) GrayToPlanes(q, 3, first);
      break;
    case 3:
      if (rgb) YCCToRGB(q, first);
      // Grey from three components is the first one alone; chroma is not read.
      if (q.outputSpace == MXJPEGColorSpaceGray) GrayToPlanes(q, 1, 0);
      if (q.outputSpace == MXJPEGColorSpaceUntransformed) Untransformed(q);
      break;
    case 4:
      if (q.outputSpace == MXJPEGColorSpaceCMYK) {
        if (q.transform0)
          StoredCMYK(q);
        else
          YCCKToCMYK(q);
      }
      if (rgb) {
        if (q.transform0)
          StoredCMYKToRGB(q, first);
        else
          YCCKToRGB(q, first);
      }
      break;
    default:
      break;
  }
}

}  // namespace MXJPEG

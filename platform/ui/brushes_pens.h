// Brushes and pens beyond the solid and pattern ones of gdi.h: brushes from
// a logical record, pens from a style word (cosmetic one-pixel pens and
// geometric pens that paint a brush), the sixteen line mixes the shapes
// combine with, and the call that tells how a mix treats one value.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

namespace platform {

// The line mixes, 1..16: result = f(P pen or brush, D destination), bit by
// bit (kR2Black, kR2CopyPen and kR2White are in gdi.h).
inline constexpr int32_t kR2NotMergePen = 2;   // ~(P | D)
inline constexpr int32_t kR2MaskNotPen = 3;    // ~P & D
inline constexpr int32_t kR2NotCopyPen = 4;    // ~P
inline constexpr int32_t kR2MaskPenNot = 5;    // P & ~D
inline constexpr int32_t kR2Not = 6;           // ~D
inline constexpr int32_t kR2XorPen = 7;        // P ^ D
inline constexpr int32_t kR2NotMaskPen = 8;    // ~(P & D)
inline constexpr int32_t kR2MaskPen = 9;       // P & D
inline constexpr int32_t kR2NotXorPen = 10;    // ~(P ^ D)
inline constexpr int32_t kR2Nop = 11;          // D
inline constexpr int32_t kR2MergeNotPen = 12;  // ~P | D
inline constexpr int32_t kR2MergePenNot = 14;  // P | ~D
inline constexpr int32_t kR2MergePen = 15;     // P | D

// A mix applied to every bit of a pen value and a destination value.
[[nodiscard]] constexpr uint32_t MixRop2(int32_t mix, uint32_t p, uint32_t d) {
  // The mix number less one is the truth table: bit (2 P + D) is the result.
  const uint32_t t = uint32_t(mix - 1) & 15u;
  uint32_t r = 0;
  if (t & 1u) r |= ~p & ~d;
  if (t & 2u) r |= ~p & d;
  if (t & 4u) r |= p & ~d;
  if (t & 8u) r |= p & d;
  return r;
}

// ---- Brushes ----

struct LogBrush {
  BrushStyle style = BrushStyle::kSolid;
  ColorRef color = 0;
  BitmapHandle pattern;  // kPattern only
};
// Solid, null or pattern; a pattern over a null or stale bitmap fails.
[[nodiscard]] BrushHandle CreateBrushIndirect(const LogBrush& brush);

// ---- Pens ----

// Style word: the line style in the low bits, end cap, join and type above.
inline constexpr uint32_t kPsSolid = 0;
inline constexpr uint32_t kPsNull = 5;
inline constexpr uint32_t kPsInsideFrame = 6;  // shapes keep the stroke inside their box
inline constexpr uint32_t kPsStyleMask = 0x0000000F;
inline constexpr uint32_t kPsEndcapRound = 0x00000000;
inline constexpr uint32_t kPsEndcapSquare = 0x00000100;
inline constexpr uint32_t kPsEndcapFlat = 0x00000200;
inline constexpr uint32_t kPsEndcapMask = 0x00000F00;
inline constexpr uint32_t kPsJoinRound = 0x00000000;
inline constexpr uint32_t kPsJoinBevel = 0x00001000;
inline constexpr uint32_t kPsJoinMiter = 0x00002000;
inline constexpr uint32_t kPsJoinMask = 0x0000F000;
inline constexpr uint32_t kPsCosmetic = 0x00000000;
inline constexpr uint32_t kPsGeometric = 0x00010000;
inline constexpr uint32_t kPsTypeMask = 0x000F0000;

// A geometric pen of the width painting the brush (solid, pattern; a null
// brush makes a pen that draws nothing), or a cosmetic one-pixel pen of the
// brush's colour (width must be 1). Round caps and joins are drawn as
// square caps and mitre joins. The pen keeps its own copy of the brush.
[[nodiscard]] PenHandle ExtCreatePen(uint32_t style, uint32_t width, const LogBrush& brush);

// How a pen draws, as the shapes see it.
struct PenInfo {
  bool null = false;         // draws nothing
  bool cosmetic = true;      // one-pixel lines, no caps
  bool insideFrame = false;  // shapes keep the stroke inside their box
  int32_t width = 1;         // geometric pens: at least 1
  uint32_t endCap = kPsEndcapSquare;
  uint32_t join = kPsJoinMiter;
};
bool GetPenInfo(PenHandle pen, PenInfo& out);

}  // namespace platform

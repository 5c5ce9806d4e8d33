// Text on a DC with its selected font: measuring (a text's width is the
// sum of its characters' advances and the kerning of each pair), TextOut anchored by the
// DC's text alignment with an opaque background, underline and strike-out,
// and DrawText laying lines out in a rectangle with word breaks, alignments
// and '&' prefixes. Text ignores the line mix; characters no installed face
// has draw as boxes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/gdi.h"

namespace platform {

// SetTextAlign values: one horizontal and one vertical choice.
inline constexpr uint32_t kTaNoUpdateCp = 0;
inline constexpr uint32_t kTaUpdateCp = 1;  // start at, and advance, the current position
inline constexpr uint32_t kTaLeft = 0;
inline constexpr uint32_t kTaRight = 2;
inline constexpr uint32_t kTaCenter = 6;
inline constexpr uint32_t kTaTop = 0;
inline constexpr uint32_t kTaBottom = 8;
inline constexpr uint32_t kTaBaseline = 24;

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Width and cell height of one line of UTF-16 text in the DC's font.
bool GetTextExtentPoint32(DcHandle dc, std::u16string_view text, Size* size);
bool TextOut(DcHandle dc, int32_t x, int32_t y, std::u16string_view text);

// DrawText formats.
inline constexpr uint32_t kDtTop = 0x0;
inline constexpr uint32_t kDtLeft = 0x0;
inline constexpr uint32_t kDtCenter = 0x1;
inline constexpr uint32_t kDtRight = 0x2;
inline constexpr uint32_t kDtVCenter = 0x4;  // single line only
inline constexpr uint32_t kDtBottom = 0x8;   // single line only
inline constexpr uint32_t kDtWordBreak = 0x10;
inline constexpr uint32_t kDtSingleLine = 0x20;
inline constexpr uint32_t kDtNoClip = 0x100;
inline constexpr uint32_t kDtExternalLeading = 0x200;
inline constexpr uint32_t kDtCalcRect = 0x400;
inline constexpr uint32_t kDtNoPrefix = 0x800;
inline constexpr uint32_t kDtEndEllipsis = 0x8000;
inline constexpr uint32_t kDtHidePrefix = 0x100000;
inline constexpr uint32_t kDtPrefixOnly = 0x200000;

// Lays text out in rect: lines end at CR, LF or CR LF (unless single
// line) and, with word break, before a word that would pass the right edge
// (a word longer than the width stands alone on its line). '&' marks the
// character after it for an underline (the last mark of a line counts) and
// "&&" is one '&', unless no-prefix. With end-ellipsis a line wider than
// rect ends in "..." after as much of it as fits. With
// calculate-rect nothing is drawn and rect's right and bottom receive the
// widest line and the total height. The height of the text, or with
// vertical centre or bottom the offset from rect's top to the text's
// bottom; 0 on failure.
int32_t DrawText(DcHandle dc, std::u16string_view text, Rect* rect, uint32_t format);

}  // namespace platform

// The shared record behind inks and pens: the description (colours,
// pattern or pattern bitmap, transfer mode, and for pens the size) and the
// drawing-layer objects made from it, so that selecting a tool never makes
// objects. Copies share a record; a change copies a shared one first.
// UI thread only: the count is not locked.
#pragma once

#include <cstdint>

#include "ormund/core/CPattern.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/tools/CColor.h"
#include "platform/ui/gdi.h"

namespace Ormund {

inline constexpr CPattern kSolidPattern{0xFFFFFFFFu, 0xFFFFFFFFu};

// The line mix of a transfer mode 0..7 (any other: copy).
[[nodiscard]] int32_t Rop2ForTransferMode(int32_t mode);

struct CToolRecord {
  int32_t fRefCount = 1;
  CColor fForeColor = kBlackColor;
  CColor fBackColor = kWhiteColor;
  CPattern fPattern = kSolidPattern;
  CBitmap fPatternBitmap;
  int32_t fWidth = 1;   // pens only
  int32_t fHeight = 1;  // pens only
  int32_t fMode = 0;

  platform::BrushHandle fBrush;
  platform::PenHandle fPen;
  platform::ColorRef fForeGdi = 0;
  platform::ColorRef fBackGdi = 0;
  int32_t fRop2 = 13;
  platform::BackgroundMode fBackgroundMode = platform::BackgroundMode::kOpaque;
  bool fPatternFlag = false;  // the brush was made from the 8 x 8 pattern
  bool fThin = false;         // pens only: a plain one-pixel-style pen
  bool fIsPen = false;        // which way the objects are made
  int16_t fTileWidth = 0;
  int16_t fTileHeight = 0;

  CToolRecord() = default;
  // The description only (the bitmap duplicated); no objects.
  CToolRecord(const CToolRecord& other);
  CToolRecord& operator=(const CToolRecord&) = delete;
  ~CToolRecord() { FreeObjects(); }

  void FreeObjects();
  // Back to black on white, solid, no bitmap.
  void ResetDescription();
  // The objects of the record's kind.
  void BuildObjects() {
    if (fIsPen)
      BuildPenObjects();
    else
      BuildInkObjects();
  }
  void BuildInkObjects();
  void BuildPenObjects();
  // Selections into a DC: the tool alone, or an ink's brush with a pen.
  void SelectInk(platform::DcHandle dc) const;
  void SelectInkWithPen(platform::DcHandle dc, const CToolRecord& pen) const;
  void SelectPen(platform::DcHandle dc) const;
  // Colours, pattern, bitmap handle and mode, and for pens the size.
  bool SameDescription(const CToolRecord& other) const;

 private:
  // Frees the objects and derives the colours and mix from the description.
  void BeginBuild();
};

namespace tool_records {
// Drops one reference; the last one frees the record and its objects.
void Release(CToolRecord*& record);
// A shared record is replaced by a private copy of its description.
CToolRecord& MakeUnique(CToolRecord*& record);
}  // namespace tool_records

}  // namespace Ormund

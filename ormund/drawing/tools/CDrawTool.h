// What inks and pens share: one pointer to a shared record of colours,
// pattern or pattern bitmap and transfer mode, with the objects made from
// them. Copies share the record; a change copies a shared record first and
// remakes the objects the way the record's kind (ink or pen) makes them.
#pragma once

#include <cstdint>

#include "ormund/core/CPattern.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/tools/CColor.h"
#include "platform/ui/gdi.h"

namespace Ormund {

struct CToolRecord;

class CDrawTool {
 public:
  CDrawTool(const CDrawTool& other);
  CDrawTool& operator=(const CDrawTool& other);
  ~CDrawTool();

  void SetForeColor(CColor color);
  void SetBackColor(CColor color);
  void SetColors(CColor fore, CColor back);
  void SetPattern(const CPattern& pattern);
  void SetPatternBitmap(const CBitmap& patternBitmap);
  void SetMode(int32_t mode);

  CColor GetForeColor() const;
  CColor GetBackColor() const;
  CPattern GetPattern() const;
  // A duplicate: the record keeps its own.
  CBitmap GetPatternBitmap() const;
  platform::BitmapHandle GetPatternBitmapHandle() const;
  int32_t GetMode() const;
  platform::BrushHandle GetBrush() const;
  platform::PenHandle GetPen() const;
  platform::ColorRef GetForeGdiColor() const;
  platform::ColorRef GetBackGdiColor() const;
  int32_t GetRop2() const;
  platform::BackgroundMode GetBackgroundMode() const;
  bool HasPatternFlag() const;
  int16_t GetTileWidth() const;
  int16_t GetTileHeight() const;
  bool SharesRecordWith(const CDrawTool& other) const { return fRecord == other.fRecord; }

 protected:
  // Takes the new record, whose objects are made.
  explicit CDrawTool(CToolRecord* record) : fRecord(record) {}
  CToolRecord& Change();
  void Rebuild();

  CToolRecord* fRecord;
};

}  // namespace Ormund

// The framework's line value: an ink's description plus a width and a
// height (a negative height means the width). Only the width reaches the
// drawing layer's pen; the height sizes dots and region frames. Solid pens
// under two pixels wide are thin: plain one-pixel-style pens that shapes
// draw without their brush. Shared and copy-on-write like CInk.
#pragma once

#include <cstdint>

#include "ormund/core/CPattern.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/tools/CColor.h"
#include "platform/ui/gdi.h"

namespace Ormund {

struct CToolRecord;
class CInk;

class CPen {
 public:
  // Black.
  explicit CPen(int32_t width = 1, int32_t height = 1, int32_t mode = 0);
  CPen(CColor color, int32_t width, int32_t height, int32_t mode = 0);
  CPen(const CPattern& pattern, int32_t width, int32_t height, int32_t mode = 0);
  CPen(const CPattern& pattern, CColor fore, CColor back, int32_t width, int32_t height,
       int32_t mode = 0);
  CPen(const CBitmap& patternBitmap, int32_t width, int32_t height, int32_t mode = 0);
  // The ink's or the other pen's colours, pattern, bitmap and mode.
  CPen(const CInk& ink, int32_t width, int32_t height);
  CPen(const CPen& pen, int32_t width, int32_t height);
  CPen(const CPen& other);
  CPen& operator=(const CPen& other);
  ~CPen();

  void Set(int32_t width, int32_t height, int32_t mode);
  void Set(CColor color, int32_t width, int32_t height, int32_t mode);
  void Set(const CPattern& pattern, int32_t width, int32_t height, int32_t mode);
  void Set(const CPattern& pattern, CColor fore, CColor back, int32_t width, int32_t height,
           int32_t mode);
  void Set(const CBitmap& patternBitmap, int32_t width, int32_t height, int32_t mode);
  void Set(const CInk& ink, int32_t width, int32_t height);
  void Set(const CPen& pen, int32_t width, int32_t height);
  void SetForeColor(CColor color);
  void SetBackColor(CColor color);
  void SetColors(CColor fore, CColor back);
  void SetPattern(const CPattern& pattern);
  void SetPatternBitmap(const CBitmap& patternBitmap);
  void SetSize(int32_t width, int32_t height);
  void SetMode(int32_t mode);

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  CColor GetForeColor() const;
  CColor GetBackColor() const;
  platform::ColorRef GetForeGdiColor() const;
  platform::ColorRef GetBackGdiColor() const;
  CPattern GetPattern() const;
  CBitmap GetPatternBitmap() const;
  platform::BitmapHandle GetPatternBitmapHandle() const;
  int32_t GetMode() const;
  platform::PenHandle GetPen() const;
  platform::BrushHandle GetBrush() const;
  int32_t GetRop2() const;
  platform::BackgroundMode GetBackgroundMode() const;
  bool HasPatternFlag() const;
  bool IsThin() const;
  int16_t GetTileWidth() const;
  int16_t GetTileHeight() const;
  bool SharesRecordWith(const CPen& other) const { return fRecord == other.fRecord; }

  // The same record, or the same colours, pattern, bitmap handle, size and mode.
  bool operator==(const CPen& other) const;

  // Its pen, its brush (the null brush for a thin pen), colours and mix.
  void Select(platform::DcHandle dc) const;

 private:
  friend class CInk;
  CToolRecord& Change();
  void Rebuild();
  void CopyDescription(const CToolRecord& from, int32_t width, int32_t height);

  CToolRecord* fRecord;
};

}  // namespace Ormund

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
#include "ormund/drawing/tools/CDrawTool.h"
#include "platform/ui/gdi.h"

namespace Ormund {

struct CToolRecord;
class CInk;

class CPen : public CDrawTool {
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
  CPen(const CPen& other) = default;
  CPen& operator=(const CPen& other) = default;
  ~CPen() = default;

  // Each setter of a whole description starts from black on white, solid,
  // without a bitmap.
  void Set(int32_t width, int32_t height, int32_t mode);
  void Set(CColor color, int32_t width, int32_t height, int32_t mode);
  void Set(const CPattern& pattern, int32_t width, int32_t height, int32_t mode);
  void Set(const CPattern& pattern, CColor fore, CColor back, int32_t width, int32_t height,
           int32_t mode);
  void Set(const CBitmap& patternBitmap, int32_t width, int32_t height, int32_t mode);
  void Set(const CInk& ink, int32_t width, int32_t height);
  void Set(const CPen& pen, int32_t width, int32_t height);
  void SetSize(int32_t width, int32_t height);

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  bool IsThin() const;

  // The same record, or the same colours, pattern, bitmap handle, size and mode.
  bool operator==(const CPen& other) const;

  // Its pen, its brush (the null brush for a thin pen), colours and mix.
  void Select(platform::DcHandle dc) const;

 private:
  friend class CInk;
  void CopyDescription(const CToolRecord& from, int32_t width, int32_t height);
};

}  // namespace Ormund

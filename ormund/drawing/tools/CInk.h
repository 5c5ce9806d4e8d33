// The framework's fill value: fore and back colour, an 8 x 8 one-bit
// pattern or a pattern bitmap, and a transfer mode 0 to 7 that picks the
// line mix. One pointer to a shared record that also holds the brush and
// pen made from the description; copies share it, a change copies a shared
// record first and remakes the objects.
#pragma once

#include <cstdint>

#include "ormund/core/CPattern.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CDrawTool.h"
#include "platform/ui/gdi.h"

namespace Ormund {

class CPen;

class CInk : public CDrawTool {
 public:
  // Black.
  explicit CInk(int32_t mode = 0);
  explicit CInk(CColor color, int32_t mode = 0);
  // Black on white.
  explicit CInk(const CPattern& pattern, int32_t mode = 0);
  CInk(const CPattern& pattern, CColor fore, CColor back, int32_t mode = 0);
  // The record keeps its own duplicate of the bitmap.
  explicit CInk(const CBitmap& patternBitmap, int32_t mode = 0);
  CInk(const CInk& other) = default;
  CInk& operator=(const CInk& other) = default;
  ~CInk() = default;

  // Each setter starts from black on white, solid, without a bitmap.
  void Set(int32_t mode);
  void Set(CColor color, int32_t mode);
  void Set(const CPattern& pattern, int32_t mode);
  void Set(const CPattern& pattern, CColor fore, CColor back, int32_t mode);
  void Set(const CBitmap& patternBitmap, int32_t mode);

  // The same record, or the same colours, pattern, bitmap handle and mode.
  bool operator==(const CInk& other) const;

  // Into a DC as a fill or back ink: its brush, its own pen, colours and mix.
  void Select(platform::DcHandle dc) const;
  // Its brush with the pen's pen; colours from the pen when only the pen
  // paints a one-bit pattern, else from the ink; mix from the ink.
  void SelectWithPen(platform::DcHandle dc, const CPen& pen) const;

 private:
  friend class CPen;
};

}  // namespace Ormund

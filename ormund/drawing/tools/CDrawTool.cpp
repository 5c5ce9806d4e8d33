/*
 * Gives inks and pens their value behaviour over one counted record. Each setter obtains a private
 * record through Change, edits the description and ends with Rebuild, so that the brush, pen and
 * derived values match the description again. The getters read the record as the last rebuild left
 * it. Setters and getters do not test fRecord for null, so it must point at a record when they
 * run.
 */
#include "ormund/drawing/tools/CDrawTool.h"

#include "ormund/drawing/tools/CToolRecord.h"

namespace Ormund {

CDrawTool::CDrawTool(const CDrawTool& other) : fRecord(other.fRecord) { ++fRecord->fRefCount; }

CDrawTool& CDrawTool::operator=(const CDrawTool& other) {
  // Take the new reference before dropping the old: other may be this.
  CToolRecord* record = other.fRecord;
  ++record->fRefCount;
  // Release also sets fRecord to null, and in self-assignment that is other.fRecord too, hence the
  // saved pointer.
  tool_records::Release(fRecord);
  fRecord = record;
  return *this;
}

CDrawTool::~CDrawTool() { tool_records::Release(fRecord); }

// After a shared record is split, the copy has no brush or pen until Rebuild runs, so a caller
// must always follow with it.
CToolRecord& CDrawTool::Change() { return tool_records::MakeUnique(fRecord); }

void CDrawTool::Rebuild() { fRecord->BuildObjects(); }

void CDrawTool::SetForeColor(CColor color) {
  Change().fForeColor = color;
  Rebuild();
}

void CDrawTool::SetBackColor(CColor color) {
  Change().fBackColor = color;
  Rebuild();
}

void CDrawTool::SetColors(CColor fore, CColor back) {
  // One change and one rebuild serve both colours, so the objects are made once, not twice.
  CToolRecord& r = Change();
  r.fForeColor = fore;
  r.fBackColor = back;
  Rebuild();
}

void CDrawTool::SetPattern(const CPattern& pattern) {
  Change().fPattern = pattern;
  Rebuild();
}

void CDrawTool::SetPatternBitmap(const CBitmap& patternBitmap) {
  // Duplicate first: a refused copy leaves the tool as it was.
  CBitmap copy(patternBitmap);
  Change().fPatternBitmap = copy;
  Rebuild();
}

void CDrawTool::SetMode(int32_t mode) {
  Change().fMode = mode;
  Rebuild();
}

CColor CDrawTool::GetForeColor() const { return fRecord->fForeColor; }
CColor CDrawTool::GetBackColor() const { return fRecord->fBackColor; }
CPattern CDrawTool::GetPattern() const { return fRecord->fPattern; }
CBitmap CDrawTool::GetPatternBitmap() const { return fRecord->fPatternBitmap; }
platform::BitmapHandle CDrawTool::GetPatternBitmapHandle() const {
  return fRecord->fPatternBitmap.GetHandle();
}
int32_t CDrawTool::GetMode() const { return fRecord->fMode; }
// The handle stays the record's: its next rebuild or last release deletes it, so callers must not.
platform::BrushHandle CDrawTool::GetBrush() const { return fRecord->fBrush; }
platform::PenHandle CDrawTool::GetPen() const { return fRecord->fPen; }
platform::ColorRef CDrawTool::GetForeGdiColor() const { return fRecord->fForeGdi; }
platform::ColorRef CDrawTool::GetBackGdiColor() const { return fRecord->fBackGdi; }
int32_t CDrawTool::GetRop2() const { return fRecord->fRop2; }
platform::BackgroundMode CDrawTool::GetBackgroundMode() const { return fRecord->fBackgroundMode; }
bool CDrawTool::HasPatternFlag() const { return fRecord->fPatternFlag; }
int16_t CDrawTool::GetTileWidth() const { return fRecord->fTileWidth; }
int16_t CDrawTool::GetTileHeight() const { return fRecord->fTileHeight; }

}  // namespace Ormund

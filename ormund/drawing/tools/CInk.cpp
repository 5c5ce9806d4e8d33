#include "ormund/drawing/tools/CInk.h"

#include <memory>

#include "ormund/drawing/tools/CPen.h"
#include "ormund/drawing/tools/CToolRecord.h"

namespace Ormund {

namespace {

// A new record described by `describe`, its objects made; a failure frees
// it before the error goes on.
template <class Describe>
CToolRecord* NewInkRecord(Describe describe) {
  auto record = std::make_unique<CToolRecord>();
  describe(*record);
  record->BuildInkObjects();
  return record.release();
}

}  // namespace

CInk::CInk(int32_t mode) : fRecord(NewInkRecord([&](CToolRecord& r) { r.fMode = mode; })) {}

CInk::CInk(CColor color, int32_t mode)
    : fRecord(NewInkRecord([&](CToolRecord& r) {
        r.fForeColor = color;
        r.fMode = mode;
      })) {}

CInk::CInk(const CPattern& pattern, int32_t mode)
    : fRecord(NewInkRecord([&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fMode = mode;
      })) {}

CInk::CInk(const CPattern& pattern, CColor fore, CColor back, int32_t mode)
    : fRecord(NewInkRecord([&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fForeColor = fore;
        r.fBackColor = back;
        r.fMode = mode;
      })) {}

CInk::CInk(const CBitmap& patternBitmap, int32_t mode)
    : fRecord(NewInkRecord([&](CToolRecord& r) {
        r.fPatternBitmap = patternBitmap;
        r.fMode = mode;
      })) {}

CInk::CInk(const CInk& other) : fRecord(other.fRecord) { ++fRecord->fRefCount; }

CInk& CInk::operator=(const CInk& other) {
  // Take the new reference before dropping the old: other may be this.
  CToolRecord* record = other.fRecord;
  ++record->fRefCount;
  tool_records::Release(fRecord);
  fRecord = record;
  return *this;
}

CInk::~CInk() { tool_records::Release(fRecord); }

CToolRecord& CInk::Change() { return tool_records::MakeUnique(fRecord); }

void CInk::Rebuild() { fRecord->BuildInkObjects(); }

void CInk::Set(int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fMode = mode;
  Rebuild();
}

void CInk::Set(CColor color, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fForeColor = color;
  r.fMode = mode;
  Rebuild();
}

void CInk::Set(const CPattern& pattern, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fPattern = pattern;
  r.fMode = mode;
  Rebuild();
}

void CInk::Set(const CPattern& pattern, CColor fore, CColor back, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fPattern = pattern;
  r.fForeColor = fore;
  r.fBackColor = back;
  r.fMode = mode;
  Rebuild();
}

void CInk::Set(const CBitmap& patternBitmap, int32_t mode) {
  // Duplicate first: a refused copy leaves the ink as it was.
  CBitmap copy(patternBitmap);
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fPatternBitmap = copy;
  r.fMode = mode;
  Rebuild();
}

void CInk::SetForeColor(CColor color) {
  Change().fForeColor = color;
  Rebuild();
}

void CInk::SetBackColor(CColor color) {
  Change().fBackColor = color;
  Rebuild();
}

void CInk::SetColors(CColor fore, CColor back) {
  CToolRecord& r = Change();
  r.fForeColor = fore;
  r.fBackColor = back;
  Rebuild();
}

void CInk::SetPattern(const CPattern& pattern) {
  Change().fPattern = pattern;
  Rebuild();
}

void CInk::SetPatternBitmap(const CBitmap& patternBitmap) {
  CBitmap copy(patternBitmap);
  Change().fPatternBitmap = copy;
  Rebuild();
}

void CInk::SetMode(int32_t mode) {
  Change().fMode = mode;
  Rebuild();
}

CColor CInk::GetForeColor() const { return fRecord->fForeColor; }
CColor CInk::GetBackColor() const { return fRecord->fBackColor; }
CPattern CInk::GetPattern() const { return fRecord->fPattern; }
CBitmap CInk::GetPatternBitmap() const { return fRecord->fPatternBitmap; }
platform::BitmapHandle CInk::GetPatternBitmapHandle() const {
  return fRecord->fPatternBitmap.GetHandle();
}
int32_t CInk::GetMode() const { return fRecord->fMode; }
platform::BrushHandle CInk::GetBrush() const { return fRecord->fBrush; }
platform::PenHandle CInk::GetPen() const { return fRecord->fPen; }
platform::ColorRef CInk::GetForeGdiColor() const { return fRecord->fForeGdi; }
platform::ColorRef CInk::GetBackGdiColor() const { return fRecord->fBackGdi; }
int32_t CInk::GetRop2() const { return fRecord->fRop2; }
platform::BackgroundMode CInk::GetBackgroundMode() const { return fRecord->fBackgroundMode; }
bool CInk::HasPatternFlag() const { return fRecord->fPatternFlag; }
int16_t CInk::GetTileWidth() const { return fRecord->fTileWidth; }
int16_t CInk::GetTileHeight() const { return fRecord->fTileHeight; }

bool CInk::operator==(const CInk& other) const {
  return fRecord == other.fRecord || fRecord->SameDescription(*other.fRecord, false);
}

void CInk::Select(platform::DcHandle dc) const { fRecord->SelectInk(dc); }

void CInk::SelectWithPen(platform::DcHandle dc, const CPen& pen) const {
  fRecord->SelectInkWithPen(dc, *pen.fRecord);
}

}  // namespace Ormund

#include "ormund/drawing/tools/CPen.h"

#include <memory>

#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CToolRecord.h"

namespace Ormund {

namespace {

template <class Describe>
CToolRecord* NewPenRecord(int32_t width, int32_t height, Describe describe) {
  auto record = std::make_unique<CToolRecord>();
  describe(*record);
  record->fWidth = width;
  record->fHeight = height < 0 ? width : height;
  record->BuildPenObjects();
  return record.release();
}

void SetSizeOf(CToolRecord& r, int32_t width, int32_t height) {
  r.fWidth = width;
  r.fHeight = height < 0 ? width : height;
}

}  // namespace

CPen::CPen(int32_t width, int32_t height, int32_t mode)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) { r.fMode = mode; })) {}

CPen::CPen(CColor color, int32_t width, int32_t height, int32_t mode)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fForeColor = color;
        r.fMode = mode;
      })) {}

CPen::CPen(const CPattern& pattern, int32_t width, int32_t height, int32_t mode)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fMode = mode;
      })) {}

CPen::CPen(const CPattern& pattern, CColor fore, CColor back, int32_t width, int32_t height,
           int32_t mode)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fForeColor = fore;
        r.fBackColor = back;
        r.fMode = mode;
      })) {}

CPen::CPen(const CBitmap& patternBitmap, int32_t width, int32_t height, int32_t mode)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fPatternBitmap = patternBitmap;
        r.fMode = mode;
      })) {}

CPen::CPen(const CInk& ink, int32_t width, int32_t height)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) {
        const CToolRecord& from = *ink.fRecord;
        r.fForeColor = from.fForeColor;
        r.fBackColor = from.fBackColor;
        r.fPattern = from.fPattern;
        r.fPatternBitmap = from.fPatternBitmap;
        r.fMode = from.fMode;
      })) {}

CPen::CPen(const CPen& pen, int32_t width, int32_t height)
    : fRecord(NewPenRecord(width, height, [&](CToolRecord& r) {
        const CToolRecord& from = *pen.fRecord;
        r.fForeColor = from.fForeColor;
        r.fBackColor = from.fBackColor;
        r.fPattern = from.fPattern;
        r.fPatternBitmap = from.fPatternBitmap;
        r.fMode = from.fMode;
      })) {}

CPen::CPen(const CPen& other) : fRecord(other.fRecord) { ++fRecord->fRefCount; }

CPen& CPen::operator=(const CPen& other) {
  // Take the new reference before dropping the old: other may be this.
  CToolRecord* record = other.fRecord;
  ++record->fRefCount;
  tool_records::Release(fRecord);
  fRecord = record;
  return *this;
}

CPen::~CPen() { tool_records::Release(fRecord); }

CToolRecord& CPen::Change() { return tool_records::MakeUnique(fRecord); }

void CPen::Rebuild() { fRecord->BuildPenObjects(); }

void CPen::Set(int32_t width, int32_t height, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fMode = mode;
  SetSizeOf(r, width, height);
  Rebuild();
}

void CPen::Set(CColor color, int32_t width, int32_t height, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fForeColor = color;
  r.fMode = mode;
  SetSizeOf(r, width, height);
  Rebuild();
}

void CPen::Set(const CPattern& pattern, int32_t width, int32_t height, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fPattern = pattern;
  r.fMode = mode;
  SetSizeOf(r, width, height);
  Rebuild();
}

void CPen::Set(const CPattern& pattern, CColor fore, CColor back, int32_t width, int32_t height,
               int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fPattern = pattern;
  r.fForeColor = fore;
  r.fBackColor = back;
  r.fMode = mode;
  SetSizeOf(r, width, height);
  Rebuild();
}

void CPen::Set(const CBitmap& patternBitmap, int32_t width, int32_t height, int32_t mode) {
  CBitmap copy(patternBitmap);
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fPatternBitmap = copy;
  r.fMode = mode;
  SetSizeOf(r, width, height);
  Rebuild();
}

void CPen::CopyDescription(const CToolRecord& from, int32_t width, int32_t height) {
  // Copy out first: `from` may be this pen's own record.
  const CColor fore = from.fForeColor, back = from.fBackColor;
  const CPattern pattern = from.fPattern;
  CBitmap bitmap(from.fPatternBitmap);
  const int32_t mode = from.fMode;
  CToolRecord& r = Change();
  r.fForeColor = fore;
  r.fBackColor = back;
  r.fPattern = pattern;
  r.fPatternBitmap = bitmap;
  r.fMode = mode;
  SetSizeOf(r, width, height);
  Rebuild();
}

void CPen::Set(const CInk& ink, int32_t width, int32_t height) {
  CopyDescription(*ink.fRecord, width, height);
}

void CPen::Set(const CPen& pen, int32_t width, int32_t height) {
  CopyDescription(*pen.fRecord, width, height);
}

void CPen::SetForeColor(CColor color) {
  Change().fForeColor = color;
  Rebuild();
}

void CPen::SetBackColor(CColor color) {
  Change().fBackColor = color;
  Rebuild();
}

void CPen::SetColors(CColor fore, CColor back) {
  CToolRecord& r = Change();
  r.fForeColor = fore;
  r.fBackColor = back;
  Rebuild();
}

void CPen::SetPattern(const CPattern& pattern) {
  Change().fPattern = pattern;
  Rebuild();
}

void CPen::SetPatternBitmap(const CBitmap& patternBitmap) {
  CBitmap copy(patternBitmap);
  Change().fPatternBitmap = copy;
  Rebuild();
}

void CPen::SetSize(int32_t width, int32_t height) {
  SetSizeOf(Change(), width, height);
  Rebuild();
}

void CPen::SetMode(int32_t mode) {
  Change().fMode = mode;
  Rebuild();
}

int32_t CPen::GetWidth() const { return fRecord->fWidth; }
int32_t CPen::GetHeight() const { return fRecord->fHeight; }
CColor CPen::GetForeColor() const { return fRecord->fForeColor; }
CColor CPen::GetBackColor() const { return fRecord->fBackColor; }
platform::ColorRef CPen::GetForeGdiColor() const { return fRecord->fForeGdi; }
platform::ColorRef CPen::GetBackGdiColor() const { return fRecord->fBackGdi; }
CPattern CPen::GetPattern() const { return fRecord->fPattern; }
CBitmap CPen::GetPatternBitmap() const { return fRecord->fPatternBitmap; }
platform::BitmapHandle CPen::GetPatternBitmapHandle() const {
  return fRecord->fPatternBitmap.GetHandle();
}
int32_t CPen::GetMode() const { return fRecord->fMode; }
platform::PenHandle CPen::GetPen() const { return fRecord->fPen; }
platform::BrushHandle CPen::GetBrush() const { return fRecord->fBrush; }
int32_t CPen::GetRop2() const { return fRecord->fRop2; }
platform::BackgroundMode CPen::GetBackgroundMode() const { return fRecord->fBackgroundMode; }
bool CPen::HasPatternFlag() const { return fRecord->fPatternFlag; }
bool CPen::IsThin() const { return fRecord->fThin; }
int16_t CPen::GetTileWidth() const { return fRecord->fTileWidth; }
int16_t CPen::GetTileHeight() const { return fRecord->fTileHeight; }

bool CPen::operator==(const CPen& other) const {
  return fRecord == other.fRecord || fRecord->SameDescription(*other.fRecord, true);
}

void CPen::Select(platform::DcHandle dc) const { fRecord->SelectPen(dc); }

}  // namespace Ormund

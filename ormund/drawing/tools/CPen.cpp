/*
 * Builds and changes pens, which use the same kind of record as inks but mark it as a pen and give
 * it a size. Constructors describe a new record, set its size and make the pen objects before the
 * base class takes it over. Setters make the record private, write the description and size, and
 * rebuild last, because the size helps decide which kind of pen is made. A pen can also take over
 * the description of an ink or another pen while having a size of its own.
 */
#include "ormund/drawing/tools/CPen.h"

#include <memory>

#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CToolRecord.h"

namespace Ormund {

namespace {

// The callback fills in the description only; size and kind are set after it. A negative height
// takes the width, so width 3 and height -1 give 3 by 3, while height 0 stays 0. The unique_ptr
// frees the record if a step throws.
template <class Describe>
CToolRecord* NewPenRecord(int32_t width, int32_t height, Describe describe) {
  auto record = std::make_unique<CToolRecord>();
  describe(*record);
  record->fWidth = width;
  record->fHeight = height < 0 ? width : height;
  // Later rebuilds and private copies rely on this flag to make pen objects and not ink objects.
  record->fIsPen = true;
  record->BuildPenObjects();
  return record.release();
}

// Must follow the same height rule as NewPenRecord, so that a pen set later equals one constructed
// with the same arguments.
void SetSizeOf(CToolRecord& r, int32_t width, int32_t height) {
  r.fWidth = width;
  r.fHeight = height < 0 ? width : height;
}

}  // namespace

CPen::CPen(int32_t width, int32_t height, int32_t mode)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) { r.fMode = mode; })) {}

CPen::CPen(CColor color, int32_t width, int32_t height, int32_t mode)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fForeColor = color;
        r.fMode = mode;
      })) {}

CPen::CPen(const CPattern& pattern, int32_t width, int32_t height, int32_t mode)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fMode = mode;
      })) {}

CPen::CPen(const CPattern& pattern, CColor fore, CColor back, int32_t width, int32_t height,
           int32_t mode)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fForeColor = fore;
        r.fBackColor = back;
        r.fMode = mode;
      })) {}

CPen::CPen(const CBitmap& patternBitmap, int32_t width, int32_t height, int32_t mode)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) {
        r.fPatternBitmap = patternBitmap;
        r.fMode = mode;
      })) {}

// The fields are copied and the ink's record is not shared, since its objects were made the ink
// way and it is not marked as a pen.
CPen::CPen(const CInk& ink, int32_t width, int32_t height)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) {
        const CToolRecord& from = *ink.fRecord;
        r.fForeColor = from.fForeColor;
        r.fBackColor = from.fBackColor;
        r.fPattern = from.fPattern;
        r.fPatternBitmap = from.fPatternBitmap;
        r.fMode = from.fMode;
      })) {}

// Unlike the plain copy constructor, which shares the record, this makes a new record because the
// size may differ.
CPen::CPen(const CPen& pen, int32_t width, int32_t height)
    : CDrawTool(NewPenRecord(width, height, [&](CToolRecord& r) {
        const CToolRecord& from = *pen.fRecord;
        r.fForeColor = from.fForeColor;
        r.fBackColor = from.fBackColor;
        r.fPattern = from.fPattern;
        r.fPatternBitmap = from.fPatternBitmap;
        r.fMode = from.fMode;
      })) {}

void CPen::Set(int32_t width, int32_t height, int32_t mode) {
  CToolRecord& r = Change();
  r.ResetDescription();
  r.fMode = mode;
  // ResetDescription leaves the size and mode alone, so both are written here.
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
  // Duplicated before Change and the reset, so a copy that fails leaves the pen as it was.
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
  // No reset is needed, as every description field is overwritten below. If the record is shared,
  // Change moves this pen to a copy and the other holders keep the old one.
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

// Keeps colours, pattern, bitmap and mode. The rebuild may still change the kind of pen: a solid
// pen going from width 1 to 3 stops being thin and gets a geometric pen.
void CPen::SetSize(int32_t width, int32_t height) {
  SetSizeOf(Change(), width, height);
  Rebuild();
}

int32_t CPen::GetWidth() const { return fRecord->fWidth; }
int32_t CPen::GetHeight() const { return fRecord->fHeight; }
// Tells how the last rebuild made the pen, which is more than a test of the width: a patterned pen
// of width 1 is normally not thin.
bool CPen::IsThin() const { return fRecord->fThin; }

// Since the record is marked as a pen, width and height count in the comparison as well.
bool CPen::operator==(const CPen& other) const {
  return fRecord == other.fRecord || fRecord->SameDescription(*other.fRecord);
}

void CPen::Select(platform::DcHandle dc) const { fRecord->SelectPen(dc); }

}  // namespace Ormund

/*
 * Builds and changes inks, keeping the description and the objects made from it in one shared
 * record. A constructor fills a new record, makes its objects and hands it to the base class with
 * a count of one. A Set call makes the record private, resets it, writes the new values and
 * rebuilds. Comparison and selection are passed on to the record.
 */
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
  // fIsPen keeps its default of false, so later rebuilds take this same ink path.
  record->BuildInkObjects();
  return record.release();
}

}  // namespace

CInk::CInk(int32_t mode) : CDrawTool(NewInkRecord([&](CToolRecord& r) { r.fMode = mode; })) {}

CInk::CInk(CColor color, int32_t mode)
    : CDrawTool(NewInkRecord([&](CToolRecord& r) {
        // Fields not set here keep the record's defaults: white back colour, solid pattern, no
        // bitmap.
        r.fForeColor = color;
        r.fMode = mode;
      })) {}

CInk::CInk(const CPattern& pattern, int32_t mode)
    : CDrawTool(NewInkRecord([&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fMode = mode;
      })) {}

CInk::CInk(const CPattern& pattern, CColor fore, CColor back, int32_t mode)
    : CDrawTool(NewInkRecord([&](CToolRecord& r) {
        r.fPattern = pattern;
        r.fForeColor = fore;
        r.fBackColor = back;
        r.fMode = mode;
      })) {}

CInk::CInk(const CBitmap& patternBitmap, int32_t mode)
    : CDrawTool(NewInkRecord([&](CToolRecord& r) {
        r.fPatternBitmap = patternBitmap;
        r.fMode = mode;
      })) {}

void CInk::Set(int32_t mode) {
  CToolRecord& r = Change();
  // Without the reset an earlier pattern or bitmap would survive, and a bitmap takes precedence
  // over the pattern when the brush is made.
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

// The pointer test settles copies at once; separate records are compared field by field, with
// bitmaps matched by handle and not by pixels.
bool CInk::operator==(const CInk& other) const {
  return fRecord == other.fRecord || fRecord->SameDescription(*other.fRecord);
}

void CInk::Select(platform::DcHandle dc) const { fRecord->SelectInk(dc); }

void CInk::SelectWithPen(platform::DcHandle dc, const CPen& pen) const {
  fRecord->SelectInkWithPen(dc, *pen.fRecord);
}

}  // namespace Ormund

/*
 * Turns a tool's description into drawing-layer objects and selects them into a DC. Both builders
 * start with BeginBuild, which frees the old objects and derives the colours and mix, then make a
 * brush and pen from the bitmap, the pattern or the plain colour, in that order of precedence. If
 * an object is refused, a solid one is tried in its place. The tool_records functions keep the
 * reference count and split a shared record before it is changed.
 */
#include "ormund/drawing/tools/CToolRecord.h"

#include "platform/ui/brushes_pens.h"

namespace Ormund {

namespace {

constexpr uint32_t kGeometricStyle = platform::kPsGeometric | platform::kPsJoinMiter |
                                     platform::kPsEndcapSquare | platform::kPsInsideFrame;

// The 8 x 8 monochrome bitmap of a pattern, rows inverted so that a
// pattern brush paints set pattern bits in the text colour.
platform::BitmapHandle MakePatternBitmap(const CPattern& pattern) {
  // CreateBitmap wants each row padded to 16 bits, so an 8-pixel row takes a whole uint16_t.
  uint16_t rows[8];
  pattern.ToBitmapRows(rows);
  return platform::CreateBitmap(8, 8, 1, 1, rows);
}

// A negative width becomes 0 before the cast; otherwise -3 would turn into 4294967293.
platform::PenHandle MakeGeometricPen(int32_t width, const platform::LogBrush& brush) {
  return platform::ExtCreatePen(kGeometricStyle, uint32_t(width < 0 ? 0 : width), brush);
}

platform::PenHandle MakeSolidGeometricPen(int32_t width, platform::ColorRef color) {
  return MakeGeometricPen(width, platform::LogBrush{platform::BrushStyle::kSolid, color, {}});
}

// Colours and mix may come from different records, which SelectInkWithPen uses. The objects
// selected before are not handed back, so a caller who needs them must save the DC's state first.
void SelectTool(platform::DcHandle dc, platform::AnyHandle brush, platform::PenHandle pen,
                const CToolRecord& colours, const CToolRecord& mix) {
  (void)platform::SelectObject(dc, brush);
  (void)platform::SelectObject(dc, pen);
  (void)platform::SetTextColor(dc, colours.fForeGdi);
  (void)platform::SetBkColor(dc, colours.fBackGdi);
  (void)platform::SetROP2(dc, mix.fRop2);
  (void)platform::SetBkMode(dc, mix.fBackgroundMode);
}

}  // namespace

// The range test comes before the table lookup: mode 6 gives 7, while -1 or 8 gives the copy mix.
int32_t Rop2ForTransferMode(int32_t mode) {
  static constexpr int32_t kRop2[8] = {13, 15, 10, 12, 4, 12, 7, 15};
  return mode >= 0 && mode < 8 ? kRop2[mode] : platform::kR2CopyPen;
}

// The count starts at 1 and the handles stay null; copied handles would be deleted by both
// records. fIsPen is copied so that the rebuild makes the right kind of objects.
CToolRecord::CToolRecord(const CToolRecord& other)
    : fForeColor(other.fForeColor),
      fBackColor(other.fBackColor),
      fPattern(other.fPattern),
      fPatternBitmap(other.fPatternBitmap),
      fWidth(other.fWidth),
      fHeight(other.fHeight),
      fMode(other.fMode),
      fIsPen(other.fIsPen) {}

// Clearing the handles lets this run again, from a rebuild or the destructor, without deleting an
// object twice.
void CToolRecord::FreeObjects() {
  if (fBrush) (void)platform::DeleteObject(fBrush);
  if (fPen) (void)platform::DeleteObject(fPen);
  fBrush = {};
  fPen = {};
}

// Mode, size and kind are left as they are; the caller sets what it needs and then rebuilds.
void CToolRecord::ResetDescription() {
  fForeColor = kBlackColor;
  fBackColor = kWhiteColor;
  fPattern = kSolidPattern;
  fPatternBitmap.Clear();
}

void CToolRecord::BeginBuild() {
  // Also leaves both handles null, so the null tests at the end of a build see only what that
  // build made.
  FreeObjects();
  // The builders use these values, so they come first. A fore colour of 0x00112233 becomes
  // 0x02332211, with red and blue changing places.
  fForeGdi = fForeColor.ToGdi();
  fBackGdi = fBackColor.ToGdi();
  fRop2 = Rop2ForTransferMode(fMode);
  fBackgroundMode = platform::BackgroundMode::kOpaque;
  fPatternFlag = false;
  fThin = false;
}

void CToolRecord::BuildInkObjects() {
  BeginBuild();

  platform::LogBrush brush{platform::BrushStyle::kSolid, fForeGdi, {}};
  platform::BitmapHandle patternBitmap;
  if (!fPatternBitmap.GetHandle()) {
    if (!(fPattern == kSolidPattern)) {
      fPatternFlag = true;
      patternBitmap = MakePatternBitmap(fPattern);
      // If the bitmap could not be made, the brush stays solid in the fore colour.
      if (patternBitmap) brush = {platform::BrushStyle::kPattern, fForeGdi, patternBitmap};
    }
    fTileWidth = 8;
    fTileHeight = 8;
  } else {
    brush = {platform::BrushStyle::kPattern, fForeGdi, fPatternBitmap.GetHandle()};
    fTileWidth = int16_t(fPatternBitmap.GetWidth());
    fTileHeight = int16_t(fPatternBitmap.GetHeight());
  }
  fBrush = platform::CreateBrushIndirect(brush);
  fPen = MakeGeometricPen(1, brush);
  // Deleted only after both the brush and the pen have been made from it. The record's own
  // fPatternBitmap is never put in this variable and so stays.
  if (patternBitmap) (void)platform::DeleteObject(patternBitmap);
  if (!fPen) fPen = MakeSolidGeometricPen(1, fForeGdi);
  if (!fBrush) fBrush = platform::CreateSolidBrush(fForeGdi);
}

void CToolRecord::BuildPenObjects() {
  BeginBuild();

  if (!fPatternBitmap.GetHandle()) {
    if (fPattern == kSolidPattern) {
      // Width 1 gives a thin plain pen, width 2 already a geometric one.
      if (fWidth < 2) {
        fPen = platform::CreatePen(int32_t(platform::kPsSolid), fWidth, fForeGdi);
        fThin = true;
      } else {
        fPen = MakeSolidGeometricPen(fWidth, fForeGdi);
      }
      fBrush = platform::CreateSolidBrush(fForeGdi);
    } else {
      // A patterned pen is never thin: its lines paint the pattern brush.
      fPatternFlag = true;
      platform::BitmapHandle bitmap = MakePatternBitmap(fPattern);
      if (bitmap) fBrush = platform::CreatePatternBrush(bitmap);
      // The pen itself is solid here; the pattern is held by the brush alone.
      fPen = MakeSolidGeometricPen(fWidth, fForeGdi);
      if (bitmap) (void)platform::DeleteObject(bitmap);
    }
    fTileWidth = 8;
    fTileHeight = 8;
  } else {
    const platform::LogBrush brush{platform::BrushStyle::kPattern, fForeGdi,
                                   fPatternBitmap.GetHandle()};
    // A pattern bitmap goes into both pen and brush, whatever the width.
    fPen = MakeGeometricPen(fWidth, brush);
    fBrush = platform::CreateBrushIndirect(brush);
    fTileWidth = int16_t(fPatternBitmap.GetWidth());
    fTileHeight = int16_t(fPatternBitmap.GetHeight());
  }
  if (!fPen) {
    // The same width limit as above: a narrow fallback pen is marked thin, so SelectPen pairs it
    // with the null brush.
    if (fWidth < 2) {
      fPen = platform::CreatePen(int32_t(platform::kPsSolid), fWidth, fForeGdi);
      fThin = true;
    } else {
      fPen = MakeSolidGeometricPen(fWidth, fForeGdi);
    }
  }
  // Also covers a pattern bitmap that could not be made, since fBrush is then still null.
  if (!fBrush) fBrush = platform::CreateSolidBrush(fForeGdi);
}

void CToolRecord::SelectInk(platform::DcHandle dc) const {
  SelectTool(dc, fBrush, fPen, *this, *this);
}

void CToolRecord::SelectInkWithPen(platform::DcHandle dc, const CToolRecord& pen) const {
  // A one-bit pattern is painted in the DC's text and background colours, so a patterned pen needs
  // its own there. A solid ink brush carries its colour itself and loses nothing. If both are
  // patterned, the ink's colours win.
  const bool penColours = pen.fPatternFlag && !fPatternFlag;
  SelectTool(dc, fBrush, pen.fPen, penColours ? pen : *this, *this);
}

void CToolRecord::SelectPen(platform::DcHandle dc) const {
  // The null brush keeps shapes drawn with a thin pen from being filled. It is a stock object, so
  // the record neither keeps nor deletes it.
  const platform::AnyHandle brush =
      fThin ? platform::GetStockObject(platform::StockObject::kNullBrush)
            : platform::AnyHandle(fBrush);
  SelectTool(dc, brush, fPen, *this, *this);
}

// Only this record's kind is tested, so both sides must be of one kind, as they are when ink is
// compared with ink or pen with pen.
bool CToolRecord::SameDescription(const CToolRecord& other) const {
  return fForeColor == other.fForeColor && fBackColor == other.fBackColor &&
         fPattern == other.fPattern &&
         fPatternBitmap.GetHandle() == other.fPatternBitmap.GetHandle() && fMode == other.fMode &&
         (!fIsPen || (fWidth == other.fWidth && fHeight == other.fHeight));
}

namespace tool_records {

// Accepts null, and clears the caller's pointer even when other holders keep the record alive.
void Release(CToolRecord*& record) {
  if (record && --record->fRefCount == 0) delete record;
  record = nullptr;
}

CToolRecord& MakeUnique(CToolRecord*& record) {
  if (record->fRefCount > 1) {
    // Copied before the count drops, so a failed copy changes nothing. With three holders the old
    // record goes to 2 and the copy starts at 1, without objects until the caller rebuilds.
    CToolRecord* copy = new CToolRecord(*record);
    --record->fRefCount;
    record = copy;
  }
  return *record;
}

}  // namespace tool_records

}  // namespace Ormund

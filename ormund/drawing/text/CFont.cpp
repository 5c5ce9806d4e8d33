/*
 * Keeps a font, its two colours and its background mode in a reference-counted record that copies
 * of a CFontSpec share until one of them changes. Every setter reaches the record through Change,
 * which first splits off a private one when others hold it; Remake and MakeFont then build a new
 * font and swap it in. Recompute derives the drawing-layer values that Select later puts into a
 * device context. The count is a plain integer without a lock, so specs that share a record must
 * stay on one thread.
 */
#include "ormund/drawing/text/CFont.h"

#include <memory>
#include <string>

#include "ormund/core/CException.h"
#include "ormund/core/CStringTable.h"
#include "platform/syserror.h"
#include "platform/ui/fonts.h"

namespace Ormund {

// The three Gdi fields are derived from the colours and fMode, so code that writes those must call
// Recompute before the record is used for drawing. The record owns fFont and starts with one
// reference, its creator's.
struct CFontRecord {
  int32_t fRefCount = 1;
  CColor fTextColor = kBlackColor;
  CColor fBackColor = kWhiteColor;
  int32_t fMode = 0;
  platform::FontHandle fFont;
  platform::ColorRef fTextGdi = 0;
  platform::ColorRef fBackGdi = 0;
  platform::BackgroundMode fGdiMode = platform::BackgroundMode::kTransparent;
  CString fFaceName;

  CFontRecord() : fFont(StockFont()) { Recompute(); }
  ~CFontRecord() {
    if (fFont) (void)platform::DeleteObject(fFont);  // the stock font ignores it
  }
  CFontRecord(const CFontRecord&) = delete;
  CFontRecord& operator=(const CFontRecord&) = delete;

  static platform::FontHandle StockFont() {
    return platform::HandleCast<platform::HandleKind::kFont>(
        platform::GetStockObject(platform::StockObject::kSystemFont));
  }
  void Recompute() {
    fTextGdi = fTextColor.ToGdi();
    fBackGdi = fBackColor.ToGdi();
    fGdiMode = fMode == kFontOpaque ? platform::BackgroundMode::kOpaque
                                    : platform::BackgroundMode::kTransparent;
  }
  // Takes ownership of font. It must not be the handle already held, since that one is deleted
  // first.
  void ReplaceFont(platform::FontHandle font) {
    if (fFont) (void)platform::DeleteObject(fFont);
    fFont = font;
  }
};

namespace {

[[noreturn]] void ThrowLastError() {
  const uint32_t code = platform::GetLastError();
  // An exception with code 0 would say nothing failed, so 14 is raised when the layer left no
  // code.
  throw CSystemError(code ? code : 14);
}

// A new font with the logical font of `font`; raises when either step fails.
platform::FontHandle DuplicateFont(platform::FontHandle font) {
  platform::LogFont lf;
  if (!platform::GetObject(font, lf)) ThrowLastError();
  // Each record deletes its own font, so two records need two handles even for the same logical
  // font.
  platform::FontHandle copy = platform::CreateFontIndirect(lf);
  if (!copy) ThrowLastError();
  return copy;
}

void ApplyStyle(platform::LogFont& lf, uint32_t style) {
  // Any weight short of bold becomes 400, so a font of weight 500 loses that weight once a style
  // is applied.
  lf.weight = (style & kFontBold) ? platform::kFwBold : 400;
  lf.italic = (style & kFontItalic) != 0;
  lf.underline = (style & kFontUnderline) != 0;
  lf.strikeOut = (style & kFontStrikeOut) != 0;
}

std::u16string FaceUnits(const CString& face) {
  std::u16string units = face.ToWideString();
  // The limit counts UTF-16 units. When the cut falls inside a surrogate pair, the name ends one
  // unit shorter than the limit.
  if (units.size() > platform::kMaxFaceLength) {
    units.resize(platform::kMaxFaceLength);
    // Never end on half a surrogate pair.
    if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
  }
  return units;
}

// Makes the record's font from a face, size and style; the previous font
// stays when the drawing layer refuses.
void MakeFont(CFontRecord& record, const CString& face, int32_t size, uint32_t style) {
  CString resolved(face);
  LocalizeKeyString(resolved);
  record.fFaceName = resolved;
  platform::LogFont lf;
  lf.faceName = FaceUnits(resolved);
  // A negative height asks for the character height without the internal leading, so size 12 is
  // stored as -12 and GetSize negates it back. The unsigned subtraction keeps the negation defined
  // for every int32_t.
  lf.height = int32_t(0u - uint32_t(size));
  ApplyStyle(lf, style);
  lf.charSet = GetDefaultCharSet();
  lf.outPrecision = platform::kOutTtPrecis;
  lf.clipPrecision = 0;
  lf.quality = platform::kDraftQuality;
  lf.pitchAndFamily = 0;
  // A refusal raises nothing here: a record fresh from NewRecord goes on with the stock font it
  // was built with.
  if (platform::FontHandle font = platform::CreateFontIndirect(lf)) record.ReplaceFont(font);
  record.Recompute();
}

template <class Describe>
CFontRecord* NewRecord(Describe describe) {
  // The smart pointer frees the record when describe throws. Recompute comes after describe so
  // that the derived values follow the colours and mode it has set.
  auto record = std::make_unique<CFontRecord>();
  describe(*record);
  record->Recompute();
  return record.release();
}

// Takes the pointer by reference and clears it, so the holder cannot use a record that may just
// have been deleted.
void Release(CFontRecord*& record) {
  if (record && --record->fRefCount == 0) delete record;
  record = nullptr;
}

}  // namespace

uint8_t GetDefaultCharSet() {
  // Asked once, on the first call; the answer, or 1 when the stock font cannot be read, holds for
  // the rest of the run.
  static const uint8_t charSet = [] {
    platform::LogFont lf;
    if (!platform::GetObject(CFontRecord::StockFont(), lf)) return uint8_t(1);
    return lf.charSet;
  }();
  return charSet;
}

CFontSpec::CFontSpec(int32_t mode) : fRecord(NewRecord([&](CFontRecord& r) { r.fMode = mode; })) {}

CFontSpec::CFontSpec(const CString& face, int32_t size, uint32_t style, int32_t mode)
    : fRecord(NewRecord([&](CFontRecord& r) {
        r.fMode = mode;
        MakeFont(r, face, size, style);
      })) {}

CFontSpec::CFontSpec(const CString& face, int32_t size, uint32_t style, CColor text, int32_t mode)
    : fRecord(NewRecord([&](CFontRecord& r) {
        r.fTextColor = text;
        r.fMode = mode;
        MakeFont(r, face, size, style);
      })) {}

CFontSpec::CFontSpec(const CString& face, int32_t size, uint32_t style, CColor text, CColor back,
                     int32_t mode)
    : fRecord(NewRecord([&](CFontRecord& r) {
        r.fTextColor = text;
        r.fBackColor = back;
        r.fMode = mode;
        MakeFont(r, face, size, style);
      })) {}

CFontSpec::CFontSpec(const CFontSpec& other, int32_t size, uint32_t style, int32_t mode)
    : CFontSpec(other) {
  // The new spec shares other's record at this point; the change splits it off, so other keeps its
  // own size, style and mode.
  SetSizeStyleMode(size, style, mode);
}

CFontSpec::CFontSpec(platform::FontHandle font, int32_t mode)
    : fRecord(NewRecord([&](CFontRecord& r) {
        r.fMode = mode;
        // The caller keeps its handle, because the record holds a duplicate. A null handle leaves
        // the stock font in place.
        if (font) r.ReplaceFont(DuplicateFont(font));
      })) {}

CFontSpec::CFontSpec(const platform::LogFont& logFont, int32_t mode)
    : fRecord(NewRecord([&](CFontRecord& r) {
        r.fMode = mode;
        platform::FontHandle font = platform::CreateFontIndirect(logFont);
        // Unlike a font built from a face name, a refused logical font raises instead of falling
        // back to the stock font.
        if (!font) throw CSystemError(14);
        r.ReplaceFont(font);
      })) {}

CFontSpec::CFontSpec(const CFontSpec& other) : fRecord(other.fRecord) { ++fRecord->fRefCount; }

CFontSpec& CFontSpec::operator=(const CFontSpec& other) {
  CFontRecord* record = other.fRecord;  // other may be this
  // Counting up before releasing matters for self-assignment: a sole reference goes from 1 to 2
  // and back to 1 instead of reaching 0 and deleting the record.
  ++record->fRefCount;
  Release(fRecord);
  fRecord = record;
  return *this;
}

CFontSpec::~CFontSpec() { Release(fRecord); }

CFontRecord& CFontSpec::Change() {
  if (fRecord->fRefCount > 1) {
    auto copy = std::make_unique<CFontRecord>();
    copy->fTextColor = fRecord->fTextColor;
    copy->fBackColor = fRecord->fBackColor;
    copy->fMode = fRecord->fMode;
    // DuplicateFont can throw. Until it succeeds the shared record and its count are untouched, so
    // this spec stays as it was.
    copy->ReplaceFont(DuplicateFont(fRecord->fFont));
    copy->Recompute();
    // At least one other spec still holds the old record, so the count cannot reach 0 here.
    --fRecord->fRefCount;
    fRecord = copy.release();
  }
  return *fRecord;
}

template <class Edit>
bool CFontSpec::Remake(Edit edit) {
  // Starts from the current font's logical font, so whatever edit does not touch carries over.
  // When the font cannot be read, edit does not run; when the new font is refused, the old one
  // stays. Both cases answer false.
  CFontRecord& r = Change();
  platform::LogFont lf;
  bool made = false;
  if (platform::GetObject(r.fFont, lf)) {
    edit(r, lf);
    if (platform::FontHandle font = platform::CreateFontIndirect(lf)) {
      r.ReplaceFont(font);
      made = true;
    }
  }
  r.Recompute();
  return made;
}

// ---- Queries ----

CString CFontSpec::GetFaceName() const {
  platform::LogFont lf;
  // The name comes from the font itself, so it shows a name shortened by FaceUnits.
  if (!platform::GetObject(fRecord->fFont, lf)) return CString();
  return CString(std::u16string_view(lf.faceName));
}

int32_t CFontSpec::GetSize() const {
  platform::LogFont lf;
  if (!platform::GetObject(fRecord->fFont, lf)) return 0;
  return int32_t(0u - uint32_t(lf.height));
}

uint32_t CFontSpec::GetStyle() const {
  platform::LogFont lf;
  if (!platform::GetObject(fRecord->fFont, lf)) return 0;
  uint32_t style = 0;
  if (lf.weight >= platform::kFwBold) style |= kFontBold;
  if (lf.italic) style |= kFontItalic;
  if (lf.underline) style |= kFontUnderline;
  if (lf.strikeOut) style |= kFontStrikeOut;
  return style;
}

CString CFontSpec::GetDescription() const {
  static constexpr char kLetters[8] = {'B', 'I', 'U', 'K', 'O', 'S', 'C', 'X'};
  const uint32_t style = GetStyle();
  char flags[9] = {};
  // Letter i stands for style bit i and a dot for a clear bit, so bits 0 and 1 alone read BI
  // followed by six dots. The ninth character stays zero and ends the string.
  for (int i = 0; i < 8; ++i) flags[i] = (style & (1u << i)) ? kLetters[i] : '.';
  CString text("$$$/Ormund/Font/Description=^0 (^1, ^2)");
  // The text is localized while it still has its placeholders, so a translation can put the three
  // values in its own order.
  LocalizeKeyString(text);
  ReplaceParameter(text, 0, GetFaceName());
  ReplaceParameter(text, 1, CString(std::to_string(GetSize()).c_str()));
  ReplaceParameter(text, 2, CString(flags));
  return text;
}

platform::FontHandle CFontSpec::GetFontHandle() const { return fRecord->fFont; }
CColor CFontSpec::GetTextColor() const { return fRecord->fTextColor; }
CColor CFontSpec::GetBackColor() const { return fRecord->fBackColor; }
int32_t CFontSpec::GetMode() const { return fRecord->fMode; }
platform::ColorRef CFontSpec::GetTextGdiColor() const { return fRecord->fTextGdi; }
platform::ColorRef CFontSpec::GetBackGdiColor() const { return fRecord->fBackGdi; }
platform::BackgroundMode CFontSpec::GetGdiBackgroundMode() const { return fRecord->fGdiMode; }
CString CFontSpec::GetStoredFaceName() const { return fRecord->fFaceName; }

bool CFontSpec::operator==(const CFontSpec& other) const {
  const CFontRecord& a = *fRecord;
  const CFontRecord& b = *other.fRecord;
  // Fonts compare by handle, not by face or size: two specs built separately from the same face
  // hold different fonts and are unequal, while copies sharing a record are equal.
  return &a == &b || (a.fFont == b.fFont && a.fTextColor == b.fTextColor &&
                      a.fBackColor == b.fBackColor && a.fMode == b.fMode);
}

// ---- Changes ----

void CFontSpec::SetFace(const CString& face) {
  // The name is the face's only once a font of it exists.
  if (Remake([&](CFontRecord&, platform::LogFont& lf) { lf.faceName = FaceUnits(face); }))
    fRecord->fFaceName = face;
}

void CFontSpec::SetSize(int32_t size) {
  Remake([&](CFontRecord&, platform::LogFont& lf) { lf.height = int32_t(0u - uint32_t(size)); });
}

void CFontSpec::SetStyle(uint32_t style) {
  Remake([&](CFontRecord&, platform::LogFont& lf) { ApplyStyle(lf, style); });
}

void CFontSpec::SetFaceSizeStyle(const CString& face, int32_t size, uint32_t style) {
  MakeFont(Change(), face, size, style);
}

void CFontSpec::SetSizeStyleMode(int32_t size, uint32_t style, int32_t mode) {
  Remake([&](CFontRecord& r, platform::LogFont& lf) {
    r.fMode = mode;
    lf.height = int32_t(0u - uint32_t(size));
    ApplyStyle(lf, style);
  });
  // The mode holds even when the font could not be read.
  fRecord->fMode = mode;
  fRecord->Recompute();
}

void CFontSpec::SetTextColor(CColor color) {
  // On a shared record even a colour change duplicates the font, and can therefore raise.
  CFontRecord& r = Change();
  r.fTextColor = color;
  r.Recompute();
}

void CFontSpec::SetBackColor(CColor color) {
  CFontRecord& r = Change();
  r.fBackColor = color;
  r.Recompute();
}

void CFontSpec::SetColors(CColor text, CColor back) {
  CFontRecord& r = Change();
  r.fTextColor = text;
  r.fBackColor = back;
  r.Recompute();
}

void CFontSpec::SetMode(int32_t mode) {
  CFontRecord& r = Change();
  r.fMode = mode;
  r.Recompute();
}

void CFontSpec::Select(platform::DcHandle dc) const {
  if (!dc) return;
  const CFontRecord& r = *fRecord;
  (void)platform::SelectObject(dc, r.fFont);
  (void)platform::SetTextColor(dc, r.fTextGdi);
  // The back colour shows only behind opaque text, so in the other modes the context keeps the one
  // it had. The font previously selected is not handed back; a caller that needs it must save it
  // first.
  if (r.fMode == kFontOpaque) (void)platform::SetBkColor(dc, r.fBackGdi);
  (void)platform::SetBkMode(dc, r.fGdiMode);
}

}  // namespace Ormund

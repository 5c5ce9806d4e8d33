/*
 * Wraps a visual-styles theme handle in a counted record that copies share. Opening or emptying an
 * object gives it a fresh record, so other holders keep the theme they had. The theme functions
 * are reached through GetThemeLibrary, and the library and each entry are tested before use.
 * Without them an object simply stays unopened, drawing does nothing and colours come back black.
 */
#include "ormund/drawing/visual/CThemeData.h"

#include "ormund/drawing/SystemGeometry.h"
#include "ormund/drawing/visual/CThemeLibrary.h"

namespace Ormund {

namespace {

// Stays null until the application sets it; themes are then opened with a null window.
OwnerWindowQuery gOwnerWindowQuery = nullptr;

}  // namespace

void SetApplicationOwnerWindowQuery(OwnerWindowQuery query) { gOwnerWindowQuery = query; }

CThemeData::CThemeData() : fRecord(new CThemeRecord) {}

CThemeData::CThemeData(const CThemeData& other) : fRecord(other.fRecord) { ++fRecord->fRefCount; }

CThemeData& CThemeData::operator=(const CThemeData& other) {
  Assign(other);
  return *this;
}

CThemeData::~CThemeData() { Release(); }

// The last holder closes the theme, but only one held in fOwned; a theme merely borrowed from a
// window is left open.
void CThemeData::Release() {
  if (!fRecord) return;
  if (--fRecord->fRefCount == 0) {
    if (fRecord->fOwned) {
      const CThemeLibrary* library = GetThemeLibrary();
      if (library && library->fCloseThemeData) (void)library->fCloseThemeData(fRecord->fOwned);
    }
    fRecord->fOwned = {};
    fRecord->fTheme = {};
    delete fRecord;
  }
  fRecord = nullptr;
}

void CThemeData::ConstructEmpty() {
  // Allocated before the old record is released, so a failed allocation leaves the object as it
  // was.
  CThemeRecord* fresh = new CThemeRecord;
  Release();
  fRecord = fresh;
}

void CThemeData::ConstructFromWindowTheme(platform::WindowHandle window) {
  ConstructEmpty();
  const CThemeLibrary* library = GetThemeLibrary();
  // fOwned stays empty because GetWindowTheme hands out a handle that the caller does not have to
  // close.
  if (library && library->fGetWindowTheme) fRecord->fTheme = library->fGetWindowTheme(window);
}

void CThemeData::Open(platform::WindowHandle window, const char16_t* classList) {
  ConstructEmpty();
  const CThemeLibrary* library = GetThemeLibrary();
  if (!library || !library->fOpenThemeData) return;
  fRecord->fTheme = library->fOpenThemeData(window, classList);
  // Marks the handle as one to close on the last release. If opening failed, both fields are null
  // and IsOpen reports false.
  fRecord->fOwned = fRecord->fTheme;
}

void CThemeData::ConstructForApplication(const char16_t* classList) {
  Open(gOwnerWindowQuery ? gOwnerWindowQuery() : platform::WindowHandle{}, classList);
}

void CThemeData::ConstructForWindow(platform::WindowHandle window, const char16_t* classList) {
  Open(window, classList);
}

void CThemeData::ConstructCopy(const CThemeData& other) { Assign(other); }

void CThemeData::Assign(const CThemeData& other) {
  // With the same record there is nothing to do, which also covers self-assignment.
  if (fRecord == other.fRecord) return;
  // The new record gains its share before the old one is let go.
  ++other.fRecord->fRefCount;
  Release();
  fRecord = other.fRecord;
}

// Leaves an empty record and not a null pointer, so the object can still be copied, assigned or
// opened again.
void CThemeData::Destroy() { ConstructEmpty(); }

bool CThemeData::IsOpen() const { return fRecord && fRecord->fTheme; }

void CThemeData::DrawBackground(platform::DcHandle dc, int32_t part, int32_t state,
                                const CRect& rect, const CRect* clip) const {
  if (!IsOpen()) return;
  const CThemeLibrary* library = GetThemeLibrary();
  if (!library || !library->fDrawThemeBackground) return;
  const platform::Rect r = ToSystemRect(rect);
  // Filled and passed on only when a clip is given; otherwise the draw call gets null.
  platform::Rect c;
  if (clip) c = ToSystemRect(*clip);
  (void)library->fDrawThemeBackground(fRecord->fTheme, dc, part, state, &r, clip ? &c : nullptr);
}

CColor CThemeData::GetColor(int32_t part, int32_t state, int32_t property) const {
  // This black has the high byte 0xFF, so it does not compare equal to kBlackColor, whose value is
  // 0.
  const CColor black = CColor::ConstructFromRGB(0, 0, 0);
  if (!IsOpen()) return black;
  const CThemeLibrary* library = GetThemeLibrary();
  if (!library || !library->fGetThemeColor) return black;
  platform::ColorRef value = 0;
  // Any result other than 0 counts as failure. On success a value of 0x00332211 is returned as
  // 0xFF112233.
  if (library->fGetThemeColor(fRecord->fTheme, part, state, property, &value) != 0) return black;
  return CColor::FromGdi(value);
}

}  // namespace Ormund

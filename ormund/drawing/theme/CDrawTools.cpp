/*
 * Builds the theme's drawing resources on first request and keeps them in one set of cells,
 * reached through a single service instance. A getter generated by macro passes its cell and its
 * Make method to Cached, which calls the method only while the cell is empty and then returns the
 * stored pointer. Make methods call other getters, so a request for one pen can fill a chain of
 * cells down to a system colour. The cells own what they hold: callers must not delete a pointer
 * or keep it beyond the tools' lifetime. Reload has the service recreate the instance.
 */
#include "ormund/drawing/theme/CDrawTools.h"

#include <memory>

#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawToolsCells.h"
#include "platform/ui/system_metrics.h"

namespace Ormund {

namespace {

// A system colour as the framework's colour, read now.
CColor* NewSystemColor(int32_t index) {
  // The new object belongs to the caller, here Cached, which puts it in a cell. Later system
  // colour changes do not reach a filled cell.
  return new CColor(CColor::FromGdi(platform::GetSysColor(index)));
}

// Black on white in the checkerboard the drag feedback uses.
constexpr CPattern kGrayPattern(0xAA55AA55u, 0xAA55AA55u);

// The cell is filled only after the factory returns, so a factory may fill other cells on the way
// but must never request its own resource, directly or through others: that would recurse without
// end.
template <class T, class Factory>
const T* Cached(std::unique_ptr<T>& cell, CDrawTools* tools, Factory make) {
  // A factory that throws leaves the cell empty; the next call tries again.
  if (!cell) cell.reset((tools->*make)());
  return cell.get();
}

}  // namespace

// The cells start empty, so constructing the tools reads no system colour and makes no ink or pen.
CDrawTools::CDrawTools() : fCells(std::make_unique<Cells>()) {}
CDrawTools::~CDrawTools() {
  // The scratch images go first, cell 1 to 4; the cached resources then
  // go from the last member up.
  for (std::unique_ptr<CImage>& image : fCells->fScratchImages) image.reset();
}

// The name is pasted into three others: a CPen entry called FacePen yields GetFacePen, which uses
// the cell fFacePen and the factory MakeFacePen. All three must exist for each entry in the list.
#define TW_THEME_GETTER(Type, Name)                                \
  const Type* CDrawTools::Get##Name() {                            \
    return Cached(fCells->f##Name, this, &CDrawTools::Make##Name); \
  }
TW_THEME_RESOURCES(TW_THEME_GETTER)
#undef TW_THEME_GETTER

#define TW_THEME_PICTURE_GETTER(Name)                                                          \
  const CPicture* CDrawTools::Get##Name##Picture() {                                           \
    return Cached(fCells->fPictures[kPicture_##Name], this, &CDrawTools::Make##Name##Picture); \
  }
#define TW_THEME_SET_GETTER(Name)                                 \
  const CPictureSet* CDrawTools::Get##Name##Pictures() {          \
    return Cached(fCells->fPictureSets[kPictureSet_##Name], this, \
                  &CDrawTools::Make##Name##Pictures);             \
  }
TW_THEME_PICTURES(TW_THEME_PICTURE_GETTER)
TW_THEME_PICTURE_SETS(TW_THEME_SET_GETTER, TW_THEME_SET_GETTER)
#undef TW_THEME_PICTURE_GETTER
#undef TW_THEME_SET_GETTER

// ---- Service ----

CServiceT<CDrawTools>& CDrawTools::GetService() {
  // A function-local static is built on the first call, so the service can be used even while
  // other static objects are still being initialised.
  static CServiceT<CDrawTools> service;
  return service;
}

CDrawTools* CDrawTools::Instance(bool create) { return GetService().GetInstance(create); }

// Pointers fetched before this call belong to the old instance; fetch them again through Instance
// afterwards.
void CDrawTools::Reload() { GetService().Recreate(); }

// ---- Colours (1-18) ----

CColor* CDrawTools::MakeFaceColor() { return NewSystemColor(platform::kColorBtnFace); }
CColor* CDrawTools::MakeWindowColor() { return NewSystemColor(platform::kColorWindow); }
CColor* CDrawTools::MakeWorkspaceColor() { return NewSystemColor(platform::kColorAppWorkspace); }
// A fixed value, unlike its neighbours: black does not follow the system colours.
CColor* CDrawTools::MakeBlackColor() { return new CColor(0u); }
CColor* CDrawTools::MakeDarkShadowColor() { return NewSystemColor(platform::kColor3dDkShadow); }
CColor* CDrawTools::MakeShadowColor() { return NewSystemColor(platform::kColorBtnShadow); }
CColor* CDrawTools::MakeLightColor() { return NewSystemColor(platform::kColor3dLight); }
CColor* CDrawTools::MakeBevelHighlightColor() {
  return NewSystemColor(platform::kColorBtnHighlight);
}
CColor* CDrawTools::MakeTextColor() { return NewSystemColor(platform::kColorBtnText); }
CColor* CDrawTools::MakeSelectedTextColor() {
  return NewSystemColor(platform::kColorHighlightText);
}
CColor* CDrawTools::MakeGrayTextColor() { return NewSystemColor(platform::kColorGrayText); }
CColor* CDrawTools::MakeSelectionColor() { return NewSystemColor(platform::kColorHighlight); }
// The role colours copy a base colour into a cell of their own. A role can be given another colour
// here without touching the base, while a change to the base's factory still carries over.
CColor* CDrawTools::MakeRoleBlackColor() { return new CColor(*GetBlackColor()); }
CColor* CDrawTools::MakeItemShadowColor() { return new CColor(*GetShadowColor()); }
CColor* CDrawTools::MakeRoleTextColor() { return new CColor(*GetTextColor()); }
CColor* CDrawTools::MakeRoleTextColor2() { return new CColor(*GetTextColor()); }
CColor* CDrawTools::MakeRoleSelectedTextColor() { return new CColor(*GetSelectedTextColor()); }
CColor* CDrawTools::MakeRoleSelectedTextColor2() { return new CColor(*GetSelectedTextColor()); }

// ---- Pattern bitmaps (19-20): empty, so the pattern inks fill solid ----

CBitmap* CDrawTools::MakePatternBitmap() { return new CBitmap(); }
CBitmap* CDrawTools::MakePatternBitmap2() { return new CBitmap(); }

// ---- Inks (21-49) ----

CInk* CDrawTools::MakeBlackInk() { return new CInk(CColor(0u), 0); }
// Built from a literal, as is the black ink above, so neither needs a colour cell.
CInk* CDrawTools::MakeWhiteInk() { return new CInk(CColor(0xFFFFFFu), 0); }
CInk* CDrawTools::MakeInvertInk() { return new CInk(2); }
CInk* CDrawTools::MakeGrayInvertInk() { return new CInk(kGrayPattern, 2); }
CInk* CDrawTools::MakeFaceInk() { return new CInk(*GetFaceColor(), 0); }
CInk* CDrawTools::MakeWindowInk() { return new CInk(*GetWindowColor(), 0); }
CInk* CDrawTools::MakeWorkspaceInk() { return new CInk(*GetWorkspaceColor(), 0); }
// Takes its black from the colour cell, so it follows MakeBlackColor, which MakeBlackInk does not.
CInk* CDrawTools::MakeBlackColorInk() { return new CInk(*GetBlackColor(), 0); }
CInk* CDrawTools::MakeDarkShadowInk() { return new CInk(*GetDarkShadowColor(), 0); }
CInk* CDrawTools::MakeShadowInk() { return new CInk(*GetShadowColor(), 0); }
CInk* CDrawTools::MakeLightInk() { return new CInk(*GetLightColor(), 0); }
CInk* CDrawTools::MakeBevelHighlightInk() { return new CInk(*GetBevelHighlightColor(), 0); }
CInk* CDrawTools::MakeTextInk() { return new CInk(*GetTextColor(), 0); }
CInk* CDrawTools::MakeSelectedTextInk() { return new CInk(*GetSelectedTextColor(), 0); }
CInk* CDrawTools::MakeGrayTextInk() { return new CInk(*GetGrayTextColor(), 0); }
CInk* CDrawTools::MakeSelectionInk() { return new CInk(*GetSelectionColor(), 0); }
// Reads the bitmap through its getter, so a real bitmap returned by MakePatternBitmap would reach
// both this ink and the matching pen.
CInk* CDrawTools::MakePatternInk() { return new CInk(*GetPatternBitmap(), 0); }
CInk* CDrawTools::MakePatternInk2() { return new CInk(*GetPatternBitmap2(), 0); }
// Copies the finished face ink instead of starting from the colour, so it takes over whatever
// MakeFaceInk decides.
CInk* CDrawTools::MakeBackgroundInk() { return new CInk(*GetFaceInk()); }
CInk* CDrawTools::MakeWindowBackgroundInk() { return new CInk(*GetWindowInk()); }
CInk* CDrawTools::MakeWorkspaceBackgroundInk() { return new CInk(*GetWorkspaceInk()); }
CInk* CDrawTools::MakeRoleBlackInk() { return new CInk(*GetRoleBlackColor(), 0); }
CInk* CDrawTools::MakeItemShadowInk() { return new CInk(*GetItemShadowColor(), 0); }
// The longest ink chain: a first request here fills the background ink, the face ink and the face
// colour as well. Both tab inks copy the background ink, not each other.
CInk* CDrawTools::MakeTabBackgroundInk() { return new CInk(*GetBackgroundInk()); }
CInk* CDrawTools::MakeTabBackgroundInk2() { return new CInk(*GetBackgroundInk()); }
// Equal to the selection ink but a separate object. All three read the same colour cell, so they
// cannot disagree about the system's colour.
CInk* CDrawTools::MakeSelectionInk2() { return new CInk(*GetSelectionColor(), 0); }
CInk* CDrawTools::MakeSelectionInk3() { return new CInk(*GetSelectionColor(), 0); }
CInk* CDrawTools::MakeBlackColorInk2() { return new CInk(*GetBlackColorInk()); }
CInk* CDrawTools::MakeLightGrayInk() {
  // Three equal parts make a neutral gray, about 70 percent of full brightness (179 of 255), that
  // stays the same under any system colours.
  return new CInk(CColor::ConstructFromRGB(179, 179, 179), 0);
}

// ---- Pens (50-78): every one 1 x 1 ----

CPen* CDrawTools::MakeBlackPen() { return new CPen(CColor(0u), 1, -1, 0); }
// Pens made from a colour pass 1, -1, while the invert, pattern and bitmap pens pass 1, 1; the
// heading counts both as 1 x 1.
CPen* CDrawTools::MakeWhitePen() { return new CPen(CColor(0xFFFFFFu), 1, -1, 0); }
CPen* CDrawTools::MakeInvertPen() { return new CPen(1, 1, 2); }
CPen* CDrawTools::MakeGrayInvertPen() { return new CPen(kGrayPattern, 1, 1, 2); }
// From here on the colour pens read the same cells as the inks, so a pen and an ink of the same
// name match in colour whichever is requested first.
CPen* CDrawTools::MakeFacePen() { return new CPen(*GetFaceColor(), 1, -1, 0); }
CPen* CDrawTools::MakeWindowPen() { return new CPen(*GetWindowColor(), 1, -1, 0); }
CPen* CDrawTools::MakeWorkspacePen() { return new CPen(*GetWorkspaceColor(), 1, -1, 0); }
CPen* CDrawTools::MakeBlackColorPen() { return new CPen(*GetBlackColor(), 1, -1, 0); }
CPen* CDrawTools::MakeDarkShadowPen() { return new CPen(*GetDarkShadowColor(), 1, -1, 0); }
CPen* CDrawTools::MakeShadowPen() { return new CPen(*GetShadowColor(), 1, -1, 0); }
CPen* CDrawTools::MakeLightPen() { return new CPen(*GetLightColor(), 1, -1, 0); }
CPen* CDrawTools::MakeBevelHighlightPen() { return new CPen(*GetBevelHighlightColor(), 1, -1, 0); }
CPen* CDrawTools::MakeTextPen() { return new CPen(*GetTextColor(), 1, -1, 0); }
CPen* CDrawTools::MakeSelectedTextPen() { return new CPen(*GetSelectedTextColor(), 1, -1, 0); }
CPen* CDrawTools::MakeGrayTextPen() { return new CPen(*GetGrayTextColor(), 1, -1, 0); }
CPen* CDrawTools::MakeSelectionPen() { return new CPen(*GetSelectionColor(), 1, -1, 0); }
CPen* CDrawTools::MakePatternPen() { return new CPen(*GetPatternBitmap(), 1, 1, 0); }
CPen* CDrawTools::MakePatternPen2() { return new CPen(*GetPatternBitmap2(), 1, 1, 0); }
// Copies the face pen, just as the background ink copies the face ink, so the two pairs stay in
// step.
CPen* CDrawTools::MakeBackgroundPen() { return new CPen(*GetFacePen()); }
CPen* CDrawTools::MakeWindowBackgroundPen() { return new CPen(*GetWindowPen()); }
CPen* CDrawTools::MakeWorkspaceBackgroundPen() { return new CPen(*GetWorkspacePen()); }
CPen* CDrawTools::MakeRoleBlackPen() { return new CPen(*GetRoleBlackColor(), 1, -1, 0); }
CPen* CDrawTools::MakeItemShadowPen() { return new CPen(*GetItemShadowColor(), 1, -1, 0); }
CPen* CDrawTools::MakeTabFramePen() { return new CPen(*GetBlackColorPen()); }
// Copies the first tab frame pen, not the black one, so a change to MakeTabFramePen alters both. A
// first request fills four cells: this pen, the first frame pen, the black pen and the black
// colour.
CPen* CDrawTools::MakeTabFramePen2() { return new CPen(*GetTabFramePen()); }
CPen* CDrawTools::MakeHighlightEdgePen() { return new CPen(*GetBevelHighlightPen()); }
CPen* CDrawTools::MakeShadowEdgePen() { return new CPen(*GetShadowPen()); }
// Unlike the second tab frame pen, the second edge pens copy the base pens directly, so changing
// the first highlight or shadow edge pen leaves these as they are.
CPen* CDrawTools::MakeHighlightEdgePen2() { return new CPen(*GetBevelHighlightPen()); }
CPen* CDrawTools::MakeShadowEdgePen2() { return new CPen(*GetShadowPen()); }

}  // namespace Ormund

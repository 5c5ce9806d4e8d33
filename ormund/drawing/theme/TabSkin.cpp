/*
 * Draws the tabs of a skinned tab bar and its options button from the theme service's pictures,
 * laying each inked fill first and its outline over it. A tab's title goes on last, so it lies on
 * top of the skin. DrawSkinTab does not shorten the title, so callers pass it through
 * FitSkinTabTitle first. Pictures and inks are fetched on each call and not kept, so a theme
 * reload between calls is picked up.
 */
#include "ormund/drawing/theme/TabSkin.h"

#include "ormund/core/CNumeric.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CPen.h"

namespace Ormund {

void DrawSkinTab(CSystemPort& port, const CSkinTab& tab, const CString& title,
                 const CFontSpec& font) {
  CDrawTools* tools = CDrawTools::Instance(true);
  if (!tools) return;
  const CRect& r = tab.rect;
  CRect t = r;
  // Only t shrinks; the title and the baseline go on using r, so the text sits at the same height
  // whether the tab is lit or not.
  if (!tab.lit) t.bottom -= 1;
  // The end pieces are 17 and 28 wide and the middle takes the rest: a tab 100 wide gives 17, 55
  // and 28, and one of 45 or less leaves the middle no room.
  const CRect parts[3] = {CRect(t.left, t.top, t.left + 17, t.bottom),
                          CRect(t.left + 17, t.top, t.right - 28, t.bottom),
                          CRect(t.right - 28, t.top, t.right, t.bottom)};
  const CPictureSet* fills[3] = {
      tab.lit ? tools->GetTb2FrontLeftFillPictures() : tools->GetTb2BackLeftFillPictures(),
      tab.lit ? tools->GetTb2FrontCenterFillPictures() : tools->GetTb2BackCenterFillPictures(),
      tab.lit ? tools->GetTb2FrontRightFillPictures() : tools->GetTb2BackRightFillPictures()};
  const CPictureSet* outlines[3] = {
      tab.lit ? tools->GetTb2FrontLeftNoGripPictures() : tools->GetTb2BackLeftPictures(),
      tab.lit ? tools->GetTb2FrontCenterPictures() : tools->GetTb2BackCenterPictures(),
      tab.lit ? tools->GetTb2FrontRightPictures() : tools->GetTb2BackRightPictures()};
  for (int i = 0; i < 3; ++i) {
    // A narrow tab may leave a piece no room.
    if (!parts[i].HasArea()) continue;
    if (fills[i])
      port.DrawPictureWithInk(fills[i]->GetNormalPicture(), parts[i], *tools->GetTabBackgroundInk(),
                              false);
    if (outlines[i]) port.DrawPicture(outlines[i]->GetNormalPicture(), parts[i]);
  }
  if (tab.front) {
    const CInk& white = *tools->GetWhiteInk();
    // The white line runs along the tab's bottom row on either side of it; a side where the tab
    // reaches the bar's end is skipped.
    if (r.left > tab.barLeft)
      port.PaintRect(CRect(tab.barLeft, r.bottom - 1, r.left, r.bottom), white);
    const int32_t end = tab.flyoutShown ? tab.barRight - 37 : tab.barRight;
    if (end > r.right) port.PaintRect(CRect(r.right, r.bottom - 1, end, r.bottom), white);
  }
  const uint32_t level = tab.lit ? 0 : 75;
  port.SetPen(CPen(CColor::ConstructFromRGB(level, level, level), 1, 1));
  port.DrawString(title, CPoint(r.left + 12, r.bottom - 3), font, 1, kPlaceCellBottom,
                  kTextPenColor);
}

CString FitSkinTabTitle(CSystemPort& port, const CString& title, const CFontSpec& font,
                        int32_t tabWidth) {
  CString fitted = title;
  // The 32 covers the 12 before the title and leaves 20 after it: a tab 100 wide has room for 68.
  port.TruncateText(fitted, font, tabWidth - 32, kTruncateEnd, 0);
  return fitted;
}

void DrawSkinTabFlyout(CSystemPort& port, const CRect& button, bool enabled, bool active,
                       bool pressed, bool rollover) {
  CDrawTools* tools = CDrawTools::Instance(true);
  if (!tools) return;
  if (const CPictureSet* fill = tools->GetTb2FlyoutShapeFillPictures())
    port.DrawPictureWithInk(fill->GetNormalPicture(), button, *tools->GetTabBackgroundInk(), false);
  if (const CPictureSet* shape = tools->GetTb2FlyoutShapePictures())
    port.DrawPicture(shape->GetNormalPicture(), button);
  // Only the mark follows the button's state; the shape beneath uses its normal picture
  // throughout.
  if (const CPictureSet* mark = tools->GetTb2OptionFlyoutPictures())
    port.DrawPictureAt(mark->GetStatePicture(enabled, active, pressed, rollover),
                       CPoint(button.left + 22, button.top + 2), 0, 0, RoundHalfAwayFromZero);
}

}  // namespace Ormund

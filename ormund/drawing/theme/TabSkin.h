// The skinned text tab of the tab bars (the tabbed frames' and the tab
// docks'): a tab drawn from three stretched pieces, each a grey mask
// filled with the tab background ink under its outline picture, with its
// title; and the options button at the bar's right end.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CString.h"

namespace Ormund {

class CFontSpec;
class CSystemPort;

struct CSkinTab {
  CRect rect;                         // the tab
  bool lit = false;                   // the front pictures (the front tab, or one pressed)
  bool front = false;                 // opens into the body: the baseline beside it is white
  int32_t barLeft = 0, barRight = 0;  // the baseline's extent
  bool flyoutShown = false;           // the baseline stops 37 short of the right
};

// A back tab is one pixel shorter. The title is drawn as given (black
// when lit, grey 75 otherwise) at (left + 12, bottom - 3).
void DrawSkinTab(CSystemPort& port, const CSkinTab& tab, const CString& title,
                 const CFontSpec& font);

// The title cut with an ellipsis to the tab's text room (width - 32).
[[nodiscard]] CString FitSkinTabTitle(CSystemPort& port, const CString& title,
                                      const CFontSpec& font, int32_t tabWidth);

// The options button's shape and mark in `button` (the bar's right end
// moved 19 left and 3 down).
void DrawSkinTabFlyout(CSystemPort& port, const CRect& button, bool enabled, bool active,
                       bool pressed, bool rollover);

}  // namespace Ormund

// The attribute vocabulary: one reader per framework attribute that a layout
// text may give a pane or a window, shared by every class that understands
// it. A reader fixes the name, the value type, the fallback names (read
// least specific first, so the more specific override) and how compound
// values combine; the caller supplies the default. Readers never fail: a
// missing or unusable value gives the default.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

class CFontSpec;
class CPicture;
class CPictureSet;
class CView;

// Generic forms.
struct CQelFlagBit {
  const char* name;
  uint32_t bit;
  bool inverted = false;  // true sets the bit when the attribute is false
};
// The base word (else the default), then each sub-attribute given sets or
// clears its bit in order; then the removed bits are cleared and the added
// set (a bit in both ends set).
uint32_t ReadFlagWordAttribute(const CQelBuildContext& context, const char* base,
                               const CQelFlagBit* bits, size_t count, uint32_t defaultValue,
                               uint32_t added, uint32_t removed);
// The first given of the names, most specific last: least, middle, most.
int32_t ReadIntegerChain(const CQelBuildContext& context, const char* least, const char* middle,
                         const char* most, int32_t defaultValue);
double ReadRealChain(const CQelBuildContext& context, const char* least, const char* middle,
                     const char* most, double defaultValue);
// The four sides of a general, axis and side family ("pad", "pad_x",
// "pad_left" ...), each side from the default rectangle's.
CRect ReadSideAttributes(const CQelBuildContext& context, const char* general, const CRect& d);

// View attributes.
uint32_t ReadViewOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                  uint32_t added = 0, uint32_t removed = 0);
uint32_t ReadViewBindingAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                  uint32_t added = 0, uint32_t removed = 0);
int32_t ReadViewBoundsWidthAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadViewBoundsHeightAttribute(const CQelBuildContext& context, int32_t defaultValue);
CObjID ReadViewIdAttribute(const CQelBuildContext& context, CObjID defaultValue = CObjID());
int32_t ReadTipPlacementAttribute(const CQelBuildContext& context, int32_t defaultValue);
// One tip per kind given ("_win" names first), all with one placement.
void ReadViewTipAndHelpAttributes(const CQelBuildContext& context, CView& view);

// Geometry from the layout record.
// With a parent and "frame_interior", the parent's interior of that kind;
// else the record's position and size less the cushions.
CRect ReadViewFrameAttributes(const CQelBuildContext& context, const CView* parent);
// The width or height of that same rectangle.
int32_t ReadInteriorWidthAttribute(const CQelBuildContext& context, const CView* parent = nullptr);
int32_t ReadInteriorHeightAttribute(const CQelBuildContext& context, const CView* parent = nullptr);
// cushion_left, else cushion_x, else cushion ... from the record.
CRect ReadCushionAttributes(const CQelBuildContext& context, const CRect& defaultValue);
CRect ReadMarginAttributes(const CQelBuildContext& context, const CRect& defaultValue);

// Windows.
int32_t ReadWindowStyleAttribute(const CQelBuildContext& context, int32_t defaultValue);
// Zoom and maximize, collapse and minimize share bits: the later of a pair
// decides.
uint32_t ReadWindowFeaturesAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                     uint32_t added = 0, uint32_t removed = 0);
bool ReadWindowAutoOpenAttribute(const CQelBuildContext& context, bool defaultValue);
bool ReadWindowTitleAttribute(const CQelBuildContext& context, CString& title);

// Frames, pads, spacing.
int32_t ReadFrameStyleAttribute(const CQelBuildContext& context, int32_t defaultValue);
CRect ReadFrameSizeAttribute(const CQelBuildContext& context, const CRect& defaultValue);
CRect ReadPadAttributes(const CQelBuildContext& context, const CRect& defaultValue);
CRect ReadWhiteSpaceAttribute(const CQelBuildContext& context, const CRect& defaultValue);
CRect ReadScrollerGapAttributes(const CQelBuildContext& context, const CRect& defaultValue);
CPoint ReadIconOffsetAttributes(const CQelBuildContext& context, const CPoint& defaultValue);

// Text.
int32_t ReadTextAlignXAttribute(const CQelBuildContext& context, int32_t defaultValue);
// "text_framed" works on kEdit_NoFrame inverted.
uint32_t ReadTextOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                  uint32_t added = 0, uint32_t removed = 0);
uint32_t ReadStaticOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                    uint32_t added = 0, uint32_t removed = 0);
// A font role (kFont_*): its font, any other number the System font; the
// default when not given.
const CFontSpec* ReadFontAttribute(const CQelBuildContext& context, const char* name,
                                   const CFontSpec* defaultValue);
const CFontSpec* ReadTextFontAttribute(const CQelBuildContext& context);  // default UI font
const CFontSpec* ReadControlFontAttribute(const CQelBuildContext& context);
const CFontSpec* ReadBoldLabelFontAttribute(const CQelBuildContext& context);

// Buttons and values.
bool ReadDefaultButtonAttribute(const CQelBuildContext& context, bool defaultValue);
CNumber ReadSliderValueAttribute(const CQelBuildContext& context, CNumber defaultValue);
CNumber ReadSliderMinimumAttribute(const CQelBuildContext& context, CNumber defaultValue);
CNumber ReadSliderMaximumAttribute(const CQelBuildContext& context, CNumber defaultValue);
uint32_t ReadNumberFormatAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                   uint32_t added = 0, uint32_t removed = 0);
CNumber ReadMinorIncrementAttribute(const CQelBuildContext& context, CNumber defaultValue);
// Default: 10 times the minor increment (itself 1 by default).
CNumber ReadMajorIncrementAttribute(const CQelBuildContext& context);
// Each component given (r/c/h, g/m/s, b/y/v) is clamped to 0..255 and
// replaces that byte of the default; the flag byte stays.
CColor ReadFillColorAttribute(const CQelBuildContext& context, int which, CColor defaultValue);
uint32_t ReadAngleSliderOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                         uint32_t added = 0, uint32_t removed = 0);

// Lists and scrolling.
uint32_t ReadRadioOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                   uint32_t added = 0, uint32_t removed = 0);
uint32_t ReadComboOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                   uint32_t added = 0, uint32_t removed = 0);
uint32_t ReadListOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                  uint32_t added = 0, uint32_t removed = 0);
uint32_t ReadScrollerAttributesAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                         uint32_t added = 0, uint32_t removed = 0);
uint32_t ReadCellOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue,
                                  uint32_t added = 0, uint32_t removed = 0);

// Scale and resolution chains.
double ReadScaleXAttribute(const CQelBuildContext& context, double defaultValue);
double ReadScaleYAttribute(const CQelBuildContext& context, double defaultValue);
double ReadResolutionXAttribute(const CQelBuildContext& context, double defaultValue);
double ReadResolutionYAttribute(const CQelBuildContext& context, double defaultValue);
CPoint ReadCellCountAttributes(const CQelBuildContext& context, const CPoint& defaultValue);
CPoint ReadCellSizeAttributes(const CQelBuildContext& context, const CPoint& defaultValue);
CPoint ReadCellSpacingAttributes(const CQelBuildContext& context, const CPoint& defaultValue);

// Plain attributes: the value, else the caller's default.
CObjID ReadObjectIdAttribute(const CQelBuildContext& context, CObjID defaultValue);
CObjID ReadMessageIdAttribute(const CQelBuildContext& context, CObjID defaultValue);
CCommandID ReadItemIdAttribute(const CQelBuildContext& context, CCommandID defaultValue);
CCommandID ReadCommandIdAttribute(const CQelBuildContext& context, CCommandID defaultValue);
CMenuID ReadMenuIdAttribute(const CQelBuildContext& context, CMenuID defaultValue);
CObjID ReadToolSetAttribute(const CQelBuildContext& context, CObjID defaultValue);
CString ReadTextAttribute(const CQelBuildContext& context, const CString& defaultValue);
CString ReadTitleAttribute(const CQelBuildContext& context, const CString& defaultValue);
CString ReadLabelAttribute(const CQelBuildContext& context, const CString& defaultValue);
CString ReadButtonLabelAttribute(const CQelBuildContext& context, const CString& defaultValue);
int32_t ReadTextAlignYAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadTextTrimAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadTextWidthAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadTextCharactersAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadTextDigitsAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadTextLinesAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadMaxCharactersAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadGrowAnchorAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadMinGrowWidthAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadMaxGrowWidthAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadMinGrowLinesAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadMaxGrowLinesAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadInteriorWidthValueAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadInteriorHeightValueAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadPadWidthAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadPadHeightAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadControlSizeAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadControlOrientAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadButtonKindAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadButtonValueAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadButtonStyleValueAttribute(const CQelBuildContext& context, int32_t defaultValue);
bool ReadCancelButtonAttribute(const CQelBuildContext& context, bool defaultValue);
bool ReadTriStateAttribute(const CQelBuildContext& context, bool defaultValue);
CNumber ReadNumberValueAttribute(const CQelBuildContext& context, CNumber defaultValue);
CNumber ReadNumberMinimumAttribute(const CQelBuildContext& context, CNumber defaultValue);
CNumber ReadNumberMaximumAttribute(const CQelBuildContext& context, CNumber defaultValue);
int32_t ReadDecimalDigitsAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadSliderPositionsAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadSliderStyleAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadSliderOrientationAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadSliderTicksAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadSliderFillAttribute(const CQelBuildContext& context, int32_t defaultValue);
CNumber ReadSliderTickLocAttribute(const CQelBuildContext& context, CNumber defaultValue);
double ReadAngleOffsetAttribute(const CQelBuildContext& context, double defaultValue);
double ReadAngleRangeAttribute(const CQelBuildContext& context, double defaultValue);
double ReadPopupPosXAttribute(const CQelBuildContext& context, double defaultValue);
double ReadPopupPosYAttribute(const CQelBuildContext& context, double defaultValue);
double ReadMenuPosXAttribute(const CQelBuildContext& context, double defaultValue);
double ReadMenuPosYAttribute(const CQelBuildContext& context, double defaultValue);
int32_t ReadMaxItemsAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadScrollbarStyleAttribute(const CQelBuildContext& context, int32_t defaultValue);
CNumber ReadScrollPageAttribute(const CQelBuildContext& context, CNumber defaultValue);
CNumber ReadScrollButtonIncrementAttribute(const CQelBuildContext& context, CNumber defaultValue);
CNumber ReadScrollPageIncrementAttribute(const CQelBuildContext& context, CNumber defaultValue);
int32_t ReadTabStyleAttribute(const CQelBuildContext& context, int32_t defaultValue);
bool ReadFitInViewAttribute(const CQelBuildContext& context, bool defaultValue);
int32_t ReadFitInViewCushionAttribute(const CQelBuildContext& context, int32_t defaultValue);
double ReadZoomAttribute(const CQelBuildContext& context, double defaultValue);
double ReadZoomMinAttribute(const CQelBuildContext& context, double defaultValue);
double ReadZoomMaxAttribute(const CQelBuildContext& context, double defaultValue);
bool ReadProgressAutoHideAttribute(const CQelBuildContext& context, bool defaultValue);
bool ReadSizeLiveAttribute(const CQelBuildContext& context, bool defaultValue);
bool ReadSizeFillerAttribute(const CQelBuildContext& context, bool defaultValue);
int32_t ReadToolFrameAttribute(const CQelBuildContext& context, int32_t defaultValue);
int32_t ReadEnclosureIndexAttribute(const CQelBuildContext& context, int32_t defaultValue);
// base_resolution_x, else base_resolution, else the resolution chain; the
// local ones likewise.
double ReadBaseResolutionXAttribute(const CQelBuildContext& context, double defaultValue);
double ReadBaseResolutionYAttribute(const CQelBuildContext& context, double defaultValue);
double ReadLocalResolutionXAttribute(const CQelBuildContext& context, double defaultValue);
double ReadLocalResolutionYAttribute(const CQelBuildContext& context, double defaultValue);
// "menu_font", "menu_bar_font": default the control font's reader.
const CFontSpec* ReadMenuFontAttribute(const CQelBuildContext& context);
const CFontSpec* ReadMenuBarFontAttribute(const CQelBuildContext& context);

// "icon" as a picture set and as a picture; empty when not given.
CPictureSet ReadIconAttribute(const CQelBuildContext& context);
CPicture ReadIconPictureAttribute(const CQelBuildContext& context);

// Exchanges two views' frames (both read before either is set).
void SwapViewFrames(CView& a, CView& b);
// a + round((b - a) * sin(x * pi / 2)), half away from zero, kept within a
// and b: a position for a fraction x of an animation.
int32_t EaseBetween(int32_t a, int32_t b, double x);

}  // namespace Ormund

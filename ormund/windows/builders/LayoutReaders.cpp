/*
 * Turns the attributes of the layout node being built into typed values: flag words, rectangles,
 * points, fonts, colors, numbers, identifiers and texts. Callers pass the build context and a
 * default, and a reader answers that default when the node gives none of the names it looks up.
 * Small chain helpers do the shared work, trying names from the most general to the most specific
 * so that the last one given wins. Cushions and margins come from the context's layout record
 * instead, and frames from its ReadViewFrame. The tip reader writes into a view, and two helpers
 * at the end swap view frames and ease between integers without any context.
 */
#include "ormund/windows/builders/LayoutReaders.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

// Builds a flag word in three layers: the whole word under the base name (or the default), then
// one boolean attribute per table entry, then the caller's forced bits. With default 0x5 and the
// text options table, text_framed=true clears the inverted bit 0x4, leaving 0x1, and
// text_password=true sets 0x10, giving 0x11.
uint32_t ReadFlagWordAttribute(const CQelBuildContext& c, const char* base, const CQelFlagBit* bits,
                               size_t count, uint32_t defaultValue, uint32_t added,
                               uint32_t removed) {
  // A given base word replaces the default and is not merged with it: default 0x3 with a base of
  // 0x8 starts from 0x8.
  uint32_t value = c.GetFlags(base, defaultValue);
  for (size_t i = 0; i < count; ++i) {
    bool on = false;
    // An attribute that is not given must leave its bit as the base word has it. Treating it as
    // false would clear bits that the layout set through the base name.
    if (!c.FindBoolean(bits[i].name, on)) continue;
    if (bits[i].inverted) on = !on;
    // Entries apply in table order, so where two names share a bit the later entry decides. Keep
    // that in mind when reordering a table.
    value = on ? (value | bits[i].bit) : (value & ~bits[i].bit);
  }
  // The caller's bits come last, so no attribute can override them. Removal runs before addition:
  // a bit in both masks ends up set.
  return (value & ~removed) | added;
}

// Looks the names up from least to most specific into one variable. A find that fails leaves the
// variable alone, so the last name given wins and the default survives when none is. Default 3,
// least 5, middle not given and most 8 gives 8. A null name skips that step.
int32_t ReadIntegerChain(const CQelBuildContext& c, const char* least, const char* middle,
                         const char* most, int32_t defaultValue) {
  int32_t value = defaultValue;
  for (const char* name : {least, middle, most})
    if (name) (void)c.FindInteger(name, value);
  return value;
}

// The same chain for real numbers, with the same treatment of null names and of names that are not
// given.
double ReadRealChain(const CQelBuildContext& c, const char* least, const char* middle,
                     const char* most, double defaultValue) {
  double value = defaultValue;
  for (const char* name : {least, middle, most})
    if (name) (void)c.FindReal(name, value);
  return value;
}

// Reads four sides from up to seven names: the general one, one per axis and one per side. With
// pad=4, pad_x=6 and pad_left=9 the left side is 9, the right 6, and top and bottom 4. A side with
// none of its names given keeps its own default from d.
CRect ReadSideAttributes(const CQelBuildContext& c, const char* general, const CRect& d) {
  const std::string g(general);
  const std::string x = g + "_x", y = g + "_y";
  auto side = [&](const std::string& axis, const char* name, int32_t fallback) {
    // The side name is a temporary string. It lives until the whole call expression ends, so its
    // c_str() stays valid while the chain reads it; a pointer kept beyond this statement would
    // dangle.
    return ReadIntegerChain(c, g.c_str(), axis.c_str(), (g + "_" + name).c_str(), fallback);
  };
  return CRect(side(x, "left", d.left), side(y, "top", d.top), side(x, "right", d.right),
               side(y, "bottom", d.bottom));
}

namespace {
// Takes the table by reference to array so that the compiler supplies its length. An entry can be
// added to a table without updating a count anywhere.
template <size_t N>
uint32_t Flags(const CQelBuildContext& c, const char* base, const CQelFlagBit (&bits)[N],
               uint32_t d, uint32_t added, uint32_t removed) {
  return ReadFlagWordAttribute(c, base, bits, N, d, added, removed);
}
}  // namespace

// A single name such as view_tabstop changes one bit on top of "view_options", so a layout can
// adjust one option without restating the whole word.
uint32_t ReadViewOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                  uint32_t removed) {
  static const CQelFlagBit kBits[] = {
      {"view_invisible", kView_Invisible},
      {"view_disabled", kView_Disabled},
      {"view_target", kView_Target},
      {"view_bullseye", kView_Bullseye},
      {"view_tabstop", kView_TabStop},
      {"view_target_ring", kView_TargetRing},
      {"view_context_click", kView_ContextClick},
      {"view_invalid_on_activate", kView_InvalidOnActivate},
      {"view_draw_buffer", kView_DrawBuffer},
      {"view_draw_parts", kView_DrawParts},
      {"view_chunky_scroll", kView_ChunkyScroll},
      {"view_entire_scroll", kView_EntireScroll},
      {"view_big_coordinates", kView_BigCoordinates},
      {"view_ignore_mouse_events", kView_IgnoreMouseEvents},
      {"view_multi_on_mouse_up", kView_MultiOnMouseUp},
      {"view_no_focus_on_click", kView_NoFocusOnClick},
      {"view_no_tab_navigate", kView_NoTabNavigate},
      {"view_supress_surrenders", kView_SupressSurrenders},
  };
  return Flags(c, "view_options", kBits, d, added, removed);
}

// The binding word has no names for single bits, so it skips the table step, but it keeps the same
// order: removed bits go first, then added ones.
uint32_t ReadViewBindingAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                  uint32_t removed) {
  return (c.GetFlags("view_binding", d) & ~removed) | added;
}

int32_t ReadViewBoundsWidthAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("view_bounds_width", d);
}
int32_t ReadViewBoundsHeightAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("view_bounds_height", d);
}
CObjID ReadViewIdAttribute(const CQelBuildContext& c, CObjID d) { return c.GetObjID("view_id", d); }
int32_t ReadTipPlacementAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("tip_placement", d);
}

// Adds one tip to the view for each of the six kinds that the node gives a text for, and adds
// nothing for the others. The numbers 1 to 3 mark the tip kinds and 10 to 12 the help kinds, and
// they are passed on to AddPlacedTip as they stand.
void ReadViewTipAndHelpAttributes(const CQelBuildContext& c, CView& view) {
  static constexpr struct {
    const char* win;
    const char* plain;
    int32_t kind;
  } kKinds[] = {{"view_tip_win", "view_tip", 1},
                {"view_tip_enabled_win", "view_tip_enabled", 2},
                {"view_tip_disabled_win", "view_tip_disabled", 3},
                {"view_help_win", "view_help", 10},
                {"view_help_enabled_win", "view_help_enabled", 11},
                {"view_help_disabled_win", "view_help_disabled", 12}};
  // The placement is read once and shared by all the tips and help texts of the node; there is no
  // placement per kind.
  const int32_t placement = ReadTipPlacementAttribute(c, 0);
  for (const auto& k : kKinds) {
    CString text;
    // The name ending in _win is tried first, and the short circuit means the plain name is looked
    // up only when that one is not given. Swapping the operands would make the plain text win.
    if (c.FindString(k.win, text) || c.FindString(k.plain, text))
      (void)view.AddPlacedTip(text.ToStdString(), placement, k.kind);
  }
}

// The frame is left to the context, so that a context overriding ReadViewFrame also changes what
// this reader and the two interior readers below answer.
CRect ReadViewFrameAttributes(const CQelBuildContext& c, const CView* parent) {
  return c.ReadViewFrame(parent);
}

namespace {
// Subtracts in 64 bits because the distance between two 32-bit coordinates may not fit in 32. From
// -2000000000 to 2000000000 is 4000000000, which is cut to 2147483647. A reversed pair gives a
// negative span, not zero.
int32_t Span(int64_t from, int64_t to) {
  return static_cast<int32_t>(std::clamp<int64_t>(to - from, INT32_MIN, INT32_MAX));
}
}  // namespace

// Derived from the frame that the view would get in this parent. The attribute "interior_width"
// plays no part here; ReadInteriorWidthValueAttribute reads that one.
int32_t ReadInteriorWidthAttribute(const CQelBuildContext& c, const CView* parent) {
  const CRect r = c.ReadViewFrame(parent);
  return Span(r.left, r.right);
}
// The vertical counterpart: bottom less top of the same frame, with "interior_height" left to
// ReadInteriorHeightValueAttribute.
int32_t ReadInteriorHeightAttribute(const CQelBuildContext& c, const CView* parent) {
  const CRect r = c.ReadViewFrame(parent);
  return Span(r.top, r.bottom);
}

namespace {
// The chain rule for fields that are already in the layout record, where kLayoutSizeNotGiven marks
// an unset field. Zero counts as given: general 4, axis unset and side 0 gives 0. Testing for zero
// instead of the marker would lose such a side.
int32_t RecordChain(int32_t general, int32_t axis, int32_t side, int32_t d) {
  int32_t v = d;
  for (int32_t x : {general, axis, side})
    if (x != kLayoutSizeNotGiven) v = x;
  return v;
}
}  // namespace

// Each side falls back from its own field to its axis, then to the general cushion, then to its
// side of d. The X field serves left and right, the Y field top and bottom.
CRect ReadCushionAttributes(const CQelBuildContext& c, const CRect& d) {
  const CQelLayoutRecord& r = c.GetLayoutRecord();
  return CRect(RecordChain(r.cushion, r.cushionX, r.cushionLeft, d.left),
               RecordChain(r.cushion, r.cushionY, r.cushionTop, d.top),
               RecordChain(r.cushion, r.cushionX, r.cushionRight, d.right),
               RecordChain(r.cushion, r.cushionY, r.cushionBottom, d.bottom));
}

// Margins follow the cushion scheme, but their axis fields are named by size: marginWidth is the
// value for the left and for the right side, not their sum, and marginHeight likewise for top and
// bottom.
CRect ReadMarginAttributes(const CQelBuildContext& c, const CRect& d) {
  const CQelLayoutRecord& r = c.GetLayoutRecord();
  return CRect(RecordChain(r.margin, r.marginWidth, r.marginLeft, d.left),
               RecordChain(r.margin, r.marginHeight, r.marginTop, d.top),
               RecordChain(r.margin, r.marginWidth, r.marginRight, d.right),
               RecordChain(r.margin, r.marginHeight, r.marginBottom, d.bottom));
}

int32_t ReadWindowStyleAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("window_style", d);
}

// Zoom and maximize share bit 0x20, collapse and minimize share 0x40. The maximize and minimize
// entries stand later in the table, so they win: window_can_zoom=true with
// window_can_maximize=false leaves 0x20 clear.
uint32_t ReadWindowFeaturesAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                     uint32_t removed) {
  static const CQelFlagBit kBits[] = {
      {"window_can_close", 0x1},        {"window_can_move", 0x2},
      {"window_can_size", 0x4},         {"window_has_size_box", 0x8},
      {"window_live_resize", 0x10},     {"window_can_zoom", 0x20},
      {"window_can_collapse", 0x40},    {"window_can_maximize", 0x20},
      {"window_can_minimize", 0x40},    {"window_can_target", 0x80},
      {"window_can_bullseye", 0x100},   {"window_can_tabstop", 0x200},
      {"window_open_hidden", 0x400},    {"window_auto_delete", 0x800},
      {"window_disable_owner", 0x1000}, {"window_drop_files", 0x2000},
  };
  return Flags(c, "window_features", kBits, d, added, removed);
}

bool ReadWindowAutoOpenAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("window_auto_open", d);
}
// Reports whether a title was given and leaves the caller's string alone when not, so the caller
// can keep a title it already has.
bool ReadWindowTitleAttribute(const CQelBuildContext& c, CString& title) {
  return c.FindString("window_title", title);
}

int32_t ReadFrameStyleAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("frame_style", d);
}
// Uses the full side chain, so "frame_size" alone sets all four sides and frame_size_x or
// frame_size_left refines it. The pad and white space readers below work the same way.
CRect ReadFrameSizeAttribute(const CQelBuildContext& c, const CRect& d) {
  return ReadSideAttributes(c, "frame_size", d);
}
CRect ReadPadAttributes(const CQelBuildContext& c, const CRect& d) {
  return ReadSideAttributes(c, "pad", d);
}
CRect ReadWhiteSpaceAttribute(const CQelBuildContext& c, const CRect& d) {
  return ReadSideAttributes(c, "white_space", d);
}
// Unlike the side chains above, this has only the four side names. A bare "scroller_gap" or an
// axis form is not looked up and changes nothing.
CRect ReadScrollerGapAttributes(const CQelBuildContext& c, const CRect& d) {
  return CRect(c.GetInteger("scroller_gap_left", d.left), c.GetInteger("scroller_gap_top", d.top),
               c.GetInteger("scroller_gap_right", d.right),
               c.GetInteger("scroller_gap_bottom", d.bottom));
}
// A bare "icon_offset" moves both coordinates by the same amount, and the _x and _y names then
// replace one each. There is no middle step, hence the null name.
CPoint ReadIconOffsetAttributes(const CQelBuildContext& c, const CPoint& d) {
  return CPoint(ReadIntegerChain(c, "icon_offset", nullptr, "icon_offset_x", d.x),
                ReadIntegerChain(c, "icon_offset", nullptr, "icon_offset_y", d.y));
}

// The bare "text_align" applies to the horizontal alignment. ReadTextAlignYAttribute looks up
// "text_align_y" alone, so the general name never reaches the vertical one.
int32_t ReadTextAlignXAttribute(const CQelBuildContext& c, int32_t d) {
  return ReadIntegerChain(c, "text_align", nullptr, "text_align_x", d);
}

// Entry text_framed is inverted: its bit 0x4 is set when the attribute is false. Code testing the
// resulting word must read 0x4 as the absence of the frame.
uint32_t ReadTextOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                  uint32_t removed) {
  static const CQelFlagBit kBits[] = {
      {"text_multi_line", 0x1},       {"text_auto_grow", 0x2},     {"text_framed", 0x4, true},
      {"text_read_only", 0x8},        {"text_password", 0x10},     {"text_can_scroll", 0x20},
      {"text_return_is_enter", 0x40}, {"text_ignore_fkeys", 0x80}, {"text_no_range_alert", 0x100},
  };
  return Flags(c, "text_options", kBits, d, added, removed);
}

uint32_t ReadStaticOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                    uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"static_wrap", 0x1}, {"static_group_title", 0x2}};
  return Flags(c, "static_options", kBits, d, added, removed);
}

// The attribute holds a font role number, which FontForRole turns into a font. The default is used
// only when the attribute is not given; for a given role the answer is whatever FontForRole
// returns, with no second fallback to d.
const CFontSpec* ReadFontAttribute(const CQelBuildContext& c, const char* name,
                                   const CFontSpec* d) {
  int32_t role = 0;
  return c.FindInteger(name, role) ? FontForRole(role) : d;
}
const CFontSpec* ReadTextFontAttribute(const CQelBuildContext& c) {
  return ReadFontAttribute(c, "text_font", FontForRole(kFont_UI));
}
const CFontSpec* ReadControlFontAttribute(const CQelBuildContext& c) {
  return ReadFontAttribute(c, "control_font", FontForRole(kFont_UI));
}
// Falls back to the bold interface role, whereas the text and control font readers fall back to
// the regular one.
const CFontSpec* ReadBoldLabelFontAttribute(const CQelBuildContext& c) {
  return ReadFontAttribute(c, "bold_label_font", FontForRole(kFont_UIBold));
}

// Accepts two names, and "default_button" beats "ok_button": with ok_button=true and
// default_button=false the answer is false.
bool ReadDefaultButtonAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("default_button", c.GetBoolean("ok_button", d));
}

namespace {
// The inner lookup supplies the default of the outer one, so the most specific name wins, then the
// general one, then d. Both lookups are made in every case.
CNumber NumberChain(const CQelBuildContext& c, const char* least, const char* most, CNumber d) {
  return c.GetNumber(most, c.GetNumber(least, d));
}
}  // namespace

// A slider accepts the general number names as well as its own. With number_value=3 and
// slider_value=7 it reads 7, and with only the first given it reads 3. Its minimum and maximum
// follow the same rule.
CNumber ReadSliderValueAttribute(const CQelBuildContext& c, CNumber d) {
  return NumberChain(c, "number_value", "slider_value", d);
}
CNumber ReadSliderMinimumAttribute(const CQelBuildContext& c, CNumber d) {
  return NumberChain(c, "number_minimum", "slider_minimum", d);
}
CNumber ReadSliderMaximumAttribute(const CQelBuildContext& c, CNumber d) {
  return NumberChain(c, "number_maximum", "slider_maximum", d);
}

uint32_t ReadNumberFormatAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                   uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"decimal_number", 0x1},
                                      {"decimal_fixed", 0x2},
                                      {"integer_pad", 0x4},
                                      {"show_plus", 0x8},
                                      {"wrap_around", 0x10}};
  return Flags(c, "number_format", kBits, d, added, removed);
}

CNumber ReadMinorIncrementAttribute(const CQelBuildContext& c, CNumber d) {
  return NumberChain(c, "increment", "minor_increment", d);
}
// Without a "major_increment" the step is ten times the minor one, so it follows whatever the node
// gave for that. Nothing given means 1 and 10; increment=2 with minor_increment=3 means 3 and 30.
CNumber ReadMajorIncrementAttribute(const CQelBuildContext& c) {
  const CNumber minor = ReadMinorIncrementAttribute(c, CNumber(1));
  return c.GetNumber("major_increment", CNumber(minor.fValue * 10));
}

// Reads the color numbered by which from names such as color1_r. Each component has three names,
// and the last one given in its row wins. A component with none given keeps its value from d, so a
// layout can change one part of a color.
CColor ReadFillColorAttribute(const CQelBuildContext& c, int which, CColor d) {
  const std::string p = "color" + std::to_string(which) + "_";
  static constexpr const char* kNames[3][3] = {{"h", "c", "r"}, {"s", "m", "g"}, {"v", "y", "b"}};
  CColor color = d;
  for (int component = 0; component < 3; ++component) {
    int32_t value = 0;
    bool given = false;
    // The lookup must stay on the left of the ||. With given first, the short circuit would stop
    // at the first name found and later names in the row could no longer override it.
    for (const char* n : kNames[component]) given = c.FindInteger((p + n).c_str(), value) || given;
    if (!given) continue;
    // Clamped while still signed: -5 becomes 0 and 300 becomes 255. Converting to unsigned first
    // would turn -5 into a huge number.
    const uint32_t byte = static_cast<uint32_t>(std::clamp(value, 0, 255));
    if (component == 0) color.SetRed(byte);
    if (component == 1) color.SetGreen(byte);
    if (component == 2) color.SetBlue(byte);
  }
  return color;
}

uint32_t ReadAngleSliderOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                         uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"angle_slider_clockwise", 0x1},
                                      {"angle_slider_bidirectional", 0x2},
                                      {"angle_slider_pin_value", 0x4}};
  return Flags(c, "angle_slider_options", kBits, d, added, removed);
}

uint32_t ReadRadioOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                   uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"radio_custom_items", 0x1}, {"radio_report_all", 0x2}};
  return Flags(c, "radio_options", kBits, d, added, removed);
}
uint32_t ReadComboOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                   uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"combo_editable", 0x1}, {"combo_custom_items", 0x2}};
  return Flags(c, "combo_options", kBits, d, added, removed);
}
uint32_t ReadListOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                  uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"list_multi_select", 0x1},
                                      {"list_contiguous_select", 0x2},
                                      {"list_track_select", 0x4},
                                      {"list_track_range", 0x8},
                                      {"list_deselect_outside", 0x10}};
  return Flags(c, "list_options", kBits, d, added, removed);
}
// Despite the doubled word in its name this is an ordinary flag word reader: "scroller_attributes"
// gives the whole word and the five names below adjust single bits.
uint32_t ReadScrollerAttributesAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                         uint32_t removed) {
  static const CQelFlagBit kBits[] = {{"scroller_horizontal_bar", 0x1},
                                      {"scroller_vertical_bar", 0x2},
                                      {"scroller_size_box", 0x4},
                                      {"scroller_well_frame", 0x8},
                                      {"scroller_autohide_scrollbars", 0x10}};
  return Flags(c, "scroller_attributes", kBits, d, added, removed);
}
uint32_t ReadCellOptionsAttribute(const CQelBuildContext& c, uint32_t d, uint32_t added,
                                  uint32_t removed) {
  static const CQelFlagBit kBits[] = {
      {"cell_flow_right", 0x1},         {"cell_one_dimension", 0x2}, {"cell_size_variable", 0x4},
      {"cell_variable_resizes", 0x8},   {"cell_fill_empty", 0x10},   {"cell_multi_select", 0x20},
      {"cell_contiguous_select", 0x40}, {"cell_track_select", 0x80}, {"cell_track_range", 0x100},
      {"cell_deselect_outside", 0x200},
  };
  return Flags(c, "cell_options", kBits, d, added, removed);
}

// One "scale" serves both axes until an axis name replaces it: scale=2 with scale_y=0.5 gives 2
// across and 0.5 down.
double ReadScaleXAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, "scale", nullptr, "scale_x", d);
}
double ReadScaleYAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, "scale", nullptr, "scale_y", d);
}
// This result is also the fallback of the base and local resolution readers further down, so a
// change to its names or order changes those too.
double ReadResolutionXAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, "resolution", nullptr, "resolution_x", d);
}
double ReadResolutionYAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, "resolution", nullptr, "resolution_y", d);
}

namespace {
// The two-coordinate form of the chain: the bare name fills both coordinates, then _x and _y
// override one each. With cell_count=3 and cell_count_y=5 the point is (3, 5). Cell count, size
// and spacing share it.
CPoint PointChain(const CQelBuildContext& c, const std::string& g, const CPoint& d) {
  return CPoint(ReadIntegerChain(c, g.c_str(), nullptr, (g + "_x").c_str(), d.x),
                ReadIntegerChain(c, g.c_str(), nullptr, (g + "_y").c_str(), d.y));
}
}  // namespace

CPoint ReadCellCountAttributes(const CQelBuildContext& c, const CPoint& d) {
  return PointChain(c, "cell_count", d);
}
CPoint ReadCellSizeAttributes(const CQelBuildContext& c, const CPoint& d) {
  return PointChain(c, "cell_size", d);
}
CPoint ReadCellSpacingAttributes(const CQelBuildContext& c, const CPoint& d) {
  return PointChain(c, "cell_spacing", d);
}

CObjID ReadObjectIdAttribute(const CQelBuildContext& c, CObjID d) {
  return c.GetObjID("object_id", d);
}
CObjID ReadMessageIdAttribute(const CQelBuildContext& c, CObjID d) {
  return c.GetObjID("message_id", d);
}
// An item identifier has the same type as a command identifier but its own name; neither reader
// falls back to the other's attribute.
CCommandID ReadItemIdAttribute(const CQelBuildContext& c, CCommandID d) {
  return c.GetCommandID("item_id", d);
}
CCommandID ReadCommandIdAttribute(const CQelBuildContext& c, CCommandID d) {
  return c.GetCommandID("command_id", d);
}
CMenuID ReadMenuIdAttribute(const CQelBuildContext& c, CMenuID d) {
  return c.GetMenuID("menu_id", d);
}
CObjID ReadToolSetAttribute(const CQelBuildContext& c, CObjID d) {
  return c.GetObjID("tool_set", d);
}
int32_t ReadTextAlignYAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("text_align_y", d);
}
int32_t ReadTextTrimAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("text_trim", d);
}
int32_t ReadTextWidthAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("text_width", d);
}
int32_t ReadTextCharactersAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("text_characters", d);
}
int32_t ReadTextDigitsAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("text_digits", d);
}
int32_t ReadTextLinesAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("text_lines", d);
}
int32_t ReadMaxCharactersAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("max_characters", d);
}
int32_t ReadGrowAnchorAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("grow_anchor", d);
}
int32_t ReadMinGrowWidthAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("min_grow_width", d);
}
int32_t ReadMaxGrowWidthAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("max_grow_width", d);
}
int32_t ReadMinGrowLinesAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("min_grow_lines", d);
}
int32_t ReadMaxGrowLinesAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("max_grow_lines", d);
}
// Reads the attribute as the node gives it, without computing a frame; ReadInteriorWidthAttribute
// is the one that derives a width from the frame.
int32_t ReadInteriorWidthValueAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("interior_width", d);
}
int32_t ReadInteriorHeightValueAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("interior_height", d);
}
// A name apart from the pad side chain: ReadPadAttributes looks up pad_x and never "pad_width", so
// setting one does not affect the other.
int32_t ReadPadWidthAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("pad_width", d);
}
int32_t ReadPadHeightAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("pad_height", d);
}
int32_t ReadControlSizeAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("control_size", d);
}
int32_t ReadControlOrientAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("control_orient", d);
}
int32_t ReadButtonKindAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("button_kind", d);
}
int32_t ReadButtonValueAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("button_value", d);
}
int32_t ReadButtonStyleValueAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("button_style", d);
}
bool ReadCancelButtonAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("cancel_button", d);
}
bool ReadTriStateAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("tri_state", d);
}
// Looks up the general name alone. A "slider_value" is not seen here, so sliders need
// ReadSliderValueAttribute; the same holds for the minimum and maximum.
CNumber ReadNumberValueAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("number_value", d);
}
CNumber ReadNumberMinimumAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("number_minimum", d);
}
CNumber ReadNumberMaximumAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("number_maximum", d);
}
int32_t ReadDecimalDigitsAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("decimal_digits", d);
}
int32_t ReadSliderPositionsAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("slider_positions", d);
}
int32_t ReadSliderStyleAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("slider_style", d);
}
int32_t ReadSliderOrientationAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("slider_orientation", d);
}
int32_t ReadSliderTicksAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("slider_ticks", d);
}
int32_t ReadSliderFillAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("slider_fill", d);
}
CNumber ReadSliderTickLocAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("slider_tick_loc", d);
}
double ReadAngleOffsetAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("angle_offset", d);
}
double ReadAngleRangeAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("angle_range", d);
}
double ReadPopupPosXAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("popup_pos_x", d);
}
double ReadPopupPosYAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("popup_pos_y", d);
}
double ReadMenuPosXAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("menu_pos_x", d);
}
double ReadMenuPosYAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("menu_pos_y", d);
}
int32_t ReadMaxItemsAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("max_items", d);
}
int32_t ReadScrollbarStyleAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("scrollbar_style", d);
}
CNumber ReadScrollPageAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("scroll_page", d);
}
CNumber ReadScrollButtonIncrementAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("scroll_button_increment", d);
}
CNumber ReadScrollPageIncrementAttribute(const CQelBuildContext& c, CNumber d) {
  return c.GetNumber("scroll_page_increment", d);
}
int32_t ReadTabStyleAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("tab_style", d);
}
bool ReadFitInViewAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("fit_in_view", d);
}
// Read on its own, whether or not "fit_in_view" is on; the caller combines the two.
int32_t ReadFitInViewCushionAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("fit_in_view_cushion", d);
}
// The zoom and its two limits are independent lookups, and the zoom is returned as given, not held
// between the limits.
double ReadZoomAttribute(const CQelBuildContext& c, double d) { return c.GetReal("zoom", d); }
double ReadZoomMinAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("zoom_min", d);
}
double ReadZoomMaxAttribute(const CQelBuildContext& c, double d) {
  return c.GetReal("zoom_max", d);
}
bool ReadProgressAutoHideAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("progress_auto_hide", d);
}
bool ReadSizeLiveAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("size_live", d);
}
bool ReadSizeFillerAttribute(const CQelBuildContext& c, bool d) {
  return c.GetBoolean("size_filler", d);
}
int32_t ReadToolFrameAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("tool_frame", d);
}
int32_t ReadEnclosureIndexAttribute(const CQelBuildContext& c, int32_t d) {
  return c.GetInteger("enclosure_index", d);
}
// Text, title, label and button label are four separate names without fallback between them. A
// pane that accepts more than one must chain the calls itself, passing one result as the next
// default.
CString ReadTextAttribute(const CQelBuildContext& c, const CString& d) {
  return c.GetString("text", d);
}
CString ReadTitleAttribute(const CQelBuildContext& c, const CString& d) {
  return c.GetString("title", d);
}
CString ReadLabelAttribute(const CQelBuildContext& c, const CString& d) {
  return c.GetString("label", d);
}
CString ReadButtonLabelAttribute(const CQelBuildContext& c, const CString& d) {
  return c.GetString("button_label", d);
}
// The plain resolution is the default of this chain, so the full order is base_resolution_x,
// base_resolution, resolution_x, resolution, then d. Any base name beats any plain one:
// resolution_x=144 with base_resolution=96 gives 96. The null name leaves the least specific step
// empty, as the default already covers it.
double ReadBaseResolutionXAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, nullptr, "base_resolution", "base_resolution_x",
                       ReadResolutionXAttribute(c, d));
}
double ReadBaseResolutionYAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, nullptr, "base_resolution", "base_resolution_y",
                       ReadResolutionYAttribute(c, d));
}
// Has the same shape as the base resolution but does not consult it: a node giving only
// "base_resolution" leaves the local one at the plain resolution or d.
double ReadLocalResolutionXAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, nullptr, "local_resolution", "local_resolution_x",
                       ReadResolutionXAttribute(c, d));
}
double ReadLocalResolutionYAttribute(const CQelBuildContext& c, double d) {
  return ReadRealChain(c, nullptr, "local_resolution", "local_resolution_y",
                       ReadResolutionYAttribute(c, d));
}
// Falls back to the control font, so "control_font" alone also changes menus; with neither given
// the regular interface font is used.
const CFontSpec* ReadMenuFontAttribute(const CQelBuildContext& c) {
  return ReadFontAttribute(c, "menu_font", ReadControlFontAttribute(c));
}
// Goes straight to the control font and skips "menu_font": a node that sets only that one leaves
// its menu bar font unchanged.
const CFontSpec* ReadMenuBarFontAttribute(const CQelBuildContext& c) {
  return ReadFontAttribute(c, "menu_bar_font", ReadControlFontAttribute(c));
}

// This reader and the next use the same attribute "icon", once as a picture set and once as a
// single picture. The caller picks the form it needs.
CPictureSet ReadIconAttribute(const CQelBuildContext& c) { return c.GetPictureSet("icon"); }
CPicture ReadIconPictureAttribute(const CQelBuildContext& c) { return c.GetPicture("icon"); }

// Both frames are copied before either view is changed; otherwise the second call would hand back
// the frame just set. The coordinates are exchanged as they are, without conversion, which suits
// views in the same parent, since a frame is in its parent's coordinates.
void SwapViewFrames(CView& a, CView& b) {
  const CRect fa = a.GetFrame();
  const CRect fb = b.GetFrame();
  a.SetFrame(fb);
  b.SetFrame(fa);
}

// Moves from a towards b along a quarter sine wave, quickly at first and slowly near the end, as x
// goes from 0 to 1. From 10 to 20 at x=0.5 the sine is about 0.707, the step 7.07 rounds to 7 and
// the result is 17.
int32_t EaseBetween(int32_t a, int32_t b, double x) {
  // Computed in doubles because b - a could overflow a 32-bit integer when the two are far apart.
  const double span = double(b) - double(a);
  const double eased = span * std::sin(x * 1.5707963705062866);
  // Rounds to the nearest whole number with halves going away from zero: 2.5 becomes 3 and -2.5
  // becomes -3. Using floor(eased + 0.5) for both signs would turn -2.5 into -2.
  const double rounded = eased >= 0 ? std::floor(eased + 0.5) : -std::floor(0.5 - eased);
  const double v = std::clamp(double(a) + rounded, double(std::min(a, b)), double(b));
  return static_cast<int32_t>(std::max(v, double(a)));
}

}  // namespace Ormund

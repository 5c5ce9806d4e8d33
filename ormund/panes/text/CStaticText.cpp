/*
 * Draws a localised label, measures it, and passes shortcuts and scrub drags on to panes found by
 * id. Setters store a value and ask for a redraw, and several also drop the cached size, which
 * Measure fills again on demand. A drag runs from PrimaryMouseDown through a tracker whose hooks
 * send begin, step and end to the target's edit field. The builder fills missing sizes in the
 * layout record by rules close to Measure's, so a change to one usually concerns the other.
 */
#include "ormund/panes/text/CStaticText.h"

#include <algorithm>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/tracking/CViewTracker.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

// Every measurement and drawing of the label passes the port's flag 1.
constexpr uint32_t kLabelTextFlags = 1;
// The visual style's text colour property.
constexpr int32_t kThemePropertyTextColor = 3803;
// Wrapped labels narrower than this are measured at kWrapMeasureWidth.
constexpr int32_t kNarrowWrapWidth = 16;
constexpr int32_t kWrapMeasureWidth = 256;

int32_t LineHeight(CSystemPort& port, const CFontSpec& font) {
  const CFontMetrics metrics(port, font);
  return metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
}

// The prefix flag joins only for a label with a hotkey, as in Draw, so mnemonic marks count the
// same in measuring and drawing.
uint32_t MeasureFlags(bool hotkey) { return kLabelTextFlags | (hotkey ? kTextPrefixes : 0u); }

// The fallback is a static, so the returned reference stays valid after the call when the node
// gives no font.
const CFontSpec& FontOrDefault(const CFontSpec* font) {
  static const CFontSpec kNone;
  return font ? *font : kNone;
}

}  // namespace

CStaticText::CStaticText(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0) | kView_InvalidOnActivate,
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      fText(ReadTextAttribute(context, CString())),
      fFont(FontOrDefault(ReadTextFontAttribute(context))),
      fAlignX(ReadTextAlignXAttribute(context, 0)),
      fAlignY(ReadTextAlignYAttribute(context, 0)),
      fTrim(ReadTextTrimAttribute(context, kTrim_None)),
      fHotkeyID(context.GetObjID("hotkey_id")),
      fScrubID(context.GetObjID("scrub_id")) {
  const uint32_t options = ReadStaticOptionsAttribute(context, 0);
  fWrap = options & kStatic_Wrap;
  fGroupTitle = options & kStatic_GroupTitle;
  // Localised before ApplyHotkey, which takes the mnemonic from the text as it will be shown.
  fText.Localize();
  ApplyHotkey();
}

CStaticText::CStaticText(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, const CString& text, const CFontSpec& font, int32_t alignX,
                         int32_t alignY, bool wrap, bool groupTitle, int32_t trim, CObjID hotkeyID,
                         CObjID scrubID)
    : CPane(CPaneParent(parent), frame, options | kView_InvalidOnActivate, binding, id),
      fText(text),
      fFont(font),
      fAlignX(alignX),
      fAlignY(alignY),
      fTrim(trim),
      fHotkeyID(hotkeyID),
      fScrubID(scrubID),
      fWrap(wrap),
      fGroupTitle(groupTitle) {
  fText.Localize();
  ApplyHotkey();
}

CStaticText::~CStaticText() = default;

// Without a hotkey id the shortcut key is left as it is. Clearing it is done by SetHotkeyID, which
// sets it to 0.
void CStaticText::ApplyHotkey() {
  if (!fHotkeyID.IsNone()) SetShortcutKey(fText.GetMnemonic());
}

// ---- Setters ----

void CStaticText::SetText(const CString& text, bool redraw) {
  fText = text;
  fText.Localize();
  fSizeValid = false;
  // The new text may carry another mnemonic, so the shortcut is taken from it again.
  ApplyHotkey();
  RedrawUncovered(redraw);
}

void CStaticText::SetFont(const CFontSpec& font, bool redraw) {
  fFont = font;
  fSizeValid = false;
  RedrawUncovered(redraw);
}

void CStaticText::SetAlignX(int32_t align, bool redraw) {
  if (align == fAlignX) return;
  fAlignX = align;
  fSizeValid = false;
  RedrawUncovered(redraw);
}

void CStaticText::SetAlignY(int32_t align, bool redraw) {
  if (align == fAlignY) return;
  fAlignY = align;
  fSizeValid = false;
  RedrawUncovered(redraw);
}

void CStaticText::SetTrim(int32_t trim, bool redraw) {
  if (trim == fTrim) return;
  // The cached size stays valid, since Measure does not read the trim.
  fTrim = trim;
  RedrawUncovered(redraw);
}

void CStaticText::SetHotkeyID(CObjID id, bool redraw) {
  fHotkeyID = id;
  // Gaining or losing the hotkey switches the prefix flag in Measure, which can change the text's
  // width.
  fSizeValid = false;
  SetShortcutKey(id.IsNone() ? 0 : fText.GetMnemonic());
  RedrawUncovered(redraw);
}

void CStaticText::SetScrubID(CObjID id, bool redraw) {
  fScrubID = id;
  RedrawUncovered(redraw);
}

void CStaticText::SetWrap(bool wrap, bool redraw) {
  fWrap = wrap;
  fSizeValid = false;
  RedrawUncovered(redraw);
}

void CStaticText::SetGroupTitle(bool groupTitle, bool redraw) {
  fGroupTitle = groupTitle;
  RedrawUncovered(redraw);
}

// ---- Links ----

CPane* CStaticText::FindLinked(CObjID id) const {
  CView* parent = GetSuperView();
  if (id.IsNone() || !parent) return nullptr;
  auto* self = const_cast<CStaticText*>(this);
  // An ancestor with the id that is no CPane fails the cast, and the search goes on below the
  // parent.
  if (auto* ancestor = dynamic_cast<CPane*>(self->FindSuperViewByID(id, true))) return ancestor;
  return dynamic_cast<CPane*>(parent->FindSubViewByID(id, true));
}

CPane* CStaticText::GetHotkeyTarget() const { return FindLinked(fHotkeyID); }

CPane* CStaticText::GetScrubTarget() const { return FindLinked(fScrubID); }

bool CStaticText::CanScrub() const {
  CPane* target = GetScrubTarget();
  return target && target->IsVisible() && target->IsActive() && target->IsViewEnabled() &&
         target->HasActiveEditField();
}

bool CStaticText::ActivateByShortcut(CKeyboardMessage* message) {
  CPane* target = GetHotkeyTarget();
  return target && target->ActivateByShortcut(message);
}

// ---- Measurement ----

CPoint CStaticText::Measure() const {
  CWindow* window = GetWindow();
  CSystemPort* port = GetPort();
  // Without a window or port the stored size is returned even if it is out of date: (0, 0) before
  // the first measurement, the last measured size after it.
  if (fSizeValid || !window || !port) return fPreferredSize;
  const int32_t line = LineHeight(*port, fFont);
  const uint32_t flags = MeasureFlags(!fHotkeyID.IsNone());
  // Draw leaves one pixel free at each side, so a frame 102 wide wraps its text at 100. The same 2
  // pixels are added back to the measured width.
  const int32_t width = GetFrame().Width() - 2;
  if (fWrap) {
    // A frame 18 wide leaves 16, which is not above the limit, so the text is measured at 256. A
    // frame 19 wide leaves 17, and that is used.
    const int32_t at = width > kNarrowWrapWidth ? width : kWrapMeasureWidth;
    const CPoint box = port->MeasureTextBox(fText, fFont, at, flags | kTextWordBreak);
    fPreferredSize = CPoint(box.x + 2, box.y);
  } else {
    fPreferredSize = CPoint(port->MeasureText(fText, fFont, flags) + 2, line);
  }
  // A wrapped box lower than one line, as an empty text may give, still counts as one line.
  fPreferredSize.y = std::max(fPreferredSize.y, line);
  fSizeValid = true;
  return fPreferredSize;
}

// ---- Drawing ----

void CStaticText::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  // Working copies, because the theme's colour goes into the font and the truncation into the
  // text, while the members keep the full values.
  CString text(fText);
  CFontSpec font(fFont);
  CRect frame = GetBounds();
  uint32_t flags = kLabelTextFlags;
  const bool enabled = IsActive() && IsViewEnabled();
  CWindow* window = GetWindow();
  if (fGroupTitle && window) {
    CThemeData theme;
    theme.ConstructForWindow(window->GetHandle(), kThemeClassButton);
    // An enabled group title without an open theme keeps its font's own colour. A disabled one is
    // greyed with or without a theme.
    if (theme.IsOpen() && enabled)
      font.SetTextColor(
          theme.GetColor(kThemePartGroupBox, kThemeStateNormal, kThemePropertyTextColor));
    else if (!enabled)
      flags |= kTextGray;
  } else if (!enabled) {
    flags |= kTextGray;
  }
  if (!fHotkeyID.IsNone()) flags |= kTextPrefixes;
  // Mnemonic marks are also hidden when there is no window to ask about its cues.
  if (!window || !window->AreAcceleratorCuesShown()) flags |= kTextHidePrefixes;
  frame.left += 1;
  frame.right -= 1;

  // The background has to be laid down before the text. With a draw buffer the label erases the
  // region itself, otherwise DrawBehind supplies what lies under it.
  if (UsesDrawBuffer()) {
    CInk ink;
    GetBackgroundInk(ink, nullptr);
    port->EraseRegion(area.GetRegion(), ink);
  } else {
    DrawBehind(area);
  }

  // A wrapped label uses neither the trim nor the vertical alignment.
  if (fWrap) {
    port->DrawTextBox(text, frame, font, fAlignX, flags | kTextWordBreak);
    return;
  }
  // Cut to the width inside the side pixels and with the flags used for drawing, so the shortened
  // text is measured as it is drawn.
  if (fTrim != kTrim_None) port->TruncateText(text, font, frame.Width(), fTrim, flags);
  port->DrawTextClipped(text, frame, font, fAlignX, fAlignY, flags);
}

// ---- Scrubbing ----

bool CStaticText::CanScrubHere() const { return IsActive() && IsViewEnabled() && CanScrub(); }

void CStaticText::AdjustCursor(const CMouseEvent&) {
  if (!CanScrubHere()) {
    GetArrowCursor()->Set();
    return;
  }
  // Without its picture (no resource) the pointer keeps what it shows.
  try {
    GetSystemCursor25066()->Set();
  } catch (const CSystemError&) {
  }
}

bool CStaticText::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!CanScrubHere()) return false;
  // A slider's label reports the resting drag as its slider does.
  const uint32_t options = (GetViewFlags() & kViewSliderPart) ? kTrack_Idle : 0u;
  // The tracker is a local object, so the whole drag has to run inside TrackWithMode, which calls
  // the hooks below.
  CViewTracker tracker(this, 0, options);
  tracker.TrackWithMode(event, 0);
  return true;
}

bool CStaticText::TrackCanStart(CViewTracker* tracker) {
  // Each hook looks the target up again instead of keeping a pointer, so a target that disappears
  // during the drag is skipped.
  if (CPane* target = GetScrubTarget())
    target->ForwardToEditField(tracker->GetCurrentEvent(), 0, kScrubBegin);
  return true;
}

bool CStaticText::TrackContinue(CViewTracker* tracker, bool, bool modifiersChanged) {
  // Counts the horizontal distance since the previous event, not since the press: moving from x 40
  // to 43 gives 3, then back to 41 gives -2.
  const int32_t steps =
      tracker->GetCurrentEvent().GetPoint().x - tracker->GetPreviousEvent().GetPoint().x;
  // A modifier change is forwarded even with 0 steps. A purely vertical move with unchanged
  // modifiers sends nothing.
  if (CPane* target = GetScrubTarget())
    if (modifiersChanged || steps != 0)
      target->ForwardToEditField(tracker->GetCurrentEvent(), steps, kScrubStep);
  return true;
}

bool CStaticText::TrackTimeHook(CViewTracker*, double) {
  if (CPane* target = GetScrubTarget()) {
    // The message carries this label and its id but is passed up from the target pane.
    CValueMessage resting(this, GetID(), kValueIdle);
    (void)target->PassValueUp(&resting);  // a report; nobody has to take it
  }
  return true;
}

void CStaticText::TrackEnded(CViewTracker* tracker, bool) {
  // An aborted drag sends the end as well, so a begun scrub is closed in both cases.
  if (CPane* target = GetScrubTarget())
    target->ForwardToEditField(tracker->GetCurrentEvent(), 0, kScrubEnd);
}

// ---- Builder ----

namespace {
CPaneBuilder<CStaticText> gStaticTextBuilder;
}  // namespace

CPaneBuilder<CStaticText>& StaticTextBuilder() { return gStaticTextBuilder; }

CView* CPaneBuilder<CStaticText>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CStaticText(parent, context);
}

void CPaneBuilder<CStaticText>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Without a root or its port nothing can be measured, and missing sizes reach the base builder
  // unfilled.
  CSystemPort* port = root ? root->GetPort() : nullptr;
  const bool widthMissing = r.width == kLayoutSizeNotGiven;
  const bool heightMissing = r.height == kLayoutSizeNotGiven;
  if (port && (widthMissing || heightMissing)) {
    // Read and localised just as the constructor does it, so the text measured here is the one the
    // label will draw.
    CString text = ReadTextAttribute(context, CString());
    text.Localize();
    const CFontSpec font = FontOrDefault(ReadTextFontAttribute(context));
    const bool wrap = ReadStaticOptionsAttribute(context, 0) & kStatic_Wrap;
    const bool hotkey = !context.GetObjID("hotkey_id").IsNone();
    const int32_t line = LineHeight(*port, font);
    const uint32_t flags = MeasureFlags(hotkey);
    int32_t height = line;
    // With no width given, wrapped text is measured at 256, and that one box settles both width
    // and height.
    if (widthMissing) {
      int32_t width;
      if (wrap) {
        const CPoint box =
            port->MeasureTextBox(text, font, kWrapMeasureWidth, flags | kTextWordBreak);
        width = box.x + 2;
        height = std::max(box.y, line);
      } else {
        width = port->MeasureText(text, font, flags) + 2;
      }
      // Added in 64 bits, so a large pad cannot overflow the sum before it is turned back into a
      // layout value.
      r.width = SaturatedLayoutValue(int64_t(width) + ReadPadWidthAttribute(context, 0));
    } else if (wrap) {
      // The width is given here, so it is the height that is missing.
      const CFontMetrics metrics(*port, font);
      // The given width is used for wrapping only when it exceeds two of the widest characters
      // plus the 2 side pixels. With a widest character of 12 it must be at least 27, otherwise
      // the height stays one line.
      if (2 * int64_t(metrics.fMaxCharWidth) + 2 < r.width) {
        const CPoint box = port->MeasureTextBox(text, font, r.width - 2, flags | kTextWordBreak);
        height = std::max(box.y, line);
      }
    }
    if (heightMissing)
      r.height = SaturatedLayoutValue(int64_t(height) + ReadPadHeightAttribute(context, 0));
  }
  // Runs last and in every case, so the base sees the measured sizes.
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

}  // namespace Ormund

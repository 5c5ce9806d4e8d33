// The framework's label: a pane that draws one text (a line, a word-wrapped
// block or a group-box title) in its own font and alignment through the
// window's port. Its hotkey link turns the text's mnemonic into a window
// shortcut that activates another pane; its scrub link lets a horizontal
// drag on the label step another pane's numeric field.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

// "static_options" bits.
inline constexpr uint32_t kStatic_Wrap = 0x1;
inline constexpr uint32_t kStatic_GroupTitle = 0x2;

// "text_trim": where a one-line text too wide for the label loses letters.
inline constexpr int32_t kTrim_None = 0;
inline constexpr int32_t kTrim_Start = 1;
inline constexpr int32_t kTrim_Middle = 2;
inline constexpr int32_t kTrim_End = 3;

class CStaticText : public CPane {
 public:
  // From a layout node ("text", "text_font", "text_align_x", "text_align_y",
  // "text_trim", "hotkey_id", "scrub_id", "static_options").
  CStaticText(CView* parent, const CQelBuildContext& context);
  // Given values; the text is localised. A hotkey id makes the text's
  // mnemonic the pane's shortcut key.
  CStaticText(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              const CString& text, const CFontSpec& font, int32_t alignX, int32_t alignY, bool wrap,
              bool groupTitle, int32_t trim = kTrim_None, CObjID hotkeyID = CObjID(),
              CObjID scrubID = CObjID());
  ~CStaticText() override;

  // Each setter ends by redrawing the label, at once when redraw is set.
  virtual void SetText(const CString& text, bool redraw);
  virtual void SetFont(const CFontSpec& font, bool redraw);
  // The same value again changes and redraws nothing.
  virtual void SetAlignX(int32_t align, bool redraw);
  virtual void SetAlignY(int32_t align, bool redraw);
  virtual void SetTrim(int32_t trim, bool redraw);
  virtual void SetHotkeyID(CObjID id, bool redraw);
  virtual void SetScrubID(CObjID id, bool redraw);
  virtual void SetWrap(bool wrap, bool redraw);
  virtual void SetGroupTitle(bool groupTitle, bool redraw);
  // The linked panes, looked up afresh: the nearest ancestor with the id,
  // else the first descendant of the parent with it.
  [[nodiscard]] virtual CPane* GetHotkeyTarget() const;
  [[nodiscard]] virtual CPane* GetScrubTarget() const;
  // A scrub target that is shown, active, enabled and holds an edit field.
  [[nodiscard]] virtual bool CanScrub() const;

  const CString& GetText() const { return fText; }
  const CFontSpec& GetTextFont() const { return fFont; }
  int32_t GetAlignX() const { return fAlignX; }
  int32_t GetAlignY() const { return fAlignY; }
  int32_t GetTrim() const { return fTrim; }
  CObjID GetHotkeyID() const { return fHotkeyID; }
  CObjID GetScrubID() const { return fScrubID; }
  bool IsWrapped() const { return fWrap; }
  bool IsGroupTitle() const { return fGroupTitle; }

  // The measured size, (0, 0) until the label is in a window.
  CPoint GetMinimumSize() const override { return Measure(); }
  CPoint GetPreferredSize() const override { return Measure(); }
  void Draw(const CDrawArea& area) override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool TrackCanStart(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiersChanged) override;
  bool TrackTimeHook(CViewTracker* tracker, double time) override;
  void TrackEnded(CViewTracker* tracker, bool aborted) override;
  // The hotkey target's answer; false without one.
  bool ActivateByShortcut(CKeyboardMessage* message) override;

 private:
  CPoint Measure() const;
  [[nodiscard]] CPane* FindLinked(CObjID id) const;
  void ApplyHotkey();
  bool CanScrubHere() const;

  CString fText;
  CFontSpec fFont;
  int32_t fAlignX = 0;
  int32_t fAlignY = 0;
  int32_t fTrim = kTrim_None;
  CObjID fHotkeyID;
  CObjID fScrubID;
  bool fWrap = false;
  bool fGroupTitle = false;
  mutable CPoint fPreferredSize;
  mutable bool fSizeValid = false;
};

// Registered as "CStaticText": a missing width or height is measured from
// the node's text with the port of the build's root.
template <>
class CPaneBuilder<CStaticText> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CStaticText") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CStaticText>& StaticTextBuilder();

}  // namespace Ormund

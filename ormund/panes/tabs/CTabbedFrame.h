// A switch pane with a row of tabs along its top edge, one per tabbed-pane
// case: pressing a tab shows its case at once (on the press, not the
// release) and tells the supervisor with a value message. Two looks: text
// tabs drawn from skin pictures, squeezed to overlap when they do not fit,
// and an icon bar of small icon tabs with the current title below them.
// The current tab's option menu opens from a button at the right end of
// the bar. The tab layout is made lazily: again only when the frame
// changes size or a tab shows or hides.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/panes/cases/CSwitchPane.h"

namespace Ormund {

class CMenu;
class CMouseButtonEvent;
class CSystemPort;
class CTabbedPane;

// Tab styles (`tab_style`).
inline constexpr int32_t kTabStyle_Default = 0;
inline constexpr int32_t kTabStyle_IconBar = 1;

// Option-menu button states.
inline constexpr uint32_t kTabFlyoutPressed = 0x2;
inline constexpr uint32_t kTabFlyoutRollover = 0x4;

// What layout and drawing measure by, fixed per style; offsets are from
// the frame rectangle's edges.
struct CTabMetrics {
  int32_t barHeight = 0;
  int32_t rowLeftInset = 0;
  int32_t rowRightInset = 0;
  int32_t tabTop = 0;
  int32_t tabBottom = 0;
  // The least distance between tab starts once tabs are squeezed.
  int32_t minimumStep = 0;
  // Added to a text tab's title width.
  int32_t titlePadding = 0;
  int32_t minimumWidth = 0;
  // Each tab starts at the previous start + width - overlap.
  int32_t overlap = 0;
};

// The icon bar's height follows the bold label font, measured through the
// port (none: an off-screen one).
[[nodiscard]] CTabMetrics TabMetricsFor(int32_t style, const CFontSpec& boldLabelFont,
                                        CSystemPort* port);

class CTabbedFrame : public CSwitchPane {
 public:
  // From a layout node: the switch pane's attributes, `tab_style`,
  // `label_font` and `bold_label_font`.
  CTabbedFrame(CView* parent, const CQelBuildContext& context);
  CTabbedFrame(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
               const CFontSpec& labelFont, const CFontSpec& boldLabelFont);
  CTabbedFrame(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
               const CFontSpec& labelFont, const CFontSpec& boldLabelFont, int32_t style);
  ~CTabbedFrame() override;

  // ---- Slots ----
  [[nodiscard]] virtual int32_t CountTabs() const { return CountCases(); }
  [[nodiscard]] virtual int32_t CountShownTabs() const;
  // Null when that case is no tabbed pane.
  [[nodiscard]] virtual CTabbedPane* TabPaneByNumber(int32_t number) const;
  [[nodiscard]] virtual CTabbedPane* CurrentTabPane() const;
  [[nodiscard]] virtual int32_t CurrentTabNumber() const { return GetCurrentCaseNumber(); }
  // The bounds inset by 1.
  [[nodiscard]] virtual CRect GetFrameRect() const;
  // Where the option-menu button sits.
  [[nodiscard]] virtual CRect GetFlyoutRect() const;
  // Shows the case and reports the change (value message, code 2); the
  // current case again does nothing. Subclasses hear every change here.
  virtual void SelectCaseByID(CObjID id);
  // The same, for callers that name the case; goes through SelectCaseByID.
  void SelectCase(CObjID id) { SelectCaseByID(id); }
  virtual void SelectTabByNumber(int32_t number);
  // Null hides every case.
  virtual void SelectTab(CTabbedPane* pane);
  virtual void SetTabShownByID(CObjID id, bool shown);
  virtual void SetTabShownByNumber(int32_t number, bool shown);
  // Hiding the current tab selects the nearest shown one, left first.
  virtual void SetTabShown(CTabbedPane* pane, bool shown);
  virtual void InvalidateTabLayout() { fLaidOut = CRect(); }
  virtual void LayoutTabs();
  virtual void DrawTab(CTabbedPane* pane, const CDrawArea& area, bool front, bool hasMenu);
  virtual void DrawTabBar(const CDrawArea& area);
  virtual void DrawBody(const CDrawArea& area);
  // Shown tabs only, the current one first; a point below the bar lies on
  // every tab.
  [[nodiscard]] virtual CTabbedPane* TabAtPoint(const CPoint& point);
  virtual void SetHoverNumber(uint32_t number, bool redraw);
  virtual void UpdateHoverAt(const CPoint& point);
  [[nodiscard]] virtual uint32_t GetFlyoutState() const { return fFlyoutState; }
  virtual void SetFlyoutState(uint32_t flags, bool redraw);
  virtual void UpdateFlyoutHover(const CPoint& point);
  virtual void TrackTabPress(const CMouseButtonEvent& event, CTabbedPane* pane);
  virtual void ShowOptionMenu(const CMouseButtonEvent& event, CMenu* menu);
  virtual void HandleTabBarPress(const CMouseButtonEvent& event);

  // ---- Reading ----
  [[nodiscard]] int32_t GetTabStyle() const { return fStyle; }
  [[nodiscard]] const CTabMetrics& GetTabMetrics() const { return fMetrics; }
  [[nodiscard]] const CFontSpec& GetLabelFont() const { return fLabelFont; }
  [[nodiscard]] const CFontSpec& GetBoldLabelFont() const { return fBoldLabelFont; }
  // The band of the tabs: the frame rectangle's top bar-height rows.
  [[nodiscard]] CRect GetTabBarRect() const;
  [[nodiscard]] CTabbedPane* GetPressedTab() const { return fPressed; }
  // A text tab's title as drawn: shortened with the ellipsis to the tab's
  // width less 32, in the bold label font on the front tab.
  [[nodiscard]] CString ShortenedTitle(const CTabbedPane* pane, bool front);
  [[nodiscard]] uint32_t GetHoverNumber() const { return fHover; }

  // ---- CView ----
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  // Every kind: the frame rectangle below the bar, inset by 1.
  void GetInteriorRect(CRect& out, int32_t kind) const override;
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  void UpdateTooltip(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;

 private:
  void Init();
  [[nodiscard]] int32_t TitleWidth(const CString& title);
  void InvalidateTab(const CTabbedPane* pane);
  void DrawTabsInOrder(const CDrawArea& area, CTabbedPane* current, bool hasMenu);
  void DrawBackTabs(const CDrawArea& area);
  void DrawTextTab(CSystemPort& port, CTabbedPane* pane, bool front, bool hasMenu);
  void DrawIconTab(CSystemPort& port, CTabbedPane* pane, bool front);
  void DrawTextBar(const CDrawArea& area);
  void DrawIconBar(const CDrawArea& area);

  int32_t fStyle = kTabStyle_Default;
  CFontSpec fLabelFont;
  CFontSpec fBoldLabelFont;
  CTabMetrics fMetrics;
  CRect fLaidOut;
  CTabbedPane* fPressed = nullptr;
  uint32_t fHover = 0;
  uint32_t fFlyoutState = 0;
};

// Registered as "CTabbedFrame": sizes an unsized frame to the bar and
// gives its children margins clear of the bar, unless any margin is given.
template <>
class CPaneBuilder<CTabbedFrame> : public CPaneBuilder<CSwitchPane> {
 public:
  explicit CPaneBuilder(const char* className = "CTabbedFrame")
      : CPaneBuilder<CSwitchPane>(className) {}
  void DefineConstants(const CQelBuildContext& context) override;
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CTabbedFrame>& GetTabbedFrameBuilder();

}  // namespace Ormund

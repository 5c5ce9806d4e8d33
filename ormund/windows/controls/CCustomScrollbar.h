// The scroll bar the framework draws itself: a pane that is its own
// scroll-bar model. It splits itself into track, thumb, two arrows and the
// two page areas beside the thumb, draws them in one of four styles (two
// from skin pictures, two as flat colour blocks), shows the part under the
// mouse and the part being pressed, and hands presses to a
// CScrollbarTracker that drags the thumb or steps with auto-repeat.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;

// Looks ("kScrollbarStyle_" values).
inline constexpr int32_t kScrollbarStyle_Default = 0;
inline constexpr int32_t kScrollbarStyle_Outline = 1;
inline constexpr int32_t kScrollbarStyle_Trevane = 2;
inline constexpr int32_t kScrollbarStyle_TrevaneMini = 3;

// Parts of a scroll bar.
inline constexpr int32_t kScrollPart_None = 0;
inline constexpr int32_t kScrollPart_Track = 1;
inline constexpr int32_t kScrollPart_Thumb = 2;
inline constexpr int32_t kScrollPart_Arrow1 = 3;  // up or left
inline constexpr int32_t kScrollPart_Arrow2 = 4;  // down or right
inline constexpr int32_t kScrollPart_PageBefore = 5;
inline constexpr int32_t kScrollPart_PageAfter = 6;

// What the scroller needs to place bars of a style.
struct CScrollbarMetrics {
  int32_t thickness;
  int32_t defaultLength;
  int32_t arrowLength;
  int32_t minimumThumb;
  int32_t inset;  // taken off the thickness when placing
};
[[nodiscard]] const CScrollbarMetrics& GetScrollbarMetrics(int32_t style);

class CCustomScrollbar : public CPane, public CScrollbarControl {
 public:
  // The orientation is a kSlider_ one: 1 horizontal, 2 vertical, anything
  // else vertical when the frame is higher than wide.
  CCustomScrollbar(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                   int32_t style, int32_t orientation, CNumber value, CNumber minimum,
                   CNumber maximum, CNumber page, bool integerValues);
  // Layout-built bars round thumb-drag values to whole numbers.
  CCustomScrollbar(CView* parent, const CQelBuildContext& context);
  ~CCustomScrollbar() override;

  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  void SetValueRangeAndPage(CNumber value, CNumber minimum, CNumber maximum, CNumber page) override;

  virtual bool IsHorizontal() const { return !fVertical; }
  virtual bool IsVertical() const { return fVertical; }
  virtual bool IsScrollable() const;
  virtual int32_t ValueToThumbOffset(CNumber value) const;
  virtual CNumber ThumbOffsetToValue(int32_t offset) const;
  // Any output may be null.
  virtual void GetPartRects(CNumber value, CNumber minimum, CNumber maximum, CNumber page,
                            CRect* track, CRect* thumb, CRect* arrow1, CRect* arrow2) const;
  virtual void GetCurrentPartRects(CRect* track, CRect* thumb, CRect* arrow1, CRect* arrow2) const;
  virtual void GetPartRect(int32_t part, CRect& rect, bool splitAtThumbCentre) const;
  virtual void SetHoverPart(int32_t part, bool redrawNow);
  virtual void SetPressedPart(int32_t part, bool redrawNow);
  virtual void SetParts(int32_t hover, int32_t pressed, bool redrawNow);
  // Stores the clamped value without a message.
  virtual void SetTrackValue(CNumber value, int32_t hover, int32_t pressed, bool redrawNow);
  virtual void RedrawPart(int32_t part, bool now);
  [[nodiscard]] virtual int32_t HitPart(const CPoint& point) const;

  CPoint GetPreferredSize() const override;
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;

  int32_t GetStyle() const { return fStyle; }
  int32_t GetHoverPart() const { return fHoverPart; }
  int32_t GetPressedPart() const { return fPressedPart; }
  bool HasIntegerValues() const { return fIntegerValues; }

 private:
  void InvalidatePart(int32_t part);
  void DrawNowIfShown();
  void Hover(const CPoint& point);
  bool TrackPress(const CMouseButtonEvent& event);
  void DrawBlocks(const CDrawArea& area);
  void DrawPictures(const CDrawArea& area);

  int32_t fStyle;
  int32_t fHoverPart = kScrollPart_None;
  int32_t fPressedPart = kScrollPart_None;
  bool fIntegerValues;
  bool fVertical;
};

// Registered as "CCustomScrollbar": fills a missing width or height from
// the style's thickness and the default length.
template <>
class CPaneBuilder<CCustomScrollbar> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CCustomScrollbar")
      : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CCustomScrollbar>& CustomScrollbarBuilder();

}  // namespace Ormund

// The size grip of a window's bottom-right corner (16 x 16): it paints the
// visual-style grip (or the classic one) and, pressed, resizes its window
// live between two commands its supervisors hear. A filler box only fills
// the corner. Windows and scrollers make it in code; layouts as "CSizeBox".
#pragma once

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CWindow;

class CSizeBox : public CPane {
 public:
  // The scroll-bar thickness, both ways.
  static constexpr int32_t kSize = 16;

  // From a layout node: "size_live" and "size_filler".
  CSizeBox(CView* parent, const CQelBuildContext& context);
  CSizeBox(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
           bool liveResize, bool filler = false);
  ~CSizeBox() override;

  // Stored for the window's use; the box itself does not read it.
  virtual void SetLiveResize(bool on) { fLiveResize = on; }
  virtual void SetFiller(bool on) { fFiller = on; }
  // A window context that is not zoomed, and the box active, enabled and
  // neither minimised nor maximised.
  [[nodiscard]] virtual bool CanResize() const;

  bool IsLiveResize() const { return fLiveResize; }
  bool IsFiller() const { return fFiller; }

  void Draw(const CDrawArea& area) override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  [[nodiscard]] CPoint GetPreferredSize() const override { return CPoint(kSize, kSize); }
  [[nodiscard]] CPoint GetBestSize() const { return CPoint(kSize, kSize); }

 private:
  bool fLiveResize = false;
  bool fFiller = false;
};

// Registered as "CSizeBox": a missing width or height is 16.
template <>
class CPaneBuilder<CSizeBox> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CSizeBox") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSizeBox>& SizeBoxBuilder();

}  // namespace Ormund

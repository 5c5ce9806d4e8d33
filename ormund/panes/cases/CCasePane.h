// One alternative content of a switch pane: a plain pane with a localised
// title (what a tab or a popup shows for it). Its identifier is its view
// identifier. The least a switch pane needs; tabbed panes build on it.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CCasePane : public CPane {
 public:
  // From a layout node: the common attributes (the pane always takes the
  // target) and `title`, localised.
  CCasePane(CView* parent, const CQelBuildContext& context);
  // The pane takes the target too; the title is localised.
  CCasePane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
            const CString& title = CString());

  // ---- Slots ----
  virtual void GetTitle(CString& out) const { out = fTitle; }
  // Stored as given: titles set by code are not localised.
  virtual void SetTitle(const CString& title) { fTitle = title; }

  // A copy through GetTitle.
  [[nodiscard]] CString CopyTitle() const {
    CString title;
    GetTitle(title);
    return title;
  }
  [[nodiscard]] const CString& GetTitle() const { return fTitle; }

 private:
  CString fTitle;
};

// Registered as "CCasePane".
template <>
class CPaneBuilder<CCasePane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CCasePane") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CCasePane>& GetCasePaneBuilder();

}  // namespace Ormund

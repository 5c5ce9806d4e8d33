// One page of a container that shows one page at a time: a pane with a
// title. Tabbed frames label their tabs with it and switch popups their
// entries; the case pane itself switches nothing.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CCasePane : public CPane {
 public:
  // From a layout node; the pane is always a possible target and its
  // "title" is localised.
  CCasePane(CView* parent, const CQelBuildContext& context);
  CCasePane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
            const CString& title);
  ~CCasePane() override;

  virtual void GetTitle(CString& out) const { out = fTitle; }
  // Stored as given: a title set by code is not localised.
  virtual void SetTitle(const CString& title) { fTitle = title; }
  [[nodiscard]] CString CopyTitle() const {
    CString out;
    GetTitle(out);
    return out;
  }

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

CPaneBuilder<CCasePane>& CasePaneBuilder();

}  // namespace Ormund

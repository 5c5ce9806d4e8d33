// A pane holding several alternative contents (its case-pane children) and
// showing exactly one of them, chosen by identifier or by number. Children
// that are not cases are left alone and not counted. Neither way of
// choosing reports anything: subclasses that show a choice report it.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CCasePane;

class CSwitchPane : public CPane {
 public:
  // From a layout node: the common attributes (the pane always takes the
  // target) and `case_id`, the case shown once the tree is built.
  CSwitchPane(CView* parent, const CQelBuildContext& context);
  CSwitchPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              CObjID caseID);

  // ---- Slots ----
  // Case numbers count only the case children, from 1.
  [[nodiscard]] virtual CObjID GetCaseIDAt(int32_t number) const;
  // 0 for none; two cases with one id answer the first.
  [[nodiscard]] virtual int32_t NumberOfCase(CObjID id) const;
  [[nodiscard]] virtual int32_t CountCases() const;
  [[nodiscard]] virtual CCasePane* CaseAt(int32_t position) const;
  [[nodiscard]] virtual CCasePane* CaseByNumber(int32_t number) const;
  [[nodiscard]] virtual CCasePane* CaseByID(CObjID id) const;
  [[nodiscard]] virtual CCasePane* GetCurrentCase() const;
  [[nodiscard]] virtual CObjID GetCurrentCaseID() const { return fCurrentCase; }
  // Shows every case with the id (an unknown or empty id hides them all and
  // leaves none current) and hides the rest.
  virtual void ShowCaseByID(CObjID id);
  [[nodiscard]] virtual int32_t GetCurrentCaseNumber() const;
  // 0 or past the last hides every case.
  virtual void ShowCaseByNumber(int32_t number);
  // Subclasses may number cases differently for the outside.
  [[nodiscard]] virtual int32_t MapNumberOut(int32_t position) const { return position; }
  [[nodiscard]] virtual int32_t MapNumberIn(int32_t number) const { return number; }

  // ---- CView ----
  void FinishCreate() override;

 protected:
  void SetCurrentCaseID(CObjID id) { fCurrentCase = id; }

 private:
  CObjID fCurrentCase;
};

// Registered as "CSwitchPane".
template <>
class CPaneBuilder<CSwitchPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CSwitchPane") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSwitchPane>& GetSwitchPaneBuilder();

}  // namespace Ormund

// A column of tab docks inside an enclosure, top to bottom. The stack owns
// its docks, fills each new one with the panels the host places there,
// and lays the docks out under each other.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CTabDock;
class CTabEnclosure;
class CTabHost;

class CTabStack : public CPane {
 public:
  // Inside the enclosure's view: sizeable when the enclosure sizes to the
  // stack, else as wide as the enclosure and bound to its top. No docks.
  CTabStack(CTabEnclosure* enclosure, const CRect& frame, uint32_t options, int32_t enclosureIndex);
  ~CTabStack() override;

  [[nodiscard]] CTabHost* GetHost() const { return fHost; }
  [[nodiscard]] CTabEnclosure* GetEnclosure() const { return fEnclosure; }
  [[nodiscard]] int32_t GetEnclosureIndex() const { return fEnclosureIndex; }

  // ---- Slots ----
  [[nodiscard]] virtual int32_t DockCount() const { return int32_t(fDocks.size()); }
  [[nodiscard]] virtual CTabDock* DockAt(int32_t index) const;
  // A new dock at the index (at most the count), filled from the host.
  virtual CTabDock* InsertDock(int32_t index);
  CTabDock* AppendDock() { return InsertDock(DockCount()); }
  CTabDock* InsertFirstDock() { return InsertDock(0); }
  [[nodiscard]] virtual bool IsLayoutEnabled() const { return !(fStackFlags & kLayoutSuspended); }
  virtual void SetLayoutEnabled(bool on);
  // Stacks the docks from the top at their heights, the stack as wide as
  // the widest wish and as high as the docks less the last splitter.
  virtual void Relayout();
  [[nodiscard]] virtual CTabDock* CreateDock(int32_t index);

  // The stack drawn at once, and the enclosure told of it.
  void RefreshWithEnclosure();

  void TearDown() override;

 private:
  static constexpr uint32_t kLayoutSuspended = 0x1;

  CTabHost* fHost;
  CTabEnclosure* fEnclosure;
  uint32_t fStackFlags = 0;
  int32_t fEnclosureIndex;
  std::vector<CTabDock*> fDocks;
};

}  // namespace Ormund

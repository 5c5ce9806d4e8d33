// A column of tab docks inside an enclosure, top to bottom. The stack owns
// its docks, fills each new one with the panels the host places there, and
// shares the enclosure's height among them by weights within their
// panels' limits (or, when the enclosure sizes to the stack, stacks them
// at their own heights). The last dock's splitter lies outside the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CTabDock;
class CTabEnclosure;
class CTabHost;

// No limit.
inline constexpr int32_t kTabNoLimit = 2147483647;

// A dock's or stack's sizes: preferred, minimum and maximum.
struct CTabSizeLimits {
  CPoint preferred;
  CPoint minimum;
  CPoint maximum;
};

// a + b, saturating at kTabNoLimit (and at the lowest int).
[[nodiscard]] int32_t TabLimitSum(int64_t a, int64_t b);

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
  // Deletes the dock (and its tab panes); the later docks move up.
  virtual void RemoveDockAt(int32_t index);
  // The docks' limits together; whether any dock answered true.
  virtual bool GetSizeLimits(CTabSizeLimits& limits) const;
  // A dock up to (or after) the index that can change height.
  [[nodiscard]] virtual bool HasResizableDockUpTo(int32_t index) const;
  [[nodiscard]] virtual bool HasResizableDockAfter(int32_t index) const;
  [[nodiscard]] CPoint GetPreferredSize() const override;
  // Weights from the expanded docks' present content heights.
  virtual void RecomputeWeights();
  [[nodiscard]] virtual bool IsLayoutEnabled() const { return !(fStackFlags & kLayoutSuspended); }
  virtual void SetLayoutEnabled(bool on);
  // The proportional layout over the enclosure's height.
  virtual void LayoutDocks();
  virtual void Relayout();
  virtual void FixAllDocks();
  // Dock s stretches, the docks above follow the top, those below the
  // bottom.
  virtual void SetStretchDock(int32_t s);
  // The last expanded dock whose panel can change height stretches.
  virtual void UpdateStretchDock();
  [[nodiscard]] virtual CTabDock* CreateDock(int32_t index);

  // The stack drawn at once, and the enclosure told of it.
  void RefreshWithEnclosure();
  [[nodiscard]] bool EnclosureSizesToStack() const;

  void TearDown() override;

 private:
  static constexpr uint32_t kLayoutSuspended = 0x1;

  [[nodiscard]] bool IsResizableDock(int32_t index) const;
  void Renumber(size_t from);

  CTabHost* fHost;
  CTabEnclosure* fEnclosure;
  uint32_t fStackFlags = 0;
  int32_t fEnclosureIndex;
  std::vector<CTabDock*> fDocks;
};

}  // namespace Ormund

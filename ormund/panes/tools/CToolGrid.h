// The grid a tool palette's buttons sit in: cells of 25 × 21 pixels, one
// pixel apart, inside a tool frame that may draw a divider along one side.
// The grid itself is transparent: only the divider and the buttons show.
#pragma once

#include <cstdint>

#include "ormund/panes/grid/CGridPane.h"

namespace Ormund {

inline constexpr int32_t kToolFrame_Normal = 0;
inline constexpr int32_t kToolFrame_LDiv = 1;
inline constexpr int32_t kToolFrame_TDiv = 2;
inline constexpr int32_t kToolFrame_RDiv = 3;
inline constexpr int32_t kToolFrame_BDiv = 4;

// The grid of a tool frame with the given columns and rows.
[[nodiscard]] CGridSpec ToolGridSpec(int32_t toolFrame, const CPoint& cellCount);
// The divider kind drawn for a tool frame; 0 for none.
[[nodiscard]] int32_t ToolFrameDivider(int32_t toolFrame);

class CToolGrid : public CGridPane {
 public:
  CToolGrid(CView* parent, const CQelBuildContext& context);
  CToolGrid(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
            const CPoint& cellCount, int32_t toolFrame);

  [[nodiscard]] int32_t GetToolFrame() const { return fToolFrame; }

  // ---- CView ----
  void Draw(const CDrawArea& area) override;

 private:
  int32_t fToolFrame;
};

// Registered as "CToolGrid".
template <>
class CPaneBuilder<CToolGrid> : public CPaneBuilder<CGridPane> {
 public:
  explicit CPaneBuilder(const char* className = "CToolGrid") : CPaneBuilder<CGridPane>(className) {}
  void DefineConstants(const CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;

 protected:
  CGridSpec GridForSize(const CQelBuildContext& context) override;
};

CPaneBuilder<CToolGrid>& GetToolGridBuilder();

}  // namespace Ormund

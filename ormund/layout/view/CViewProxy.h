// One view node of a layout text between parsing and creation: made and
// begun in the generator when its header is parsed, sized and placed by the
// layout solver, then handed to the generator to be made. The node scope
// carries its attributes, the exported layout values and finally its
// computed geometry to the builders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ormund/layout/qel/CExpressionScope.h"

namespace Ormund {

class CGenerator;
class CView;
class CViewProxy;

using CViewProxyList = std::vector<std::unique_ptr<CViewProxy>>;

class CViewProxy {
 public:
  CViewProxy(CViewProxy* parent, int32_t defaultHorizontal, int32_t defaultVertical);
  ~CViewProxy();
  CViewProxy(const CViewProxy&) = delete;
  CViewProxy& operator=(const CViewProxy&) = delete;

  // Makes the node scope, copies the layout attributes, begins the node in
  // the generator and reads the node's layout.
  void Init(CGenerator& generator, const std::string& className, CExpressionScope& attributes);
  void CopyLayoutAttributes(const CExpressionScope& attributes);
  void ReadLayout(const CExpressionScope& attributes);

  // The passes: sizes bottom-up, positions top-down, creation pre-order.
  void Measure();
  void Place();
  void Create(CGenerator& generator, CView* parentView);
  CView* CreateView(CGenerator& generator, CView* parentView);

  // The solver's steps.
  void ComputeSize();
  void PlaceChildren();
  void ApplyOffsets();
  void PlaceAcross(CViewProxy& child, bool useLabels);

  CViewProxyList children;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t inset = 0;
  int32_t outset = 0;
  int32_t leftOutset = 0, topOutset = 0, rightOutset = 0, bottomOutset = 0;
  int32_t labelWidth = 0;
  int32_t topInset = 0;
  int32_t horizontal = 0, vertical = 0;
  bool alwaysL2R = false;  // read and passed on; layout is always left to right
  int32_t spacing = 0;
  std::string className;
  CPooledScope nodeScope;
  int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  int32_t leftOffset = 0, topOffset = 0;
  int32_t childHorizontal = 0, childVertical = 0;
  int32_t placement = 0;
  bool hasLabelWidth = false;
  bool reverse = false;
  CViewProxy* parent;
  int32_t defaultHorizontal, defaultVertical;
  int32_t childWidthSum = 0, childHeightSum = 0;
  CView* view = nullptr;  // what the creation pass made of the node

 private:
  void ColumnSize();
  void RowSize();
  void StackedSize();
  void PlaceRow();
  void PlaceColumn();
  void PlaceStacked();
};

// Makes a node under the parent and runs Init.
[[nodiscard]] std::unique_ptr<CViewProxy> MakeViewProxy(
    CGenerator& generator, const std::string& className, CExpressionScope& attributes,
    CViewProxy* parent, int32_t defaultHorizontal, int32_t defaultVertical);

// The three passes over a parsed tree; the top node's view.
CView* LayOutAndCreate(CGenerator& generator, CViewProxy& top);

// floor(x + 0.5) for x >= 0, else -floor(0.5 - x).
[[nodiscard]] double RoundHalfAway(double x);

}  // namespace Ormund

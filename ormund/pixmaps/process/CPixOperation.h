// A pixel operation over one or more pixmaps: one operand per pixmap, all
// with areas of the same size, walked together piece by piece so that each
// piece lies inside one tile of every operand. For each piece every
// operand's buffer describes it and a kernel callback runs on them.
// Operand 0 is by convention the destination.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/pixmaps/process/CPixOperand.h"

namespace Ormund {

class CPixmap;

class CPixOperation {
 public:
  // Called once per piece; false stops the walk.
  using Callback = bool (*)(CPixOperation& operation, void* data);

  CPixOperation();
  CPixOperation(CPixmap& pixmap, const CRect& area, int32_t firstPlane, int32_t planeCount);
  CPixOperation(CPixmap& pixmap0, CPixmap& pixmap1, const CRect& area0, const CRect& area1,
                int32_t firstPlane0, int32_t planeCount0, int32_t firstPlane1, int32_t planeCount1);
  CPixOperation(const CPixOperation&) = delete;
  CPixOperation& operator=(const CPixOperation&) = delete;
  ~CPixOperation();

  // Files an operand, or refuses it silently: an empty area, a size other
  // than the first operand's, or a third tiling.
  void AddOperand(CPixmap& pixmap, const CRect& area, int32_t firstPlane, int32_t planeCount);

  void Run(Callback callback, void* data);
  // Runs with a callback that calls functor(operation).
  template <class F>
  void RunFunctor(F& functor) {
    Run([](CPixOperation& op, void* f) -> bool { return (*static_cast<F*>(f))(op); }, &functor);
  }

  // Operand i in order of addition (a misaligned one stands in by its
  // buffer operand); null past the accepted operands.
  CPixOperand* GetOperand(int32_t index) const;
  int32_t GetOperandCount() const { return static_cast<int32_t>(working_.size()); }

  // Drops every operand.
  void Clear();

 private:
  void RunPieces(Callback callback, void* data);
  void RewindAll();

  std::vector<std::unique_ptr<CPixOperand>> operands_;
  std::vector<CPixOperand*> working_;
  std::vector<CPixOperand*> singlePiece_;
  std::vector<CPixOperand*> driving_;
  std::vector<CPixOperand*> misaligned_;
  std::vector<std::unique_ptr<CPixOperand>> buffers_;
};

}  // namespace Ormund

/*
 * Runs a callback over pixmap areas of equal size, piece by piece, so that in each call every
 * operand's described part lies inside one tile. AddOperand sorts operands into those within one
 * tile, those sharing the first tiling and those sharing a second one. RunPieces steps through the
 * first tiling and cuts its pieces again at the second one's edges. Run rewinds everything at the
 * end, also on an exception, so no tile stays locked.
 */
#include "ormund/pixmaps/process/CPixOperation.h"

#include <cstddef>
#include <utility>

namespace Ormund {

namespace {

// SelectNext on each operand in order; false at the first that has no
// further piece.
bool AllSelectNext(const std::vector<CPixOperand*>& list) {
  // Operands in one list share a tiling, so they run out of pieces together.
  for (CPixOperand* operand : list)
    if (!operand->SelectNext(true)) return false;
  return true;
}

bool AllSelectNext(const std::vector<std::unique_ptr<CPixOperand>>& list) {
  for (const auto& operand : list)
    if (!operand->SelectNext(true)) return false;
  return true;
}

}  // namespace

CPixOperation::CPixOperation() = default;

CPixOperation::CPixOperation(CPixmap& pixmap, const CRect& area, int32_t firstPlane,
                             int32_t planeCount) {
  AddOperand(pixmap, area, firstPlane, planeCount);
}

CPixOperation::CPixOperation(CPixmap& pixmap0, CPixmap& pixmap1, const CRect& area0,
                             const CRect& area1, int32_t firstPlane0, int32_t planeCount0,
                             int32_t firstPlane1, int32_t planeCount1) {
  AddOperand(pixmap0, area0, firstPlane0, planeCount0);
  AddOperand(pixmap1, area1, firstPlane1, planeCount1);
}

CPixOperation::~CPixOperation() { Clear(); }

void CPixOperation::Clear() {
  working_.clear();
  singlePiece_.clear();
  driving_.clear();
  misaligned_.clear();
  buffers_.clear();
  operands_.clear();
}

void CPixOperation::AddOperand(CPixmap& pixmap, const CRect& area, int32_t firstPlane,
                               int32_t planeCount) {
  auto operand = std::make_unique<CPixOperand>(pixmap, area, firstPlane, planeCount);
  // Refused operands are dropped without a sign to the caller and take no index, so later ones
  // move up.
  if (!operand->HasArea()) return;
  if (!operands_.empty()) {
    const CPixOperand& first = *operands_.front();
    if (operand->GetWidth() != first.GetWidth() || operand->GetHeight() != first.GetHeight())
      return;
  }
  CPixOperand* raw = operand.get();
  if (!raw->SpansTiles()) {
    operands_.push_back(std::move(operand));
    singlePiece_.push_back(raw);
    working_.push_back(raw);
    return;
  }
  if (driving_.empty() || raw->SameTiling(*driving_.front())) {
    operands_.push_back(std::move(operand));
    driving_.push_back(raw);
    working_.push_back(raw);
    return;
  }
  // One second tiling at most.
  if (!misaligned_.empty() && !raw->SameTiling(*misaligned_.front())) return;
  // The copy is re-cut for each driving piece, while the original keeps the full area for
  // reference. working_ gets the copy, since it holds the tiles the callback works on.
  auto buffer = std::make_unique<CPixOperand>(*raw);
  operands_.push_back(std::move(operand));
  misaligned_.push_back(raw);
  working_.push_back(buffer.get());
  buffers_.push_back(std::move(buffer));
}

CPixOperand* CPixOperation::GetOperand(int32_t index) const {
  if (index < 0 || index >= GetOperandCount()) return nullptr;
  return working_[size_t(index)];
}

void CPixOperation::RewindAll() {
  // Operands keep their areas for another Run; buffers lose theirs, since each driving piece sets
  // them.
  for (const auto& operand : operands_) operand->Rewind();
  for (const auto& buffer : buffers_) buffer->Reset();
}

void CPixOperation::Run(Callback callback, void* data) {
  if (operands_.empty()) return;
  for (const auto& operand : operands_) (void)operand->SelectTile(-1, 0, false);  // releases
  for (const auto& buffer : buffers_) buffer->Reset();
  try {
    RunPieces(callback, data);
  } catch (...) {
    RewindAll();
    throw;
  }
  RewindAll();
}

void CPixOperation::RunPieces(Callback callback, void* data) {
  if (driving_.empty()) {
    // Every area lies in one tile: one call.
    if (!AllSelectNext(singlePiece_)) return;
    for (CPixOperand* operand : singlePiece_) operand->DescribeTileArea(0, 0, 0, 0);
    (void)callback(*this, data);  // nothing follows it either way
    return;
  }
  // Selected once and not stepped again, so these tiles stay locked for the whole run.
  if (!AllSelectNext(singlePiece_)) return;
  for (;;) {
    if (!AllSelectNext(driving_)) return;
    const CPixOperand& d = *driving_.front();
    const CRect piece = d.GetPiece();
    const CRect area = d.GetArea();
    const int32_t dx = piece.left - area.left;
    const int32_t dy = piece.top - area.top;
    const int32_t w = piece.Width();
    const int32_t h = piece.Height();
    if (misaligned_.empty()) {
      // Its one piece is the whole area, so the driving piece's offset in the area addresses the
      // same part.
      for (CPixOperand* operand : singlePiece_) operand->DescribeTileArea(dx, dy, w, h);
      for (CPixOperand* operand : driving_) operand->DescribeTileArea(0, 0, 0, 0);
      if (!callback(*this, data)) return;
      continue;
    }
    // Each driving piece is cut further at the second tiling's edges.
    for (size_t k = 0; k < misaligned_.size(); ++k) {
      const CRect m = misaligned_[k]->GetArea();
      // Same offset and size inside the second area. If areas 128 wide start at x 0 and 16 with
      // 64-wide tiles, the first driving piece gives 16 to 80, cut at 64 into widths 48 and 16.
      buffers_[k]->ResetArea(m.left + dx, m.top + dy, w, h);
    }
    while (AllSelectNext(buffers_)) {
      const CPixOperand& b = *buffers_.front();
      const CRect sub = b.GetPiece();
      const CRect subArea = b.GetArea();
      const int32_t sx = sub.left - subArea.left;
      const int32_t sy = sub.top - subArea.top;
      // sx and sy count from the driving piece, so single pieces also need dx and dy, while
      // buffers already stand on the exact sub-piece.
      for (CPixOperand* operand : singlePiece_)
        operand->DescribeTileArea(dx + sx, dy + sy, sub.Width(), sub.Height());
      for (CPixOperand* operand : driving_)
        operand->DescribeTileArea(sx, sy, sub.Width(), sub.Height());
      for (const auto& buffer : buffers_) buffer->DescribeTileArea(0, 0, 0, 0);
      // A false answer stops all remaining pieces; Run then releases the tiles.
      if (!callback(*this, data)) return;
    }
  }
}

}  // namespace Ormund

/*
 * Collects a JPEG's quantization tables and coefficient blocks and stores them already turned, so
 * that rotation works on coefficients and not on pixels. The frame header must come before the
 * blocks: SetUp sizes one buffer for each component and gives it a helper that says where the next
 * block belongs in the turned picture. Block then transforms each block and files it there, and
 * ReadCoefficients hands the result out. Failures in set-up are left in fStatus, since these
 * methods return nothing.
 */
#include "mxjpeg/rotate/rotate_content_handler.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "mxjpeg/mxjpeg.h"
#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

// Swaps rows and columns, so destination[1] takes source[8]. The arrays must not overlap, because
// entries are overwritten before their partners are read.
void Transpose(uint16_t destination[64], const uint16_t source[64]) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) destination[r * 8 + c] = source[c * 8 + r];
}

// The sign that mirroring along a frequency's axis gives it: odd
// frequencies change sign.
inline int16_t Signed(int16_t v, int frequency) {
  return (frequency & 1) ? int16_t(-v) : v;
}

}  // namespace

RotateContentHandler::~RotateContentHandler() = default;

// Ids above 3 are ignored. The count is the highest id seen plus one, not the number of tables
// received: ids 0 and 2 give 3. The table is turned like the coefficients, so each coefficient
// keeps its own divisor.
void RotateContentHandler::QuantizationTable(uint8_t, const uint16_t values[64],
                                             uint8_t tableId) {
  if (tableId > 3) return;
  TransformTable(fSpec.tables[tableId], values);
  fSpec.tableCount = std::max<uint8_t>(fSpec.tableCount, uint8_t(tableId + 1));
}

void RotateContentHandler::FrameHeader(uint16_t width, uint16_t height,
                                       const FrameComponentRecord* components,
                                       uint8_t count) {
  SetUp(width, height, components, count, MXJPEGRotateNone);
}

// Prepares sizes, sampling factors, helpers and buffers for one turn. A quarter turn swaps width
// with height and h with v, while maxH and maxV stay those of the source, because the MCU grid is
// counted on the source picture. fSpec and the sizes are already filled when a later step fails,
// so fStatus decides whether they count.
void RotateContentHandler::SetUp(uint16_t width, uint16_t height,
                                 const FrameComponentRecord* components,
                                 uint8_t count, int32_t code) {
  const bool quarter =
      code == MXJPEGRotateClockwise || code == MXJPEGRotateAntiClockwise;
  fWidth = quarter ? height : width;
  fHeight = quarter ? width : height;
  fSpec.componentCount = count;
  // Starting at 1 keeps the divisors below from being zero.
  int32_t maxH = 1, maxV = 1;
  for (int32_t c = 0; c < count && c < 4; ++c) {
    fSpec.h[c] = quarter ? components[c].v : components[c].h;
    fSpec.v[c] = quarter ? components[c].h : components[c].v;
    fSpec.table[c] = components[c].tq;
    maxH = std::max<int32_t>(maxH, components[c].h);
    maxV = std::max<int32_t>(maxV, components[c].v);
  }
  // A partial MCU at an edge that the turn brings to the top or the left
  // would shift the whole picture by its padding.
  const bool rowsWhole = height % (8 * maxV) == 0;
  const bool columnsWhole = width % (8 * maxH) == 0;
  const bool shifts = (code == MXJPEGRotateClockwise && !rowsWhole) ||
                      (code == MXJPEGRotateAntiClockwise && !columnsWhole) ||
                      (code == MXJPEGRotate180 && !(rowsWhole && columnsWhole));
  if (shifts) {
    fStatus = MXJPEGErrorRotateGeometry;
    return;
  }
  // Rounds up to whole MCUs: with factors of 2, 1920 by 1080 gives 120 across and 68 down. A
  // component with h and v of 2 then has 120 * 2 * 68 * 2 = 32640 blocks.
  const int32_t across = (int32_t(width) + 8 * maxH - 1) / (8 * maxH);
  const int32_t down = (int32_t(height) + 8 * maxV - 1) / (8 * maxV);
  for (int32_t c = 0; c < count && c < 4; ++c) {
    switch (code) {
      case MXJPEGRotateClockwise:
        fHelper[c].reset(new (std::nothrow) ClockwiseRotateHelper);
        break;
      case MXJPEGRotate180:
        fHelper[c].reset(new (std::nothrow) FlipRotateHelper);
        break;
      case MXJPEGRotateAntiClockwise:
        fHelper[c].reset(new (std::nothrow) AntiClockwiseRotateHelper);
        break;
      default:
        fHelper[c].reset(new (std::nothrow) DefaultRotateHelper);
        break;
    }
    fBlocks[c] =
        uint64_t(across) * components[c].h * uint64_t(down) * components[c].v;
    const uint64_t entries = fBlocks[c] * 64;
    // The count is kept in 64 bits and compared before it is narrowed, so a small size_t cannot
    // wrap to a short buffer. The new array is zeroed, so a block that never arrives reads as zero
    // coefficients.
    if (fHelper[c] && entries <= SIZE_MAX / sizeof(int16_t))
      fBuffer[c].reset(new (std::nothrow) int16_t[size_t(entries)]());
    if (!fHelper[c] || !fBuffer[c]) {
      fStatus = MXJPEGErrorNoMemory;
      return;
    }
    // The helper is given the turned grid, so a quarter turn passes down as the number across: 120
    // by 68 becomes 68 by 120.
    if (quarter)
      fHelper[c]->Init(fSpec.h[c], fSpec.v[c], down, across);
    else
      fHelper[c]->Init(fSpec.h[c], fSpec.v[c], across, down);
  }
}

// Takes one block in row order, with step as the distance between successive coefficients. Blocks
// of components without a helper or buffer are dropped.
void RotateContentHandler::Block(const int16_t* coefficients, uint8_t component,
                                 int32_t step) {
  if (component > 3 || !fHelper[component] || !fBuffer[component]) return;
  // The call passes no position, so the place follows from how many blocks came before. Blocks
  // must arrive in source scan order, one call for each.
  const int32_t index = fHelper[component]->NextIndex();
  if (index < 0 || uint64_t(index) >= fBlocks[component]) return;
  int16_t turned[64];
  TransformBlock(turned, coefficients, step < 1 ? 1 : step);
  int16_t* out = fBuffer[component].get() + size_t(index) * 64;
  // Stored blocks are in zigzag order: kZigZag gives the row-order index that belongs at each
  // stored position.
  for (int z = 0; z < 64; ++z) out[z] = turned[kZigZag[z]];
}

// The count is in coefficients, not blocks, and reading always starts at the beginning. With 128
// stored and 192 asked for, 128 are copied and 64 zeros follow. On false, destination is
// untouched.
bool RotateContentHandler::ReadCoefficients(int16_t* destination,
                                            uint32_t count, int32_t component) {
  if (component < 0 || component > 3 || !fBuffer[component]) return false;
  const uint64_t have = fBlocks[component] * 64;
  const uint64_t n = std::min<uint64_t>(count, have);
  std::copy(fBuffer[component].get(), fBuffer[component].get() + n,
            destination);
  std::fill(destination + n, destination + count, int16_t(0));
  return true;
}

void RotateContentHandler::TransformTable(uint16_t destination[64],
                                          const uint16_t source[64]) {
  std::copy(source, source + 64, destination);
}

void RotateContentHandler::TransformBlock(int16_t destination[64],
                                          const int16_t* source, int32_t step) {
  for (int k = 0; k < 64; ++k) destination[k] = source[k * step];
}

// Quarter turns transpose; mirroring along an axis signs the odd
// frequencies of that axis (r vertical, c horizontal).
template <int32_t kCode>
void TurningContentHandler<kCode>::TransformTable(uint16_t destination[64],
                                                  const uint16_t source[64]) {
  // A half turn moves no frequency to another place, it only changes signs, and divisors have no
  // sign.
  if constexpr (kCode == MXJPEGRotate180)
    std::copy(source, source + 64, destination);
  else
    Transpose(destination, source);
}

// Clockwise, destination[1] is source[8] negated and destination[8] is source[1] unchanged;
// anticlockwise, the negation falls on destination[8] instead. For 180 degrees the sign follows r
// + c, since two odd frequencies cancel out. Index 0, the block's average, never changes. The
// source must not overlap the destination.
template <int32_t kCode>
void TurningContentHandler<kCode>::TransformBlock(int16_t destination[64],
                                                  const int16_t* source,
                                                  int32_t step) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      int16_t& out = destination[r * 8 + c];
      if constexpr (kCode == MXJPEGRotate180)
        out = Signed(source[(r * 8 + c) * step], r + c);
      else if constexpr (kCode == MXJPEGRotateClockwise)
        out = Signed(source[(c * 8 + r) * step], c);
      else
        out = Signed(source[(c * 8 + r) * step], r);
    }
}

// The template's methods are defined in this source file, so a turn used elsewhere has to be
// instantiated here.
template class TurningContentHandler<MXJPEGRotateClockwise>;
template class TurningContentHandler<MXJPEGRotate180>;
template class TurningContentHandler<MXJPEGRotateAntiClockwise>;

// A null result means either an unknown code or a failed allocation; the pointer alone does not
// tell which.
std::unique_ptr<RotateContentHandler> MakeRotateContentHandler(int32_t code) {
  switch (code) {
    case MXJPEGRotateNone:
      return std::unique_ptr<RotateContentHandler>(new (std::nothrow)
                                                       RotateContentHandler);
    case MXJPEGRotateClockwise:
      return std::unique_ptr<RotateContentHandler>(
          new (std::nothrow) ClockwiseRotateContentHandler);
    case MXJPEGRotate180:
      return std::unique_ptr<RotateContentHandler>(
          new (std::nothrow) FlipRotateContentHandler);
    case MXJPEGRotateAntiClockwise:
      return std::unique_ptr<RotateContentHandler>(
          new (std::nothrow) AntiClockwiseRotateContentHandler);
    default:
      return nullptr;
  }
}

}  // namespace MXJPEG

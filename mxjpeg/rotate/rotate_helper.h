// Where each block of a component lands when the image turns: the blocks
// arrive in the source's MCU order, and a mapper gives each one its index in
// the output's MCU order, stepping four wrapping counters (column and row
// inside the MCU, MCU column, MCU row).
#pragma once

#include <cstdint>

namespace MXJPEG {

class RotateHelper {
 public:
  // The component's output factors and two MCU counts of the source: the
  // MCU rows then columns for the quarter turns, columns then rows
  // otherwise.
  virtual void Init(int32_t outH, int32_t outV, int32_t a, int32_t b) = 0;
  virtual int32_t NextIndex() = 0;
  virtual ~RotateHelper() = default;

 protected:
  // Steps the arrival position (x, y inside the MCU; MCU column and row)
  // after a block of a source MCU of h x v blocks, mcusAcross wide.
  void Step(int32_t h, int32_t v, int32_t mcusAcross);
  int32_t fX = 0, fY = 0, fColumn = 0, fRow = 0;
};

// Arrival order itself.
class DefaultRotateHelper : public RotateHelper {
 public:
  void Init(int32_t, int32_t, int32_t, int32_t) override { fNext = 0; }
  int32_t NextIndex() override { return fNext++; }

 private:
  int32_t fNext = 0;
};

// The quarter turns: the source MCU is the output's transposed, and the
// output has as many MCU columns as the source has rows.
class QuarterTurnRotateHelper : public RotateHelper {
 public:
  void Init(int32_t outH, int32_t outV, int32_t a, int32_t b) override;

 protected:
  int32_t fOutH = 1, fOutV = 1, fMCUsDown = 0, fMCUsAcross = 0;
};

class ClockwiseRotateHelper : public QuarterTurnRotateHelper {
 public:
  int32_t NextIndex() override;
};

class AntiClockwiseRotateHelper : public QuarterTurnRotateHelper {
 public:
  int32_t NextIndex() override;
};

class FlipRotateHelper : public RotateHelper {
 public:
  void Init(int32_t outH, int32_t outV, int32_t a, int32_t b) override;
  int32_t NextIndex() override;

 private:
  int32_t fH = 1, fV = 1, fMCUsAcross = 0, fMCUsDown = 0;
};

}  // namespace MXJPEG

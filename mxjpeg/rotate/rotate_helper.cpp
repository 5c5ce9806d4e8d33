#include "mxjpeg/rotate/rotate_helper.h"

namespace MXJPEG {

void RotateHelper::Step(int32_t h, int32_t v, int32_t mcusAcross) {
  if (++fX < h) return;
  fX = 0;
  if (++fY < v) return;
  fY = 0;
  if (++fColumn < mcusAcross) return;
  fColumn = 0;
  ++fRow;
}

void QuarterTurnRotateHelper::Init(int32_t outH, int32_t outV, int32_t a,
                                   int32_t b) {
  fOutH = outH;
  fOutV = outV;
  fMCUsDown = a;
  fMCUsAcross = b;
  fX = fY = fColumn = fRow = 0;
}

int32_t ClockwiseRotateHelper::NextIndex() {
  const int32_t h = fOutV, v = fOutH;  // the source MCU's blocks
  // R' = C, C' = MD - 1 - R, y' = x, x' = V - 1 - y; MA' = MD.
  const int32_t index =
      ((fColumn * fMCUsDown + (fMCUsDown - 1 - fRow)) * fOutV + fX) * fOutH +
      (v - 1 - fY);
  Step(h, v, fMCUsAcross);
  return index;
}

int32_t AntiClockwiseRotateHelper::NextIndex() {
  const int32_t h = fOutV, v = fOutH;
  // R' = MA - 1 - C, C' = R, y' = H - 1 - x, x' = y; MA' = MD.
  const int32_t index =
      (((fMCUsAcross - 1 - fColumn) * fMCUsDown + fRow) * fOutV +
       (h - 1 - fX)) *
          fOutH +
      fY;
  Step(h, v, fMCUsAcross);
  return index;
}

void FlipRotateHelper::Init(int32_t outH, int32_t outV, int32_t a, int32_t b) {
  fH = outH;
  fV = outV;
  fMCUsAcross = a;
  fMCUsDown = b;
  fX = fY = fColumn = fRow = 0;
}

int32_t FlipRotateHelper::NextIndex() {
  // R' = MD - 1 - R, C' = MA - 1 - C, y' = V - 1 - y, x' = H - 1 - x.
  const int32_t index =
      (((fMCUsDown - 1 - fRow) * fMCUsAcross + (fMCUsAcross - 1 - fColumn)) *
           fV +
       (fV - 1 - fY)) *
          fH +
      (fH - 1 - fX);
  Step(fH, fV, fMCUsAcross);
  return index;
}

}  // namespace MXJPEG

// A port over a memory DC with a 32-bit DIB section, for the tests to draw
// through and read back, until the framework's image ports exist.
#pragma once

#include <cstdint>

#include "ormund/drawing/ports/CSystemPort.h"
#include "platform/ui/ui_test_support.h"

namespace twtest {

class TestPort : public Ormund::CSystemPort {
 public:
  TestPort(int32_t width, int32_t height) : fDib(width, height), fWidth(width), fHeight(height) {
    fDib.Fill(0x00FFFFFF);
  }

  platform::DcHandle GetDC() override { return fDib.dc(); }
  void GetBounds(Ormund::CRect& out) override { out = Ormund::CRect(0, 0, fWidth, fHeight); }
  void GetLocalBounds(Ormund::CRect& out) override {
    GetBounds(out);
    out += GetOriginPoint();
  }

  DibDC& Dib() { return fDib; }
  const DibDC& Dib() const { return fDib; }
  uint32_t Pixel(int32_t x, int32_t y) const { return fDib.Pixel(x, y) & 0xFFFFFF; }
  // The device pixels that are not white, as a box (right and bottom
  // exclusive); empty when nothing was drawn.
  Ormund::CRect Ink() const {
    Ormund::CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int32_t y = 0; y < fHeight; ++y)
      for (int32_t x = 0; x < fWidth; ++x)
        if (Pixel(x, y) != 0xFFFFFF) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box.HasArea() ? box : Ormund::CRect();
  }
  void Clear() { fDib.Fill(0x00FFFFFF); }

 private:
  DibDC fDib;
  int32_t fWidth;
  int32_t fHeight;
};

}  // namespace twtest

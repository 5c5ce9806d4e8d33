// A window's port for the tests of themed drawing: it answers a window
// handle (any non-null one: the recording visual styles open themes for
// every window) and draws into a DC the test owns, its own DIB or another
// port's, so that themed and unthemed drawing can share one picture.
#pragma once

#include <cstdint>
#include <optional>

#include "ormund/drawing/ports/CWindowPort.h"
#include "platform/ui/ui_test_support.h"

namespace twtest {

class TestWindowPort : public Ormund::CWindowPort {
 public:
  // Over its own DIB, filled with white.
  TestWindowPort(int32_t width, int32_t height) : fWidth(width), fHeight(height) {
    fDib.emplace(width, height);
    fDib->Fill(0x00FFFFFF);
    fDC = fDib->dc();
    fWindow.slot = 41;
    fWindow.generation = 1;
  }
  // Over another DC of the given size.
  TestWindowPort(platform::DcHandle dc, int32_t width, int32_t height)
      : fDC(dc), fWidth(width), fHeight(height) {
    fWindow.slot = 41;
    fWindow.generation = 1;
  }

  platform::DcHandle GetDC() override { return fDC; }
  platform::WindowHandle GetHWND() override { return fWindow; }
  void GetBounds(Ormund::CRect& out) override { out = Ormund::CRect(0, 0, fWidth, fHeight); }
  void GetLocalBounds(Ormund::CRect& out) override {
    GetBounds(out);
    out += GetOriginPoint();
  }

  uint32_t Pixel(int32_t x, int32_t y) const { return fDib->Pixel(x, y) & 0xFFFFFF; }
  DibDC& Dib() { return *fDib; }

 private:
  std::optional<DibDC> fDib;
  platform::DcHandle fDC;
  platform::WindowHandle fWindow;
  int32_t fWidth;
  int32_t fHeight;
};

}  // namespace twtest

// Shared pieces of the drawing layer's tests: a fixture that fails a test
// leaving live objects or stale handle uses behind, and small DCs over
// DIB sections whose pixels the tests read directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"

namespace twtest {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetUiDiagnosticCounters();
    live_ = platform::GetUiDiagnostics().TotalLiveObjects();
  }
  void TearDown() override {
    const platform::UiDiagnostics d = platform::GetUiDiagnostics();
    EXPECT_EQ(d.TotalLiveObjects(), live_) << "a test left drawing objects alive";
    EXPECT_EQ(d.staleUses, 0u) << "a test used a stale handle it did not expect";
  }

 private:
  uint32_t live_ = 0;
};

// A memory DC with a top-down DIB section selected; frees both.
class DibDC {
 public:
  DibDC(int32_t width, int32_t height, int32_t bits = 32, std::vector<uint32_t> colors = {},
        platform::DibColors usage = platform::DibColors::kRgb, platform::DcHandle paletteDC = {}) {
    dc_ = platform::CreateCompatibleDC({});
    platform::DibInfo info;
    info.header.width = width;
    info.header.height = -height;
    info.header.bitCount = uint16_t(bits);
    info.colors = std::move(colors);
    bitmap_ = platform::CreateDIBSection(paletteDC ? paletteDC : dc_, info, usage, &bits_);
    old_ = platform::SelectObject(dc_, bitmap_);
    platform::BitmapDesc desc;
    if (platform::GetObject(bitmap_, desc)) rowBytes_ = desc.widthBytes;
    width_ = width;
    height_ = height;
  }
  ~DibDC() {
    platform::SelectObject(dc_, old_);
    platform::DeleteObject(bitmap_);
    platform::DeleteDC(dc_);
  }
  DibDC(const DibDC&) = delete;
  DibDC& operator=(const DibDC&) = delete;

  platform::DcHandle dc() const { return dc_; }
  platform::BitmapHandle bitmap() const { return bitmap_; }
  uint8_t* bits() const { return bits_; }
  int32_t rowBytes() const { return rowBytes_; }

  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, bits_ + size_t(y) * rowBytes_ + size_t(x) * 4, 4);
    return v;
  }
  void SetPixel(int32_t x, int32_t y, uint32_t v) {
    std::memcpy(bits_ + size_t(y) * rowBytes_ + size_t(x) * 4, &v, 4);
  }
  // The first row pixel by pixel, the others copied from it.
  void Fill(uint32_t v) {
    if (height_ < 1) return;
    for (int32_t x = 0; x < width_; ++x) SetPixel(x, 0, v);
    for (int32_t y = 1; y < height_; ++y)
      std::memcpy(bits_ + size_t(y) * rowBytes_, bits_, size_t(width_) * 4);
  }
  uint8_t Byte(int32_t x, int32_t y) const { return bits_[size_t(y) * rowBytes_ + size_t(x)]; }
  bool Bit(int32_t x, int32_t y) const {
    return (bits_[size_t(y) * rowBytes_ + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  }
  // Rows as text, "#" where the pixel equals v.
  std::vector<std::string> Mask(uint32_t v) const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height_; ++y) {
      std::string row;
      for (int32_t x = 0; x < width_; ++x) row += Pixel(x, y) == v ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

 private:
  platform::DcHandle dc_;
  platform::BitmapHandle bitmap_;
  platform::BitmapHandle old_;
  uint8_t* bits_ = nullptr;
  int32_t rowBytes_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// A brush deleted when the scope ends.
class ScopedBrush {
 public:
  explicit ScopedBrush(platform::BrushHandle b) : b_(b) {}
  ~ScopedBrush() { platform::DeleteObject(b_); }
  ScopedBrush(const ScopedBrush&) = delete;
  ScopedBrush& operator=(const ScopedBrush&) = delete;
  platform::BrushHandle get() const { return b_; }

 private:
  platform::BrushHandle b_;
};

}  // namespace twtest

// A short-lived buffer that stays inside the holder for up to 256 bytes and
// comes from the context's allocator beyond that.
#pragma once

#include <cstddef>

namespace chrel {

class ChrelGlobals;

class ChrelTempBuffer {
 public:
  static constexpr size_t kInlineBytes = 256;

  // 'memF' when a larger buffer cannot be had.
  ChrelTempBuffer(ChrelGlobals* context, size_t size);
  ~ChrelTempBuffer();
  ChrelTempBuffer(const ChrelTempBuffer&) = delete;
  ChrelTempBuffer& operator=(const ChrelTempBuffer&) = delete;

  void* Data() const { return fData; }
  bool IsAllocated() const { return fAllocated; }

 private:
  void* fData;
  ChrelGlobals* fContext;
  bool fAllocated;
  alignas(16) unsigned char fInline[kInlineBytes];
};

}  // namespace chrel

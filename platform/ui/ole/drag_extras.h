// The optional OLE interfaces around a drag: the shell's drag-image
// objects (one for the source, one for each drop target) made through
// CoCreateInstance, and a data object's asynchronous-mode capability. No
// class of these is registered here, so callers meet the failure paths:
// no drag image is drawn and no data object is asynchronous.
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/ole/com.h"
#include "platform/ui/ole/data_object.h"

namespace platform {

inline constexpr Guid kClsidDragDropHelper{
    0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr Guid kIidIDropTargetHelper{
    0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr Guid kIidIDragSourceHelper{
    0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr Guid kIidIDataObjectAsyncCapability{
    0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};

// The image a drag source shows under the pointer: its size, where the
// pointer sits in it, the bitmap and the colour drawn transparent.
struct ShDragImage {
  int32_t cx = 0;
  int32_t cy = 0;
  Point offset;
  BitmapHandle bitmap;
  uint32_t colorKey = 0;
};

class IDragSourceHelper : public IUnknown {
 public:
  // On success the helper owns the bitmap.
  virtual HResult InitializeFromBitmap(const ShDragImage& image, IDataObject* data) = 0;

 protected:
  ~IDragSourceHelper() = default;
};

class IDropTargetHelper : public IUnknown {
 public:
  virtual HResult DragEnter(WindowHandle target, IDataObject* data, Point screen,
                            uint32_t effect) = 0;
  virtual HResult DragLeave() = 0;
  virtual HResult DragOver(Point screen, uint32_t effect) = 0;
  virtual HResult Drop(IDataObject* data, Point screen, uint32_t effect) = 0;
  virtual HResult Show(bool show) = 0;

 protected:
  ~IDropTargetHelper() = default;
};

class IDataObjectAsyncCapability : public IUnknown {
 public:
  virtual HResult SetAsyncMode(bool async) = 0;
  virtual HResult GetAsyncMode(bool* async) = 0;
  virtual HResult StartOperation(void* reserved) = 0;
  virtual HResult InOperation(bool* inOperation) = 0;
  virtual HResult EndOperation(HResult result, void* reserved, uint32_t effects) = 0;

 protected:
  ~IDataObjectAsyncCapability() = default;
};

}  // namespace platform

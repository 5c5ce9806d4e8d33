// Data handed over by drag and drop: global memory blocks (HGLOBAL, on the
// platform's movable memory), clipboard formats (standard numbers and names
// registered by text), format and medium records, the data-object and
// format-enumerator interfaces with small implementations of both, and the
// dropped-files block (CF_HDROP) with its readers. Readers of a block check
// its size before every read: a block from elsewhere may be anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ole/com.h"

namespace platform {

// ---- Global memory ----

using GlobalHandle = MovableHandle;
inline constexpr uint32_t kGmemMoveable = 0x0002;
inline constexpr uint32_t kGmemZeroInit = 0x0040;
[[nodiscard]] GlobalHandle GlobalAlloc(uint32_t flags, size_t size);  // always zeroed
void* GlobalLock(GlobalHandle memory);
bool GlobalUnlock(GlobalHandle memory);
[[nodiscard]] size_t GlobalSize(GlobalHandle memory);
GlobalHandle GlobalFree(GlobalHandle memory);  // null: freed

// ---- Clipboard formats ----

inline constexpr uint16_t kCfText = 1;
inline constexpr uint16_t kCfUnicodeText = 13;
inline constexpr uint16_t kCfHDrop = 15;
// The same number for the same name (ASCII case ignored), from 0xC000; 0
// for an empty name.
uint16_t RegisterClipboardFormatW(std::u16string_view name);
// The registered name, or empty for a standard or unknown format.
[[nodiscard]] std::u16string GetClipboardFormatNameW(uint16_t format);

// ---- Records ----

inline constexpr uint32_t kDvAspectContent = 1;
inline constexpr uint32_t kTymedNull = 0;
inline constexpr uint32_t kTymedHGlobal = 1;
inline constexpr uint32_t kTymedIStream = 4;
inline constexpr uint32_t kTymedIStorage = 8;

struct FormatEtc {
  uint16_t format = 0;
  const void* targetDevice = nullptr;  // never used here: a device gives DV_E_DVTARGETDEVICE
  uint32_t aspect = kDvAspectContent;
  int32_t index = -1;
  uint32_t tymed = kTymedHGlobal;
};

struct StgMedium {
  uint32_t tymed = kTymedNull;
  GlobalHandle hGlobal;          // kTymedHGlobal
  IUnknown* object = nullptr;    // kTymedIStream / kTymedIStorage
  IUnknown* releaser = nullptr;  // released instead of freeing the data when set
};
// Frees the medium's data (or releases its releaser) and clears it.
void ReleaseStgMedium(StgMedium* medium);

inline constexpr HResult kDvEFormatEtc = HResult(0x80040064u);
inline constexpr HResult kDvEDvTargetDevice = HResult(0x80040065u);
inline constexpr HResult kDvETymed = HResult(0x80040069u);
inline constexpr HResult kDataSSameFormatEtc = HResult(0x00040130);
inline constexpr HResult kOleEAdviseNotSupported = HResult(0x80040003u);
inline constexpr uint32_t kDataDirGet = 1;
inline constexpr uint32_t kDataDirSet = 2;

class IEnumFormatEtc : public IUnknown {
 public:
  // A null `fetched` only for a count of 1.
  virtual HResult Next(uint32_t count, FormatEtc* out, uint32_t* fetched) = 0;
  virtual HResult Skip(uint32_t count) = 0;
  virtual HResult Reset() = 0;
  virtual HResult Clone(IEnumFormatEtc** out) = 0;

 protected:
  ~IEnumFormatEtc() = default;
};

class IDataObject : public IUnknown {
 public:
  virtual HResult GetData(const FormatEtc& format, StgMedium* medium) = 0;
  virtual HResult GetDataHere(const FormatEtc& format, StgMedium* medium) = 0;
  virtual HResult QueryGetData(const FormatEtc& format) = 0;
  virtual HResult GetCanonicalFormatEtc(const FormatEtc& in, FormatEtc* out) = 0;
  // With release the object takes the medium over.
  virtual HResult SetData(const FormatEtc& format, StgMedium* medium, bool release) = 0;
  virtual HResult EnumFormatEtc(uint32_t direction, IEnumFormatEtc** out) = 0;
  virtual HResult DAdvise(const FormatEtc& format, uint32_t flags, IUnknown* sink,
                          uint32_t* connection) = 0;
  virtual HResult DUnadvise(uint32_t connection) = 0;
  virtual HResult EnumDAdvise(IUnknown** out) = 0;

 protected:
  ~IDataObject() = default;
};

// An enumerator over a copy of the records (one reference, the caller's).
[[nodiscard]] IEnumFormatEtc* CreateFormatEnumerator(std::span<const FormatEtc> formats);
// An empty data object that keeps what SetData gives it (global memory
// only) and hands out copies, which the receiver frees. One reference.
[[nodiscard]] IDataObject* CreateDataObject();
// Whether the object offers the format (its enumerator asked).
[[nodiscard]] bool OffersFormat(IDataObject* data, uint16_t format);

// ---- Dropped files ----

using DropHandle = GlobalHandle;
// The block of a file drop: the point (client coordinates of the window
// it lands in; screen when nonClient) and the paths.
[[nodiscard]] DropHandle CreateDropFiles(std::span<const std::u16string> paths, Point point,
                                         bool nonClient);
// index 0xFFFFFFFF: the number of files. A null buffer: the path's length.
// Otherwise the path, cut to size - 1 units and ended with a zero, and the
// units copied. 0 for a block that does not read.
uint32_t DragQueryFileW(DropHandle drop, uint32_t index, char16_t* buffer, uint32_t size);
// The drop point; true when it is inside the client area.
bool DragQueryPoint(DropHandle drop, Point* point);
void DragFinish(DropHandle drop);
// A data object offering the paths as CF_HDROP (one reference).
[[nodiscard]] IDataObject* CreateFileDropObject(std::span<const std::u16string> paths);

}  // namespace platform

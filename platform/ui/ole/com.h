// The little of the component object model that drag and drop needs:
// result codes, 16-byte interface identifiers, the IUnknown base with its
// reference count, OLE start-up, and CoCreateInstance, which finds no
// classes here (so the drag-image helpers are never made).
#pragma once

#include <cstdint>

namespace platform {

using HResult = int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
inline constexpr HResult kENotImpl = HResult(0x80004001u);
inline constexpr HResult kENoInterface = HResult(0x80004002u);
inline constexpr HResult kEPointer = HResult(0x80004003u);
inline constexpr HResult kEFail = HResult(0x80004005u);
inline constexpr HResult kEOutOfMemory = HResult(0x8007000Eu);
inline constexpr HResult kEInvalidArg = HResult(0x80070057u);
inline constexpr HResult kRegDbEClassNotReg = HResult(0x80040154u);

[[nodiscard]] constexpr bool Succeeded(HResult hr) { return hr >= 0; }

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  friend bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr Guid kIidIUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidIDataObject{
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidIEnumFormatEtc{
    0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidIDropTarget{
    0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidIDropSource{
    0x00000121, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Objects count their references and delete themselves at 0; nothing
// deletes them through this base.
class IUnknown {
 public:
  virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The counting every object of ours shares: one reference at birth (its
// maker's), QueryInterface for IUnknown and the one interface it has.
template <class Interface, Guid kIid>
class ComObject : public Interface {
 public:
  HResult QueryInterface(const Guid& iid, void** object) override {
    if (!object) return kEPointer;
    if (iid == kIidIUnknown || iid == kIid) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return kSOk;
    }
    *object = nullptr;
    return kENoInterface;
  }
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  uint32_t count_ = 1;
};

// Counted: each OleInitialize needs an OleUninitialize.
HResult OleInitialize();
void OleUninitialize();

inline constexpr uint32_t kClsCtxInprocServer = 0x1;
// No class is registered here: kRegDbEClassNotReg and a null object.
HResult CoCreateInstance(const Guid& clsid, IUnknown* outer, uint32_t context, const Guid& iid,
                         void** object);

}  // namespace platform

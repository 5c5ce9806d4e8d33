// The OLE objects a system drag hands to the drag loop: the drop source,
// which asks the drag whether to go on; a general-purpose data object,
// which asks the drag first and otherwise keeps the mediums given to it
// and hands them out shared (it stays their owner); and the format
// enumerator over a copy of format records. Each starts with one
// reference, its maker's, and deletes itself when the last one goes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/ole/com.h"
#include "platform/ui/ole/data_object.h"
#include "platform/ui/ole/drag_drop.h"

namespace Ormund {

class CDrag;

class CWinDragSource final
    : public platform::ComObject<platform::IDropSource, platform::kIidIDropSource> {
 public:
  explicit CWinDragSource(CDrag* drag) : fDrag(drag) {}

  platform::HResult QueryContinueDrag(bool escapePressed, uint32_t keyState) override;
  platform::HResult GiveFeedback(uint32_t effect) override;

 private:
  ~CWinDragSource() override = default;

  CDrag* fDrag;
};

class CWinDragObject final
    : public platform::ComObject<platform::IDataObject, platform::kIidIDataObject> {
 public:
  explicit CWinDragObject(CDrag* drag) : fDrag(drag) {}

  platform::HResult GetData(const platform::FormatEtc& format,
                            platform::StgMedium* medium) override;
  platform::HResult GetDataHere(const platform::FormatEtc& format,
                                platform::StgMedium* medium) override;
  platform::HResult QueryGetData(const platform::FormatEtc& format) override;
  platform::HResult GetCanonicalFormatEtc(const platform::FormatEtc& in,
                                          platform::FormatEtc* out) override;
  platform::HResult SetData(const platform::FormatEtc& format, platform::StgMedium* medium,
                            bool release) override;
  platform::HResult EnumFormatEtc(uint32_t direction, platform::IEnumFormatEtc** out) override;
  platform::HResult DAdvise(const platform::FormatEtc& format, uint32_t flags,
                            platform::IUnknown* sink, uint32_t* connection) override;
  platform::HResult DUnadvise(uint32_t connection) override;
  platform::HResult EnumDAdvise(platform::IUnknown** out) override;

  // Appends an entry with an empty medium.
  void AddFormat(const platform::FormatEtc& format);
  size_t CountEntries() const { return fEntries.size(); }
  // The drag goes before the object may: it stops answering for it.
  void DetachDrag() { fDrag = nullptr; }

 private:
  struct Entry {
    platform::FormatEtc format;
    platform::StgMedium medium;
    // The medium's data belongs to another entry (it was handed out and
    // given back): clearing it frees nothing.
    bool borrowed = false;
  };

  ~CWinDragObject() override;
  platform::HResult Find(const platform::FormatEtc& format, bool add, Entry*& out);
  // Empties the entry; data other entries borrow passes to one of them.
  void Clear(Entry& entry);

  CDrag* fDrag;
  std::vector<Entry> fEntries;
};

class CEnumFormatEtc final
    : public platform::ComObject<platform::IEnumFormatEtc, platform::kIidIEnumFormatEtc> {
 public:
  CEnumFormatEtc(const platform::FormatEtc* formats, uint32_t count, uint32_t position = 0);

  platform::HResult Next(uint32_t count, platform::FormatEtc* out, uint32_t* fetched) override;
  platform::HResult Skip(uint32_t count) override;
  platform::HResult Reset() override;
  platform::HResult Clone(platform::IEnumFormatEtc** out) override;

  uint32_t GetPosition() const { return fPosition; }
  bool HasArray() const { return fHasArray; }

 private:
  ~CEnumFormatEtc() override = default;

  uint32_t fPosition = 0;
  uint32_t fCount = 0;
  bool fHasArray = false;
  std::vector<platform::FormatEtc> fFormats;
};

}  // namespace Ormund

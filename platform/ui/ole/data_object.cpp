/*
 * Carries dragged data in global memory blocks that GlobalAlloc zeroes. A data object keeps one
 * block for a given format, aspect and index: SetData passes blocks to Store, which takes them
 * over, and GetData finds them through Find and hands out a copy. Dropped paths travel in a single
 * block that CreateDropFiles writes and ReadDrop parses again on every query. Registered format
 * names form one process-wide list behind a mutex, while data objects and enumerators take no
 * lock.
 */
#include "platform/ui/ole/data_object.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/codepage.h"

namespace platform {

// ---- Global memory ----

GlobalHandle GlobalAlloc(uint32_t, size_t size) {
  // The flags are ignored. CreateDropFiles relies on the zeroing for the zeros that end its paths.
  const GlobalHandle h = MovableAllocate(size);
  if (h && size) {
    std::memset(MovableLock(h), 0, size);
    MovableUnlock(h);
  }
  return h;
}

void* GlobalLock(GlobalHandle memory) { return MovableLock(memory); }

bool GlobalUnlock(GlobalHandle memory) {
  MovableUnlock(memory);
  return false;  // the system's answer once the lock count reaches 0
}

size_t GlobalSize(GlobalHandle memory) { return MovableSize(memory); }

GlobalHandle GlobalFree(GlobalHandle memory) {
  MovableRelease(memory);
  return GlobalHandle{};
}

namespace {

// An empty source is neither locked nor read. A null result means the allocation failed.
GlobalHandle CopyGlobal(GlobalHandle from) {
  const size_t size = GlobalSize(from);
  const GlobalHandle to = GlobalAlloc(kGmemMoveable, size);
  if (!to) return to;
  if (size) {
    std::memcpy(GlobalLock(to), GlobalLock(from), size);
    GlobalUnlock(from);
    GlobalUnlock(to);
  }
  return to;
}

// ---- Clipboard formats ----

struct FormatNames {
  std::mutex lock;
  std::vector<std::u16string> names;  // index + 0xC000
};

FormatNames& Formats() {
  static FormatNames* names = new FormatNames;
  return *names;
}

// Only a to z fold: u'b' (98) becomes u'B' (66), while accented letters have to match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

}  // namespace

uint16_t RegisterClipboardFormatW(std::u16string_view name) {
  if (name.empty()) return 0;
  FormatNames& f = Formats();
  // Held over both the search and the append, or two threads could give one name two numbers.
  std::lock_guard<std::mutex> guard(f.lock);
  for (size_t i = 0; i < f.names.size(); ++i)
    if (SameName(f.names[i], name)) return uint16_t(0xC000 + i);
  // The last number given is thus 0xC000 + 0x3FFE = 0xFFFE, within 16 bits.
  if (f.names.size() >= 0x3FFF) return 0;
  f.names.emplace_back(name);
  return uint16_t(0xC000 + f.names.size() - 1);
}

std::u16string GetClipboardFormatNameW(uint16_t format) {
  FormatNames& f = Formats();
  std::lock_guard<std::mutex> guard(f.lock);
  if (format < 0xC000 || size_t(format - 0xC000) >= f.names.size()) return {};
  return f.names[format - 0xC000];
}

// A releaser takes precedence and then answers for the data, so the block is not freed here too.
// With the record cleared, a second call finds nothing to release.
void ReleaseStgMedium(StgMedium* medium) {
  if (!medium) return;
  if (medium->releaser) {
    medium->releaser->Release();
  } else if (medium->tymed == kTymedHGlobal) {
    GlobalFree(medium->hGlobal);
  } else if (medium->object) {
    medium->object->Release();
  }
  *medium = StgMedium{};
}

namespace {

// ---- The format enumerator ----

class FormatEnumerator final : public ComObject<IEnumFormatEtc, kIidIEnumFormatEtc> {
 public:
  FormatEnumerator(std::vector<FormatEtc> formats, size_t at)
      : formats_(std::move(formats)), at_(at) {}

  // Copies what is left, up to count. With 3 formats and position 2, a count of 2 copies one, sets
  // fetched to 1 and returns kSFalse.
  HResult Next(uint32_t count, FormatEtc* out, uint32_t* fetched) override {
    if (!fetched && count != 1) return kEPointer;
    uint32_t n = 0;
    while (out && n < count && at_ < formats_.size()) out[n++] = formats_[at_++];
    if (fetched) *fetched = n;
    return n == count ? kSOk : kSFalse;
  }
  HResult Skip(uint32_t count) override {
    if (at_ + count >= formats_.size()) return kSFalse;
    at_ += count;
    return kSOk;
  }
  HResult Reset() override {
    at_ = 0;
    return kSOk;
  }
  HResult Clone(IEnumFormatEtc** out) override {
    if (!out) return kEPointer;
    *out = new FormatEnumerator(formats_, at_);
    return kSOk;
  }

 private:
  std::vector<FormatEtc> formats_;
  size_t at_ = 0;
};

// ---- The data object ----

class DataObject final : public ComObject<IDataObject, kIidIDataObject> {
 public:
  HResult GetData(const FormatEtc& format, StgMedium* medium) override {
    if (!medium) return kEPointer;
    Entry* e = nullptr;
    const HResult found = Find(format, e);
    if (found != kSOk) return found;
    *medium = StgMedium{};
    medium->tymed = kTymedHGlobal;
    medium->hGlobal = CopyGlobal(e->data);
    return medium->hGlobal ? kSOk : kEOutOfMemory;
  }
  HResult GetDataHere(const FormatEtc&, StgMedium*) override { return kENotImpl; }
  HResult QueryGetData(const FormatEtc& format) override {
    Entry* e = nullptr;
    return Find(format, e);
  }
  HResult GetCanonicalFormatEtc(const FormatEtc& in, FormatEtc* out) override {
    if (!out) return kEPointer;
    *out = in;
    out->targetDevice = nullptr;
    return kDataSSameFormatEtc;
  }
  // With release the object takes the medium over, but errors found before that leave it with the
  // caller. The medium must be exactly global memory, while format.tymed need only include that
  // bit.
  HResult SetData(const FormatEtc& format, StgMedium* medium, bool release) override {
    if (!medium) return kEPointer;
    if (format.targetDevice) return kDvEDvTargetDevice;
    if (medium->tymed != kTymedHGlobal || !(format.tymed & kTymedHGlobal)) return kDvETymed;
    const GlobalHandle data = release ? medium->hGlobal : CopyGlobal(medium->hGlobal);
    if (!data) return kEOutOfMemory;
    if (release) {
      // Taken over: only the releaser (when there is one) lets go of it.
      if (medium->releaser) {
        // Copied before the release, because the releaser may free the block. A failed copy is
        // reported only afterwards: the medium is taken over either way.
        const GlobalHandle copy = CopyGlobal(data);
        ReleaseStgMedium(medium);
        if (!copy) return kEOutOfMemory;
        Store(format, copy);
        return kSOk;
      }
      *medium = StgMedium{};
    }
    Store(format, data);
    return kSOk;
  }
  HResult EnumFormatEtc(uint32_t direction, IEnumFormatEtc** out) override {
    if (!out) return kEPointer;
    *out = nullptr;
    if (direction != kDataDirGet) return kENotImpl;
    std::vector<FormatEtc> formats;
    for (const Entry& e : entries_) formats.push_back(e.format);
    *out = CreateFormatEnumerator(formats);
    return kSOk;
  }
  HResult DAdvise(const FormatEtc&, uint32_t, IUnknown*, uint32_t*) override {
    return kOleEAdviseNotSupported;
  }
  HResult DUnadvise(uint32_t) override { return kOleEAdviseNotSupported; }
  HResult EnumDAdvise(IUnknown** out) override {
    if (out) *out = nullptr;
    return kOleEAdviseNotSupported;
  }

 private:
  // Copying an Entry copies just the handle, so the list is the block's one owner; Store and the
  // destructor free it.
  struct Entry {
    FormatEtc format;
    GlobalHandle data;
  };

  ~DataObject() override {
    for (Entry& e : entries_) GlobalFree(e.data);
  }

  // The key is format, aspect and index; tymed is tested only on a match. A request for 5
  // (kTymedHGlobal | kTymedIStream) is served, one for 4 alone gets kDvETymed. The next Store may
  // invalidate the pointer.
  HResult Find(const FormatEtc& format, Entry*& found) {
    if (format.targetDevice) return kDvEDvTargetDevice;
    for (Entry& e : entries_)
      if (e.format.format == format.format && e.format.aspect == format.aspect &&
          e.format.index == format.index) {
        if (!(format.tymed & kTymedHGlobal)) return kDvETymed;
        found = &e;
        return kSOk;
      }
    return kDvEFormatEtc;
  }

  // Takes over data. An entry with the same key is replaced and its old block freed, which keeps
  // keys unique. The kept tymed names global memory alone, whatever other bits came in.
  void Store(const FormatEtc& format, GlobalHandle data) {
    FormatEtc kept = format;
    kept.tymed = kTymedHGlobal;
    for (Entry& e : entries_)
      if (e.format.format == format.format && e.format.aspect == format.aspect &&
          e.format.index == format.index) {
        GlobalFree(e.data);
        e = Entry{kept, data};
        return;
      }
    entries_.push_back(Entry{kept, data});
  }

  std::vector<Entry> entries_;
};

// ---- Dropped files ----
//
// The block: offset of the paths, the point (x, y), whether the point is
// outside the client area, whether the paths are UTF-16; each 32 bits.
// Then the paths, each ended by a zero, and one more zero.

constexpr size_t kDropHeader = 20;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The paths of a block, as far as they are whole.
bool ReadDrop(DropHandle drop, std::vector<std::u16string>& paths, Point* point, bool* nonClient) {
  paths.clear();
  const size_t size = GlobalSize(drop);
  if (size < kDropHeader) return false;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(drop));
  if (!bytes) return false;
  const uint32_t offset = ReadU32(bytes);
  if (point) *point = Point{int32_t(ReadU32(bytes + 4)), int32_t(ReadU32(bytes + 8))};
  if (nonClient) *nonClient = ReadU32(bytes + 12) != 0;
  const bool wide = ReadU32(bytes + 16) != 0;
  // An offset equal to the size is accepted and gives no paths; one below 20 would read header
  // fields as text.
  if (offset < kDropHeader || offset > size) {
    GlobalUnlock(drop);
    return false;
  }
  if (wide) {
    std::u16string current;
    // The units a 0 b c 0 0 give "a" and "bc": the last zero finds current empty and ends the
    // list. A path cut off by the end of the block is dropped, and an odd last byte is not read.
    for (size_t at = offset; at + 2 <= size; at += 2) {
      char16_t unit;
      std::memcpy(&unit, bytes + at, 2);
      if (unit != 0) {
        current += unit;
      } else if (current.empty()) {
        break;
      } else {
        paths.push_back(std::move(current));
        current.clear();
      }
    }
  } else {
    std::string current;
    for (size_t at = offset; at < size; ++at) {
      const char c = char(bytes[at]);
      if (c != 0) {
        current += c;
        continue;
      }
      if (current.empty()) break;
      std::u16string path;
      // A path that does not convert is left out, which moves the index of later ones down by one.
      if (MultiByteToUtf16(SystemCodePage(), current, path)) paths.push_back(std::move(path));
      current.clear();
    }
  }
  GlobalUnlock(drop);
  return true;
}

}  // namespace

IEnumFormatEtc* CreateFormatEnumerator(std::span<const FormatEtc> formats) {
  return new FormatEnumerator(std::vector<FormatEtc>(formats.begin(), formats.end()), 0);
}

IDataObject* CreateDataObject() { return new DataObject; }

bool OffersFormat(IDataObject* data, uint16_t format) {
  if (!data) return false;
  IEnumFormatEtc* formats = nullptr;
  if (data->EnumFormatEtc(kDataDirGet, &formats) != kSOk || !formats) return false;
  FormatEtc f;
  bool found = false;
  while (!found && formats->Next(1, &f, nullptr) == kSOk) found = f.format == format;
  formats->Release();
  return found;
}

DropHandle CreateDropFiles(std::span<const std::u16string> paths, Point point, bool nonClient) {
  // One unit for the final zero, then one more per path: "a" and "bc" need 1 + 2 + 3 = 6 units, 32
  // bytes with the header. An empty path would read back as the end of the list.
  size_t units = 1;
  for (const auto& p : paths) units += p.size() + 1;
  const DropHandle drop = GlobalAlloc(kGmemMoveable, kDropHeader + units * 2);
  if (!drop) return drop;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(drop));
  const uint32_t header[5] = {uint32_t(kDropHeader), uint32_t(point.x), uint32_t(point.y),
                              nonClient ? 1u : 0u, 1u};
  std::memcpy(bytes, header, kDropHeader);
  size_t at = kDropHeader;
  for (const auto& p : paths) {
    std::memcpy(bytes + at, p.data(), p.size() * 2);
    at += (p.size() + 1) * 2;  // the zero is already there
  }
  GlobalUnlock(drop);
  return drop;
}

uint32_t DragQueryFileW(DropHandle drop, uint32_t index, char16_t* buffer, uint32_t size) {
  std::vector<std::u16string> paths;
  if (!ReadDrop(drop, paths, nullptr, nullptr)) return 0;
  if (index == 0xFFFFFFFFu) return uint32_t(paths.size());
  if (index >= paths.size()) return 0;
  const std::u16string& path = paths[index];
  if (!buffer) return uint32_t(path.size());
  if (size == 0) return 0;
  // A path of 10 units in a buffer of 8 gives 7 units and a zero, and returns 7. Size 0 has to
  // return earlier, or size - 1 would wrap around.
  const uint32_t n = uint32_t(std::min<size_t>(path.size(), size - 1));
  std::copy_n(path.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// False means either an unreadable block or a point outside the client area; point is written only
// in the second case.
bool DragQueryPoint(DropHandle drop, Point* point) {
  std::vector<std::u16string> paths;
  bool nonClient = true;
  Point p;
  if (!ReadDrop(drop, paths, &p, &nonClient)) return false;
  if (point) *point = p;
  return !nonClient;
}

void DragFinish(DropHandle drop) { GlobalFree(drop); }

IDataObject* CreateFileDropObject(std::span<const std::u16string> paths) {
  IDataObject* data = CreateDataObject();
  StgMedium medium;
  medium.tymed = kTymedHGlobal;
  medium.hGlobal = CreateDropFiles(paths, Point{}, false);
  FormatEtc format;
  format.format = kCfHDrop;
  // After a successful SetData the block belongs to data and medium is cleared. If the block could
  // not be made, the caller still gets an object, one without formats.
  if (!medium.hGlobal || data->SetData(format, &medium, true) != kSOk) ReleaseStgMedium(&medium);
  return data;
}

}  // namespace platform

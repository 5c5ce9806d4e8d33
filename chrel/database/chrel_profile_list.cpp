/*
 * Builds lists of description and code pairs from the profile database, either for one selector or
 * for the profiles the colour library reports for a printer. Both factories hold the new list in a
 * ChrelRef, size it with Reserve, fill it with Add and hand the reference to the caller through
 * Take, so an exception on the way releases the half-built list. Each entry owns a reference to
 * its description, which ReleaseChildren gives back. Reserve empties the list, so it has to come
 * before the first Add.
 */
#include "chrel/database/chrel_profile_list.h"

#include <string>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/database/chrel_database.h"
#include "chrel/io/chrel_files.h"
#include "chrel/text/chrel_string.h"
#include "platform/colorlib.h"

namespace chrel {

ChrelProfileList::ChrelProfileList(ChrelGlobals* context)
    : ChrelPooled(context, nullptr) {}

ChrelProfileList::~ChrelProfileList() { ReleaseChildren(); }

void ChrelProfileList::CheckOwner() {
  for (uint32_t i = 0; i < fCount; ++i)
    ChrelCheckObject(fEntries[i].description, fOwner);
}

// Leaves a null array and zero counts, so Reserve can start afresh and the destructor can run this
// again without releasing a description twice.
void ChrelProfileList::ReleaseChildren() {
  for (uint32_t i = 0; i < fCount; ++i)
    if (fEntries[i].description) fEntries[i].description->Release();
  fOwner->Free(fEntries);
  fEntries = nullptr;
  fCount = fCapacity = 0;
}

void ChrelProfileList::Reserve(uint32_t count) {
  ReleaseChildren();
  if (count == 0) return;
  // Keeps the byte count within 32 bits: with 16-byte entries the largest accepted count is
  // 268435455.
  if (count > UINT32_MAX / sizeof(ChrelProfileListEntry))
    ThrowChrelException(kChrelOutOfMemory);
  fEntries = static_cast<ChrelProfileListEntry*>(
      fOwner->Allocate(count * sizeof(ChrelProfileListEntry)));
  fCapacity = count;
}

void ChrelProfileList::Add(ChrelString* description, uint32_t builtinCode) {
  // Also true for a list that was never reserved, where both are 0; the capacity then goes 0, 8,
  // 16, 32.
  if (fCount == fCapacity) {
    // Lists are sized before they are filled; growing is the rare case.
    const uint32_t capacity = fCapacity ? fCapacity * 2 : 8;
    auto* grown = static_cast<ChrelProfileListEntry*>(
        fOwner->Allocate(size_t(capacity) * sizeof(ChrelProfileListEntry)));
    // The references move along with the copied pointers, so the old array is freed without any
    // Release.
    for (uint32_t i = 0; i < fCount; ++i) grown[i] = fEntries[i];
    fOwner->Free(fEntries);
    fEntries = grown;
    fCapacity = capacity;
  }
  description->Retain();
  fEntries[fCount].description = description;
  fEntries[fCount].builtinCode = builtinCode;
  // Raised last, once the slot is filled, because the other methods read the slots below the
  // count.
  ++fCount;
}

const ChrelProfileListEntry& ChrelProfileList::At(uint32_t index) const {
  if (index >= fCount) ThrowChrelException(kChrelBadParameter);
  return fEntries[index];
}

void ChrelProfileList::SortByDescription() {
  // Insertion sort: printer lists are short, and it stays within bounds
  // whatever the client's comparison answers.
  for (uint32_t i = 1; i < fCount; ++i) {
    const ChrelProfileListEntry moving = fEntries[i];
    uint32_t j = i;
    while (j > 0) {
      int order = 0;
      try {
        order = moving.description->CompareLocale(*fEntries[j - 1].description);
      } catch (const ChrelException&) {
        order = 0;  // counts as equal
      }
      // Stopping on equal keeps entries with equal descriptions in their earlier order. For C, A,
      // B the first pass gives A, C, B; the second moves B past C and stops at A.
      if (order >= 0) break;
      fEntries[j] = fEntries[j - 1];
      --j;
    }
    fEntries[j] = moving;
  }
}

ChrelProfileList* ChrelMakeProfileList(ChrelGlobals* context,
                                       ChrelDatabase& database,
                                       uint32_t selector) {
  if (!ChrelIsKnownSelector(selector))
    ThrowChrelException(kChrelGeneralFailure);
  const bool includeMP = context->Options().includeMPProfiles;
  uint32_t count = 0;
  // Counts with the same test as the filling loop below, so the array gets its exact size and Add
  // need not grow it.
  for (uint32_t i = 0; i < database.EntryCount(); ++i)
    if (database.Entry(i).Matches(selector, includeMP)) ++count;
  ChrelRef<ChrelProfileList> list(new (context->Allocator())
                                      ChrelProfileList(context));
  list->Reserve(count);
  for (uint32_t i = 0; i < database.EntryCount(); ++i) {
    const ChrelDatabaseEntry& e = database.Entry(i);
    if (e.Matches(selector, includeMP))
      list->Add(e.fDescription, e.fBuiltinCode);
  }
  return list.Take();
}

namespace {

// The printer's profile names from the colour library, in its order.
std::vector<ChrelPath> EnumeratePrinterProfiles(
    const platform::ColorLibrary& library, const std::string& device) {
  std::vector<ChrelPath> names;
  if (!library.enumColorProfilesW) return names;
  platform::ColorProfileQuery query;
  query.fields =
      platform::kColorQueryDeviceName | platform::kColorQueryDeviceClass;
  query.deviceName = device.c_str();
  query.deviceClass = ChrelFourCC("prtr");
  uint32_t size = 0, count = 0;
  (void)library.enumColorProfilesW(nullptr, &query, nullptr, &size, &count);
  // The first call, made without a buffer, only asks for size and count. An answer of nothing, or
  // of more than 16 MiB, gives an empty list.
  if (size == 0 || count == 0 || size > (1u << 24)) return names;
  std::vector<uint8_t> buffer(size);
  if (!library.enumColorProfilesW(nullptr, &query, buffer.data(), &size,
                                  &count) ||
      size > buffer.size())
    return names;
  // NUL-terminated UTF-16 names, one after another.
  const size_t units = buffer.size() / 2;
  ChrelPath name;
  for (size_t i = 0; i < units && names.size() < count; ++i) {
    const char16_t c = char16_t(buffer[2 * i] | (buffer[2 * i + 1] << 8));
    if (c == 0) {
      // Two NULs in a row end the list; trailing text without its NUL is dropped.
      if (name.empty()) break;
      names.push_back(name);
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  return names;
}

}  // namespace

ChrelProfileList* ChrelMakePrinterProfileList(ChrelGlobals* context,
                                              ChrelDatabase& database,
                                              int32_t& index,
                                              const ChrelString& deviceName) {
  index = -1;
  ChrelRef<ChrelProfileList> list(new (context->Allocator())
                                      ChrelProfileList(context));
  if (!context->LoadColorLibrary()) return list.Take();
  std::vector<ChrelPath> names;
  // The library is unloaded on success and on failure alike, to balance the load above; the names
  // are copies and stay usable afterwards.
  try {
    names = EnumeratePrinterProfiles(
        *context->ColorLibrary(),
        ChrelWideToUTF8(ChrelPathFromString(deviceName)));
  } catch (...) {
    context->UnloadColorLibrary();
    throw;
  }
  context->UnloadColorLibrary();
  // The printer's current profile would set the index; this host has no
  // printer device contexts, so the index stays -1.
  list->Reserve(uint32_t(names.size()));
  for (const ChrelPath& name : names) {
    for (uint32_t i = 0; i < database.EntryCount(); ++i) {
      const ChrelDatabaseEntry& e = database.Entry(i);
      // The name may stand anywhere in the path, and the first such entry in database order wins.
      // At most one entry per name keeps the list within its reserved size.
      if (!e.fPath.empty() && e.fPath.find(name) != ChrelPath::npos) {
        list->Add(e.fDescription, e.fBuiltinCode);
        break;
      }
    }
  }
  list->SortByDescription();
  return list.Take();
}

}  // namespace chrel

/*
 * Serves registry calls by handle on top of RegistryKey objects. Opening or creating a key puts a
 * copy of its RegistryKey into one process-wide table under a fresh number; later calls turn the
 * handle back into a key, convert names to UTF-8 and pass the work to the store, whose yes or no
 * becomes an error code. The two root handles are not in the table and are opened anew when used.
 * The table's lock covers the table alone, not the store's file work.
 */
#include "platform/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/registry_store.h"

namespace platform {
namespace {

// `lock` guards both other fields. An entry stays from Remember until RegCloseKey, so a handle
// left open keeps its key in memory.
struct Table {
  std::mutex lock;
  std::map<uint32_t, RegistryKey> keys;
  uint32_t next = 0x100;
};

// Allocated once and not freed, so calls from destructors at exit still find the table.
Table& Keys() {
  static Table* table = new Table;
  return *table;
}

// The empty name is valid (the key itself, or its unnamed value) and succeeds without the
// converter.
bool ToUtf8(std::u16string_view text, std::string& out) {
  out.clear();
  return text.empty() || Utf16ToMultiByte(kCodePageUtf8, text, out);
}

// The key behind a handle (a root or an open key).
std::optional<RegistryKey> KeyOf(RegistryHandle h) {
  if (h == kHKeyCurrentUser) return RegistryKey::OpenRoot(RegistryRoot::kCurrentUser);
  if (h == kHKeyLocalMachine) return RegistryKey::OpenRoot(RegistryRoot::kLocalMachine);
  Table& t = Keys();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto found = t.keys.find(h.value);
  if (found == t.keys.end()) return std::nullopt;
  // Returns a copy, so the key stays usable after the lock is released, even if another thread
  // closes the handle meanwhile.
  return found->second;
}

RegistryHandle Remember(const RegistryKey& key) {
  Table& t = Keys();
  std::lock_guard<std::mutex> guard(t.lock);
  // Handles below the roots' numbers, never one still open.
  do {
    // Numbers run from 0x101 to 0x7FFFFFFF and then start over at 0x100, so none is 0 or a root.
    // After such a wrap the loop steps over those still open.
    t.next = t.next + 1 < 0x80000000u ? t.next + 1 : 0x100;
  } while (t.keys.count(t.next));
  const uint32_t id = t.next;
  t.keys.emplace(id, key);
  return RegistryHandle{id};
}

}  // namespace

// The options and access arguments have no effect. The result is cleared before the first lookup,
// so a later failure leaves the null handle in it.
int32_t RegOpenKeyExW(RegistryHandle key, std::u16string_view subKey, uint32_t, uint32_t,
                      RegistryHandle* result) {
  if (!result) return kRegInvalidParameter;
  *result = RegistryHandle{};
  const auto base = KeyOf(key);
  if (!base) return kRegInvalidHandle;
  std::string name;
  if (!ToUtf8(subKey, name)) return kRegInvalidParameter;
  const auto opened = base->OpenSubKey(name);
  if (!opened) return kRegFileNotFound;
  *result = Remember(*opened);
  return kRegSuccess;
}

int32_t RegCreateKeyExW(RegistryHandle key, std::u16string_view subKey, uint32_t, uint32_t,
                        RegistryHandle* result, uint32_t* disposition) {
  if (!result) return kRegInvalidParameter;
  *result = RegistryHandle{};
  const auto base = KeyOf(key);
  if (!base) return kRegInvalidHandle;
  std::string name;
  if (!ToUtf8(subKey, name)) return kRegInvalidParameter;
  // Has to be asked before CreateSubKey, which would make the answer yes in either case.
  const bool existed = bool(base->OpenSubKey(name));
  const auto made = base->CreateSubKey(name);
  if (!made) return kRegCannotWrite;
  if (disposition) *disposition = existed ? kRegOpenedExistingKey : kRegCreatedNewKey;
  *result = Remember(*made);
  return kRegSuccess;
}

int32_t RegCloseKey(RegistryHandle key) {
  if (key == kHKeyCurrentUser || key == kHKeyLocalMachine) return kRegSuccess;
  Table& t = Keys();
  std::lock_guard<std::mutex> guard(t.lock);
  // Closing the same handle twice gives kRegInvalidHandle the second time, unless its number has
  // been handed out again.
  return t.keys.erase(key.value) ? kRegSuccess : kRegInvalidHandle;
}

int32_t RegQueryValueExW(RegistryHandle key, std::u16string_view name, uint32_t* type,
                         uint8_t* data, uint32_t* size) {
  const auto k = KeyOf(key);
  if (!k) return kRegInvalidHandle;
  if (data && !size) return kRegInvalidParameter;
  std::string n;
  if (!ToUtf8(name, n)) return kRegInvalidParameter;
  RegistryValue value;
  if (!k->QueryValue(n, value)) return kRegFileNotFound;
  std::vector<uint8_t> bytes;
  // Rebuilds the bytes the caller expects: a string goes back to UTF-16 with a terminating zero,
  // so "abc" takes 8 bytes, and a number becomes four bytes, lowest first.
  switch (value.type) {
    case RegistryValueType::kString: {
      std::u16string wide;
      if (!value.text.empty() && !MultiByteToUtf16(kCodePageUtf8, value.text, wide)) wide.clear();
      wide.push_back(0);
      bytes.resize(wide.size() * 2);
      std::memcpy(bytes.data(), wide.data(), bytes.size());
      break;
    }
    case RegistryValueType::kDword:
      bytes = {uint8_t(value.number), uint8_t(value.number >> 8), uint8_t(value.number >> 16),
               uint8_t(value.number >> 24)};
      break;
    default:
      bytes = value.bytes;
      break;
  }
  if (type) *type = uint32_t(value.type);
  if (!size) return kRegSuccess;
  // The caller's room is saved before *size is overwritten with the size needed. After
  // kRegMoreData the data is untouched, and the caller can retry with a buffer of that size.
  const uint32_t room = *size;
  *size = uint32_t(bytes.size());
  if (!data) return kRegSuccess;
  if (room < bytes.size()) return kRegMoreData;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return kRegSuccess;
}

int32_t RegSetValueExW(RegistryHandle key, std::u16string_view name, uint32_t type,
                       const uint8_t* data, uint32_t size) {
  const auto k = KeyOf(key);
  if (!k) return kRegInvalidHandle;
  if (size && !data) return kRegInvalidParameter;
  std::string n;
  if (!ToUtf8(name, n)) return kRegInvalidParameter;
  std::vector<uint8_t> bytes(data, data + size);
  RegistryValue value;
  if (type == kRegSz) {
    // UTF-16 units up to the first zero.
    std::u16string wide(size / 2, u'\0');
    // Copied bytewise because data need not be aligned for char16_t. With an odd size the last
    // byte is dropped: 7 bytes give 3 units.
    if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
    // Without a zero, find returns npos and substr keeps the whole text, so the terminator is
    // optional.
    wide = wide.substr(0, wide.find(u'\0'));
    std::string text;
    if (!ToUtf8(wide, text)) return kRegInvalidParameter;
    value = RegistryValue::String(text);
  } else if (type == kRegDword) {
    if (size != 4) return kRegInvalidParameter;
    value = RegistryValue::Raw(type, std::move(bytes));
  } else {
    value = RegistryValue::Raw(type, std::move(bytes));
  }
  return k->SetValue(n, value) ? kRegSuccess : kRegCannotWrite;
}

int32_t RegDeleteValueW(RegistryHandle key, std::u16string_view name) {
  const auto k = KeyOf(key);
  if (!k) return kRegInvalidHandle;
  std::string n;
  if (!ToUtf8(name, n)) return kRegInvalidParameter;
  return k->DeleteValue(n) ? kRegSuccess : kRegFileNotFound;
}

}  // namespace platform

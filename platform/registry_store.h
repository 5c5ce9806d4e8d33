// A stand-in for the system registry: keys under two roots, each holding
// named values. Keys live in the user's settings folder
// ($XDG_CONFIG_HOME/tintwell, else ~/.config/tintwell):
//
// - registry/: the store this program writes, one file per key. A key's file
//   is named by its full path, folded and encoded so that no name can reach
//   outside the folder; it holds the path as given and the key's values.
//   A key is written to a new file of a unique name that then replaces the
//   old one, so a failed write keeps what was there; writers in every
//   process take turns through a lock file in the folder. A file that does
//   not read back exactly (any count or length past its end) reads as an
//   empty key; before the key is written it is kept aside under a new name
//   and the debug log says so.
// - registry.reg: a read-only seed in the registry's own export form, for
//   settings made by hand:
//
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Key]
//     "Name"="text"          (a string; \\ and \" escape)
//     "Count"=dword:000003e8 (a 32-bit integer in hexadecimal)
//
//   Lines it does not understand are skipped; a missing file is empty.
//   Values written to the store hide the seed's values of the same name.
//
// Key and value names compare without regard to (ASCII) case, and every key
// on the path to a key exists too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

// The registry's own type numbers; values of other numbers keep their bytes.
enum class RegistryValueType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::kString;
  std::string text;            // kString (UTF-8)
  uint32_t number = 0;         // kDword
  std::vector<uint8_t> bytes;  // every other type

  static RegistryValue String(std::string text);
  static RegistryValue Dword(uint32_t number);
  static RegistryValue Binary(std::vector<uint8_t> bytes);
  static RegistryValue Raw(uint32_t type, std::vector<uint8_t> bytes);
};

// The seed file, and the store's folder.
std::string RegistryStorePath();
std::string RegistryFolder();

// Limits of the store, as the system's: longer names are refused.
inline constexpr size_t kRegistryMaxKeyName = 255;      // one level
inline constexpr size_t kRegistryMaxValueName = 16383;  // bytes of UTF-8
// A key file larger than this is taken as damaged.
inline constexpr uint64_t kRegistryMaxKeyFile = 64u << 20;

class RegistryKey {
 public:
  // The root as the files hold it now; each open reads the seed afresh.
  static RegistryKey OpenRoot(RegistryRoot root);

  // A subkey for reading; empty when it does not exist. `name` may hold
  // several levels separated by backslashes.
  std::optional<RegistryKey> OpenSubKey(const std::string& name) const;
  // The subkey, made with every missing level on its way; empty when a
  // level name is too long or the store cannot be written.
  std::optional<RegistryKey> CreateSubKey(const std::string& name) const;

  // False when the key has no value of that name.
  bool QueryValue(const std::string& name, RegistryValue& value) const;
  // Writes the key's file anew with the value set; false (the old file kept)
  // when the name is too long or the file cannot be written.
  bool SetValue(const std::string& name, const RegistryValue& value) const;
  // False when the store has no such value (seed values cannot go).
  bool DeleteValue(const std::string& name) const;

  // The value names of the key, store and seed together, in the case they
  // were first written.
  std::vector<std::string> ValueNames() const;

  // The seed's keys and values, shared by the keys opened from one root.
  struct Store;

 private:
  RegistryKey(std::shared_ptr<const Store> store, std::string path)
      : fStore(std::move(store)), fPath(std::move(path)) {}

  std::shared_ptr<const Store> fStore;
  std::string fPath;  // levels joined by backslashes, as first given
};

namespace registry_detail {

// The file name of a key path (any case): encoded, never a path of its own.
std::string KeyFileName(const std::string& path);

}  // namespace registry_detail

}  // namespace platform

// A read-only stand-in for the system registry: keys under two roots, each
// holding named string and integer values, read from the text file
// "registry.reg" in the user's settings folder ($XDG_CONFIG_HOME/tintwell,
// else ~/.config/tintwell). The file takes the registry's own export form:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Key]
//   "Name"="text"          (a string; \\ and \" escape)
//   "Count"=dword:000003e8 (a 32-bit integer in hexadecimal)
//
// Key and value names compare without regard to case, and every key on the
// path to a listed key exists too. A missing or unreadable file is an empty
// registry; lines it does not understand are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

enum class RegistryValueType { kString, kDword };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::kString;
  std::string text;     // kString
  uint32_t number = 0;  // kDword
};

// The file the store reads.
std::string RegistryStorePath();

class RegistryKey {
 public:
  // The root as the file holds it now; each open reads the file afresh.
  static RegistryKey OpenRoot(RegistryRoot root);

  // A subkey for reading; empty when it does not exist. `name` may hold
  // several levels separated by backslashes.
  std::optional<RegistryKey> OpenSubKey(const std::string& name) const;

  // False when the key has no value of that name.
  bool QueryValue(const std::string& name, RegistryValue& value) const;

  // The file's keys and values, shared by the keys opened from one root.
  struct Store;

 private:
  RegistryKey(std::shared_ptr<const Store> store, std::string path)
      : fStore(std::move(store)), fPath(std::move(path)) {}

  std::shared_ptr<const Store> fStore;
  std::string fPath;  // upper-cased, levels joined by backslashes
};

}  // namespace platform

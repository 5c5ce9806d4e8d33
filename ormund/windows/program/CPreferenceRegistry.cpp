/*
 * Reaches binary preference values under the current user's registry key, behind an interface
 * whose implementation can be swapped at run time. Each call opens the key by path and closes it
 * before returning, so calls share no handle, and a failed system call comes back as false.
 */
#include "ormund/windows/program/CPreferenceRegistry.h"

#include "platform/registry.h"

namespace Ormund {

namespace {

class CSystemRegistry : public CPreferenceRegistry {
 public:
  bool CreateKey(const std::u16string& path) override {
    platform::RegistryHandle key;
    if (platform::RegCreateKeyExW(platform::kHKeyCurrentUser, path, platform::kRegOptionNonVolatile,
                                  platform::kKeyAllAccess, &key, nullptr) != platform::kRegSuccess)
      return false;
    platform::RegCloseKey(key);
    return true;
  }

  bool KeyExists(const std::u16string& path) override {
    platform::RegistryHandle key;
    if (platform::RegOpenKeyExW(platform::kHKeyCurrentUser, path, 0, platform::kKeyRead, &key) !=
        platform::kRegSuccess)
      return false;
    platform::RegCloseKey(key);
    return true;
  }

  bool QueryValue(const std::u16string& path, const std::u16string& name,
                  std::vector<uint8_t>& data) override {
    platform::RegistryHandle key;
    if (platform::RegOpenKeyExW(platform::kHKeyCurrentUser, path, 0, platform::kKeyAllAccess,
                                &key) != platform::kRegSuccess)
      return false;
    // The first query has no buffer and only learns the size; the second reads the bytes. A value
    // that exists with no bytes answers true with data empty.
    uint32_t size = 0;
    bool ok =
        platform::RegQueryValueExW(key, name, nullptr, nullptr, &size) == platform::kRegSuccess;
    if (ok) {
      data.assign(size, 0);
      if (size > 0)
        ok = platform::RegQueryValueExW(key, name, nullptr, data.data(), &size) ==
             platform::kRegSuccess;
      // The second query writes back the size it read, so a value that shrank in between leaves no
      // zero tail.
      if (ok) data.resize(size);
    }
    if (!ok) data.clear();
    platform::RegCloseKey(key);
    return ok;
  }

  bool SetBinaryValue(const std::u16string& path, const std::u16string& name,
                      const std::vector<uint8_t>& data) override {
    platform::RegistryHandle key;
    // Opening does not make the key, so CreateKey has to come first for a new path.
    if (platform::RegOpenKeyExW(platform::kHKeyCurrentUser, path, 0, platform::kKeyAllAccess,
                                &key) != platform::kRegSuccess)
      return false;
    const bool ok =
        platform::RegSetValueExW(key, name, platform::kRegBinary, data.data(),
                                 static_cast<uint32_t>(data.size())) == platform::kRegSuccess;
    platform::RegCloseKey(key);
    return ok;
  }
};

CPreferenceRegistry* gRegistry = nullptr;

}  // namespace

CPreferenceRegistry::~CPreferenceRegistry() = default;

// The choice is made at each call; a reference kept across a swap still names the earlier
// registry.
CPreferenceRegistry& PreferenceRegistry() {
  static CSystemRegistry system;
  return gRegistry ? *gRegistry : system;
}

void SetPreferenceRegistry(CPreferenceRegistry* registry) { gRegistry = registry; }

}  // namespace Ormund

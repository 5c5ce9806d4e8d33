// The registry calls the preference store makes: keys under the current
// user by path, binary values by name. The process uses the system's
// registry; tests may put another in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ormund {

class CPreferenceRegistry {
 public:
  virtual ~CPreferenceRegistry();
  // Makes every missing level; false when the key cannot be made.
  virtual bool CreateKey(const std::u16string& path) = 0;
  virtual bool KeyExists(const std::u16string& path) = 0;
  // False when the key or value is missing or cannot be read.
  virtual bool QueryValue(const std::u16string& path, const std::u16string& name,
                          std::vector<uint8_t>& data) = 0;
  virtual bool SetBinaryValue(const std::u16string& path, const std::u16string& name,
                              const std::vector<uint8_t>& data) = 0;
};

// The installed registry, else the system's.
CPreferenceRegistry& PreferenceRegistry();
// Not owned; null puts the system's back.
void SetPreferenceRegistry(CPreferenceRegistry* registry);

}  // namespace Ormund

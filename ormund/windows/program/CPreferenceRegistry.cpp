#include "ormund/windows/program/CPreferenceRegistry.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace Ormund {

namespace {

// Until the system registry's writers are in place the current user's
// preferences live in the process: written values read back for the run.
class CProcessRegistry : public CPreferenceRegistry {
 public:
  bool CreateKey(const std::u16string& path) override {
    std::lock_guard lock(fMutex);
    fKeys.insert(path);
    return true;
  }
  bool KeyExists(const std::u16string& path) override {
    std::lock_guard lock(fMutex);
    return fKeys.count(path) != 0;
  }
  bool QueryValue(const std::u16string& path, const std::u16string& name,
                  std::vector<uint8_t>& data) override {
    std::lock_guard lock(fMutex);
    auto it = fValues.find({path, name});
    if (it == fValues.end()) return false;
    data = it->second;
    return true;
  }
  bool SetBinaryValue(const std::u16string& path, const std::u16string& name,
                      const std::vector<uint8_t>& data) override {
    std::lock_guard lock(fMutex);
    if (!fKeys.count(path)) return false;
    fValues[{path, name}] = data;
    return true;
  }

 private:
  std::mutex fMutex;
  std::set<std::u16string> fKeys;
  std::map<std::pair<std::u16string, std::u16string>, std::vector<uint8_t>> fValues;
};

CPreferenceRegistry* gRegistry = nullptr;

}  // namespace

CPreferenceRegistry::~CPreferenceRegistry() = default;

CPreferenceRegistry& PreferenceRegistry() {
  static CProcessRegistry system;
  return gRegistry ? *gRegistry : system;
}

void SetPreferenceRegistry(CPreferenceRegistry* registry) { gRegistry = registry; }

}  // namespace Ormund

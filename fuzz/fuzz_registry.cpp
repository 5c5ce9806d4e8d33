// The registry stand-in's files in the user's settings folder: the first
// byte picks which one the rest is, the key file of
// HKEY_CURRENT_USER\Software\Tintwell\Fuzz (even) or the hand-made seed
// "registry.reg" (odd). The key is opened and its values listed and read,
// directly and through the registry calls (which hand strings out as
// UTF-16); then a value is written. Every value read before must read the
// same after the write, and a key file that did not read must have been
// kept aside byte for byte.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/registry_store.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;
using platform::RegistryValue;

constexpr const char* kKey = "Software\\Tintwell\\Fuzz";
constexpr const char* kWritten = "Fuzz Written";
constexpr size_t kMaxValues = 64;

// Names compare without regard to ASCII case.
std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

struct Setup {
  fuzz::ScratchFolder scratch{"registry"};
  Setup() {
    // Every registry path below is taken from here.
    ::setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
  }
};

Setup& Get() {
  static Setup setup;
  return setup;
}

bool Same(const RegistryValue& a, const RegistryValue& b) {
  return a.type == b.type && a.text == b.text && a.number == b.number &&
         a.bytes == b.bytes;
}

using Values = std::vector<std::pair<std::string, RegistryValue>>;

Values ReadValues(const RegistryKey& key) {
  Values values;
  std::vector<std::string> names = key.ValueNames();
  names.resize(std::min(names.size(), kMaxValues));
  for (const std::string& name : names) {
    RegistryValue value;
    fuzz::Require(key.QueryValue(name, value), "a listed value reads");
    values.emplace_back(name, value);
  }
  return values;
}

// The same values through the calls the framework makes.
void ReadThroughCalls(const Values& values) {
  platform::RegistryHandle handle;
  std::u16string path;
  fuzz::Require(platform::MultiByteToUtf16(platform::kCodePageUtf8, kKey, path),
                "the key's name converts");
  if (platform::RegOpenKeyExW(platform::kHKeyCurrentUser, path, 0,
                              platform::kKeyRead, &handle) != 0)
    return;
  for (const auto& [name, value] : values) {
    std::u16string wide;
    if (!name.empty() &&
        !platform::MultiByteToUtf16(platform::kCodePageUtf8, name, wide))
      continue;
    uint32_t type = 0, size = 0;
    if (platform::RegQueryValueExW(handle, wide, &type, nullptr, &size) != 0)
      continue;
    std::vector<uint8_t> data(size + 1);
    uint32_t room = uint32_t(data.size());
    fuzz::Require(platform::RegQueryValueExW(handle, wide, &type, data.data(),
                                             &room) == 0 &&
                      room == size && type == uint32_t(value.type),
                  "a value reads through the calls as its size said");
  }
  (void)platform::RegCloseKey(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Get();
  std::error_code ignored;
  const fs::path folder = platform::RegistryFolder();
  const fs::path seed = platform::RegistryStorePath();
  fs::remove_all(folder, ignored);
  fs::remove(seed, ignored);
  fs::create_directories(folder);
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool keyFile = data[0] % 2 == 0;
  if (keyFile) {
    const std::string name = platform::registry_detail::KeyFileName(
        std::string("HKEY_CURRENT_USER\\") + kKey);
    fuzz::PutFile(folder / name, input.data(), input.size());
  } else {
    fuzz::PutFile(seed, input.data(), input.size());
  }

  const RegistryKey root =
      RegistryKey::OpenRoot(platform::RegistryRoot::kCurrentUser);
  Values before;
  if (const std::optional<RegistryKey> key = root.OpenSubKey(kKey)) {
    before = ReadValues(*key);
    ReadThroughCalls(before);
  }

  const std::optional<RegistryKey> made = root.CreateSubKey(kKey);
  fuzz::Require(made.has_value(), "the key can be made");
  fuzz::Require(made->SetValue(kWritten, RegistryValue::Dword(7)),
                "a value can be written");
  const RegistryKey after =
      *RegistryKey::OpenRoot(platform::RegistryRoot::kCurrentUser)
           .OpenSubKey(kKey);
  RegistryValue written;
  fuzz::Require(after.QueryValue(Folded(kWritten), written) &&
                    Same(written, RegistryValue::Dword(7)),
                "the value written reads back");
  for (const auto& [name, value] : before) {
    if (Folded(name) == Folded(kWritten)) continue;
    RegistryValue again;
    fuzz::Require(after.QueryValue(name, again) && Same(again, value),
                  "a value read before reads the same after a write");
  }
  if (keyFile)
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (e.path().filename().string().find(".damaged-") != std::string::npos)
        fuzz::Require(fuzz::GetFile(e.path()) == input,
                      "a damaged key file is kept byte for byte");
  return 0;
}

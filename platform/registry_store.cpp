#include "platform/registry_store.h"

#include <cctype>
#include <fstream>
#include <set>

#include "platform/folders.h"

namespace platform {

struct RegistryKey::Store {
  std::set<std::string> keys;
  std::map<std::string, std::map<std::string, RegistryValue>> values;
};

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Levels separated by one backslash, none at either end.
std::string KeyPath(const std::string& text) {
  std::string path;
  for (char c : Upper(text)) {
    if (c == '\\' && (path.empty() || path.back() == '\\')) continue;
    path += c;
  }
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// A quoted text from `at` (the opening quote); false when unterminated.
bool Quoted(const std::string& line, size_t& at, std::string& text) {
  text.clear();
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      text += line[++i];
    } else if (line[i] == '"') {
      at = i + 1;
      return true;
    } else {
      text += line[i];
    }
  }
  return false;
}

bool ParseValue(const std::string& data, RegistryValue& value) {
  if (!data.empty() && data[0] == '"') {
    size_t at = 0;
    std::string text;
    if (!Quoted(data, at, text) || !Trim(data.substr(at)).empty()) return false;
    value.type = RegistryValueType::kString;
    value.text = text;
    return true;
  }
  const std::string prefix = "dword:";
  if (data.size() <= prefix.size() || data.size() > prefix.size() + 8 ||
      data.compare(0, prefix.size(), prefix) != 0)
    return false;
  uint32_t number = 0;
  for (size_t i = prefix.size(); i < data.size(); ++i) {
    const char c = char(std::tolower(static_cast<unsigned char>(data[i])));
    if (c >= '0' && c <= '9')
      number = number * 16 + uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      number = number * 16 + uint32_t(c - 'a' + 10);
    else
      return false;
  }
  value.type = RegistryValueType::kDword;
  value.number = number;
  return true;
}

std::shared_ptr<const RegistryKey::Store> Load() {
  auto store = std::make_shared<RegistryKey::Store>();
  std::ifstream file(RegistryStorePath());
  std::string line, current;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = KeyPath(line.substr(1, line.size() - 2));
      for (size_t cut = current.find('\\'); cut != std::string::npos;
           cut = current.find('\\', cut + 1))
        store->keys.insert(current.substr(0, cut));
      if (!current.empty()) store->keys.insert(current);
      continue;
    }
    if (current.empty()) continue;
    std::string name;
    size_t at = 0;
    if (line[0] == '@') {
      at = 1;
    } else if (line[0] != '"' || !Quoted(line, at, name)) {
      continue;
    }
    const std::string rest = Trim(line.substr(at));
    RegistryValue value;
    if (rest.empty() || rest[0] != '=' || !ParseValue(Trim(rest.substr(1)), value)) continue;
    store->values[current][Upper(name)] = value;
  }
  return store;
}

}  // namespace

std::string RegistryStorePath() { return UserConfigFolder() + "/tintwell/registry.reg"; }

RegistryKey RegistryKey::OpenRoot(RegistryRoot root) {
  return RegistryKey(
      Load(), root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
}

std::optional<RegistryKey> RegistryKey::OpenSubKey(const std::string& name) const {
  const std::string sub = KeyPath(name);
  if (sub.empty()) return *this;
  std::string path = fPath + "\\" + sub;
  if (!fStore->keys.count(path)) return std::nullopt;
  return RegistryKey(fStore, std::move(path));
}

bool RegistryKey::QueryValue(const std::string& name, RegistryValue& value) const {
  const auto key = fStore->values.find(fPath);
  if (key == fStore->values.end()) return false;
  const auto found = key->second.find(Upper(name));
  if (found == key->second.end()) return false;
  value = found->second;
  return true;
}

}  // namespace platform

/*
 * Keeps registry keys as one small binary file each, layered over a text seed that is parsed when
 * a root is opened and is not written here. A query looks in the key's file first and then in the
 * seed, so a written value hides the seed's value of the same name. Writers hold a WriteGuard
 * while they read the whole key file, change it in memory and replace it; readers take no lock.
 * Names are compared after upper-casing, and a key's path begins with its root's name.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "base/md5.h"
#include "platform/debug_report.h"
#include "platform/folders.h"
#include "platform/safe_files.h"

namespace platform {

// The parsed seed. LoadSeed hands it out as const, so the keys opened from one root can share it
// without a lock. `values` goes by folded path, then by the value's name as written.
struct RegistryKey::Store {
  std::set<std::string> keys;  // folded paths
  std::map<std::string, std::map<std::string, RegistryValue>> values;
};

namespace {

// ---- Names ----

std::string Fold(std::string text) {
  // toupper is undefined for negative char values, hence the cast. In the "C" locale only ASCII
  // letters change, so other UTF-8 bytes must match exactly.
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
  for (char c : text) {
    if (c == '\\' && (path.empty() || path.back() == '\\')) continue;
    path += c;
  }
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::vector<std::string> Levels(const std::string& path) {
  std::vector<std::string> levels;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t cut = path.find('\\', start);
    // For the last level cut is npos and the length is far too large; substr clips it to the rest
    // of the path.
    levels.push_back(path.substr(start, cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return levels;
}

// ---- The seed file ----

// A quoted text from `at` (the opening quote); false when unterminated.
bool Quoted(const std::string& line, size_t& at, std::string& text) {
  text.clear();
  for (size_t i = at + 1; i < line.size(); ++i) {
    // A backslash takes the next character as it stands, which is how a quote or a backslash gets
    // into the text. On success `at` is left just past the closing quote, so the caller can parse
    // on from there.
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

// Takes two forms: a quoted text with only blanks after it, or "dword:" with one to eight hex
// digits. "dword:1F" gives 1, then 1 * 16 + 15 = 31.
bool ParseSeedValue(const std::string& data, RegistryValue& value) {
  if (!data.empty() && data[0] == '"') {
    size_t at = 0;
    std::string text;
    if (!Quoted(data, at, text) || !Trim(data.substr(at)).empty()) return false;
    value = RegistryValue::String(text);
    return true;
  }
  const std::string prefix = "dword:";
  // Eight digits at most keep the number within 32 bits; at least one is required.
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
  value = RegistryValue::Dword(number);
  return true;
}

// Reads [path] sections with "name"=value lines, where @ sets the value whose name is empty. Lines
// that do not parse are skipped, and a missing file gives an empty store, so a root can be opened
// without a seed.
std::shared_ptr<const RegistryKey::Store> LoadSeed() {
  auto store = std::make_shared<RegistryKey::Store>();
  std::ifstream file(RegistryStorePath());
  std::string line, current;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = Fold(KeyPath(line.substr(1, line.size() - 2)));
      // Enters the levels above the key as well: [HKEY_CURRENT_USER\A\B] adds HKEY_CURRENT_USER
      // and HKEY_CURRENT_USER\A before the full path, so the parents can be opened without
      // sections of their own.
      for (size_t cut = current.find('\\'); cut != std::string::npos;
           cut = current.find('\\', cut + 1))
        store->keys.insert(current.substr(0, cut));
      if (!current.empty()) store->keys.insert(current);
      continue;
    }
    // Values before the first section, or under an empty one, have no key to belong to.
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
    if (rest.empty() || rest[0] != '=' || !ParseSeedValue(Trim(rest.substr(1)), value)) continue;
    // A name given twice in the same spelling keeps the later value.
    store->values[current][name] = value;
  }
  return store;
}

// ---- Key files ----
//
// Little-endian: "TWRK", version 1, the path (length, bytes), the value
// count, then per value its name (length, bytes), type, data (length,
// bytes). Nothing may follow the last value.

constexpr char kMagic[4] = {'T', 'W', 'R', 'K'};
constexpr uint32_t kVersion = 1;

struct KeyFile {
  std::string path;
  std::vector<std::pair<std::string, RegistryValue>> values;  // in order written
};

void PutU32(std::string& out, uint32_t v) {
  // Shifting makes the file the same on any byte order: 0x0102 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

void PutBytes(std::string& out, const void* data, size_t size) {
  PutU32(out, uint32_t(size));
  out.append(static_cast<const char*>(data), size);
}

// The inverse of what Decode does with each type. A string is written without a terminating zero,
// since PutBytes puts its length in front.
std::vector<uint8_t> DataOf(const RegistryValue& v) {
  switch (v.type) {
    case RegistryValueType::kString:
      return std::vector<uint8_t>(v.text.begin(), v.text.end());
    case RegistryValueType::kDword:
      return {uint8_t(v.number), uint8_t(v.number >> 8), uint8_t(v.number >> 16),
              uint8_t(v.number >> 24)};
    default:
      return v.bytes;
  }
}

std::string Encode(const KeyFile& key) {
  std::string out(kMagic, 4);
  PutU32(out, kVersion);
  PutBytes(out, key.path.data(), key.path.size());
  PutU32(out, uint32_t(key.values.size()));
  for (const auto& [name, value] : key.values) {
    PutBytes(out, name.data(), name.size());
    PutU32(out, uint32_t(value.type));
    const std::vector<uint8_t> data = DataOf(value);
    PutBytes(out, data.data(), data.size());
  }
  return out;
}

// Every count and length is checked against what is left.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : fBytes(bytes) {}
  bool U32(uint32_t& v) {
    if (fBytes.size() - fAt < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(fBytes[fAt + i])) << (8 * i);
    fAt += 4;
    return true;
  }
  bool Bytes(std::string& out, size_t limit) {
    uint32_t n = 0;
    // The length is compared with what is left instead of being added to fAt, so a huge value
    // cannot overflow the check. fAt does not pass the end, which keeps the subtraction from
    // wrapping.
    if (!U32(n) || n > limit || n > fBytes.size() - fAt) return false;
    out.assign(fBytes, fAt, n);
    fAt += n;
    return true;
  }
  [[nodiscard]] size_t Left() const { return fBytes.size() - fAt; }

 private:
  // A reference, not a copy: the text must outlive the Reader.
  const std::string& fBytes;
  size_t fAt = 0;
};

bool Decode(const std::string& bytes, KeyFile& key) {
  key = KeyFile{};
  if (bytes.size() < 8 || bytes.compare(0, 4, kMagic, 4) != 0) return false;
  Reader in(bytes);
  uint32_t magic = 0, version = 0, count = 0;
  // The first word was already compared as text above; it is read here only to step over it.
  if (!in.U32(magic) || !in.U32(version) || version != kVersion) return false;
  if (!in.Bytes(key.path, 1u << 20) || !in.U32(count)) return false;
  // Each value needs at least its three words.
  if (count > in.Left() / 12) return false;
  std::set<std::string> seen;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name, data;
    uint32_t type = 0;
    if (!in.Bytes(name, kRegistryMaxValueName) || !in.U32(type) || !in.Bytes(data, in.Left()))
      return false;
    // Two names that fold to the same text make the file invalid, because a lookup by folded name
    // must have one answer.
    if (!seen.insert(Fold(name)).second) return false;
    RegistryValue value;
    std::vector<uint8_t> raw(data.begin(), data.end());
    if (type == uint32_t(RegistryValueType::kString)) {
      value = RegistryValue::String(data);
    } else if (type == uint32_t(RegistryValueType::kDword)) {
      // Checked before the four bytes are indexed; a number of any other length marks the file as
      // damaged.
      if (raw.size() != 4) return false;
      value = RegistryValue::Dword(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 |
                                   uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24);
    } else {
      value = RegistryValue::Raw(type, std::move(raw));
    }
    key.values.emplace_back(std::move(name), std::move(value));
  }
  return in.Left() == 0;
}

std::string FilePathOf(const std::string& path) {
  return RegistryFolder() + "/" + registry_detail::KeyFileName(path);
}

// Whether the key's file exists; `key` holds its contents, empty when the
// file is damaged (a damaged key still exists, and `damaged` says so).
bool ReadKeyFile(const std::string& path, KeyFile& key, bool* damaged = nullptr) {
  key = KeyFile{};
  if (damaged) *damaged = false;
  const std::string file = FilePathOf(path);
  struct stat st {};
  // Anything but a regular file at the name, a folder for instance, counts as no key.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  key.path = path;
  // Tested before reading, so an oversized file is not loaded into memory. It counts as damaged:
  // the key exists but has no values.
  if (uint64_t(st.st_size) > kRegistryMaxKeyFile) {
    if (damaged) *damaged = true;
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  KeyFile read;
  if (!Decode(bytes, read)) {
    if (damaged) *damaged = true;
    return true;
  }
  // A file named for another path (a long name's digest) is not this key.
  if (Fold(read.path) != Fold(path)) {
    key = KeyFile{};
    return false;
  }
  key = std::move(read);
  // The values come from the file but the path keeps the caller's spelling, which the next write
  // will store.
  key.path = path;
  return true;
}

// The folder of the key files, made owner-only when missing.
bool MakeRegistryFolder() {
  const std::string folder = RegistryFolder();
  const std::string parent = folder.substr(0, folder.rfind('/'));
  ::mkdir(parent.c_str(), 0700);
  // The parent's result is not checked because its failure shows up here: without a parent this
  // folder cannot be made either. EEXIST is the normal case once the store has been used.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// New file first, then the rename: a reader sees the old key or the new.
bool WriteKeyFile(const KeyFile& key) {
  if (!MakeRegistryFolder()) return false;
  ReplacementFile fresh(FilePathOf(key.path));
  const std::string bytes = Encode(key);
  // Commit is reached only when opening and writing both worked, so a partly written file does not
  // take the key's place.
  return fresh.Ok() && fresh.Write(bytes.data(), bytes.size()) &&
         fresh.Commit(ReplacementMode::kPrivate);
}

// A key file that does not decode is moved aside, byte for byte, before the
// key is written anew, and the debug log says where it went.
void SetDamagedKeyAside(const std::string& path) {
  const std::string file = FilePathOf(path);
  const std::string aside = UniqueSiblingName(file, "damaged-");
  if (::rename(file.c_str(), aside.c_str()) != 0) return;
  const std::string message =
      "Registry key \"" + path + "\" did not read back; its file was kept as " + aside;
  ReportToDebugLog(message.c_str(), __FILE__, __LINE__);
}

// Reads a key for a writer: a damaged file is set aside first.
void ReadKeyForWriting(const std::string& path, KeyFile& key) {
  bool damaged = false;
  ReadKeyFile(path, key, &damaged);
  if (damaged) {
    SetDamagedKeyAside(path);
    key = KeyFile{};
  }
  // Set in every case: ReadKeyFile leaves the path empty when there is no file, and WriteKeyFile
  // derives the file's name from it.
  key.path = path;
}

// Writers read a key, change it and write it anew: one at a time, in this
// process and in every other that uses the store, so no change is lost.
class WriteGuard {
 public:
  WriteGuard()
      : fThreads(Mutex()), fFolder(MakeRegistryFolder()), fProcesses(RegistryFolder() + "/.lock") {}
  // Must be asked after construction, since the constructor does not report a failure. Without the
  // lock a writer has to give up.
  [[nodiscard]] bool Held() const { return fFolder && fProcesses.Locked(); }

 private:
  static std::mutex& Mutex() {
    static std::mutex* lock = new std::mutex;
    return *lock;
  }
  // The order of these members matters. The thread lock comes first, then the folder, which must
  // exist before the lock file can be made in it; destruction runs in reverse, so other processes
  // are let in before other threads.
  std::lock_guard<std::mutex> fThreads;
  bool fFolder;
  FileLock fProcesses;
};

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace

RegistryValue RegistryValue::String(std::string text) {
  RegistryValue v;
  v.type = RegistryValueType::kString;
  v.text = std::move(text);
  return v;
}

RegistryValue RegistryValue::Dword(uint32_t number) {
  RegistryValue v;
  v.type = RegistryValueType::kDword;
  v.number = number;
  return v;
}

RegistryValue RegistryValue::Binary(std::vector<uint8_t> bytes) {
  return Raw(uint32_t(RegistryValueType::kBinary), std::move(bytes));
}

// Moves string and four-byte number data into the fields for text and number, so DataOf and the
// readers find them there however the value was made. Number bytes 2A 00 00 00 become 42.
RegistryValue RegistryValue::Raw(uint32_t type, std::vector<uint8_t> bytes) {
  if (type == uint32_t(RegistryValueType::kString))
    return String(std::string(bytes.begin(), bytes.end()));
  if (type == uint32_t(RegistryValueType::kDword) && bytes.size() == 4)
    return Dword(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                 uint32_t(bytes[3]) << 24);
  RegistryValue v;
  v.type = RegistryValueType(type);
  v.bytes = std::move(bytes);
  return v;
}

namespace registry_detail {

// Folds the path first, so spellings that differ in case share one file. Bytes outside A-Z, 0-9, _
// and - become % and two hex digits: HKEY_CURRENT_USER\A gives HKEY_CURRENT_USER%5cA.key. As % is
// escaped too, different folded paths of moderate length cannot meet in one name.
std::string KeyFileName(const std::string& path) {
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (char c : Fold(KeyPath(path))) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-') {
      name += c;
    } else {
      name += '%';
      name += kHex[u >> 4];
      name += kHex[u & 0xF];
    }
  }
  // File names stop at 255 bytes: a long path keeps its start and a digest.
  if (name.size() > 180) {
    // The digest is taken over the whole name, before the cut, so long paths with the same start
    // still differ. The result has 120 + 1 + 32 characters, 157 with the ending. A plain ~ occurs
    // only in such shortened names, since elsewhere it is escaped.
    base::Md5Context md5;
    base::Md5Init(&md5);
    base::Md5Update(&md5, name.data(), name.size());
    uint8_t digest[16];
    base::Md5Final(digest, &md5);
    name.resize(120);
    name += '~';
    for (uint8_t b : digest) {
      name += kHex[b >> 4];
      name += kHex[b & 0xF];
    }
  }
  return name + ".key";
}

}  // namespace registry_detail

std::string RegistryStorePath() { return UserConfigFolder() + "/tintwell/registry.reg"; }

std::string RegistryFolder() { return UserConfigFolder() + "/tintwell/registry"; }

// Parses the seed anew on each call. Keys opened below keep this copy and do not see later edits
// of the seed, while key files are read again for each query.
RegistryKey RegistryKey::OpenRoot(RegistryRoot root) {
  return RegistryKey(LoadSeed(), RootName(root));
}

std::optional<RegistryKey> RegistryKey::OpenSubKey(const std::string& name) const {
  const std::string sub = KeyPath(name);
  // An empty name, or one of backslashes alone, yields this key itself without a check that it
  // still exists.
  if (sub.empty()) return *this;
  std::string path = fPath + "\\" + sub;
  KeyFile file;
  // The seed is in memory, so it is asked first; the disk is read only when the seed lacks the
  // key. A damaged file still counts as existing.
  if (!fStore->keys.count(Fold(path)) && !ReadKeyFile(path, file)) return std::nullopt;
  return RegistryKey(fStore, std::move(path));
}

std::optional<RegistryKey> RegistryKey::CreateSubKey(const std::string& name) const {
  const std::string sub = KeyPath(name);
  if (sub.empty()) return *this;
  const WriteGuard guard;
  if (!guard.Held()) return std::nullopt;
  std::string path = fPath;
  // Parents are made first, each with its own file. A failure part way, such as a level name that
  // is too long, leaves the levels already made in place.
  for (const std::string& level : Levels(sub)) {
    if (level.size() > kRegistryMaxKeyName) return std::nullopt;
    path += "\\" + level;
    KeyFile file;
    // Only files count here, so a key known just from the seed gets a file of its own. An existing
    // file is left as it is.
    if (ReadKeyFile(path, file)) continue;
    file.path = path;
    if (!WriteKeyFile(file)) return std::nullopt;
  }
  return RegistryKey(fStore, std::move(path));
}

bool RegistryKey::QueryValue(const std::string& name, RegistryValue& value) const {
  KeyFile file;
  // The result can be ignored: a missing or damaged file leaves no values, and the search goes on
  // to the seed.
  ReadKeyFile(fPath, file);
  const std::string folded = Fold(name);
  for (const auto& [n, v] : file.values)
    if (Fold(n) == folded) {
      value = v;
      return true;
    }
  const auto key = fStore->values.find(Fold(fPath));
  if (key == fStore->values.end()) return false;
  // A scan rather than a find, because the map holds names as written, not folded.
  for (const auto& [n, v] : key->second)
    if (Fold(n) == folded) {
      value = v;
      return true;
    }
  return false;
}

bool RegistryKey::SetValue(const std::string& name, const RegistryValue& value) const {
  // Decode refuses longer names, so one stored here would make the whole key file read as damaged.
  if (name.size() > kRegistryMaxValueName) return false;
  const WriteGuard guard;
  if (!guard.Held()) return false;
  KeyFile file;
  ReadKeyForWriting(fPath, file);
  const std::string folded = Fold(name);
  bool replaced = false;
  // A replaced value keeps its place and its first spelling; a new one goes to the end under the
  // caller's spelling.
  for (auto& [n, v] : file.values)
    if (Fold(n) == folded) {
      v = value;
      replaced = true;
    }
  if (!replaced) file.values.emplace_back(name, value);
  return WriteKeyFile(file);
}

// Changes only the key's own file. A value found only in the seed gives false, and removing one
// that hid a seed value lets the seed's show again.
bool RegistryKey::DeleteValue(const std::string& name) const {
  const WriteGuard guard;
  if (!guard.Held()) return false;
  KeyFile file;
  bool damaged = false;
  // A damaged file is left untouched and the call fails, whereas SetValue moves it aside and
  // starts the key anew.
  if (!ReadKeyFile(fPath, file, &damaged) || damaged) return false;
  const std::string folded = Fold(name);
  const size_t before = file.values.size();
  std::erase_if(file.values, [&](const auto& entry) { return Fold(entry.first) == folded; });
  // Nothing matched, so the file is not rewritten.
  if (file.values.size() == before) return false;
  return WriteKeyFile(file);
}

std::vector<std::string> RegistryKey::ValueNames() const {
  // Names from the file come first, in the order written, then those only the seed has. With
  // "Size" in the file and "SIZE" and "Zoom" in the seed the result is Size, Zoom, which agrees
  // with the value QueryValue would return for each.
  std::vector<std::string> names;
  std::set<std::string> seen;
  KeyFile file;
  ReadKeyFile(fPath, file);
  for (const auto& entry : file.values)
    if (seen.insert(Fold(entry.first)).second) names.push_back(entry.first);
  const auto key = fStore->values.find(Fold(fPath));
  if (key != fStore->values.end())
    for (const auto& entry : key->second)
      if (seen.insert(Fold(entry.first)).second) names.push_back(entry.first);
  return names;
}

}  // namespace platform

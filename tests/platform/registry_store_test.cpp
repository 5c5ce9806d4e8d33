// The registry stand-in reads keys, strings and integers from its seed
// file, with parent keys implied, names compared without case, and
// everything it cannot read left out; it writes keys to files of their own
// that no name can lead outside its folder and that a cut or a failed
// write never turns into garbage.
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/debug_report.h"
#include "platform/registry.h"
#include "tests/env_guard.h"
#include "tests/temp_folder.h"

namespace registry_store_test {

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;
using platform::RegistryValueType;

// Points the settings folder at a temporary one for the length of a test. folder_ must stay
// declared before config_: members are built in that order, and config_ takes its value from
// folder_.path().
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Replaces the whole seed file. An ofstream does not create parent folders, so tintwell is made
  // first; the unnamed stream closes at the end of its statement, so the text is on file before a
  // test opens a key.
  void Write(const std::string& text) {
    std::filesystem::create_directories(folder_ / "tintwell");
    std::ofstream(folder_ / "tintwell/registry.reg") << text;
  }

  twtest::TempFolder folder_;
  twtest::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.path().c_str()};
};

TEST_F(RegistryStoreTest, TheFileLivesInTheUsersSettings) {
  EXPECT_EQ(platform::RegistryStorePath(), folder_ / "tintwell/registry.reg");
}

TEST_F(RegistryStoreTest, NoFileIsAnEmptyRegistry) {
  const RegistryKey root = RegistryKey::OpenRoot(RegistryRoot::kLocalMachine);
  EXPECT_FALSE(root.OpenSubKey("SOFTWARE"));
  RegistryValue value;
  EXPECT_FALSE(root.QueryValue("anything", value));
}

TEST_F(RegistryStoreTest, KeysValuesAndTheirTypes) {
  Write(
      "Windows Registry Editor Version 5.00\n"
      "; a comment\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Color]\n"
      "\"Name\"=\"C:\\\\Profiles\\\\a \\\"b\\\".icc\"\n"
      "\"Count\"=dword:000003E8\n"
      "@=\"default\"\n"
      "\"Broken\"=\"no end\n"
      "\"Wide\"=dword:123456789\n"
      "\"Odd\"=hex:01,02\n"
      "[HKEY_CURRENT_USER\\Other]\n"
      "\"Count\"=dword:1\n");
  const RegistryKey root = RegistryKey::OpenRoot(RegistryRoot::kLocalMachine);
  // Parents of a listed key exist; names ignore case; levels may be given
  // at once.
  ASSERT_TRUE(root.OpenSubKey("software"));
  ASSERT_TRUE(root.OpenSubKey("SOFTWARE")->OpenSubKey("MAKER"));
  // The trailing backslash adds no empty level.
  const auto color = root.OpenSubKey("Software\\Maker\\Color\\");
  ASSERT_TRUE(color);
  // A lookup matches whole levels, so a prefix of Maker finds nothing.
  EXPECT_FALSE(root.OpenSubKey("Software\\Mak"));
  EXPECT_FALSE(color->OpenSubKey("Deeper"));

  RegistryValue value;
  ASSERT_TRUE(color->QueryValue("name", value));
  EXPECT_EQ(value.type, RegistryValueType::kString);
  // In the seed a backslash and a quote inside a string are each written with a backslash before
  // them, and reading takes that one away.
  EXPECT_EQ(value.text, "C:\\Profiles\\a \"b\".icc");
  ASSERT_TRUE(color->QueryValue("Count", value));
  EXPECT_EQ(value.type, RegistryValueType::kDword);
  // 000003E8 is hexadecimal: 3 * 256 + 232 = 1000.
  EXPECT_EQ(value.number, 1000u);
  // The empty name stands for the key's default value, which the seed writes as @.
  ASSERT_TRUE(color->QueryValue("", value));
  EXPECT_EQ(value.text, "default");
  // Broken has no closing quote, Wide has nine hex digits where a dword holds eight, Odd has a
  // type that is not read, and Missing is not in the file. The lines after a bad one still count,
  // as the second key shows.
  for (const char* skipped : {"Broken", "Wide", "Odd", "Missing"})
    EXPECT_FALSE(color->QueryValue(skipped, value)) << skipped;

  // The roots are apart.
  EXPECT_FALSE(root.OpenSubKey("Other"));
  const RegistryKey user = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser);
  const auto other = user.OpenSubKey("other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->QueryValue("COUNT", value));
  EXPECT_EQ(value.number, 1u);
}

}  // namespace registry_store_test

// ---- The writable store ----

namespace registry_store_test {

using platform::RegistryHandle;

namespace fs = std::filesystem;

// Adds helpers that look past the registry calls at the files themselves, so that tests can damage
// a key file, compare its bytes or count what a write left behind.
class RegistryWriteTest : public RegistryStoreTest {
 protected:
  // Every file under the settings folder, relative to it.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path()))
      if (entry.is_regular_file())
        files.push_back(fs::relative(entry.path(), folder_.path()).string());
    return files;
  }
  // The path starts with the root's full name, as in HKEY_CURRENT_USER\Cut, because the root is
  // part of what the file name is made from.
  static std::string KeyFile(const std::string& path) {
    return platform::RegistryFolder() + "/" + platform::registry_detail::KeyFileName(path);
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Truncates first, so a shorter text leaves no tail of the old file, and closes the stream
  // before returning, so the next registry read sees these bytes.
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// Takes one value through the handle calls: create, set, close, open under another spelling,
// query, and create again. The final checks use RegistryKey, which shows that both interfaces work
// on the same store.
TEST_F(RegistryWriteTest, BinaryValueReadsBackAfterReopening) {
  RegistryHandle key;
  uint32_t disposition = 0;
  ASSERT_EQ(platform::RegCreateKeyExW(platform::kHKeyCurrentUser, u"Software\\Maker\\Prefs", 0,
                                      platform::kKeyAllAccess, &key, &disposition),
            platform::kRegSuccess);
  EXPECT_EQ(disposition, platform::kRegCreatedNewKey);
  const uint8_t bytes[3] = {0x01, 0xFE, 0x00};
  ASSERT_EQ(platform::RegSetValueExW(key, u"Window", platform::kRegBinary, bytes, 3),
            platform::kRegSuccess);
  EXPECT_EQ(platform::RegCloseKey(key), platform::kRegSuccess);
  // key still holds the old handle, and closing it a second time is an error, not a silent
  // success.
  EXPECT_EQ(platform::RegCloseKey(key), platform::kRegInvalidHandle);

  // Another spelling of the same key and value.
  ASSERT_EQ(platform::RegOpenKeyExW(platform::kHKeyCurrentUser, u"SOFTWARE\\maker\\PREFS", 0,
                                    platform::kKeyAllAccess, &key),
            platform::kRegSuccess);
  uint32_t type = 0, size = 0;
  // With no buffer the call gives only type and size; that size of 3 is then the capacity passed
  // to the full read below.
  ASSERT_EQ(platform::RegQueryValueExW(key, u"window", &type, nullptr, &size),
            platform::kRegSuccess);
  EXPECT_EQ(type, platform::kRegBinary);
  ASSERT_EQ(size, 3u);
  uint8_t small[2] = {};
  uint32_t smallSize = 2;
  // Two bytes cannot hold the three stored, so the call fails and puts the needed size in
  // smallSize, from which a caller can size its next buffer.
  EXPECT_EQ(platform::RegQueryValueExW(key, u"Window", nullptr, small, &smallSize),
            platform::kRegMoreData);
  EXPECT_EQ(smallSize, 3u);
  uint8_t read[3] = {};
  ASSERT_EQ(platform::RegQueryValueExW(key, u"Window", &type, read, &size), platform::kRegSuccess);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 3), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(platform::RegQueryValueExW(key, u"Missing", &type, read, &size),
            platform::kRegFileNotFound);
  platform::RegCloseKey(key);

  // Creating it again opens it; the parents were made on the way.
  ASSERT_EQ(platform::RegCreateKeyExW(platform::kHKeyCurrentUser, u"Software\\Maker\\Prefs", 0,
                                      platform::kKeyAllAccess, &key, &disposition),
            platform::kRegSuccess);
  EXPECT_EQ(disposition, platform::kRegOpenedExistingKey);
  platform::RegCloseKey(key);
  EXPECT_TRUE(RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).OpenSubKey("software\\maker"));
  // The key was made under the current user and must not show up under the other root.
  EXPECT_FALSE(RegistryKey::OpenRoot(RegistryRoot::kLocalMachine).OpenSubKey("Software"));
}

TEST_F(RegistryWriteTest, StringsAndWordsKeepTheirTypes) {
  RegistryHandle key;
  ASSERT_EQ(platform::RegCreateKeyExW(platform::kHKeyCurrentUser, u"K", 0, 0, &key, nullptr),
            platform::kRegSuccess);
  const std::u16string text = u"Grün\u00e9";
  // Sizes are in bytes and count the closing zero: the text has 5 UTF-16 units, so (5 + 1) * 2 =
  // 12.
  ASSERT_EQ(platform::RegSetValueExW(key, u"Name", platform::kRegSz,
                                     reinterpret_cast<const uint8_t*>(text.c_str()),
                                     uint32_t((text.size() + 1) * 2)),
            platform::kRegSuccess);
  // The low byte comes first: 0xE8 + 0x03 * 256 = 1000, the number read back below.
  const uint8_t word[4] = {0xE8, 0x03, 0, 0};
  ASSERT_EQ(platform::RegSetValueExW(key, u"Count", platform::kRegDword, word, 4),
            platform::kRegSuccess);
  // A dword must be exactly four bytes; three are refused, and the list of names below shows that
  // no Bad value was stored.
  EXPECT_EQ(platform::RegSetValueExW(key, u"Bad", platform::kRegDword, word, 3),
            platform::kRegInvalidParameter);
  platform::RegCloseKey(key);

  const auto k = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).OpenSubKey("k");
  ASSERT_TRUE(k);
  RegistryValue value;
  ASSERT_TRUE(k->QueryValue("NAME", value));
  EXPECT_EQ(value.type, RegistryValueType::kString);
  // The handle call took UTF-16, while RegistryKey gives the same text as UTF-8.
  EXPECT_EQ(value.text, "Grün\u00e9");
  ASSERT_TRUE(k->QueryValue("count", value));
  EXPECT_EQ(value.type, RegistryValueType::kDword);
  EXPECT_EQ(value.number, 1000u);
  // Names keep the spelling they were written with, and Name stays ahead of Count, the order of
  // writing and not of the alphabet.
  EXPECT_EQ(k->ValueNames(), (std::vector<std::string>{"Name", "Count"}));

  // The string comes back as UTF-16 with its zero.
  ASSERT_EQ(platform::RegOpenKeyExW(platform::kHKeyCurrentUser, u"k", 0, 0, &key),
            platform::kRegSuccess);
  char16_t out[16] = {};
  uint32_t size = sizeof out;
  ASSERT_EQ(
      platform::RegQueryValueExW(key, u"Name", nullptr, reinterpret_cast<uint8_t*>(out), &size),
      platform::kRegSuccess);
  EXPECT_EQ(size, (text.size() + 1) * 2);
  EXPECT_EQ(std::u16string(out), text);
  EXPECT_EQ(platform::RegDeleteValueW(key, u"NAME"), platform::kRegSuccess);
  EXPECT_EQ(platform::RegDeleteValueW(key, u"Name"), platform::kRegFileNotFound);
  platform::RegCloseKey(key);
  // k was opened before the value was deleted through the handle, yet it sees the change: a key
  // object does not answer from a copy taken when it was opened.
  EXPECT_FALSE(k->QueryValue("Name", value));
}

// The seed file lies beneath the store. A value written to the store wins over a seed value of the
// same name, whatever the case, and seed values without a counterpart still show through.
TEST_F(RegistryWriteTest, StoreValuesHideTheSeeds) {
  Write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker]\n\"Count\"=dword:1\n\"Kept\"=\"seed\"\n");
  const auto key = RegistryKey::OpenRoot(RegistryRoot::kLocalMachine).OpenSubKey("software\\maker");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue("COUNT", RegistryValue::Dword(7)));
  RegistryValue value;
  ASSERT_TRUE(key->QueryValue("count", value));
  EXPECT_EQ(value.number, 7u);
  ASSERT_TRUE(key->QueryValue("kept", value));
  EXPECT_EQ(value.text, "seed");
  // Count is listed once, in the spelling of the store's value, and not a second time for the
  // seed's.
  EXPECT_EQ(key->ValueNames(), (std::vector<std::string>{"COUNT", "Kept"}));
  EXPECT_FALSE(key->DeleteValue("Kept"));  // the seed is read only
}

// Gives the store names that would climb out of the folder, start at the root, look already
// escaped or hold odd bytes. Each must work as a key, and each file must still lie directly in the
// registry folder. The three long levels make 602 characters with their separators, more than the
// 255 bytes allowed for a file name below.
TEST_F(RegistryWriteTest, NamesNeverLeaveTheStore) {
  const RegistryKey root = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser);
  const std::string long_level(200, 'L');
  for (const std::string& name :
       std::vector<std::string>{"..\\..\\x", "../../y", "/etc/passwd", "a/..\\..", "%2e%2e", ".",
                                "\x01\xff", long_level + "\\" + long_level + "\\" + long_level}) {
    const auto key = root.CreateSubKey(name);
    ASSERT_TRUE(key) << name;
    ASSERT_TRUE(key->SetValue("v", RegistryValue::Binary({1}))) << name;
    RegistryValue value;
    const auto again = root.OpenSubKey(name);
    ASSERT_TRUE(again) << name;
    EXPECT_TRUE(again->QueryValue("V", value)) << name;
  }
  // A level longer than the system allows is refused.
  EXPECT_FALSE(root.CreateSubKey(std::string(256, 'x')));
  // The prefix tintwell/registry/ is 18 characters long, so a slash found from index 18 on would
  // mean a folder below the store's own.
  for (const std::string& file : AllFiles()) {
    EXPECT_EQ(file.rfind("tintwell/registry/", 0), 0u) << file;
    EXPECT_EQ(file.find('/', 18), std::string::npos) << file;
    EXPECT_LE(fs::path(file).filename().string().size(), 255u) << file;
  }
  // Apart but alike names stay apart.
  EXPECT_NE(platform::registry_detail::KeyFileName("HKEY_CURRENT_USER\\a\\b"),
            platform::registry_detail::KeyFileName("HKEY_CURRENT_USER\\a%5cb"));
  // Case and a trailing backslash do not change the file name; otherwise two spellings of one key
  // would get two files.
  EXPECT_EQ(platform::registry_detail::KeyFileName("HKEY_CURRENT_USER\\Ab"),
            platform::registry_detail::KeyFileName("hkey_current_user\\aB\\"));
}

// Tries each length from 0 to one byte short of the whole file. The key must still open, but with
// no values at all: a file is taken whole or not at all, so no cut passes off the values before it
// as the full set.
TEST_F(RegistryWriteTest, AKeyFileCutAnywhereIsAnEmptyKey) {
  const auto key = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).CreateSubKey("Cut");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue("One", RegistryValue::Binary({1, 2, 3})));
  ASSERT_TRUE(key->SetValue("Two", RegistryValue::String("text")));
  ASSERT_TRUE(key->SetValue("Three", RegistryValue::Dword(3)));
  const std::string path = KeyFile("HKEY_CURRENT_USER\\Cut");
  const std::string whole = ReadBytes(path);
  // Also keeps the edits below in bounds, since the last byte they overwrite is at index 40.
  ASSERT_GT(whole.size(), 40u);
  RegistryValue value;
  for (size_t length = 0; length < whole.size(); ++length) {
    WriteBytes(path, whole.substr(0, length));
    const auto cut = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).OpenSubKey("cut");
    ASSERT_TRUE(cut) << length;
    EXPECT_TRUE(cut->ValueNames().empty()) << length;
    EXPECT_FALSE(cut->QueryValue("One", value)) << length;
  }
  // Bytes after the last value, and counts that claim too much.
  WriteBytes(path, whole + "x");
  EXPECT_FALSE(key->QueryValue("One", value));
  std::string huge = whole;
  // Three 4-byte fields and the 21 bytes of the path come before the count, so it starts at 4 + 4
  // + 4 + 21 = 33.
  const size_t countAt = 4 + 4 + 4 + std::string("HKEY_CURRENT_USER\\Cut").size();
  for (size_t i = 0; i < 4; ++i) huge[countAt + i] = char(0xFF);
  WriteBytes(path, huge);
  EXPECT_FALSE(key->QueryValue("One", value));
  // The four bytes after the count, 37 to 40, are the length of the first value's name. With all
  // bits set it claims far more than the file holds.
  std::string longName = whole;
  for (size_t i = 0; i < 4; ++i) longName[countAt + 4 + i] = char(0xFF);
  WriteBytes(path, longName);
  EXPECT_FALSE(key->QueryValue("One", value));
  // A damaged key takes a new value and is whole again.
  ASSERT_TRUE(key->SetValue("Four", RegistryValue::Dword(4)));
  // The values of the damaged file are not merged in; only the new one is there.
  EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"Four"});
  WriteBytes(path, whole);
  ASSERT_TRUE(key->QueryValue("one", value));
  EXPECT_EQ(value.bytes, (std::vector<uint8_t>{1, 2, 3}));
}

// A write that fails halfway must leave the old file byte for byte as it was. It is tried through
// RegistryKey and through a handle, since each reports the failure in its own way.
TEST_F(RegistryWriteTest, AFailedWriteKeepsTheOldFile) {
  const auto key = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).CreateSubKey("Keep");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue("Value", RegistryValue::Dword(1)));
  const std::string path = KeyFile("HKEY_CURRENT_USER\\Keep");
  const std::string before = ReadBytes(path);
  const size_t filesBefore = AllFiles().size();
  // Writes past 1 KB fail: the new file cannot be written whole.
  const std::vector<uint8_t> big(4096, 7);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. A process may raise that again up to its hard limit, which is
  // how the saved value can be put back below.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcome is kept and checked once the limit is lifted, because the limit binds the whole
  // process, including test output that goes to a file.
  const bool set = key->SetValue("Value", RegistryValue::Binary(big));
  RegistryHandle h;
  ASSERT_EQ(platform::RegOpenKeyExW(platform::kHKeyCurrentUser, u"Keep", 0, 0, &h),
            platform::kRegSuccess);
  const int32_t viaHandle =
      platform::RegSetValueExW(h, u"Value", platform::kRegBinary, big.data(), uint32_t(big.size()));
  platform::RegCloseKey(h);
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_FALSE(set);
  EXPECT_EQ(viaHandle, platform::kRegCannotWrite);
  EXPECT_EQ(ReadBytes(path), before);
  // No temporary is left behind.
  EXPECT_EQ(AllFiles().size(), filesBefore);
  RegistryValue value;
  ASSERT_TRUE(key->QueryValue("Value", value));
  EXPECT_EQ(value.number, 1u);
  // The failure leaves nothing that blocks later writes: the same key object works again once
  // there is room.
  EXPECT_TRUE(key->SetValue("Value", RegistryValue::Dword(2)));
  ASSERT_TRUE(key->QueryValue("Value", value));
  EXPECT_EQ(value.number, 2u);
}

// The threads share one key object. The names run from v0 to v39 without a repeat (thread 2 writes
// v20 to v29), so a write that overwrote another thread's would leave fewer than 40.
TEST_F(RegistryWriteTest, WritersOnSeveralThreadsLoseNothing) {
  const auto key = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).CreateSubKey("Shared");
  ASSERT_TRUE(key);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(
            key->SetValue("v" + std::to_string(t * 10 + i), RegistryValue::Dword(uint32_t(i))));
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(key->ValueNames().size(), 40u);
}

// Two processes write into one key at once; every value of each lands and
// a value neither touched stays. Without the lock between processes about
// half the writes are lost at any count from 50 up, so 200 each is plenty.
TEST_F(RegistryWriteTest, WritersInTwoProcessesLoseNothing) {
  constexpr int kWrites = 200;
  const auto key = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).CreateSubKey("Shared");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue("Untouched", RegistryValue::String("keep")));
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      bool all = true;
      // SetValue stands before && so that it runs even after an earlier write has failed; with all
      // in front, the first failure would skip the remaining writes.
      for (int i = 0; i < kWrites; ++i)
        all = key->SetValue("p" + std::to_string(p) + "_" + std::to_string(i),
                            RegistryValue::Dword(uint32_t(i))) &&
              all;
      // _exit ends the child here, without returning into the test runner, which would otherwise
      // go on to tear down the fixture and run further tests in the child as well.
      _exit(all ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The children's gtest state is not the parent's, so a failed write can reach this process
    // only through the exit status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 200 values from each child and Untouched make 401.
  EXPECT_EQ(key->ValueNames().size(), 2u * kWrites + 1);
  RegistryValue value;
  ASSERT_TRUE(key->QueryValue("Untouched", value));
  EXPECT_EQ(value.text, "keep");
  for (int p = 0; p < 2; ++p) {
    ASSERT_TRUE(
        key->QueryValue("p" + std::to_string(p) + "_" + std::to_string(kWrites - 1), value));
    EXPECT_EQ(value.number, uint32_t(kWrites - 1));
  }
}

// A key file that does not decode is moved aside, byte for byte, before the
// key is written, and the debug log says where it went.
TEST_F(RegistryWriteTest, ADamagedKeyIsKeptAsideBeforeItIsWritten) {
  // Static because the writer lambda has no captures and so cannot reach a local vector. It
  // outlives the test, hence the clear for a repeated run.
  static std::vector<std::string> reports;
  reports.clear();
  platform::SetDebugReportWriter(
      [](const char* message, const char*, int32_t) { reports.push_back(message); });
  const auto key = RegistryKey::OpenRoot(RegistryRoot::kCurrentUser).CreateSubKey("Hurt");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue("One", RegistryValue::Dword(1)));
  ASSERT_TRUE(key->SetValue("Two", RegistryValue::Dword(2)));
  const std::string path = KeyFile("HKEY_CURRENT_USER\\Hurt");
  const std::string damaged = ReadBytes(path) + "x";  // one stray byte
  WriteBytes(path, damaged);
  // Reading does not touch it.
  RegistryValue value;
  EXPECT_FALSE(key->QueryValue("One", value));
  EXPECT_EQ(ReadBytes(path), damaged);

  // The write sets the damaged file aside and starts the key afresh, so One and Two are gone from
  // the key and remain only in the file put aside.
  ASSERT_TRUE(key->SetValue("Three", RegistryValue::Dword(3)));
  std::vector<std::string> aside;
  // The copy lies beside the key file, under the same name with .damaged- and a further ending.
  // The ending is not known here, so the search goes by prefix.
  for (const auto& entry : fs::directory_iterator(platform::RegistryFolder()))
    if (entry.path().filename().string().rfind(fs::path(path).filename().string() + ".damaged-",
                                               0) == 0)
      aside.push_back(entry.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(aside[0]), damaged);
  EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"Three"});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(aside[0]), std::string::npos) << reports[0];
  // Takes the writer out again so that reports from later tests do not land in this vector.
  platform::SetDebugReportWriter(nullptr);
}

// Errors come back as distinct codes: a missing key is not found, a handle that no open call here
// gave out is invalid, and a malformed name is a bad parameter.
TEST_F(RegistryWriteTest, MissingKeysAndStaleHandles) {
  RegistryHandle key;
  EXPECT_EQ(platform::RegOpenKeyExW(platform::kHKeyCurrentUser, u"Nothing", 0, 0, &key),
            platform::kRegFileNotFound);
  // A failed open leaves the handle empty.
  EXPECT_FALSE(key);
  EXPECT_EQ(platform::RegOpenKeyExW(RegistryHandle{0x1234}, u"x", 0, 0, &key),
            platform::kRegInvalidHandle);
  uint32_t size = 0;
  EXPECT_EQ(platform::RegQueryValueExW(RegistryHandle{0x1234}, u"x", nullptr, nullptr, &size),
            platform::kRegInvalidHandle);
  // The first half of a surrogate pair without its second is not valid UTF-16 and has no UTF-8
  // form, so the name is refused.
  const char16_t lone[] = {0xD800, 0};
  EXPECT_EQ(platform::RegCreateKeyExW(platform::kHKeyCurrentUser, lone, 0, 0, &key, nullptr),
            platform::kRegInvalidParameter);
}

}  // namespace registry_store_test

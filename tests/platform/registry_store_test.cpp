// The registry stand-in reads keys, strings and integers from its file,
// with parent keys implied, names compared without case, and everything it
// cannot read left out.
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/env_guard.h"
#include "tests/temp_folder.h"

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;
using platform::RegistryValueType;

class RegistryStoreTest : public ::testing::Test {
 protected:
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
  const auto color = root.OpenSubKey("Software\\Maker\\Color\\");
  ASSERT_TRUE(color);
  EXPECT_FALSE(root.OpenSubKey("Software\\Mak"));
  EXPECT_FALSE(color->OpenSubKey("Deeper"));

  RegistryValue value;
  ASSERT_TRUE(color->QueryValue("name", value));
  EXPECT_EQ(value.type, RegistryValueType::kString);
  EXPECT_EQ(value.text, "C:\\Profiles\\a \"b\".icc");
  ASSERT_TRUE(color->QueryValue("Count", value));
  EXPECT_EQ(value.type, RegistryValueType::kDword);
  EXPECT_EQ(value.number, 1000u);
  ASSERT_TRUE(color->QueryValue("", value));
  EXPECT_EQ(value.text, "default");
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

}  // namespace

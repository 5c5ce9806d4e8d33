// Shared helpers of the tests that need an initialised toolkit.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMP_Error.h"

namespace xmptest {

// A namespace of the tests' own, registered by the fixture as "ns".
inline constexpr char kNS[] = "http://ns.example.com/test/";

// "id message" of the XMP_Error that action throws, or "no error".
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const XMP_Error& e) {
    return std::to_string(e.id) + " " + (e.message ? e.message : "");
  }
  return "no error";
}

// Each test starts from freshly built tables: the nested count falls back
// to 0 at the end of every test.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(XMPMeta::Initialize());
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen length = 0;
    XMPMeta::RegisterNamespace(kNS, "ns", &prefix, &length);
  }
  void TearDown() override { XMPMeta::Terminate(); }

  // The value of a simple property, or "<absent>".
  static std::string Value(const XMPMeta& meta, const char* schemaNS, const char* path) {
    XMP_StringPtr value = nullptr;
    XMP_StringLen length = 0;
    XMP_OptionBits options = 0;
    if (!meta.GetProperty(schemaNS, path, &value, &length, &options)) return "<absent>";
    return std::string(value, length);
  }

  static XMP_OptionBits Options(const XMPMeta& meta, const char* schemaNS, const char* path) {
    XMP_StringPtr value = nullptr;
    XMP_StringLen length = 0;
    XMP_OptionBits options = 0;
    EXPECT_TRUE(meta.GetProperty(schemaNS, path, &value, &length, &options)) << path;
    return options;
  }

  // The whole tree as the object dump writes it.
  static std::string Dump(const XMPMeta& meta) {
    std::string text;
    meta.DumpObject(
        [](void* refCon, XMP_StringPtr buffer, XMP_StringLen size) -> XMP_Int32 {
          static_cast<std::string*>(refCon)->append(buffer, size);
          return 0;
        },
        &text);
    return text;
  }
};

}  // namespace xmptest

// The visual-styles layer: by default no library is found, so nothing is
// looked up or freed; an installed provider answers until it is removed.
#include <gtest/gtest.h>

#include <string>

#include "platform/syserror.h"
#include "platform/ui/visual_styles.h"

namespace visual_styles_test {

TEST(VisualStyles, TheDefaultFindsNoLibrary) {
  // The last error is cleared first, so the kErrorModuleNotFound checked below can only have been
  // set by this load.
  platform::SetLastError(0);
  const platform::VisualStylesModule module =
      platform::LoadVisualStylesLibrary(platform::kVisualStylesLibraryName);
  EXPECT_FALSE(module);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorModuleNotFound);
  // Lookups and the free are tried with the null module the failed load returned, so a caller may
  // carry on without testing it and simply get null or false.
  EXPECT_EQ(platform::GetVisualStylesProc(module, "IsAppThemed"), nullptr);
  EXPECT_EQ(
      platform::GetVisualStylesEntry<platform::theme_procs::GetThemeColor>(module, "GetThemeColor"),
      nullptr);
  EXPECT_FALSE(platform::FreeVisualStylesLibrary(module));
}

int32_t Themed() { return 1; }

// A provider with one module, value 42, and one entry. Free counts a call before it looks at the
// module, so even a refused free would show in the count.
class OneEntryLibrary : public platform::VisualStylesProvider {
 public:
  platform::VisualStylesModule Load(const char16_t*) override { return {42}; }
  platform::VisualStylesProc GetProc(platform::VisualStylesModule module,
                                     const char* name) override {
    if (module.value != 42 || std::string(name) != "IsAppThemed") return nullptr;
    return reinterpret_cast<platform::VisualStylesProc>(&Themed);
  }
  bool Free(platform::VisualStylesModule module) override {
    ++frees;
    return module.value == 42;
  }
  int frees = 0;
};

TEST(VisualStyles, AnInstalledProviderAnswersUntilItIsRemoved) {
  // The provider is a local object registered by address, so the test takes it out again at the
  // end, before it goes out of scope.
  OneEntryLibrary library;
  EXPECT_EQ(platform::SetVisualStylesProvider(&library), nullptr);
  const platform::VisualStylesModule module =
      platform::LoadVisualStylesLibrary(platform::kVisualStylesLibraryName);
  ASSERT_TRUE(module);
  const auto isAppThemed =
      platform::GetVisualStylesEntry<platform::theme_procs::IsAppThemed>(module, "IsAppThemed");
  ASSERT_NE(isAppThemed, nullptr);
  EXPECT_EQ(isAppThemed(), 1);
  EXPECT_EQ(platform::GetVisualStylesProc(module, "OpenThemeData"), nullptr);
  // A null module or name never reaches the provider.
  EXPECT_EQ(platform::GetVisualStylesProc({}, "IsAppThemed"), nullptr);
  EXPECT_EQ(platform::GetVisualStylesProc(module, nullptr), nullptr);
  EXPECT_FALSE(platform::FreeVisualStylesLibrary({}));
  EXPECT_TRUE(platform::FreeVisualStylesLibrary(module));
  // One free, although two were asked for: the null module was turned away before it reached Free,
  // which would have counted it.
  EXPECT_EQ(library.frees, 1);
  // Setting a provider hands back the one it replaces, here the library. With none left, the next
  // load fails as it does by default.
  EXPECT_EQ(platform::SetVisualStylesProvider(nullptr), &library);
  EXPECT_FALSE(platform::LoadVisualStylesLibrary(platform::kVisualStylesLibraryName));
}

}  // namespace visual_styles_test

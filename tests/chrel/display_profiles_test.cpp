// The display profile: found through the display query (the environment
// variable) or the registry stand-in, tested for use, remembered when it
// fails, and replaced by the built-in sRGB profile whenever it cannot be
// used.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "chrel/api/chrel_display_api.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/profiles/chrel_builtin_data.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_display_profiles.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_transform_hooks.h"
#include "platform/display_profile.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/transform_test_util.h"
#include "tests/env_guard.h"
#include "tests/outside_data.h"
#include "tests/temp_folder.h"

namespace display_profiles_test {

using namespace chrel;
using chreltest::C;

std::string SharedICC(const std::string& name) {
  return std::string(TW_SHARED_DATA_DIR) + "/icc/" + name;
}

// An existing file is replaced whole, so a test can rewrite the same path without remains of a
// longer earlier version.
void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

// The fake transforms of the usability test: the red that Lab white comes
// back with is `red`; everything else is white. Counts the transforms made.
struct FakeWhites {
  // Both values are static because Make is installed as a plain function and has no object to keep
  // them in. They carry over from one test to the next unless UseFakeWhites sets them again.
  static inline int made = 0;
  static inline uint16_t red = 32768;

  static ChrelTransform* Make(ChrelGlobals* context,
                              const ChrelProfilePairRequest& r) {
    ++made;
    // The transform takes its spaces from the two profiles, so a caller that asks for them sees a
    // normal pair transform.
    auto* source = static_cast<ChrelProfile*>(r.sourceProfile);
    auto* destination = static_cast<ChrelProfile*>(r.destinationProfile);
    auto* t = chreltest::LambdaTransform::Make(
        context, 0, int32_t(source->ColorSpace()),
        int32_t(destination->ColorSpace()));
    // Captured by value below, since the lambda runs long after Make has returned.
    const bool toLab = destination->ColorSpace() == C("Lab ");
    // A pixel is four 16-bit values, a filler followed by three channels, and 32768 is full scale.
    // The source pixels are ignored.
    t->pixels = [toLab](const void*, void* d, uint32_t n) {
      auto* out = static_cast<uint16_t*>(d);
      for (uint32_t i = 0; i < n; ++i, out += 4) {
        if (toLab) {
          // Lab white: L* at full scale, a* and b* at 16384, their neutral middle.
          out[0] = 0, out[1] = 32768, out[2] = 16384, out[3] = 16384;
        } else {
          // Only red is adjustable, so a test can place a single channel just above or just below
          // the limit.
          out[0] = 0, out[1] = red, out[2] = 32768, out[3] = 32768;
        }
      }
    };
    return t;
  }
};

// Gives each test a temporary folder in place of the user's configuration, a clean display
// variable and a list of the profile references to release. Tests set the variable or write the
// registry text first and ask for the profile afterwards.
class DisplayProfilesTest : public chreltest::ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    // The maker is process-wide state, so it is remembered here whether or not a test swaps it for
    // the fakes.
    previousMaker_ = ChrelGetProfilePairMaker();
  }
  void TearDown() override {
    // The fakes go first, then the held profiles, and the base class teardown comes last because
    // the profiles were made with its context.
    ChrelSetProfilePairMaker(previousMaker_);
    for (ChrelProfile* p : held_) p->Release();
    ChrelContextTest::TearDown();
  }

  // Takes over the caller's reference. One profile may be in the list several times, once for each
  // reference handed out, and a null is passed through without being stored.
  ChrelProfile* Hold(ChrelProfile* p) {
    if (p) held_.push_back(p);
    return p;
  }
  // Tests compare this pointer with the entry points' answers: falling back means returning this
  // very object, not an equal copy.
  ChrelProfile* BuiltinSRGB() {
    return Hold(ChrelGetBuiltinProfile(context_, C("sRGB")));
  }
  // The display entry point's answer, held for the test.
  ChrelProfile* Display(uint32_t expectedStatus = 0) {
    ChrelProfile* p = nullptr;
    EXPECT_EQ(ChrelGetDisplayProfile(context_, &p), expectedStatus);
    return Hold(p);
  }
  // Asks through both device entry points and demands the same status and the same object. The
  // second reference is dropped here and the first one is held until teardown.
  ChrelProfile* Device(const char* name, uint32_t expectedStatus = 0) {
    ChrelProfile* p = nullptr;
    EXPECT_EQ(ChrelGetDisplayDeviceProfile(context_, &p, name), expectedStatus);
    ChrelProfile* q = nullptr;
    EXPECT_EQ(ChrelGetDisplayDeviceProfileEx(context_, &q, name),
              expectedStatus);
    EXPECT_EQ(p, q) << "the two device forms behave alike";
    if (q) q->Release();
    return Hold(p);
  }
  // The usability test's transforms become fakes whose Lab white comes
  // back with this red.
  void UseFakeWhites(uint16_t red) {
    ChrelSetProfilePairMaker(FakeWhites::Make);
    // The count starts again from zero, so the numbers a test checks cover only its own
    // transforms.
    FakeWhites::made = 0;
    FakeWhites::red = red;
  }
  // Writes a stored built-in profile out as a file, so that the display variable can name it like
  // any other profile.
  std::string StoredFile(uint32_t key, const std::string& name) {
    const ChrelStoredProfile* stored = ChrelFindStoredProfile(key);
    EXPECT_NE(stored, nullptr);
    WriteFile(folder_ / name, stored->bytes, stored->size);
    return folder_ / name;
  }
  std::string BytesFile(const ChrelProfileBytes& bytes,
                        const std::string& name) {
    WriteFile(folder_ / name, bytes.data(), bytes.size());
    return folder_ / name;
  }
  // The folder tintwell lies under XDG_CONFIG_HOME, which the fixture points at the temporary
  // folder. Each call replaces the whole text, so keys from an earlier call are gone.
  void Registry(const std::string& text) {
    std::filesystem::create_directories(folder_ / "tintwell");
    WriteFile(folder_ / "tintwell/registry.reg", text.data(), text.size());
  }
  // An RGB display whose colorants sum to more than its white: Lab white
  // comes back far from device white.
  std::string DimWhiteFile() {
    ChrelRGBDisplayParameters p;
    // The sums are X 1.15, Y 1.15 and Z 1.03 against a D50 white of about 0.96, 1 and 0.82. White
    // is therefore reached well below full device values.
    const double red[3] = {0.55, 0.3, 0.03}, green[3] = {0.4, 0.75, 0.1},
                 blue[3] = {0.2, 0.1, 0.9};
    for (int k = 0; k < 3; ++k) {
      p.gamma[k] = 1;
      p.white[k] = kChrelD50White[k];
      p.red[k] = red[k], p.green[k] = green[k], p.blue[k] = blue[k];
    }
    return BytesFile(
        ChrelMakeRGBDisplayProfile(context_, p, 0, nullptr, nullptr),
        "dim.icc");
  }

  // Has to be declared before config_, which takes its path from here. Members are destroyed in
  // reverse order, so the environment is put back before the folder object goes.
  twtest::TempFolder folder_;
  twtest::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.path().c_str()};
  // Clears the variable, so a display profile set on the machine running the tests has no
  // influence.
  twtest::ScopedEnv display_{platform::kDisplayProfileVariable, nullptr};
  ChrelProfilePairMaker previousMaker_ = nullptr;
  std::vector<ChrelProfile*> held_;
};

// Having no display profile is not an error. The finders answer false, the maker answers null, and
// only the entry points put the built-in profile in its place.
TEST_F(DisplayProfilesTest, NothingSetGivesTheBuiltinSRGB) {
  EXPECT_EQ(Display(), BuiltinSRGB());
  EXPECT_EQ(Device(nullptr), BuiltinSRGB());
  ChrelPath path;
  EXPECT_FALSE(ChrelFindDeviceProfilePath(context_, path, nullptr));
  EXPECT_FALSE(ChrelFindRegistryMonitorProfilePath(path));
  EXPECT_EQ(ChrelMakeDisplayProfile(context_, nullptr), nullptr);
  EXPECT_EQ(ChrelGetDisplayProfile(context_, nullptr), kChrelBadParameter);
}

TEST_F(DisplayProfilesTest, TheVariableNamesTheDisplayProfile) {
  TW_REQUIRE_SHARED("icc");
  twtest::ScopedEnv set(platform::kDisplayProfileVariable,
                        SharedICC("sRGB-v4.icc").c_str());
  ChrelProfile* display = Display();
  ASSERT_NE(display, nullptr);
  EXPECT_NE(display, BuiltinSRGB());
  EXPECT_EQ(display->MajorVersion(), 4u);
  // The size is compared with the file's own, which shows that the profile came from the named
  // file and not from a fallback.
  std::ifstream file(SharedICC("sRGB-v4.icc"), std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(display->Size(), bytes.size());
  EXPECT_TRUE(ChrelDisplayProfileIsUsable(*display));
  // "Display" in any of the three spellings is the primary display; the
  // same name with a digit is another display, which does not exist.
  for (const char* name : {"DISPLAY", "display", "Display"}) {
    ChrelPath path;
    EXPECT_TRUE(ChrelFindDeviceProfilePath(context_, path, name)) << name;
  }
  ChrelPath path;
  EXPECT_EQ(chreltest::CodeOf([&] {
              (void)ChrelFindDeviceProfilePath(context_, path, "Display1");
            }),
            kChrelBadParameter);
  EXPECT_EQ(chreltest::CodeOf(
                [&] { (void)ChrelMakeDisplayProfile(context_, "Display1"); }),
            kChrelBadParameter);
  // The entry point falls back instead.
  EXPECT_EQ(Device("Display1"), BuiltinSRGB());
  // The first answer is still held, and the device form returns that same object.
  EXPECT_EQ(Device("Display"), display);
}

// A CMYK profile is opened by the maker but refused by both entry points. A gray one is refused by
// the plain form and accepted by the device form.
TEST_F(DisplayProfilesTest, CMYKNeverAndGrayOnlyThroughTheDeviceForm) {
  ChrelCMYKModel model;
  for (int c = 0; c < 16; ++c)
    for (int r = 0; r < 3; ++r)
      model.corners[c][r] = kChrelD50White[r] * (c == 0 ? 1.0 : 0.2);
  std::copy(kChrelD50White, kChrelD50White + 3, model.white);
  const std::string cmyk =
      BytesFile(ChrelMakeCMYKModelProfile(context_, model, 0, nullptr, nullptr),
                "cmyk.icc");
  {
    // Set inside a block, so the CMYK path is withdrawn before the gray one is set.
    twtest::ScopedEnv set(platform::kDisplayProfileVariable, cmyk.c_str());
    // The maker only finds and opens the file. Judging the colour space is left to the entry
    // points, so CMYK still arrives here.
    ChrelRef<ChrelProfile> found(ChrelMakeDisplayProfile(context_, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ColorSpace(), C("CMYK"));
    EXPECT_EQ(Display(), BuiltinSRGB());
    EXPECT_EQ(Device(nullptr), BuiltinSRGB());
  }
  const std::string gray = StoredFile(C("GG22"), "gray.icc");
  twtest::ScopedEnv set(platform::kDisplayProfileVariable, gray.c_str());
  EXPECT_EQ(Display(), BuiltinSRGB());
  ChrelProfile* device = Device(nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->ColorSpace(), C("GRAY"));
  EXPECT_TRUE(ChrelTestDisplayProfile(*device));
}

TEST_F(DisplayProfilesTest, AnUnusableProfileIsReturnedWithValidationOff) {
  const std::string dim = DimWhiteFile();
  twtest::ScopedEnv set(platform::kDisplayProfileVariable, dim.c_str());
  EXPECT_EQ(Display(), BuiltinSRGB());
  // With the option at 0 the same file that was just refused is handed out. It also failed the
  // test a moment ago, so a remembered failure must not block it either.
  ASSERT_EQ(ChrelSetOption(context_, C("vMon"), 0), 0u);
  ChrelProfile* display = Display();
  ASSERT_NE(display, BuiltinSRGB());
  EXPECT_EQ(display->ColorSpace(), C("RGB "));
  // Validation is switched on again before the usability test is asked directly, and that test
  // still says no.
  ASSERT_EQ(ChrelSetOption(context_, C("vMon"), 1), 0u);
  EXPECT_FALSE(ChrelDisplayProfileIsUsable(*display));
}

TEST_F(DisplayProfilesTest, AFailedProfileIsRefusedWithoutNewTransforms) {
  TW_REQUIRE_SHARED("icc");
  twtest::ScopedEnv set(platform::kDisplayProfileVariable,
                        SharedICC("sRGB-v4.icc").c_str());
  // One below the lowest accepted red, which is 31868 in the next test.
  UseFakeWhites(31867);
  EXPECT_EQ(Display(), BuiltinSRGB());
  // One round of testing makes two transforms. An unchanged count later on is the proof that no
  // new test was run.
  EXPECT_EQ(FakeWhites::made, 2);
  // The failure is remembered in the context by checksum, so it also applies to another profile
  // object with the same content.
  ASSERT_NE(context_->fFailedDisplayChecksum, 0u);
  // Asked again (a new profile object for the same file): refused at once.
  EXPECT_EQ(Display(), BuiltinSRGB());
  EXPECT_EQ(FakeWhites::made, 2);
  // Asking the test function directly must hit the remembered checksum too, without making
  // transforms.
  ChrelRef<ChrelProfile> again(ChrelMakeDisplayProfile(context_, nullptr));
  ASSERT_TRUE(again);
  EXPECT_FALSE(ChrelTestDisplayProfile(*again.Get()));
  EXPECT_EQ(FakeWhites::made, 2);
}

TEST_F(DisplayProfilesTest, TheWhiteFloorIsInclusive) {
  TW_REQUIRE_SHARED("icc");
  twtest::ScopedEnv set(platform::kDisplayProfileVariable,
                        SharedICC("sRGB-v4.icc").c_str());
  UseFakeWhites(31868);
  ChrelProfile* display = Display();
  EXPECT_NE(display, BuiltinSRGB());
  EXPECT_EQ(FakeWhites::made, 2);
  // The answer is kept in the profile: no second test.
  EXPECT_EQ(Display(), display);
  EXPECT_EQ(FakeWhites::made, 2);
  // A profile that passes leaves no failure behind.
  EXPECT_EQ(context_->fFailedDisplayChecksum, 0u);
}

TEST_F(DisplayProfilesTest, RegistryOverrideNamesTheMonitorProfile) {
  TW_REQUIRE_SHARED("icc");
  const std::string gray = StoredFile(C("sGra"), "sgray.icc");
  const std::string srgb = SharedICC("sRGB-v4.icc");
  // Two monitors with different profiles, so the path that comes back tells which monitor number
  // was used. Without a primary monitor line the number is 0.
  const std::string keys =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nelvo\\Color\\Monitor\\Monitor0]\n"
      "\"Monitor Profile\"=\"" +
      srgb +
      "\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nelvo\\Color\\Monitor\\Monitor7]\n"
      "\"Monitor Profile\"=\"" +
      gray + "\"\n";
  struct Case {
    const char* primary;  // the "Primary Monitor" line, if any
    bool found;
    const std::string* path;
  };
  const Case cases[] = {
      {nullptr, true, &srgb},
      {"\"Primary Monitor\"=dword:00000007", true, &gray},
      {"\"Primary Monitor\"=dword:000003e8", false, nullptr},  // 1000
      {"\"Primary Monitor\"=dword:000003e7", false, nullptr},  // no 999
      {"\"Primary Monitor\"=\"7\"", true, &srgb},  // not a number: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary ? c.primary : "(none)");
    std::string text = keys;
    if (c.primary)
      text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nelvo\\Color\\Monitor]\n" +
              std::string(c.primary) + "\n";
    Registry(text);
    ChrelPath path;
    ASSERT_EQ(ChrelFindRegistryMonitorProfilePath(path), c.found);
    if (c.found) {
      EXPECT_EQ(ChrelWideToUTF8(path), *c.path);
    }
  }
  // The registry stands in when the display query has nothing.
  Registry(keys);
  ChrelProfile* display = Display();
  EXPECT_NE(display, BuiltinSRGB());
  EXPECT_EQ(display->MajorVersion(), 4u);
  // The display query comes first.
  const std::string dim = DimWhiteFile();
  twtest::ScopedEnv set(platform::kDisplayProfileVariable, dim.c_str());
  // The maker is used here because the entry point would refuse this dim profile and hide which
  // source was asked. Version 2 marks the file from the variable and version 4 the one from the
  // registry.
  ChrelRef<ChrelProfile> first(ChrelMakeDisplayProfile(context_, nullptr));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->MajorVersion(), 2u);
}

// The maker reports what went wrong, with one code for a file that does not exist and another for
// 300 bytes that are no profile. The entry point turns both into the built-in profile.
TEST_F(DisplayProfilesTest, AMissingOrBadFileFallsBack) {
  const std::string missing = folder_ / "missing.icc";
  const std::string bad = folder_ / "bad.icc";
  const std::string junk(300, 'x');
  WriteFile(bad, junk.data(), junk.size());
  const std::pair<const std::string*, uint32_t> cases[] = {
      {&missing, kChrelMissingProfile}, {&bad, ChrelFourCC("bPro")}};
  for (const auto& [path, code] : cases) {
    twtest::ScopedEnv set(platform::kDisplayProfileVariable, path->c_str());
    EXPECT_EQ(chreltest::CodeOf(
                  [&] { (void)ChrelMakeDisplayProfile(context_, nullptr); }),
              code);
    EXPECT_EQ(Display(), BuiltinSRGB());
  }
}

// A device model file is not an ICC profile itself. A converted file with the same base name in
// the profile folder is used in its place, but only if it is newer than the model.
TEST_F(DisplayProfilesTest, DeviceModelProfilesUseTheirNewerConversion) {
  TW_REQUIRE_SHARED("icc");
  // Moves the folder for converted profiles into the temporary folder, so conversions already on
  // the machine cannot be picked up.
  twtest::ScopedEnv data("XDG_DATA_HOME", (folder_ / "data").c_str());
  const std::string model = folder_ / "monitor.cdmp";
  const std::string junk(400, 'x');
  WriteFile(model, junk.data(), junk.size());
  twtest::ScopedEnv set(platform::kDisplayProfileVariable, model.c_str());
  // No conversion kept and no colour library to convert: the model file
  // itself, which is no ICC profile.
  EXPECT_EQ(chreltest::CodeOf(
                [&] { (void)ChrelMakeDisplayProfile(context_, nullptr); }),
            ChrelFourCC("bPro"));
  const std::string folder = folder_ / "data/Nelvo/Color/Profiles";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "made on the way";
  std::filesystem::copy_file(SharedICC("sRGB-v4.icc"), folder + "/monitor.icc");
  const auto now = std::filesystem::file_time_type::clock::now();
  // Both times are set by hand, with the model an hour older, since files written moments apart
  // could carry equal times.
  std::filesystem::last_write_time(model, now - std::chrono::hours(1));
  std::filesystem::last_write_time(folder + "/monitor.icc", now);
  ChrelRef<ChrelProfile> cached(ChrelMakeDisplayProfile(context_, nullptr));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->MajorVersion(), 4u);
  // A conversion older than the model is not used.
  std::filesystem::last_write_time(model, now + std::chrono::hours(1));
  EXPECT_EQ(chreltest::CodeOf(
                [&] { (void)ChrelMakeDisplayProfile(context_, nullptr); }),
            ChrelFourCC("bPro"));
}

TEST_F(DisplayProfilesTest, StandardProfilesByCode) {
  ChrelProfile* p = nullptr;
  EXPECT_EQ(ChrelGetStandardProfile(context_, &p, C("sRGB")), 0u);
  EXPECT_EQ(Hold(p), BuiltinSRGB());
  EXPECT_EQ(ChrelGetStandardProfile(context_, &p, C("mRGB")), 0u);
  EXPECT_EQ(Hold(p), BuiltinSRGB());
  for (const char* code : {"ABCD", "sysC", "sysR"}) {
    // Starts from a non-null value that is never followed, so the check below proves that a
    // failing call clears the result.
    p = reinterpret_cast<ChrelProfile*>(1);
    EXPECT_EQ(ChrelGetStandardProfile(
                  context_, &p,
                  ChrelFourCC(*reinterpret_cast<const char(*)[5]>(code))),
              kChrelNoStandardProfile);
    EXPECT_EQ(p, nullptr);
  }
  // These three are refused as a bad parameter, unlike the codes above, which are reported as
  // having no standard profile.
  for (const char* code : {"wCMY", "wGry", "wRGB"})
    EXPECT_EQ(ChrelGetStandardProfile(
                  context_, &p,
                  ChrelFourCC(*reinterpret_cast<const char(*)[5]>(code))),
              kChrelBadParameter);
  EXPECT_EQ(ChrelGetStandardProfile(context_, nullptr, C("sRGB")),
            kChrelBadParameter);
}

}  // namespace display_profiles_test

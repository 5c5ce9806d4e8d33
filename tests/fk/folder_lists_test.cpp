// The folder-backed lists: settings files, presets, tone-curve presets and
// external camera profiles, with the profiles stored compressed.
#include "fk/settings/fk_folder_lists.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/dng_test_util.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "fk/camera/fk_builtin_camera_profiles.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/camera/fk_camera_profile.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_model_scramble.h"
#include "fk/settings/fk_xmp.h"
#include "fk_test_support.h"
#include "tests/outside_data.h"

namespace folder_lists_test {

namespace fs = std::filesystem;

// The count doubles as the write position, so it starts from 0 rather than the two points of a
// fresh curve. The list has to fit the curve's slots.
fk_tone_curve Curve(std::initializer_list<std::pair<int, int>> points) {
  fk_tone_curve curve;
  curve.fCount = 0;
  for (auto [x, y] : points) {
    curve.fPoint[curve.fCount].x = x;
    curve.fPoint[curve.fCount].y = y;
    ++curve.fCount;
  }
  return curve;
}

// A settings file holding the standard settings with the curve.
std::string SettingsFile(const fk_tone_curve& curve) {
  fk_adjust_set set;
  set.fToneCurve = curve;
  fk_xmp xmp(DefaultMemoryAllocator());
  xmp.SetAdjustSet(set, false, false);
  auto block = xmp.SerializeToBlock();
  return std::string(static_cast<const char*>(block->Data()),
                     block->ByteCount());
}

// Binary mode keeps the bytes as stored, and a path that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the text after the first ": " of a printed line, so "UniqueCameraModel : NIKON D850" gives
// "NIKON D850". No output gives an empty string. The quotes keep a path with spaces, such as
// "NIKON D850.dcp", one argument.
std::string ExifToolModel(const std::string& path) {
  const std::string command =
      "exiftool -s -UniqueCameraModel '" + path + "' 2>/dev/null";
  std::string value;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
      // fgets keeps the line end, which would otherwise become part of the model name and spoil
      // the comparison.
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      const size_t colon = s.find(": ");
      if (colon != std::string::npos) value = s.substr(colon + 2);
    }
    ::pclose(p);
  }
  return value;
}

// The engine lists and the compressed profile table are reached through free functions and outlive
// a single test, so both are emptied before and after each one. TearDown runs before the members
// are destroyed, so the lists go while their temp folder still exists.
class FolderLists : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyEngineLists();
    CompressedProfileTable().clear();
  }
  void TearDown() override {
    DestroyEngineLists();
    CompressedProfileTable().clear();
  }
  // Trailing slashes are cut so that callers can append "/name". When there is no folder the test
  // is marked failed and an empty path comes back.
  std::string Folder(uint32_t kind) {
    auto dir = GetEngineDataFolder(kind, true, true);
    EXPECT_TRUE(dir);
    std::string path = dir ? dir->Path().Text() : "";
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
  }
  std::unique_ptr<dng_negative> Negative(const char* model,
                                         uint32_t channels = 3,
                                         uint32_t reference = 0) {
    return fktest::MakeNegative(host, model, channels, reference);
  }

  fktest::EngineFolders folders;
  // As a fixture member it outlives the negatives, which are locals of the test bodies.
  dng_host host;
};

TEST_F(FolderLists, SettingsFilesOfBadSizeOrWithoutSettingsAreRefused) {
  // Two kinds of refusal are told apart: a size out of bounds is malformed, while well-formed XMP
  // that holds only a dc:format has an error of its own. The last row, with error 0, shows that a
  // file from our own writer is accepted.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t error;
  } cases[] = {
      {"7 bytes", "<x:xmp>", dng_error_malformed},
      {"no settings",
       "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\"><rdf:RDF "
       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/"
       "elements/1.1/\" dc:format=\"x\"/></rdf:RDF></x:xmpmeta>",
       fk_error_no_adjust_params},
      // Too large to be a settings file: refused before it is read.
      {"above 16 MiB", std::string(kMaxSettingsFileSize + 1, ' '),
       dng_error_malformed},
      {"settings", SettingsFile(Curve({{0, 0}, {255, 255}})), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dng_stream stream(c.bytes.data(), uint32_t(c.bytes.size()));
    fk_adjust_set set;
    EXPECT_EQ(twtest::ErrorOf([&] { ReadSettingsFile(stream, set, false); }),
              c.error);
  }
}

TEST_F(FolderLists, PresetsLoadAsTheSettingsTheyHold) {
  const std::string settings = Folder(fk_folder_settings);
  fktest::WriteFile(settings + "/Short.xmp", "1234567");
  fktest::WriteFile(settings + "/Contrast.XMP",
                    SettingsFile(Curve({{0, 0}, {64, 70}, {255, 255}})));
  fktest::WriteFile(settings + "/~Hidden.xmp", "1234567");

  fk_preset_list* list = GetSettingsPresetList();
  ASSERT_TRUE(list);
  // Kind 0 is the settings list itself, the same object and not a second one; kind 1 has no list.
  EXPECT_EQ(list, GetPresetList(0));
  EXPECT_EQ(GetPresetList(1), nullptr);
  // Contrast and Short remain: the extension matches in either case, and the name starting with
  // "~" is left out. Short.xmp is listed although its 7 bytes are no settings, since that only
  // shows when its data is asked for.
  ASSERT_EQ(list->ItemCount(), 2u);
  EXPECT_STREQ(list->GetName(0).Text(), "Contrast");
  EXPECT_TRUE(fs::exists(settings + "/Index.dat"));

  dng_ref_counted_block block;
  ASSERT_TRUE(list->GetPresetData(0, block));
  const std::string text(static_cast<const char*>(block.Data()),
                         block.ByteCount());
  // The middle point of the written curve, 64:70, shows that the data comes from Contrast.XMP.
  EXPECT_NE(text.find("64, 70"), std::string::npos) << text;
  // Failure takes two forms: the unreadable item 1 throws, while index 2, past the end, returns
  // false.
  EXPECT_EQ(twtest::ErrorOf([&] { list->GetPresetData(1, block); }),
            dng_error_malformed);
  EXPECT_FALSE(list->GetPresetData(2, block));

  // A list without any files still exists and is empty, not null.
  ASSERT_TRUE(GetLocalCorrectionPresetList());
  EXPECT_EQ(GetLocalCorrectionPresetList()->ItemCount(), 0u);
}

TEST_F(FolderLists, UserCurvesJoinTheBuiltIns) {
  // Made before any file so that writing the files builds no list first.
  const std::string curves = Folder(fk_folder_curves);
  const fk_tone_curve custom = Curve({{0, 0}, {64, 70}, {255, 255}});
  // Of the four files below only one adds a preset. Medium.xmp repeats built-in 1, "Copy of
  // Bright" repeats Bright, and Broken.xmp cannot be read.
  fk_tone_curve medium;
  GetBuiltInCurvePreset(medium, 1);
  fktest::WriteFile(curves + "/Medium.xmp", SettingsFile(medium));
  fktest::WriteFile(curves + "/Bright.xmp", SettingsFile(custom));
  fktest::WriteFile(curves + "/Copy of Bright.xmp", SettingsFile(custom));
  fktest::WriteFile(curves + "/Broken.xmp", "not a settings file");

  ASSERT_TRUE(RefreshCurvePresets(true));
  // The flag adds the user curves: 3 built-ins without it, 3 + 1 = 4 with it.
  EXPECT_EQ(CurvePresetCount(false), 3u);
  ASSERT_EQ(CurvePresetCount(true), 4u);
  EXPECT_STREQ(CurvePresetName(3, false).Text(), "Bright");
  // The same 3 means two things. With user curves it is the place of Bright; without them it is
  // the built-in count, the answer for no match.
  EXPECT_EQ(CurvePresetIndex(custom, true), 3u);
  EXPECT_EQ(CurvePresetIndex(custom, false), 3u);
  EXPECT_STREQ(CurveDisplayName(custom).Text(), "Bright");
  fk_tone_curve got;
  GetCurvePreset(got, 3);
  EXPECT_EQ(got, custom);
  GetCurvePreset(got, 1);
  EXPECT_EQ(got, medium);
  // An index past the last curve yields the straight default line, not the curve left over from
  // the call before.
  GetCurvePreset(got, 9);
  EXPECT_EQ(got, fk_tone_curve());
  EXPECT_STREQ(CurvePresetName(1, true).Text(),
               "$$$/FKrc/ToneCurvePreset/MediumContrast=Medium Contrast");
  // Index 4 equals the count with the user curve, so it already names no preset.
  EXPECT_STREQ(CurvePresetName(4, false).Text(), "Custom");
  // No index file is kept for curves.
  EXPECT_FALSE(fs::exists(curves + "/Index.dat"));
  // Another curve is "Custom", after the user curves.
  const fk_tone_curve other = Curve({{0, 10}, {255, 255}});
  EXPECT_EQ(CurvePresetIndex(other, true), 4u);
  EXPECT_STREQ(CurveDisplayName(other).Text(), "Custom");
}

// With an empty curve folder both counts are 3, so the flag makes no difference to the index of an
// unmatched curve.
TEST_F(FolderLists, CustomCurveWithoutUserCurves) {
  const fk_tone_curve custom = Curve({{0, 0}, {64, 70}, {255, 255}});
  EXPECT_STREQ(CurveDisplayName(custom).Text(), "Custom");
  EXPECT_EQ(CurvePresetIndex(custom, false), 3u);
  EXPECT_EQ(CurvePresetIndex(custom, true), 3u);
}

TEST_F(FolderLists, CurveKeyText) {
  // Each number is padded to ten digits and each point ends in a semicolon; the parser below also
  // takes unpadded numbers.
  EXPECT_EQ(CurveKeyText(fk_tone_curve()),
            "0000000000:0000000000;0000000255:0000000255;");
  fk_tone_curve parsed;
  ParseCurveKeyText("0:0;64:70;255:255;", parsed);
  EXPECT_EQ(parsed, Curve({{0, 0}, {64, 70}, {255, 255}}));
  // Parsing stops at the first pair that is no number: 0:0 is kept, and 255:255 is not reached
  // although it is well formed.
  ParseCurveKeyText("0:0;x:1;255:255", parsed);
  EXPECT_EQ(parsed.fCount, 1);
  std::string many;
  // Twenty pairs for 16 slots: the parser has to stop when the curve is full.
  for (int i = 0; i < 20; ++i) many += std::to_string(i) + ":1;";
  ParseCurveKeyText(many.c_str(), parsed);
  EXPECT_EQ(parsed.fCount, 16);
}

// A profile file restricted to `model`, made with our own writer.
std::string ProfileFile(const char* model, const char* name) {
  fk_camera_profile profile;
  static constexpr double kCM[9] = {0.6957, -0.0271, -0.1083, -0.6018, 1.4293,
                                    0.183,  -0.1587, 0.2727,  0.835};
  profile.SetColorMatrixA(kCM);
  profile.SetProfileName(name);
  // A null model leaves the restriction out, which gives a profile tied to no camera.
  if (model) profile.SetUniqueCameraModelRestriction(model);
  dng_memory_stream stream(DefaultMemoryAllocator());
  tiff_dng_extended_color_profile writer(profile);
  writer.Put(stream, true);
  // Buffered writes have to reach the stream before it is read back as one block.
  stream.FlushWriteBuffer();
  auto block = stream.ReadWholeIntoBlock(DefaultMemoryAllocator());
  return std::string(static_cast<const char*>(block->Data()),
                     block->ByteCount());
}

// Lists the names in profile order, so one comparison also catches a profile too many.
std::vector<std::string> Names(const dng_negative& negative) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < negative.ProfileCount(); ++i)
    names.push_back(negative.ProfileByIndex(i).ProfileName().Text());
  return names;
}

TEST_F(FolderLists, ProfilesMatchTheirModelRestriction) {
  const std::string profiles = Folder(fk_folder_camera_profiles);
  fs::create_directories(profiles + "/Canon");
  fktest::WriteFile(profiles + "/Canon/Studio.dcp",
                    ProfileFile("Canon EOS 5D", "Studio"));
  fktest::WriteFile(profiles + "/Any.dcp", ProfileFile(nullptr, "Any"));
  fktest::WriteFile(profiles + "/Broken.dcp", "not a profile");
  fktest::WriteFile(profiles + "/~old.dcp", ProfileFile("Canon EOS 5D", "Old"));

  ASSERT_TRUE(EnsureExternalProfileList());
  // Studio, found in its subfolder, Any and Broken are counted; "~old" is not. Broken.dcp holds no
  // profile but still takes a place in the list.
  EXPECT_EQ(EnsureExternalProfileList()->ItemCount(), 3u);
  EXPECT_TRUE(fs::exists(profiles + "/Index.dat"));
  // Nothing has changed on disk since the list was built, so the refresh reports no change.
  EXPECT_FALSE(RefreshExternalProfiles());

  // The restriction matches in either case. "Old" has the same restriction, so getting Studio
  // alone also shows that the "~" file was passed over.
  for (const char* model : {"CANON EOS 5D", "Canon EOS 5D"}) {
    auto negative = Negative(model);
    AddMatchingProfiles(host, *negative);
    ASSERT_EQ(Names(*negative), (std::vector<std::string>{"Studio"}));
    EXPECT_TRUE(negative->ProfileByIndex(0).WasReadFromDisk());
  }
  // Monochrome and output-referred negatives get none; an unrestricted
  // profile is never matched by a named model.
  struct Case {
    const char* model;
    uint32_t channels, reference;
  } none[] = {{"Canon EOS 5D", 1, 0}, {"Canon EOS 5D", 3, 1}, {"Other", 3, 0}};
  for (const Case& c : none) {
    auto negative = Negative(c.model, c.channels, c.reference);
    AddMatchingProfiles(host, *negative);
    EXPECT_EQ(negative->ProfileCount(), 0u) << c.model;
  }
  // A "Matrix" table row gives way to a matching external profile.
  fktest::WriteFile(profiles + "/Seven.dcp", ProfileFile("Canon EOS 7D", "7D"));
  // True this time, because Seven.dcp was added after the last refresh.
  EXPECT_TRUE(RefreshExternalProfiles());
  auto seven = Negative("Canon EOS 7D");
  AddBuiltInCameraProfiles(host, *seven);
  EXPECT_EQ(Names(*seven), (std::vector<std::string>{"7D"}));
}

TEST_F(FolderLists, SharedProfilesAreListedByTheirCameraModel) {
  const fs::path shared = fs::path(TW_SHARED_DATA_DIR) / "dcp";
  TW_REQUIRE_FILE(shared.string());
  TW_REQUIRE_TOOL("exiftool");
  const std::string profiles = Folder(fk_folder_camera_profiles);
  // Keyed by file name without extension, which is also the name the list gives each item.
  std::map<std::string, std::string> expected;
  for (const auto& file : fs::directory_iterator(shared)) {
    // Only profiles are copied, so the item count can be compared with the map size.
    if (file.path().extension() != ".dcp") continue;
    fs::copy_file(file.path(),
                  profiles + "/" + file.path().filename().string());
    expected[file.path().stem().string()] = ExifToolModel(file.path());
  }
  fk_external_profile_list* list = EnsureExternalProfileList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->ItemCount(), expected.size());
  for (uint32_t i = 0; i < list->ItemCount(); ++i) {
    SCOPED_TRACE(list->GetName(i).Text());
    dng_utf8_string model;
    ASSERT_TRUE(list->GetField(i, "model_restriction", model));
    // Needed beside the comparison: looking up an unknown name in the map inserts an empty string,
    // and a failed tool run gives one too, so an empty model could match by accident.
    EXPECT_FALSE(model.IsEmpty());
    EXPECT_EQ(model.Text(), expected[list->GetName(i).Text()]);
  }

  auto nikon = Negative("NIKON D850");
  AddMatchingProfiles(host, *nikon);
  // The folder holds the whole shared set, yet just the one profile made for this model may be
  // added.
  ASSERT_EQ(nikon->ProfileCount(), 1u);
  dng_camera_profile fromFile;
  {
    // The stream reads out of these bytes, so they have to live as long as it does; the parsed
    // profile is compared after both are gone.
    const std::string bytes = ReadAll(profiles + "/NIKON D850.dcp");
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(fromFile.ReadFromStream(stream));
  }
  EXPECT_TRUE(nikon->ProfileByIndex(0).EqualsData(fromFile));
}

TEST_F(FolderLists, StoredCompressedProfilesJoinMatchingNegatives) {
  const fs::path path = fs::path(TW_SHARED_DATA_DIR) / "dcp" / "NIKON D850.dcp";
  TW_REQUIRE_FILE(path.string());
  std::string dcp = ReadAll(path.string());
  // Room for bzip2's worst case, the input plus 1 % plus 600 bytes: 1000 bytes of input get 1610.
  std::vector<char> packed(dcp.size() + dcp.size() / 100 + 600);
  // Goes in as the buffer's capacity and comes back as the compressed size, which cuts off the
  // unused tail when the entry is filled.
  unsigned int packedLength = unsigned(packed.size());
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedLength, dcp.data(),
                                     unsigned(dcp.size()), 9, 0, 0),
            BZ_OK);
  fk_compressed_profile entry;
  const char* model = "NIKON D850";
  // One byte more than the name, for its terminator.
  std::vector<char> scrambled(std::strlen(model) + 1);
  entry.scrambledModel = UnscrambleModelName(model, scrambled.data(), true);
  entry.data.assign(packed.begin(), packed.begin() + packedLength);
  CompressedProfileTable().push_back(entry);
  // A damaged entry is skipped.
  fk_compressed_profile damaged = entry;
  // Half of the compressed data cannot be unpacked in full. The model stays the same, so this row
  // matches the negative as well, and the count of 1 below shows that it adds nothing and does not
  // stop the good row.
  damaged.data.resize(damaged.data.size() / 2);
  CompressedProfileTable().push_back(damaged);

  // Lower case on purpose: the table's model name has to match regardless of case, as the
  // restriction in a profile file does.
  auto negative = Negative("nikon d850");
  AddMatchingProfiles(host, *negative);
  ASSERT_EQ(negative->ProfileCount(), 1u);
  dng_camera_profile expected;
  dng_stream stream(dcp.data(), uint32_t(dcp.size()));
  ASSERT_TRUE(expected.ReadFromStream(stream));
  // Compared with the profile parsed from the bytes before compression, so packing and unpacking
  // may not change its data.
  EXPECT_TRUE(negative->ProfileByIndex(0).EqualsData(expected));

  // Both rows are still in the table, but a different model gets neither.
  auto other = Negative("NIKON D810");
  AddMatchingProfiles(host, *other);
  EXPECT_EQ(other->ProfileCount(), 0u);
}

}  // namespace folder_lists_test

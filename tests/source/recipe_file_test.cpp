/*
 * Saves recipes to real files, reads them back, and checks what survives, which errors come out
 * and what is left on disk. The fixture gives each test its own folder, an empty recipe file that
 * already exists, and a recipe with a base profile, since saving needs both. Tests either save and
 * read into a second recipe on its own host, or save, change the XMP packet on disk and read that.
 * Failures are compared as short strings from one helper that turns several exception types into
 * text. The later tests cover permissions, links, FIFOs and saves that must write in place.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_memory_stream.h"
#include "ormund/core/CException.h"
#include "recipe_test_util.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_file.h"
#include "source/tw_save_file.h"
#include "source/tw_text_error.h"
#include "source/tw_xmp.h"
#include "tests/replacement_faults.h"
#include "tests/unprivileged.h"

namespace recipe_file_test {

using namespace Project;
using twtest::MakeEntry;
using twtest::MakeProfile;
namespace fs = std::filesystem;
using Meta = Project::TXMPMeta;
using Utils = Project::TXMPUtils;

// Reads in binary, so byte comparisons between files hold. A file that cannot be opened gives the
// same empty string as an empty one; a test that must tell them apart has to check the file
// itself.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the file if it is missing and cuts it to nothing if it exists. Tests rely on the
// creating part, because WriteFile refuses a path where no file exists yet.
void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Ormund::CString PathText(const fs::path& path) {
  return Ormund::CString::FromUTF8(path.string());
}

// The text of whatever `f` throws: a plain-text error, a DNG error code, an
// XMP error or a system error code.
std::string ErrorOf(const std::function<void()>& f) {
  // The clauses catch by reference, so an error derived from one of these types is reported as its
  // base: a DamagedFileError comes out as "system 112" in the in-place tests. An exception of
  // another type passes through and fails the test.
  try {
    f();
  } catch (const TextError& e) {
    return e.Text();
  } catch (const dng_exception& e) {
    return "dng " + std::to_string(e.ErrorCode());
  } catch (const XMP_Error& e) {
    return "xmp " + std::to_string(e.GetID());
  } catch (const Ormund::CSystemError& e) {
    return "system " + std::to_string(e.GetCode());
  }
  // An empty result means `f` returned normally, so a test that expects an error also fails when
  // nothing is thrown.
  return "";
}

// The recipe keeps a pointer to `host`, so `host` has to stay declared before it: members are
// built in order and destroyed in reverse.
struct FileFixture : testing::Test {
  HeadlessRecipeHost host;
  Recipe recipe{&host};
  twtest::ThrowingAsserts asserts;
  fs::path dir;
  fs::path file;

  void SetUp() override {
    // The process id and test name keep test processes that run side by side out of each other's
    // folders. Several tests count the folder's entries, so it must start out empty; leftovers
    // under the same name are removed first.
    dir = fs::temp_directory_path() /
          ("tw_recipe_file_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "recipe.dcpr";
    // The recipe file must exist before the first Save(), as WriteFile fails with "system 2" on a
    // missing path.
    Spit(file, "");
    dng_camera_profile base = MakeProfile("Base");
    base.SetUniqueCameraModelRestriction("Cam");
    base.SetEmbedPolicy(3);  // no restriction of its own on the recipe's
    recipe.SetBaseProfile(MakeEntry(base, "Cam"), false);
  }
  void TearDown() override { fs::remove_all(dir); }

  void Save() { recipe.WriteFile(PathText(file)); }

  // Saves, then changes the packet on disk.
  void SaveEdited(const std::function<void(Meta&)>& edit) {
    // Starts from a packet the recipe itself wrote, so what the reader objects to can come only
    // from `edit`. The save also overwrites the edits of an earlier call, so they do not add up.
    Save();
    const std::string text = Slurp(file);
    Meta meta;
    meta.ParseFromBuffer(text.data(), XMP_StringLen(text.size()));
    edit(meta);
    std::string packet;
    // Leaves out the `<?xpacket` wrapper, as WriteFile does, so the edited file keeps the form of
    // a saved one.
    meta.SerializeToString(&packet, kXMP_OmitPacketWrapper);
    Spit(file, packet);
  }

  // Reads the file into a fresh recipe.
  std::unique_ptr<Recipe> Open(HeadlessRecipeHost& h) {
    // The recipe refers to `h`, so callers declare the host before the result. An error from
    // ReadFile passes straight through, and the half-used recipe is freed on the way.
    auto r = std::make_unique<Recipe>(&h);
    r->ReadFile(PathText(file), true);
    return r;
  }
};

// Entries are struct fields named by index, not XMP array items: index 0 of ColorAdjustments1 is
// its field Edit0. Tone curve points follow the same naming, so this serves for "ToneCurve" too.
std::string FieldPath(const char* list, int32_t index) {
  std::string path;
  Utils::ComposeStructFieldPath(kRecipeNamespace, list, kRecipeNamespace,
                                ("Edit" + std::to_string(index)).c_str(),
                                &path);
  return path;
}

// Creates the list and the entry when they are absent. An entry made this way holds just the
// fields set on it, and the reader calls an edit with a missing field corrupt, so a new entry
// needs all of them.
void SetField(Meta& meta, const char* list, int32_t index, const char* field,
              const char* value) {
  meta.SetStructField(kRecipeNamespace, FieldPath(list, index).c_str(),
                      kRecipeNamespace, field, value);
}

TEST(RecipeFileText, HexEncodingAndDecoding) {
  // Two upper-case digits per byte: the letters a, b and c are 0x61, 0x62 and 0x63. The second
  // stream shows that a zero byte keeps both of its digits.
  dng_memory_stream abc(DefaultMemoryAllocator());
  abc.WriteBytes("abc", 3);
  EXPECT_EQ(HexEncodeStream(abc), "616263");
  dng_memory_stream ends(DefaultMemoryAllocator());
  const uint8_t bytes[] = {0, 255};
  ends.WriteBytes(bytes, 2);
  EXPECT_EQ(HexEncodeStream(ends), "00FF");

  dng_memory_stream out(DefaultMemoryAllocator());
  // The 14 bytes put in first must be gone afterwards. The nine characters decode as the pairs 00,
  // FF, 7A and ":@", and the unpaired "1" is dropped, which leaves 4 bytes.
  out.WriteBytes("leftover bytes", 14);
  HexDecodeToStream("00FF7A:@1", out);  // ":" and "@" read as 0; odd digit
  EXPECT_EQ(out.TotalLength(), 4u);
  out.SeekForReading(0);
  EXPECT_EQ(out.ReadU8(), 0x00);
  EXPECT_EQ(out.ReadU8(), 0xFF);
  EXPECT_EQ(out.ReadU8(), 0x7A);
  EXPECT_EQ(out.ReadU8(), 0x00);
  // "/" comes just before "0" in ASCII and "G" just after "F", so these two sit right outside the
  // accepted characters. Lower-case digits and spaces are refused as well.
  for (const char* bad : {"ff", "0G", "/0", "0 "})
    EXPECT_EQ(ErrorOf([&] { HexDecodeToStream(bad, out); }), "bad base profile")
        << bad;
}

TEST(RecipeFileText, FieldNamesAndNumbers) {
  // Index 10 is the last field; 11 is the first past the end and trips the assertion, whose text
  // is compared.
  EXPECT_STREQ(EditFieldName(0), "SrcHue");
  EXPECT_STREQ(EditFieldName(5), "FeatherAdjust");
  EXPECT_STREQ(EditFieldName(10), "Enabled");
  EXPECT_EQ(twtest::FailedAssertion([] { (void)EditFieldName(11); }),
            "invalid param");
  // Both readers cut toward zero, so "-12.7" gives -12 and not -13, and both hold large values at
  // the int32 limits. They differ on exponents: "1e30" is a huge real and is pinned to INT32_MAX,
  // while the integer reader stops at the "e" and gives 1.
  const struct {
    const char* text;
    int32_t real, integer;
  } cases[] = {{"45.9", 45, 45},       {"-12.7", -12, -12},
               {"abc", 0, 0},          {"", 0, 0},
               {"1e30", INT32_MAX, 1}, {"-1e30", INT32_MIN, -1},
               {"nan", 0, 0},          {"99999999999", INT32_MAX, INT32_MAX},
               {" 7x", 7, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReadDecimalReal(c.text), c.real) << c.text;
    EXPECT_EQ(ReadDecimalInteger(c.text), c.integer) << c.text;
  }
}

TEST_F(FileFixture, RoundTripsTheWholeRecipe) {
  // With fEditBoth off, an edit goes to the list of the host's current illuminant alone. The first
  // two land in list 1 and, once fIlluminant is 2, the third lands in list 2, hence the sizes 2
  // and 1 below.
  host.fEditBoth = false;
  recipe.AddColorEdit(10, 20, 5, -6, 7, false);
  recipe.AddColorEdit(300, 80, -30, 30, 0, false);
  // Field 10 is Enabled, so this sets the second edit's flag to 0. The flag is compared by itself
  // after reading, next to the comparison of the whole edits.
  recipe.SetColorEditField(1, 10, 0);
  host.fIlluminant = 2;
  recipe.AddColorEdit(120, 50, 1, 2, 3, false);
  fk_tone_curve curve;
  curve.fCount = 3;
  curve.fPoint[1] = {140, 100};  // (y, x)
  curve.fPoint[2] = {255, 255};
  recipe.SetToneCurve(curve);
  // The tuners get -35, -25 and so on up to 35. As the eight values all differ, two tuners swapped
  // in the file would show.
  for (int32_t i = 0; i < 8; ++i) recipe.SetMatrixTuner(i, i * 10 - 35);
  recipe.SetInternalName("Internal \xC3\xA9", false);
  recipe.SetCopyright("CC0 <&>");
  recipe.SetEmbedPolicy(1);
  recipe.SetBaseToneCurve(2);
  Save();
  const std::string packet = Slurp(file);
  EXPECT_EQ(packet.find("<?xpacket"), std::string::npos);
  EXPECT_NE(packet.find(kRecipeNamespace), std::string::npos);

  // A separate host, so the list of calls compared at the end holds what reading caused and
  // nothing from building or saving the first recipe.
  HeadlessRecipeHost h;
  const auto back = Open(h);
  EXPECT_EQ(back->ColorAdjustments1().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(back->ColorAdjustments1()[i] == recipe.ColorAdjustments1()[i]);
    EXPECT_EQ(back->ColorAdjustments1()[i].Enabled,
              recipe.ColorAdjustments1()[i].Enabled);
  }
  ASSERT_EQ(back->ColorAdjustments2().size(), 1u);
  EXPECT_TRUE(back->ColorAdjustments2()[0] == recipe.ColorAdjustments2()[0]);
  EXPECT_EQ(back->ToneCurve(), recipe.ToneCurve());
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(back->GetMatrixTuner(i), recipe.GetMatrixTuner(i));
  EXPECT_STREQ(back->GetInternalName(), "Internal \xC3\xA9");
  EXPECT_STREQ(back->GetCopyright(), "CC0 <&>");
  EXPECT_EQ(back->GetEmbedPolicy(), 1);
  EXPECT_EQ(back->GetBaseToneCurve(), 2);
  EXPECT_EQ(back->CombinedToneCurve(), recipe.CombinedToneCurve());
  ASSERT_TRUE(back->HasBaseProfile());
  EXPECT_EQ(back->BaseProfile()->profile.GetFingerprint(),
            recipe.BaseProfile()->profile.GetFingerprint());
  EXPECT_EQ(back->BaseProfile()->modelName, "Cam");
  EXPECT_EQ(back->BaseProfile()->displayName, "Base (Cam)");
  EXPECT_EQ(back->BaseProfiles().size(), 1u);
  // A recipe just read is as on disk: closing it asks nothing. The values
  // read mark it on the way, so the title is shown twice.
  EXPECT_FALSE(back->IsModified());
  EXPECT_EQ(h.Calls(), (std::vector<std::string>{
                           "UpdateTitle", "UpdateOptions", "UpdateTitle",
                           "UpdateFromRecipe", "RebuildBaseProfileMenu",
                           "RerenderAllImages"}));
}

TEST_F(FileFixture, NoEditsWriteNoLists) {
  Save();
  const std::string packet = Slurp(file);
  // An empty list is left out of the packet altogether, and the reader must take a missing list as
  // no edits rather than as corrupt.
  EXPECT_EQ(packet.find("ColorAdjustments"), std::string::npos);
  HeadlessRecipeHost h;
  const auto back = Open(h);
  EXPECT_TRUE(back->ColorAdjustments1().empty());
  EXPECT_TRUE(back->ColorAdjustments2().empty());
}

TEST_F(FileFixture, EditValuesAreTruncatedPinnedAndNormalised) {
  recipe.AddColorEdit(10, 50, 0, 0, 0, true);
  SaveEdited([](Meta& meta) {
    // Hue wraps: 370 becomes 10. The adjustments are cut to whole numbers and then pinned to
    // -30..30, so 45.9 becomes 45 and then 30, and -1e30 ends at -30; "nan" reads as 0. In the
    // second list -12.7 gives -12, and a saturation of 1e30 is held at 100.
    SetField(meta, "ColorAdjustments1", 0, "SrcHue", "370");
    SetField(meta, "ColorAdjustments1", 0, "HueAdjust", "45.9");
    SetField(meta, "ColorAdjustments1", 0, "SatAdjust", "nan");
    SetField(meta, "ColorAdjustments1", 0, "ValAdjust", "-1e30");
    SetField(meta, "ColorAdjustments2", 0, "HueAdjust", "-12.7");
    SetField(meta, "ColorAdjustments2", 0, "SrcSat", "1e30");
  });
  HeadlessRecipeHost h;
  const auto back = Open(h);
  const ColorEdit& one = back->ColorAdjustments1()[0];
  EXPECT_EQ(one.SrcHue, 10);
  EXPECT_EQ(one.HueAdjust, 30);
  EXPECT_EQ(one.SatAdjust, 0);
  EXPECT_EQ(one.ValAdjust, -30);
  const ColorEdit& two = back->ColorAdjustments2()[0];
  EXPECT_EQ(two.HueAdjust, -12);
  EXPECT_EQ(two.SrcSat, 100);
}

TEST_F(FileFixture, EditsStopAtAGapAndAt250) {
  host.fEditBoth = false;
  for (int32_t i = 0; i < 4; ++i)
    recipe.AddColorEdit(i * 10, 50, 0, 0, 0, false);
  SaveEdited([](Meta& meta) {
    // Entries Edit0 to Edit3 were written. With Edit2 gone the reader stops after Edit1, so two
    // edits come back and Edit3 is ignored although it is still in the file.
    meta.DeleteStructField(kRecipeNamespace, "ColorAdjustments1",
                           kRecipeNamespace, "Edit2");
    // Writes 300 complete edits, of which the first 250 are read. Each hue is its own index, so
    // the last one kept must have hue 249. The temporary string behind c_str() lives until the
    // SetField call has returned.
    for (int32_t i = 0; i < 300; ++i)
      for (int32_t f = 0; f < ColorEdit::kFieldCount; ++f)
        SetField(meta, "ColorAdjustments2", i, EditFieldName(f),
                 f == 0 ? std::to_string(i % 360).c_str() : "1");
  });
  HeadlessRecipeHost h;
  const auto back = Open(h);
  EXPECT_EQ(back->ColorAdjustments1().size(), 2u);
  ASSERT_EQ(back->ColorAdjustments2().size(), 250u);
  EXPECT_EQ(back->ColorAdjustments2()[249].SrcHue, 249);
}

TEST_F(FileFixture, OutOfRangeSettingsReadAsDefaults) {
  SaveEdited([](Meta& meta) {
    // The two choices fall back to a default: policy 7 reads as 3 and base curve -1 as 0. A tuner
    // is pinned instead, so 250 becomes 100, and a tuner that is absent reads as 0. Neither a
    // missing Version nor an unknown property stops the read.
    meta.SetProperty(kRecipeNamespace, "EmbedPolicy", "7");
    meta.SetProperty(kRecipeNamespace, "BaseToneCurve", "-1");
    meta.SetProperty(kRecipeNamespace, "TunerTint1", "250");
    meta.DeleteProperty(kRecipeNamespace, "TunerRedHue1");
    meta.DeleteProperty(kRecipeNamespace, "Version");
    meta.SetProperty(kRecipeNamespace, "SomethingNew", "ignored");
    // X runs 0, 128, 100, 255. The step back from 128 to 100 makes the curve invalid, and the
    // whole curve is then replaced by the linear one, not just the point at fault.
    for (auto [k, x, y] : {std::tuple{0, "0", "0"},
                           {1, "128", "100"},
                           {2, "100", "200"},
                           {3, "255", "255"}}) {
      const std::string path = FieldPath("ToneCurve", k);
      meta.SetStructField(kRecipeNamespace, path.c_str(), kRecipeNamespace, "X",
                          x);
      meta.SetStructField(kRecipeNamespace, path.c_str(), kRecipeNamespace, "Y",
                          y);
    }
  });
  HeadlessRecipeHost h;
  const auto back = Open(h);
  EXPECT_EQ(back->GetEmbedPolicy(), 3);
  EXPECT_EQ(back->GetBaseToneCurve(), 0);
  EXPECT_EQ(back->GetMatrixTuner(7), 100);
  EXPECT_EQ(back->GetMatrixTuner(0), 0);
  EXPECT_EQ(back->ToneCurve(), Recipe::LinearToneCurve());
}

TEST_F(FileFixture, BrokenFilesFailAndLeaveTheRecipeAlone) {
  recipe.AddColorEdit(10, 50, 0, 0, 0, true);
  // The 16 fingerprint bytes as 32 hex digits, the form the packet holds; the cases below shorten,
  // alter or extend it.
  const std::string fingerprint = [&] {
    dng_memory_stream s(DefaultMemoryAllocator());
    s.WriteBytes(recipe.BaseProfile()->profile.GetFingerprint().data, 16);
    return HexEncodeStream(s);
  }();
  // The fingerprint of what reading one zero byte leaves in a profile.
  const std::string unreadableFingerprint = [] {
    // The packet's "00" decodes to this same single zero byte. Storing the matching fingerprint
    // keeps the mismatch check from being what fails, so the case reaches the error for a profile
    // that cannot be read.
    dng_memory_stream s(DefaultMemoryAllocator());
    const uint8_t zero = 0;
    s.WriteBytes(&zero, 1);
    s.SeekForReading(0);
    dng_camera_profile p;
    (void)p.ReadFromStream(s);
    dng_memory_stream f(DefaultMemoryAllocator());
    f.WriteBytes(p.GetFingerprint().data, 16);
    return HexEncodeStream(f);
  }();
  const struct {
    const char* what;
    std::function<void(Meta&)> edit;
    std::string error;
  } cases[] = {
      {"edit field missing",
       [](Meta& m) {
         m.DeleteStructField(kRecipeNamespace,
                             FieldPath("ColorAdjustments1", 0).c_str(),
                             kRecipeNamespace, "SatHigh");
       },
       "corrupt"},
      {"curve Y missing",
       [](Meta& m) {
         m.DeleteStructField(kRecipeNamespace,
                             FieldPath("ToneCurve", 1).c_str(),
                             kRecipeNamespace, "Y");
       },
       "corrupt"},
      {"lower-case hex",
       [](Meta& m) {
         std::string hex;
         m.GetProperty(kRecipeNamespace, "BaseProfile", &hex, nullptr);
         for (char& c : hex) c = char(std::tolower(c));
         m.SetProperty(kRecipeNamespace, "BaseProfile", hex);
       },
       "bad base profile"},
      {"unreadable profile, matching fingerprint",
       [&](Meta& m) {
         m.SetProperty(kRecipeNamespace, "BaseProfile", "00");
         m.SetProperty(kRecipeNamespace, "BaseProfileFingerprint",
                       unreadableFingerprint);
       },
       "bad base profile"},
      {"no fingerprint",
       [](Meta& m) {
         m.DeleteProperty(kRecipeNamespace, "BaseProfileFingerprint");
       },
       "need base profile fingerprint"},
      {"30 digits",
       [&](Meta& m) {
         // 30 digits decode to 15 bytes, so reading the 16-byte fingerprint runs past the end of
         // the stream. The error is therefore the DNG layer's code and not one of the recipe's
         // texts.
         m.SetProperty(kRecipeNamespace, "BaseProfileFingerprint",
                       fingerprint.substr(0, 30));
       },
       "dng " + std::to_string(dng_error_past_end)},
      {"other fingerprint",
       [&](Meta& m) {
         std::string other = fingerprint;
         // Swaps the first digit for another valid one, so the text still decodes and the
         // comparison is what fails.
         other[0] = other[0] == '0' ? '1' : '0';
         m.SetProperty(kRecipeNamespace, "BaseProfileFingerprint", other);
       },
       "base profile fingerprint mismatch"},
      {"no model name",
       [](Meta& m) {
         m.DeleteProperty(kRecipeNamespace, "BaseProfileModelName");
       },
       "missing base profile modelname"},
      {"no UI name",
       [](Meta& m) { m.DeleteProperty(kRecipeNamespace, "BaseProfileUIName"); },
       "missing base profile UI name"},
  };
  // Gives the saved packet a known curve of three points, whose point 1 loses its Y in the curve
  // case.
  recipe.SetToneCurve([] {
    fk_tone_curve c;
    c.fCount = 3;
    c.fPoint[1] = {100, 100};
    c.fPoint[2] = {255, 255};
    return c;
  }());
  for (const auto& c : cases) {
    SaveEdited(c.edit);
    HeadlessRecipeHost h;
    // The target holds values of its own before the read. A failed read must leave them as they
    // were, take on no base profile and redraw nothing, even when the error turns up late in the
    // packet.
    Recipe target(&h);
    target.SetMatrixTuner(3, 33);
    target.SetInternalName("kept", false);
    EXPECT_EQ(ErrorOf([&] { target.ReadFile(PathText(file), true); }), c.error)
        << c.what;
    EXPECT_EQ(target.GetMatrixTuner(3), 33) << c.what;
    EXPECT_STREQ(target.GetInternalName(), "kept") << c.what;
    EXPECT_FALSE(target.HasBaseProfile()) << c.what;
    EXPECT_EQ(h.CountOf("RerenderAllImages"), 0) << c.what;
  }

  // Fingerprints longer than 32 digits: the first 16 bytes count.
  SaveEdited([&](Meta& m) {
    // 34 digits decode to 17 bytes; the last one is ignored and the read succeeds.
    m.SetProperty(kRecipeNamespace, "BaseProfileFingerprint",
                  fingerprint + "AB");
  });
  HeadlessRecipeHost h;
  EXPECT_TRUE(Open(h)->HasBaseProfile());

  // XML that breaks off inside a tag. Just the "xmp " prefix is compared, since rfind with
  // position 0 tests the start of the string, so the test does not depend on the XMP toolkit's
  // error number.
  Spit(file, "<x:xmpmeta xmlns:x='nelvo:ns:meta/'><rdf:RDF");
  Recipe target(&h);
  EXPECT_EQ(
      ErrorOf([&] { target.ReadFile(PathText(file), false); }).rfind("xmp ", 0),
      0u);
}

TEST_F(FileFixture, HugeAndMissingFilesAreRefused) {
  // One byte over the limit is enough to be refused.
  fs::resize_file(file, kMaxRecipeFileBytes + 1);  // sparse: nothing written
  EXPECT_EQ(ErrorOf([&] { recipe.ReadFile(PathText(file), false); }),
            "corrupt");
  // Saving does not create a file: writing to a missing path fails like reading from one, and
  // leaves nothing behind. Reading a folder gives the same code.
  const fs::path missing = dir / "missing.dcpr";
  EXPECT_EQ(ErrorOf([&] { recipe.ReadFile(PathText(missing), false); }),
            "system 2");
  EXPECT_EQ(ErrorOf([&] { recipe.WriteFile(PathText(missing)); }), "system 2");
  EXPECT_EQ(ErrorOf([&] { recipe.ReadFile(PathText(dir), false); }),
            "system 2");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FileFixture, SavingWithoutABaseProfileFailsBeforeTheFile) {
  // These bytes must still be there afterwards, which shows that the missing base profile is
  // noticed before the file is touched.
  Spit(file, "old contents");
  HeadlessRecipeHost h;
  Recipe empty(&h);
  EXPECT_EQ(ErrorOf([&] { empty.WriteFile(PathText(file)); }),
            "cannot save profile worksheet without valid base profile");
  EXPECT_EQ(Slurp(file), "old contents");
}

TEST_F(FileFixture, ASecondSaveLeavesExactlyTheSecondPacket) {
  host.fEditBoth = true;
  // Twenty edits make the first packet longer than the second, which has one. If a save wrote over
  // the old bytes without cutting the file, the tail of the first packet would remain and differ
  // from the fresh file.
  for (int32_t i = 0; i < 20; ++i)
    recipe.AddColorEdit(i * 10, 50, 0, 0, 0, true);
  Save();
  const uintmax_t first = fs::file_size(file);
  recipe.ClearColorEdits(false);
  recipe.AddColorEdit(5, 5, 0, 0, 0, true);
  Save();
  const fs::path fresh = dir / "fresh.dcpr";
  Spit(fresh, "");
  recipe.WriteFile(PathText(fresh));
  EXPECT_LT(fs::file_size(file), first);
  EXPECT_EQ(Slurp(file), Slurp(fresh));
  // Only the two recipes are left in the folder: no temporary files.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(FileFixture, AFailedSaveKeepsTheOldFile) {
  recipe.AddColorEdit(10, 50, 0, 0, 0, true);
  Save();
  const std::string old = Slurp(file);
  // A hundred more edits push the new packet well past the 4096 bytes allowed below.
  for (int32_t i = 0; i < 100; ++i) recipe.AddColorEdit(i, 60, 1, 1, 1, true);

  // Writes past 4 KB fail: the new packet cannot be written whole.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Lowers the soft limit alone, so the process can raise it again without privileges. A write
  // past the limit also raises SIGXFSZ, whose default action ends the process, so the error is
  // returned only where that signal is ignored or handled.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The error is kept and checked later. The limit holds for the whole process, test output to a
  // file included, so it must be lifted before an assertion can print.
  const std::string error = ErrorOf([&] { Save(); });
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(error.rfind("system ", 0), 0u) << error;
  EXPECT_EQ(Slurp(file), old);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace recipe_file_test

namespace recipe_file_test {

TEST_F(FileFixture, SavingKeepsTheFilesPermissions) {
  // A save that goes through a temporary file has to carry the old mode over to it. Three
  // different modes are tried so that a fixed default cannot pass.
  for (const fs::perms mode :
       {fs::perms(0600), fs::perms(0640), fs::perms(0604)}) {
    fs::permissions(file, mode);
    Save();
    EXPECT_EQ(fs::status(file).permissions(), mode);
    EXPECT_GT(fs::file_size(file), 0u);
  }
}

TEST_F(FileFixture, SavingThroughALinkReplacesTheLinkedFile) {
  const fs::path link = dir / "link.dcpr";
  fs::create_symlink(file, link);
  recipe.WriteFile(PathText(link));
  // Had the new file been moved onto the link's own name, the link would now be a regular file and
  // its target would still be empty.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_GT(fs::file_size(file), 0u);
  HeadlessRecipeHost h;
  Recipe back(&h);
  back.ReadFile(PathText(link), false);
  EXPECT_TRUE(back.HasBaseProfile());
}

// A save onto a FIFO, named or reached through a link, is refused as a
// file it may not write, and the FIFO and the link stay.
TEST_F(FileFixture, SavingOntoAFifoIsRefusedAndTheFifoStays) {
  const fs::path fifo = dir / "pipe.dcpr", link = dir / "link.dcpr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink(fifo, link);
  for (const fs::path& target : {fifo, link}) {
    SCOPED_TRACE(target.string());
    // A blocking open for writing waits on a FIFO until a reader comes, so a save that opened it
    // like a plain file would hang here rather than fail.
    EXPECT_EQ(ErrorOf([&] { recipe.WriteFile(PathText(target)); }), "system 5");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  // The three entries are the fixture's recipe, the FIFO and the link; a fourth would be a
  // temporary file left behind.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(FileFixture, ASavedRecipeKeepsItsPermissions) {
  for (const fs::perms mode :
       {fs::perms(0600), fs::perms(0640), fs::perms(0644)}) {
    fs::permissions(file, mode);
    Save();
    EXPECT_EQ(fs::status(file).permissions(), mode);
    EXPECT_FALSE(Slurp(file).empty());
  }
  // Nothing but the recipe is left beside it.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileFixture, TheRecipeNamespaceIsRegisteredAsTwclr) {
  std::string prefix;
  ASSERT_TRUE(Meta::GetNamespacePrefix(kRecipeNamespace, &prefix));
  // The toolkit returns the prefix with its colon. Prefix and name appear together in the saved
  // text, which is checked below.
  EXPECT_EQ(prefix, "twclr:");
  recipe.AddColorEdit(10, 50, 0, 0, 0, true);
  Save();
  EXPECT_NE(Slurp(file).find("twclr:ColorAdjustments1"), std::string::npos);
}

TEST_F(FileFixture, ReadingKeepsTheSelectionAndTheSelectionStaysSafe) {
  host.fEditBoth = false;
  recipe.AddColorEdit(10, 50, 0, 0, 0, false);
  // The file gets one edit, and the two added afterwards exist in memory alone. Reading it back
  // shrinks the list from three to one while the selected index stays 2, past the end.
  Save();
  recipe.AddColorEdit(20, 50, 0, 0, 0, false);
  recipe.AddColorEdit(30, 50, 0, 0, 0, false);
  ASSERT_EQ(recipe.SelectedColorEditIndex(), 2);
  recipe.ReadFile(PathText(file), false);
  EXPECT_EQ(recipe.ColorEditCount(), 1);
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 2);
  // An index past the end must count as no selection: the getter gives null, and setting the
  // source changes nothing, so the remaining edit keeps its hue of 10.
  EXPECT_EQ(recipe.SelectedColorEdit(), nullptr);
  recipe.SetSelectedColorEditSource(90, 90, 0, 0, 0, 100);
  EXPECT_EQ(recipe.ColorEditAt(0)->SrcHue, 10);
}

}  // namespace recipe_file_test

namespace recipe_file_test {

// Gives 0 when the file cannot be examined. An unchanged inode shows that a save wrote into the
// existing file, as putting a new file in its place would change the number.
ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A recipe the user may write, in a folder they may not add files to, is
// saved in place and reads back whole; a file size limit below the new
// packet first fails the save with the disk full and the file untouched.
TEST_F(FileFixture, ARecipeInAReadOnlyFolderIsSavedInPlace) {
  Save();
  const std::string before = Slurp(file);
  const ino_t inode = InodeOf(file);
  recipe.SetInternalName("Saved in place", false);
  for (int32_t i = 0; i < 100; ++i) recipe.AddColorEdit(i, 60, 1, 1, 1, true);
  // Anyone may write the file but nobody without privileges may add to the folder, so a temporary
  // file cannot be made beside it and the save has to go in place.
  fs::permissions(file, fs::perms(0666));
  fs::permissions(dir, fs::perms(0555));
  // The body reports by number which step failed: 1 for the limit calls, 2 for a wrong error, 3
  // for a changed file, 4 for a second save that threw.
  const int failed = twtest::RunUnprivileged([&] {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    const rlim_t unlimited = limit.rlim_cur;
    // The limit leaves room for the old contents and 512 bytes more, too little for a hundred
    // added edits.
    limit.rlim_cur = before.size() + 512;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    if (ErrorOf([&] { Save(); }) != "system 112") return 2;
    if (Slurp(file) != before) return 3;
    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    try {
      Save();
    } catch (...) {
      return 4;
    }
    return 0;
  });
  // Write permission on the folder comes back before the checks, since TearDown has to delete the
  // file inside it.
  fs::permissions(dir, fs::perms(0755));
  EXPECT_EQ(failed, 0);
  EXPECT_NE(Slurp(file), before);
  EXPECT_EQ(InodeOf(file), inode);
  HeadlessRecipeHost h;
  Recipe back(&h);
  back.ReadFile(PathText(file), false);
  EXPECT_EQ(std::string(back.GetInternalName()), "Saved in place");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0666));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// In place (the folder refuses the temporary), a save that fails keeps the
// old recipe: the writer refusing the recipe, no room for the new packet,
// the disk filling midway. When it stays full, so that not even the old
// bytes go back, the error names the file that may be damaged.
TEST_F(FileFixture, InPlaceAFailedSaveKeepsTheOldRecipe) {
  Save();
  const std::string old = Slurp(file);
  for (int32_t i = 0; i < 100; ++i) recipe.AddColorEdit(i, 60, 1, 1, 1, true);
  HeadlessRecipeHost h;
  Recipe bare(&h);  // no base profile: the writer refuses it
  // `plan` says which fault to inject and `damaged` whether the old bytes are lost. An empty plan
  // adds no fault beyond the refused temporary, so in the first case the error comes from the
  // recipe without a base profile.
  const struct {
    const char* name;
    twtest::ReplacementFaultPlan plan;
    Recipe* saved;
    const char* error;
    bool damaged;
  } cases[] = {
      {"the writer refuses",
       {},
       &bare,
       "cannot save profile worksheet without valid base profile",
       false},
      {"no room", {.reserveError = ENOSPC}, &recipe, "system 112", false},
      {"full midway", {.bytesBeforeFull = 4000}, &recipe, "system 112", false},
      {"full midway and after",
       {.bytesBeforeFull = 4000, .staysFull = true},
       &recipe,
       "system 112",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the old packet again, as an earlier case may have left the file
    // changed. This happens before the faults are set up, so they cannot disturb it.
    Spit(file, old);
    const twtest::ReplacementFaults faults(c.plan);
    std::string damaged, note;
    const std::string error = ErrorOf([&] {
      // Picks the path and note out of the error and throws it on, so ErrorOf still turns the same
      // exception into text. Both strings stay empty if another type is thrown, which is how the
      // other cases check that no damage is reported.
      try {
        c.saved->WriteFile(PathText(file));
      } catch (const DamagedFileError& e) {
        damaged = e.Path();
        note = e.Note().ToStdString();
        throw;
      }
    });
    EXPECT_EQ(error, c.error);
    if (c.damaged) {
      EXPECT_EQ(damaged, fs::canonical(file).string());
      EXPECT_EQ(note, "The old contents of " + damaged +
                          " could not be put back: the file may be damaged.");
      EXPECT_NE(Slurp(file), old);
    } else {
      EXPECT_EQ(damaged, "");
      EXPECT_EQ(Slurp(file), old);
    }
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
        1);
  }
}

// In place, a FIFO, or a link to one, is refused and never opened for
// writing, even with a reader waiting on it.
TEST_F(FileFixture, InPlaceAFifoIsRefusedUnopened) {
  const fs::path fifo = dir / "pipe.dcpr", link = dir / "link.dcpr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink(fifo, link);
  // O_NONBLOCK lets the read end open at once, without a writer. With a reader present an open for
  // writing would succeed straight away, so the refusal cannot be owed to an open that failed.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const twtest::ReplacementFaults refusing({});
  for (const fs::path& target : {fifo, link}) {
    SCOPED_TRACE(target);
    // A new watch for each target, made after the read end was opened. It must be confirmed to be
    // running, as a watch that sees nothing would also report no opening for writing.
    const twtest::WriteWatch watch(fifo);
    ASSERT_TRUE(watch.Watching());
    EXPECT_EQ(ErrorOf([&] { recipe.WriteFile(PathText(target)); }), "system 5");
    EXPECT_FALSE(watch.OpenedForWriting());
  }
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace recipe_file_test

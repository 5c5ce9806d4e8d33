// Lens-profile files: whole reads and writes through the engine's XMP,
// the fast scan of the descriptive fields, and damaged input.
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_memory_stream.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_scan.h"
#include "fk_test_support.h"
#include "lcp_fixture.h"
#include "settings_test_support.h"

namespace lens_profile_file_test {

using fktest::LcpFixture;
using fktest::St;
using fktest::Text;

// The stream is given a pointer into the string's buffer. In every use here the string outlives
// the stream.
class TextStream : public dng_stream {
 public:
  explicit TextStream(const std::string& text)
      : dng_stream(text.data(), uint32_t(text.size())) {}
};

void ReplaceAll(std::string& text, const std::string& from,
                const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // cannot be matched again and loop forever.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
}

// Each call makes a new stream, so reading starts at the first byte. The name passed here becomes
// the file name in the profile's identity.
bool ReadWhole(const std::string& text, fk_lens_profile& profile) {
  TextStream stream(text);
  return profile.ReadFromStream(stream, Text("test.lcp"));
}

bool Scan(const std::string& text, fk_lens_profile_info& info) {
  TextStream stream(text);
  return ScanLensProfileInfo(stream, info);
}

TEST(LensProfileFile, ReadsWritesAndReadsBackEqual) {
  fk_lens_profile profile;
  ASSERT_TRUE(ReadWhole(LcpFixture().Text(), profile));
  EXPECT_STREQ(profile.Identity().fFileName.Text(), "test.lcp");
  ASSERT_EQ(profile.Nodes().size(), 2u);
  const fk_lens_profile_node& n0 = profile.Nodes()[0];
  EXPECT_EQ(n0.fFocalLength, 24);
  EXPECT_EQ(n0.fFocusDistance, 2);
  // Exact comparison is fine because the text and the literal convert to the same nearest double.
  EXPECT_EQ(n0.fDistortion.fRadial[0], -0.08);
  // The two nodes complement each other: the first has vignetting and no lateral colour data, the
  // second has lateral colour data. A reader that mixed up nodes would be caught.
  EXPECT_TRUE(n0.HasVignetting());
  EXPECT_FALSE(n0.HasLateralCA());
  const fk_lens_profile_node& n1 = profile.Nodes()[1];
  EXPECT_EQ(n1.fFocusDistance, 10000);  // absent
  EXPECT_TRUE(n1.HasLateralCA());
  EXPECT_EQ(n1.fLateralCA.fPlanes[0].fScaleFactor, 1.001);
  EXPECT_EQ(profile.Info().fLens.fLensInfo[3].n, 28u);
  EXPECT_EQ(profile.Info().fImageWidth, 4368u);
  EXPECT_TRUE(profile.Info().fRawProfile);

  // The profile keeps the bytes it was read from.
  ASSERT_NE(profile.FileData(), nullptr);
  const std::string original = LcpFixture().Text();
  // The kept data is the input itself and not a new serialisation, which could have another
  // length.
  EXPECT_EQ(profile.FileData()->ByteCount(), original.size());

  // Serialised by us, read back: an equal profile, and the same bytes and
  // digest when serialised again.
  fk_lens_profile edited = profile;
  // Changed() marks the kept bytes as out of date, so the id and the data that follow come from
  // our own writer. The work is done on a copy, and profile stays as it was read for the
  // comparisons below.
  edited.Changed();
  const fk_lens_profile_id id1 = edited.GetId();
  const std::string bytes(static_cast<const char*>(edited.FileData()->Data()),
                          edited.FileData()->ByteCount());
  EXPECT_EQ(bytes.find("<?xpacket"), std::string::npos);  // no wrapper

  fk_lens_profile back;
  ASSERT_TRUE(ReadWhole(bytes, back));
  EXPECT_TRUE(back.Info() == profile.Info());
  EXPECT_EQ(back.Nodes(), profile.Nodes());
  // The digest of the bytes read must equal the one computed when they were written.
  EXPECT_EQ(back.GetId().fDigest, id1.fDigest);
  // Serialising the read-back profile again must give the same digest, so a write and read cycle
  // reaches a fixed point at once.
  back.Changed();
  EXPECT_EQ(back.GetId().fDigest, id1.fDigest);

  // The scan agrees with the whole read on what we write.
  fk_lens_profile_info scanned;
  ASSERT_TRUE(Scan(bytes, scanned));
  EXPECT_TRUE(scanned == profile.Info());

  // WriteXMP cuts a longer stream.
  dng_memory_stream stream(DefaultMemoryAllocator());
  // The stream starts 100 bytes longer than the output. Without the cut, those zeros would stay
  // behind the XMP and TotalLength would exceed bytes.size().
  stream.WriteZeros(bytes.size() + 100);
  stream.Seek(0);
  back.WriteXMP(stream);
  EXPECT_EQ(stream.TotalLength(), bytes.size());
}

TEST(LensProfileFile, ReadingRules) {
  // Each case makes one change to a valid fixture. The lambdas capture nothing, which lets them
  // convert to plain function pointers.
  struct Case {
    const char* what;
    void (*change)(LcpFixture&);
    bool reads;
  };
  const Case cases[] = {
      {"focal length 0",
       [](LcpFixture& f) { f.fItems[1].fNode = St("FocalLength", "0"); },
       false},
      {"aperture -1",
       [](LcpFixture& f) { f.fItems[0].fNode += St("ApertureValue", "-1"); },
       false},
      {"no focal length", [](LcpFixture& f) { f.fItems[1].fNode = ""; }, true},
      {"no model in a node",
       [](LcpFixture& f) { f.fItems[1].fModel = St("FocalLengthX", "2"); },
       false},
      {"no version", [](LcpFixture& f) { f.fVersion = ""; }, false},
      {"version 3", [](LcpFixture& f) { f.fVersion = St("Version", "3"); },
       false},
      {"no make",
       [](LcpFixture& f) {
         f.fFields = St("CameraPrettyName", "C") + St("FennickProfile", "True");
       },
       false},
      {"no raw flag",
       [](LcpFixture& f) {
         f.fFields = St("Make", "M") + St("CameraPrettyName", "C");
       },
       false},
      {"no items", [](LcpFixture& f) { f.fItems.clear(); }, false},
  };
  for (const Case& c : cases) {
    // A new fixture per case keeps one change from leaking into the next.
    LcpFixture f;
    c.change(f);
    fk_lens_profile profile;
    EXPECT_EQ(ReadWhole(f.Text(), profile), c.reads) << c.what;
  }

  // Without a lens name the camera name takes its place, and a LensInfo with three rationals
  // instead of four is ignored without refusing the file.
  LcpFixture noLens;
  noLens.fFields = St("Make", "M") + St("CameraPrettyName", "Cam X") +
                   St("FennickProfile", "False") +
                   St("LensInfo", "24/1 70/1 28/10");
  fk_lens_profile profile;
  ASSERT_TRUE(ReadWhole(noLens.Text(), profile));
  EXPECT_STREQ(profile.Info().fLensPrettyName.Text(), "Cam X");
  EXPECT_FALSE(profile.Info().fRawProfile);
  EXPECT_FALSE(profile.Info().fLens.HasLensInfo());  // three rationals

  LcpFixture fisheye;
  fisheye.fModelName = "FisheyeModel";
  fisheye.fItems[0].fModel = St("FisheyeModelParam1", "0.2");
  // The second item still carries the other model's fields, so it is dropped to leave one node
  // with fisheye parameters.
  fisheye.fItems.resize(1);
  ASSERT_TRUE(ReadWhole(fisheye.Text(), profile));
  EXPECT_EQ(profile.Info().fModelType, 1u);
  EXPECT_EQ(profile.Nodes()[0].fDistortion.fFisheye[0], 0.2);

  // Sizes beyond 32 bits read as 0.
  LcpFixture huge;
  // Appending places the oversized width behind the valid one, so the scan still reports 4368.
  huge.fFields += St("ImageWidth", "5000000000");
  fk_lens_profile_info info;
  ASSERT_TRUE(Scan(huge.Text(), info));
  EXPECT_EQ(info.fImageWidth, 4368u);  // the scan takes the first element
  // Now the oversized width comes first and counts. Cut to 32 bits, 5000000000 would be 705032704,
  // a believable but wrong width, so 0 is required.
  huge.fFields = St("ImageWidth", "5000000000") + LcpFixture().fFields;
  ASSERT_TRUE(Scan(huge.Text(), info));
  EXPECT_EQ(info.fImageWidth, 0u);
}

TEST(LensProfileFile, ScanLooksOnlyAtTheFirstBlock) {
  fk_lens_profile_info info;
  LcpFixture f;
  f.fFields += St("FennickProfile", "true") + St("ProfileName", "A &amp; B") +
               "<stCamera:AlternateLensIDs><rdf:Seq><rdf:li>7</rdf:li>"
               "<rdf:li>8</rdf:li></rdf:Seq></stCamera:AlternateLensIDs>" +
               St("LensID", "31");
  // The search is case-sensitive and stops at the first True, so the original raw flag becomes
  // false while the lower-case true appended above stays. The scan must go by the first.
  f.fFields.replace(f.fFields.find("True"), 4, "false");
  ASSERT_TRUE(Scan(f.Text(), info));
  EXPECT_FALSE(info.fRawProfile);  // the first element counts
  EXPECT_STREQ(info.fProfileName.Text(), "A &amp; B");  // not decoded
  // The two list entries count, and the separate LensID of 31 is not among them.
  ASSERT_EQ(info.fLens.fAlternateIDs.size(), 2u);
  EXPECT_STREQ(info.fLens.fAlternateIDs[1].Text(), "8");

  LcpFixture lower;
  // The flag is accepted in lower case as well as in the fixture's usual spelling.
  lower.fFields.replace(lower.fFields.find("True"), 4, "true");
  ASSERT_TRUE(Scan(lower.Text(), info));
  EXPECT_TRUE(info.fRawProfile);

  // The marker past byte 4096: the scan fails, the whole read does not.
  LcpFixture late;
  late.fPad = std::string(4200, ' ');
  EXPECT_FALSE(Scan(late.Text(), info));
  fk_lens_profile profile;
  EXPECT_TRUE(ReadWhole(late.Text(), profile));

  // The version as an attribute: the same.
  std::string attr = LcpFixture().Text();
  // The version moves from an element of its own to an attribute of a nested description. Both
  // spellings are valid RDF, and the XMP reader takes either.
  ReplaceAll(attr,
             "<stCamera:PerspectiveModel rdf:parseType=\"Resource\">" +
                 St("Version", "2"),
             "<stCamera:PerspectiveModel><rdf:Description "
             "stCamera:Version=\"2\">");
  ReplaceAll(attr, "</stCamera:PerspectiveModel>",
             "</rdf:Description></stCamera:PerspectiveModel>");
  // The scan looks for the element form in the text, so it gives up here and leaves the file to
  // the whole read.
  EXPECT_FALSE(Scan(attr, info));
  EXPECT_TRUE(ReadWhole(attr, profile));

  LcpFixture fish;
  fish.fModelName = "FisheyeModel";
  ASSERT_TRUE(Scan(fish.Text(), info));
  EXPECT_EQ(info.fModelType, 1u);
}

TEST(LensProfileFile, DamagedInputIsRefusedQuietly) {
  const std::string good = LcpFixture().Text();
  fk_lens_profile profile;
  fk_lens_profile_info info;
  // The cuts run from an empty file to one that lacks its last 20 bytes. None is well-formed XML,
  // so both whole reads have to return false.
  for (size_t cut : {size_t(0), size_t(10), good.size() / 3, good.size() / 2,
                     good.size() - 20}) {
    const std::string bytes = good.substr(0, cut);
    EXPECT_FALSE(ReadWhole(bytes, profile)) << cut;
    TextStream stream(bytes);
    EXPECT_FALSE(info.ReadFromStream(stream));
    (void)Scan(bytes, info);  // may pass on the first block; never crashes
  }
  // The fixed seed and unsigned wrap-around give the same 200 damaged files on every run, so a
  // failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = good;
    for (int flips = 0; flips < 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      // Bits 8 and up of the seed choose the byte, bits 3 to 5 the bit within it. Each round flips
      // four times on a new copy of the good text, so damage does not pile up between rounds.
      bytes[(seed >> 8) % bytes.size()] ^= char(1u << ((seed >> 3) & 7));
    }
    (void)ReadWhole(bytes, profile);  // either way, no crash
    (void)Scan(bytes, info);
  }
}

TEST(LensProfileFile, OversizedFilesAreNotRead) {
  fktest::TempDir dir;
  const std::string path = dir / "big.lcp";
  fktest::WriteFile(path, LcpFixture().Text());
  // Growing the file with truncate fills the tail with zeros and takes little disk space. The
  // valid profile at the front is unchanged, so the refusals below are due to the 17 MiB.
  ASSERT_EQ(truncate(path.c_str(), 17 * 1024 * 1024), 0);  // sparse tail
  dng_file_stream stream(path.c_str());
  fk_lens_profile profile;
  EXPECT_FALSE(profile.ReadFromStream(stream, Text("big.lcp")));
  fk_lens_profile_info info;
  EXPECT_FALSE(info.ReadFromStream(stream));
  EXPECT_TRUE(ScanLensProfileInfo(stream, info));  // the scan reads 4096
}

}  // namespace lens_profile_file_test

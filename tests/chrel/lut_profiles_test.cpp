// 3D LUT text files as device links: the 3DL mesh reader, the CUBE keyword
// reader (grid order, domains, limits) and the links they make.
#include "chrel/profiles/chrel_lut_parsers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/transforms/chrel_transform.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#include <lcms2_plugin.h>
#endif

namespace lut_profiles_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::CodeOf;
using chreltest::TagElement;
using Bytes = std::vector<uint8_t>;

std::string LutPath(const char* name) {
  return std::string(TW_SHARED_DATA_DIR) + "/lut/" + name;
}

// The parts of an "mAB " element.
struct LutParts {
  Bytes element;
  // Byte offsets counted from the start of the element, not of the profile. Zero means the stage
  // is absent, so tests check an offset before they read through it.
  uint32_t b = 0, clut = 0, a = 0;
};

// Cuts the A2B0 element out of the link and reads three offsets from its 32-byte header: the B
// curves at 12, the CLUT at 24 and the A curves at 28. The matrix and M curve offsets in between
// are not looked at.
LutParts Parts(const Bytes& profile) {
  LutParts p;
  p.element = TagElement(profile, ChrelFourCC("A2B0"));
  EXPECT_GE(p.element.size(), 32u);
  // EXPECT_GE records a failure but does not stop, so this return keeps the header reads below
  // inside the element. The offsets then stay zero.
  if (p.element.size() < 32) return p;
  EXPECT_EQ(Big32(p.element, 0), ChrelFourCC("mAB "));
  p.b = Big32(p.element, 12);
  p.clut = Big32(p.element, 24);
  p.a = Big32(p.element, 28);
  return p;
}

// Output c of grid node n (first input slowest).
uint16_t Node(const LutParts& p, uint32_t n, int c) {
  // The CLUT starts with 16 grid-size bytes, one precision byte and three bytes of padding, hence
  // the 20. Samples are two bytes and three to a node, so output 1 of node 41 lies at 20 + 2 * (3
  // * 41 + 1) = 268 bytes past p.clut. This holds only for a precision of 2.
  return Big16(p.element, p.clut + 20 + 2 * (3 * n + c));
}

class LutProfileTest : public chreltest::ChrelContextTest {
 protected:
  // The parser is used without a null check, so format must be one the factory has a reader for.
  // An explicit format outranks the extension, which lets 3DL text be read under the default name
  // "test.cube".
  Bytes FromText(const std::string& text, uint32_t format = kChrelLUTFormatCube,
                 const char* name = "test.cube") {
    std::unique_ptr<ChrelLUTParser> parser(
        ChrelMakeLUTParser(context_, name, format));
    std::istringstream stream(text);
    return ChrelMakeLUTProfileFromStream(context_, *parser, stream, name,
                                         nullptr);
  }
  uint32_t CodeFromText(const std::string& text,
                        uint32_t format = kChrelLUTFormatCube) {
    return CodeOf([&] { (void)FromText(text, format); });
  }
};

TEST_F(LutProfileTest, Discreet3dlBecomesA17PointLink) {
  TW_REQUIRE_SHARED("lut");
  // Format 0 leaves the choice of reader to the file's extension.
  const Bytes link =
      ChrelMakeLUTProfile(context_, LutPath("discreet-3d-lut.3dl"), 0, nullptr);
  EXPECT_EQ(Big32(link, 12), ChrelFourCC("link"));
  EXPECT_EQ(Big32(link, 8), 0x04000000u);
  // Bytes 24 to 29 of an ICC header hold the year, month and day of creation. They are compared
  // with constants, so the link must carry a fixed date and not the time of the run.
  EXPECT_EQ(Big16(link, 24), 2002);
  EXPECT_EQ(Big16(link, 26), 7);
  EXPECT_EQ(Big16(link, 28), 9);
  const LutParts p = Parts(link);
  ASSERT_NE(p.a, 0u);
  ASSERT_NE(p.clut, 0u);
  // A sampled curve has its entry count at byte 8 and its 16-bit entries from byte 12. One entry
  // is expected for each mesh point.
  EXPECT_EQ(Big32(p.element, p.a + 8), 17u);
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(Big16(p.element, p.a + 12 + 2 * i), i * 64 * 64) << i;
  // The last entry leaves the pattern of the loop: 16 * 64 * 64 would be 65536, which does not fit
  // 16 bits, while 1023 * 64 is 65472.
  EXPECT_EQ(Big16(p.element, p.a + 12 + 32), 1023 * 64);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(p.element.at(p.clut + k), 17);
  EXPECT_EQ(p.element.at(p.clut + 16), 2);  // precision
  // Table rows as they stand in the file. The checks multiply them by 16, which takes 12-bit
  // values to 16 bits, so 4025 becomes 64400. Three different outputs in rows 41 and 4591 make
  // swapped channels show up.
  const uint16_t row0[3] = {17, 17, 17}, row41[3] = {54, 323, 597},
                 row4591[3] = {4025, 3426, 0};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Node(p, 0, c), row0[c] * 16);
    EXPECT_EQ(Node(p, 41, c), row41[c] * 16);      // node (0, 2, 7)
    EXPECT_EQ(Node(p, 4591, c), row4591[c] * 16);  // node (15, 15, 1)
  }
  // Named after the file.
  const Bytes desc = TagElement(link, ChrelFourCC("desc"));
  ASSERT_GE(desc.size(), 28u);
  std::string name;
  // Byte 24 of the text element holds the offset of the first string, in two-byte characters. The
  // loop runs to the end of the element and ignores the stored length, so padding may follow the
  // name; that is why only its first 19 characters are compared.
  for (size_t at = Big32(desc, 24); at + 1 < desc.size(); at += 2)
    name.push_back(char(Big16(desc, at)));
  EXPECT_EQ(name.substr(0, 19), "discreet-3d-lut.3dl");
}

TEST_F(LutProfileTest, CubeFilesOutsideZeroToOneAreRefused) {
  TW_REQUIRE_SHARED("lut");
  {
    // The parser is made directly, not through FromText, so that its fields can still be read
    // after Parse has failed.
    ChrelLUTParserCube parser(context_);
    std::ifstream file(LutPath("iridas_3d.cube"), std::ios::binary);
    EXPECT_EQ(CodeOf([&] { parser.Parse(file); }), kChrelBadParameter);
    EXPECT_EQ(parser.fSize, 2);
    EXPECT_EQ(parser.fDimension, 3);
    // The domain limits are there although the parse was refused. A limit above 1 is no reason for
    // refusal by itself: DomainIsFoldedIntoTheInputCurves gets a link with a blue maximum of 2.
    EXPECT_FLOAT_EQ(parser.fDomainMin[1], 1.0f);
    EXPECT_FLOAT_EQ(parser.fDomainMax[0], 2.0f);
    EXPECT_FLOAT_EQ(parser.fDomainMax[2], 1.0f);
  }
  {
    ChrelLUTParserCube parser(context_);
    std::ifstream file(LutPath("eotf_sRGB_3D.cube"), std::ios::binary);
    EXPECT_EQ(CodeOf([&] { parser.Parse(file); }), kChrelBadParameter);
    EXPECT_EQ(parser.fSize, 8);
    EXPECT_FLOAT_EQ(parser.fDomainMin[0], -0.1f);
    EXPECT_FLOAT_EQ(parser.fDomainMax[2], 3.0f);
  }
}

// A CUBE text whose row n holds (n, 2n, 3n) / (rows - 1) scaled down.
std::string CubeText(int size, const char* domain = "") {
  std::ostringstream text;
  // The title, comment and blank line make every use of this text check that they are skipped. The
  // domain argument must be whole lines ending in a newline, because the first row follows it
  // directly.
  text << "TITLE \"fixture\"\n# comment\n\nLUT_3D_SIZE " << size << "\n"
       << domain;
  const int rows = size * size * size;
  for (int n = 0; n < rows; ++n) {
    // Red runs fastest, and the outputs are scaled by 1, 0.5 and 0.25 so that the channels can be
    // told apart. For size 2, row 1 is "1 0 0" and row 4 is "0 0 0.25". The size must be at least
    // 2, or the divisor is zero.
    const int r = n % size, g = n / size % size, b = n / (size * size);
    text << r / double(size - 1) << " " << g / double(size - 1) * 0.5 << " "
         << b / double(size - 1) * 0.25 << "\n";
  }
  return text.str();
}

TEST_F(LutProfileTest, CubeRowsAreTransposedIntoTheGrid) {
  // These sizes divide by 1 and 32, so the values checked below, such as 1/32 and 1/128, survive
  // the stream's six significant digits exactly.
  for (int size : {2, 33}) {
    SCOPED_TRACE(size);
    const LutParts p = Parts(FromText(CubeText(size)));
    ASSERT_NE(p.clut, 0u);
    EXPECT_EQ(p.element.at(p.clut), size);
    // Node (i, j, k): the first input (red) slowest.
    const uint32_t s = uint32_t(size);
    for (uint32_t i : {0u, 1u, s - 1})
      for (uint32_t k : {0u, 1u, s - 1}) {
        // The middle input stays 0. With size 33, i = 1 and k = 32 the node is 1 * 1089 + 32 =
        // 1121, while the same colour is row 32 * 1089 + 1 = 34849 of the file. Reading rows
        // straight into nodes would therefore fail here.
        const uint32_t n = (i * s + 0) * s + k;
        EXPECT_EQ(Node(p, n, 0), uint16_t(i / double(s - 1) * 65535 + 0.5));
        EXPECT_EQ(Node(p, n, 2),
                  uint16_t(k / double(s - 1) * 0.25 * 65535 + 0.5));
      }
    // The second row of the file answers input red.
    EXPECT_EQ(Node(p, s * s, 0), uint16_t(1 / double(s - 1) * 65535 + 0.5));
    EXPECT_EQ(Big32(p.element, p.a + 8), s);
    if (size == 33) {
      // Entry 1 of the curve is 65535 / 32 = 2047.97 cut down to 2047, whereas table values are
      // rounded: 1/32 is stored there as 2048.
      EXPECT_EQ(Big16(p.element, p.a + 14), 2047);
    }
  }
}

TEST_F(LutProfileTest, DomainIsFoldedIntoTheInputCurves) {
  // Red covers only 0.5 to 1 and blue 0 to 2, while the table itself remains the plain size 2
  // cube.
  const LutParts p =
      Parts(FromText(CubeText(2, "DOMAIN_MIN 0.5 0 0\nDOMAIN_MAX 1 1 2\n")));
  ASSERT_NE(p.a, 0u);
  const uint32_t n = Big32(p.element, p.a + 8);
  // Two entries can describe only a straight line, so holding red at zero up to 0.5 and then
  // rising takes more than the grid size of 2.
  ASSERT_GT(n, 2u);
  // Red: below 0.5 clipped to 0, then rising to 1.
  EXPECT_EQ(Big16(p.element, p.a + 12), 0);
  // Entry (n - 1) / 4 stands for an input of about 0.25, well below the red minimum of 0.5.
  EXPECT_EQ(Big16(p.element, p.a + 12 + 2 * ((n - 1) / 4)), 0);
  EXPECT_EQ(Big16(p.element, p.a + 12 + 2 * (n - 1)), 65535);
  // Values are still taken as they stand.
  EXPECT_EQ(Node(p, 4, 0), 65535);
}

TEST_F(LutProfileTest, FormatErrorsAreBadParameters) {
  const uint32_t parm = kChrelBadParameter;
  const std::string row = "0 0 0\n";
  // A size 2 cube needs 2 * 2 * 2 = 8 rows, so rows8 is exactly one full table.
  std::string rows8;
  for (int i = 0; i < 8; ++i) rows8 += row;
  const struct {
    const char* what;
    std::string text;
    uint32_t format;
  } cases[] = {
      {"exponent first", "LUT_3D_SIZE 2\n1e-3 0 0\n" + rows8,
       kChrelLUTFormatCube},
      {"data before size", rows8, kChrelLUTFormatCube},
      {"size 1", "LUT_3D_SIZE 1\n" + row, kChrelLUTFormatCube},
      {"size 256", "LUT_3D_SIZE 256\n" + rows8, kChrelLUTFormatCube},
      {"1-D size 32768", "LUT_1D_SIZE 32768\n" + rows8, kChrelLUTFormatCube},
      {"two sizes", "LUT_3D_SIZE 2\nLUT_3D_SIZE 3\n" + rows8,
       kChrelLUTFormatCube},
      {"negative size", "LUT_3D_SIZE -4\n" + rows8, kChrelLUTFormatCube},
      {"empty domain",
       "LUT_3D_SIZE 2\nDOMAIN_MIN 1 0 0\nDOMAIN_MAX 1 1 1\n" + rows8,
       kChrelLUTFormatCube},
      {"too few rows", "LUT_3D_SIZE 2\n" + row, kChrelLUTFormatCube},
      {"no table", "LUT_3D_SIZE 2\n", kChrelLUTFormatCube},
      {"long token", std::string(256, 'x') + "\n", kChrelLUTFormatCube},
      {"value above 1", "LUT_3D_SIZE 2\n1.5 0 0\n" + rows8,
       kChrelLUTFormatCube},
      {"mesh 1024", "1024 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       kChrelLUTFormat3dl},
      {"other mesh", "Mesh 5 16\n", kChrelLUTFormat3dl},
      {"letters", "abc\n", kChrelLUTFormat3dl},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodeFromText(c.text, c.format), parm) << c.what;
  // A 255-character token is still read (and is no keyword).
  EXPECT_EQ(CodeFromText(std::string(255, 'x') + "\n"), parm);

  // A 3DL table value of 4096.
  std::string mesh;
  for (int i = 0; i < 17; ++i) mesh += std::to_string(i * 64) + " ";
  std::string table = "# comment\n\n" + mesh + "\n4096 0 0\n";
  EXPECT_EQ(CodeFromText(table, kChrelLUTFormat3dl), parm);
}

TEST_F(LutProfileTest, ReadersByFormatOrExtension) {
  // The extension is matched without regard to case and taken from the last dot, so
  // "dir.cube/a.3Dl" is a 3DL file. A non-zero format wins even over a known extension, as "a.3dl"
  // read as CUBE shows.
  const struct {
    const char* path;
    uint32_t format;
    uint32_t expected;  // 0: none
  } cases[] = {
      {"a.Cube", 0, kChrelLUTFormatCube},
      {"a.CUBE", 0, kChrelLUTFormatCube},
      {"dir.cube/a.3Dl", 0, kChrelLUTFormat3dl},
      {"a.txt", kChrelLUTFormat3dl, kChrelLUTFormat3dl},
      {"a.3dl", kChrelLUTFormatCube, kChrelLUTFormatCube},
      {"a.txt", 0, 0},
      {"noextension", 0, 0},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ChrelLUTParser> parser(
        ChrelMakeLUTParser(context_, c.path, c.format));
    // The factory returns null when neither format nor extension selects a reader, which the table
    // writes as 0.
    EXPECT_EQ(parser ? parser->fFormat : 0u, c.expected) << c.path;
  }
  // The two failures stay distinct: an extension with no reader is a bad parameter, while a known
  // extension on a missing file reports the file as not found.
  EXPECT_EQ(
      CodeOf([&] { (void)ChrelMakeLUTProfile(context_, "x.txt", 0, nullptr); }),
      kChrelBadParameter);
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelMakeLUTProfile(context_, "/nonexistent/x.cube", 0,
                                        nullptr);
            }),
            kChrelFileNotFound);
}

TEST_F(LutProfileTest, DescriptionIsTheFileName) {
  // The result is dropped: this only shows that a name with backslashes does not make the
  // conversion fail.
  const Bytes link =
      FromText(CubeText(2), kChrelLUTFormatCube, "C:\\luts\\film.cube");
  (void)link;
  // The name handed on by the file-path entry point.
  std::unique_ptr<ChrelLUTParser> parser(
      ChrelMakeLUTParser(context_, "C:\\luts\\film.cube", 0));
  ASSERT_NE(parser, nullptr);
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/film.cube";
  {
    // The inner scope closes the stream, so the text is on disk before the link is made from the
    // path.
    std::ofstream out(path);
    out << CubeText(2);
  }
  const Bytes made = ChrelMakeLUTProfile(context_, path, 0, nullptr);
  const Bytes desc = TagElement(made, ChrelFourCC("desc"));
  std::string name;
  for (size_t at = Big32(desc, 24); at + 1 < desc.size(); at += 2)
    name.push_back(char(Big16(desc, at)));
  EXPECT_EQ(name.substr(0, 9), "film.cube");
  std::remove(path.c_str());
}

TEST_F(LutProfileTest, OneDimensionalTableBecomesBCurves) {
  const LutParts p = Parts(FromText(
      "LUT_1D_SIZE 3\n0 0 1\n0.5 0.25 0.5\n1 0.5 0\n", kChrelLUTFormatCube));
  // A one-dimensional table needs no grid, so the CLUT and A curves are absent and each column of
  // the text becomes one B curve.
  EXPECT_EQ(p.a, 0u);
  EXPECT_EQ(p.clut, 0u);
  ASSERT_NE(p.b, 0u);
  EXPECT_EQ(Big32(p.element, p.b + 8), 3u);
  EXPECT_EQ(Big16(p.element, p.b + 14), 32768);  // red, entry 1
  // Green's curve follows red's, padded to four bytes.
  EXPECT_EQ(Big16(p.element, p.b + 20 + 12 + 2), 16384);
}

#ifdef TW_HAVE_LCMS2
TEST_F(LutProfileTest, LittleCMSConvertsThroughTheLink) {
  TW_REQUIRE_SHARED("lut");
  const Bytes link =
      ChrelMakeLUTProfile(context_, LutPath("discreet-3d-lut.3dl"), 0, nullptr);
  cmsHPROFILE profile =
      cmsOpenProfileFromMem(link.data(), cmsUInt32Number(link.size()));
  ASSERT_NE(profile, nullptr);
  // The stored identifier is the MD5 of the bytes.
  Bytes zeroed = link;
  // The ICC profile ID is computed with the flags, the rendering intent and the ID field itself
  // set to zero. Hashing the link as stored would give another digest.
  std::fill(zeroed.begin() + 44, zeroed.begin() + 48, 0);
  std::fill(zeroed.begin() + 64, zeroed.begin() + 68, 0);
  std::fill(zeroed.begin() + 84, zeroed.begin() + 100, 0);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  cmsMD5add(md5, zeroed.data(), cmsUInt32Number(zeroed.size()));
  cmsProfileID digest;
  cmsMD5finish(&digest, md5);
  EXPECT_EQ(std::memcmp(link.data() + 84, digest.ID8, 16), 0);

  // A device link already holds both ends, so it is a chain of one profile. cmsFLAGS_NOOPTIMIZE
  // keeps Little CMS from resampling the link into a table of its own.
  cmsHTRANSFORM t =
      cmsCreateMultiprofileTransform(&profile, 1, TYPE_RGB_16, TYPE_RGB_16,
                                     INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(t, nullptr);
  const LutParts p = Parts(link);
  // Nodes of the mesh (input i * 64 * 64) land on the grid's samples.
  for (uint32_t n : {0u, 41u, 4591u}) {
    // Undoes the node numbering, with 289 = 17 * 17: 4591 gives 15, 15 and 1. The 17 curve entries
    // sit at inputs i * 65535 / 16, and entry i yields i * 4096, which falls almost exactly on
    // grid position i.
    const uint32_t i = n / 289, j = n / 17 % 17, k = n % 17;
    const uint16_t in[3] = {uint16_t(i * 65535 / 16), uint16_t(j * 65535 / 16),
                            uint16_t(k * 65535 / 16)};
    uint16_t out[3];
    cmsDoTransform(t, in, out, 1);
    // The tolerance is 257, one 8-bit step on the 16-bit scale.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(out[c], Node(p, n, c), 65535 / 255.0) << n << " " << c;
  }
  // The engine's own transform through the link agrees on a 9^3 grid.
  ChrelRef<ChrelProfile> ours(
      ChrelMakeMemoryProfileCopy(context_, link.data(), uint32_t(link.size())));
  ChrelEngineRequest request;
  request.source = ours.Get();
  ChrelRef<ChrelTransform> engine(MakeEngineTransform(context_, request));
  std::vector<uint16_t> grid, theirs;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k) {
        const uint16_t rgb[3] = {uint16_t(i * 65535 / 8),
                                 uint16_t(j * 65535 / 8),
                                 uint16_t(k * 65535 / 8)};
        // XRGB pixels carry a pad sample in front, so the engine's buffer has four samples per
        // pixel and the Little CMS one has three. The comparison below skips the pad with the + 1.
        grid.insert(grid.end(), {0, rgb[0], rgb[1], rgb[2]});
        uint16_t out[3];
        cmsDoTransform(t, rgb, out, 1);
        theirs.insert(theirs.end(), out, out + 3);
      }
  std::vector<uint16_t> mine(grid.size());
  engine->ApplyToBuffers(grid.data(), mine.data(), 729, ChrelFourCC("XRGB"),
                         ChrelFourCC("XRGB"), false);
  for (size_t n = 0; n < 729; ++n)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(mine[4 * n + 1 + c], theirs[3 * n + c], 65535 / 255.0)
          << n << " " << c;
  cmsDeleteTransform(t);
  cmsCloseProfile(profile);
}
#endif

}  // namespace lut_profiles_test

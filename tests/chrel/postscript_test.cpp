// PostScript colour-space arrays and colour-rendering dictionaries: the
// texts of matrix, table and grey chains, the reshaping that keeps what a
// chain computes, and curves made increasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/icc_decomposed_chain.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/postscript/chrel_postscript_crd.h"
#include "chrel/postscript/chrel_postscript_csa.h"
#include "chrel/postscript/chrel_profile_entry_points.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_ps_buffer.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/chrel/ps_eval.h"
#include "tests/outside_data.h"

namespace postscript_test {

using namespace chrel;

using Writer = uint32_t (*)(ChrelGlobals*, ChrelProfile*, int32_t, uint32_t,
                            uint32_t*, uint8_t*);

// A made-up printer: darkness is 85 % from the strongest of the first three inks and 15 % from the
// fourth. Full C, M and Y give L* 15, and adding full K gives 0. Equal C, M and Y are neutral,
// because a and b come from ink differences.
void LabOfInk(const double ink[4], double lab[3]) {
  const double k = std::max({ink[0], ink[1], ink[2]}) * 0.85 + ink[3] * 0.15;
  lab[0] = 100 * (1 - k);
  lab[1] = 40 * (ink[1] - ink[0]);
  lab[2] = 40 * (ink[2] - ink[1]);
}

// Inverts LabOfInk on the neutral axis and ignores a and b. The first three inks rise together
// until L* falls to 15, and below that K takes over: at L* 7.5 they are at 1 and K is 0.5, which
// LabOfInk maps back to 7.5.
void InkOfLab(const double lab[3], double ink[4], uint8_t*) {
  const double cmy = std::clamp((1 - lab[0] / 100) / 0.85, 0.0, 1.0);
  ink[0] = ink[1] = ink[2] = cmy;
  ink[3] = std::clamp(1 - lab[0] / 100 / 0.15, 0.0, 1.0) * (cmy >= 1);
}

// The search resumes one character after a hit, so overlapping matches count as well.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    ++n;
  return n;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test has to come first; with a longer tail the subtraction would wrap around.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class PostScriptTest : public chreltest::ChrelHoldingTest {
 protected:
  ChrelProfile* FromBytes(const ChrelProfileBytes& b) {
    return Hold(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  ChrelProfile* Shared(const std::string& name) {
    // The bytes die when this returns, so the profile has to hold its own copy of them.
    const std::vector<uint8_t> b = chreltest::SharedICCBytes(name);
    return Hold(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  ChrelProfile* Printer() {
    ChrelCMYKProfileParameters p;
    p.deviceToLab = LabOfInk;
    p.labToDevice = InkOfLab;
    // Nine points per axis in both directions give the "9 9 9 9" and "9 9 9" table headers that
    // the table test looks for.
    p.forwardGridPoints = 9;
    p.inverseGridPoints = 9;
    std::copy(kChrelD50White, kChrelD50White + 3, p.white);
    return FromBytes(ChrelMakeCMYKProfile(context_, p, 0, nullptr, nullptr));
  }
  ChrelProfile* LabSpace() {
    ChrelLabProfileParameters lab;
    lab.white[0] = 0.9642, lab.white[1] = 1, lab.white[2] = 0.8249;
    lab.aMin = -50;
    return FromBytes(ChrelMakeLabProfile(context_, lab, 1, nullptr, nullptr));
  }

  // Sizes, then writes with exactly that capacity; one byte less fails.
  std::string Text(Writer write, ChrelProfile* profile, int32_t intent) {
    // A null buffer with capacity 0 asks for the length alone. The writer then runs again on the
    // same profile, so a write must not alter the profile in a way that changes the length of the
    // next text.
    uint32_t length = 0;
    EXPECT_EQ(write(context_, profile, intent, 0, &length, nullptr), 0u);
    std::string text(length, '\0');
    uint32_t written = 0;
    EXPECT_EQ(write(context_, profile, intent, length, &written,
                    reinterpret_cast<uint8_t*>(text.data())),
              0u);
    EXPECT_EQ(written, length);
    if (length > 0) {
      std::string shorter(length - 1, '\0');
      EXPECT_EQ(write(context_, profile, intent, length - 1, &written,
                      reinterpret_cast<uint8_t*>(shorter.data())),
                kChrelTextOverflow);
    }
    return text;
  }
};

TEST_F(PostScriptTest, MatrixProfileCSA) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  const std::string text = Text(ChrelWritePostScriptCSA, srgb, 1);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with this prefix.
  EXPECT_EQ(text.rfind("[/CIEBasedABC 20 dict\ndup /CreationDate (", 0), 0u);
  EXPECT_EQ(Count(text, "\ndup /DecodeABC [\n{"), 1u);
  EXPECT_EQ(Count(text, "dup /DecodeLMN"), 0u);  // no offsets
  // 1.9999694824 is 65535/32768, which turns PCS XYZ back into real XYZ. The white is the 16.16
  // white over 65536, for example 63190 / 65536 = 0.9642028809.
  EXPECT_NE(text.find("dup /MatrixLMN [1.9999694824 0 0 0 1.9999694824 0 0 "
                      "0 1.9999694824] put\ndup /BlackPoint [0 0 0] put\n"
                      "dup /WhitePoint [0.9642028809 1 0.8249053955] put]\n"),
            std::string::npos);
  EXPECT_TRUE(EndsWith(text, "] put]\n"));
  EXPECT_EQ(Count(text, "} ifelse\n"), Count(text, "dup 3 -1 roll"));

  // Perceptual on a version 4 profile: the black scaling leaves offsets,
  // which go through the LMN decode.
  const std::string perceptual = Text(ChrelWritePostScriptCSA, srgb, 0);
  EXPECT_NE(perceptual.find("dup /RangeLMN ["), std::string::npos);
  EXPECT_NE(perceptual.find("dup /DecodeLMN [\n{"), std::string::npos);
  EXPECT_NE(perceptual.find(" add} bind\n"), std::string::npos);
}

TEST_F(PostScriptTest, TableProfileCSAAndCRD) {
  ChrelProfile* printer = Printer();
  const std::string csa = Text(ChrelWritePostScriptCSA, printer, 1);
  // The text asks the interpreter whether it knows the CIEBasedDEFG family. If it does, the two
  // status values are popped and false selects the second branch, the full space; otherwise true
  // selects plain DeviceCMYK.
  EXPECT_EQ(csa.rfind("/CIEBasedDEFG /ColorSpaceFamily resourcestatus\n"
                      "{pop pop false} {true} ifelse\n{[/DeviceCMYK]}\n"
                      "{[/CIEBasedDEFG 20 dict\n",
                      0),
            0u);
  EXPECT_NE(csa.find("dup /ColorSpace (CMYK) put\n"), std::string::npos);
  EXPECT_NE(csa.find("dup /Table [9 9 9 9 [\n[<"), std::string::npos);
  // Nine planes of nine strings, each string 9 x 9 points of 3 bytes.
  EXPECT_EQ(Count(csa, "[<"), 9u);
  EXPECT_EQ(Count(csa, ">\n"), 81u);
  // The Lab the table ends in is decoded by the Lab procedures.
  EXPECT_EQ(Count(csa, "dup 8 le {27 24389 div mul}\n"), 3u);
  EXPECT_TRUE(EndsWith(csa, "] put]\n} ifelse\n"));

  const std::string crd = Text(ChrelWritePostScriptCRD, printer, 1);
  EXPECT_EQ(crd.rfind("20 dict\ndup /ColorRenderingType 1 put\n"
                      "dup /CreationDate (",
                      0),
            0u);
  // 0.5000076295 is 32768/65535, the reciprocal of the CSA's matrix, so real XYZ goes back into
  // PCS encoding.
  EXPECT_NE(crd.find("dup /MatrixLMN [0.5000076295 0 0 0 0.5000076295 0 0 0 "
                     "0.5000076295] put\n"),
            std::string::npos);
  EXPECT_EQ(Count(crd, "dup /EncodeLMN [\n{"), 1u);
  EXPECT_EQ(Count(crd, "{1 3 div exp 116 mul 16 sub 100 div} ifelse\n"), 3u);
  EXPECT_NE(crd.find("dup /RenderTable [9 9 9 [\n<"), std::string::npos);
  // The number after the table array is the count of output components, here the four inks.
  EXPECT_NE(crd.find("] 4\n"), std::string::npos);
  // PostScript lists a matrix by columns, so the first line holds the first column of the Bradford
  // matrix, the factors of X in P, Q and R.
  EXPECT_NE(crd.find("dup /MatrixPQR [\n0.8951 -0.7502 0.0389\n"
                     "0.2664 1.7135 -0.0685\n-0.1614 0.0367 1.0296\n] put\n"),
            std::string::npos);
  // With Ws Bs Wd Bd p on the stack, this computes bd + (p - bs) * (wd - bd) / (ws - bs), which
  // maps the source black onto the destination black and white onto white. Element 3 is P;
  // elements 0 to 2 of these arrays hold X, Y and Z.
  EXPECT_NE(crd.find("dup /TransformPQR [\n{4 -1 roll 3 get dup 3 1 roll sub "
                     "5 -1 roll 3 get 3 -1 roll sub div\n3 -1 roll 3 get 3 -1 "
                     "roll 3 get dup 4 1 roll sub mul add} bind\n"),
            std::string::npos);
  EXPECT_TRUE(EndsWith(crd, "get dup 4 1 roll sub mul add} bind\n] put\n"));

  // Intent 3 drops both blacks and leaves p * wd / ws. The three components differ only in the
  // element they read, 3, 4 or 5.
  const std::string absolute = Text(ChrelWritePostScriptCRD, printer, 3);
  EXPECT_NE(absolute.find("dup /TransformPQR [\n"
                          "{exch pop exch 3 get mul exch pop exch 3 get div} "
                          "bind\n{exch pop exch 4 get mul exch pop exch 4 get "
                          "div} bind\n{exch pop exch 5 get mul exch pop exch "
                          "5 get div} bind\n] put\n"),
            std::string::npos);
  EXPECT_NE(absolute.find("(AbsoluteColorimetric)"), std::string::npos);
}

TEST_F(PostScriptTest, RangePQRCoversTheBradfordCube) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  const std::string crd = Text(ChrelWritePostScriptCRD, srgb, 1);
  // Lowest and highest Bradford image of the cube 0 .. 1.9999694824.
  EXPECT_NE(crd.find("dup /RangePQR [-0.3227950745 2.3229645538 "
                     "-1.5003771057 3.5003465881 -0.1369979095 2.136967392] "
                     "put\n"),
            std::string::npos)
      << crd.substr(crd.find("RangePQR"), 120);
  // A matrix profile's CRD: its matrix and curves, no render table.
  EXPECT_EQ(Count(crd, "RenderTable"), 0u);
  EXPECT_NE(crd.find("dup /MatrixABC [\n"), std::string::npos);
  EXPECT_NE(crd.find("dup /EncodeABC [\n{"), std::string::npos);
}

TEST_F(PostScriptTest, GreyProfiles) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  const std::string csa = Text(ChrelWritePostScriptCSA, grey, 1);
  EXPECT_EQ(csa.rfind("[/CIEBasedA 20 dict\n", 0), 0u);
  EXPECT_NE(csa.find("dup /DecodeA\n{{"), std::string::npos);
  // One channel: no brackets around the procedure.
  EXPECT_EQ(Count(csa, "dup /DecodeA ["), 0u);
  EXPECT_NE(csa.find("ifelse} ifelse\n} bind\nput\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(csa, "] put]\n"));
  const std::string crd = Text(ChrelWritePostScriptCRD, grey, 1);
  EXPECT_EQ(Count(crd, "RenderTable"), 0u);
  EXPECT_EQ(Count(crd, "dup /EncodeLMN [\n"), 1u);
  EXPECT_NE(crd.find("dup /EncodeABC [\n{{"), std::string::npos);

  // A grey chain ending in Lab: MatrixA copies grey into X, Y and Z and
  // three sampled curves decode LMN.
  ICCDecomposedChain d;
  d.ClearOwned();
  const int32_t white[3] = {63190, 65536, 54061};
  d.Classify(context_, kChrelSpaceGray, kChrelSpaceLab, white, nullptr);
  ICCStepSmall1DTable* curve = MakeGammaCurve(context_, 0, 2.2, false, false);
  // d takes ownership of the curve here. The second decomposition below borrows the same curve
  // without adopting it, so it is not freed twice, and as the later declaration it is destroyed
  // before d.
  d.Adopt(curve);
  d.fCurvesA[0] = curve;
  // With no buffer and no capacity this pass just measures the text; the second one fills a string
  // of that length.
  ChrelPSBuffer out(nullptr, 0);
  WriteCSA(d, *grey, 1, 0, out);
  std::string text(out.Length(), '\0');
  ChrelPSBuffer fill(reinterpret_cast<uint8_t*>(text.data()),
                     uint32_t(text.size()));
  // WriteCSA reshapes the decomposition it is given, as the last check shows with an output space
  // changed from Lab to XYZ. The fill pass therefore needs a freshly classified one to produce the
  // same text.
  ICCDecomposedChain again;
  again.ClearOwned();
  again.Classify(context_, kChrelSpaceGray, kChrelSpaceLab, white, nullptr);
  again.fCurvesA[0] = curve;
  WriteCSA(again, *grey, 1, 0, fill);
  EXPECT_NE(text.find("dup /MatrixA [1 1 1] put\n"), std::string::npos);
  EXPECT_NE(text.find("dup /DecodeLMN [\n{{"), std::string::npos);
  // The single grey curve must come out as three LMN procedures, one each for X, Y and Z.
  EXPECT_EQ(Count(text, "} bind\n"), 3u);
  EXPECT_EQ(Count(text, "DecodeA\n"), 0u);
  EXPECT_EQ(d.fOutputSpace, kChrelSpaceXYZ);
}

TEST_F(PostScriptTest, LabSpaceWithTableRange) {
  const std::string csa = Text(ChrelWritePostScriptCSA, LabSpace(), 1);
  EXPECT_NE(csa.find("[0 100 -128 128 -128 128] put\ndup /Decode"),
            std::string::npos)
      << csa.substr(0, 600);
  EXPECT_NE(csa.find("dup /ColorSpace (Lab ) put\n"), std::string::npos);

  // With a table, the Lab range and scaling go to the DEF decode.
  ICCDecomposedChain d;
  d.ClearOwned();
  const int32_t white[3] = {63190, 65536, 54061};
  d.Classify(context_, kChrelSpaceLab, kChrelSpaceLab, white, nullptr);
  ICCStepMDTable* table =
      MakeIdentityLUT(context_, 5, kChrelSpaceLab, kChrelSpaceLab);
  d.Adopt(table);
  d.fTable = table;
  // One pass is enough here because the buffer is made far larger than the text; the string is
  // then cut to the length written.
  std::string text(100000, '\0');
  ChrelPSBuffer out(reinterpret_cast<uint8_t*>(text.data()),
                    uint32_t(text.size()));
  WriteCSA(d, *LabSpace(), 1, 0, out);
  text.resize(out.Length());
  EXPECT_EQ(text.rfind("/CIEBasedDEF /ColorSpaceFamily resourcestatus\n"
                       "{pop pop false} {true} ifelse\n{[/DeviceRGB]}\n"
                       "{[/CIEBasedDEF 20 dict\n",
                       0),
            0u);
  // The decode brings Lab into the table's 0 to 1 domain. L* is multiplied by 0.01, and a has 128
  // added and is divided by 256, so -128 gives 0, 0 gives 0.5 and 128 gives 1. The bare dup reuses
  // the procedure of a for b.
  EXPECT_NE(text.find("dup /RangeDEF [0 100 -128 128 -128 128] put\n"
                      "dup /DecodeDEF [\n{0.01 mul} bind\n"
                      "{128 add 0.00390625 mul} bind\ndup\n] put\n"
                      "dup /Table [5 5 5 [\n<"),
            std::string::npos)
      << text.substr(0, 800);
  EXPECT_EQ(Count(text, "RangeABC"), 0u);
  EXPECT_TRUE(EndsWith(text, "] put]\n} ifelse\n"));
}

TEST_F(PostScriptTest, RefusedProfilesAndIntents) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  uint32_t length = 0;
  for (Writer write :
       {Writer(ChrelWritePostScriptCSA), Writer(ChrelWritePostScriptCRD)}) {
    // Intents run from -1 to 3, so 4 and -2 lie just outside at either end. They are reported as a
    // bad profile, while a null profile is a bad parameter.
    EXPECT_EQ(write(context_, srgb, 4, 0, &length, nullptr), kChrelBadProfile);
    EXPECT_EQ(write(context_, srgb, -2, 0, &length, nullptr), kChrelBadProfile);
    EXPECT_EQ(write(context_, nullptr, 1, 0, &length, nullptr),
              kChrelBadParameter);
    // Intent -1 takes the header's.
    EXPECT_EQ(write(context_, srgb, -1, 0, &length, nullptr), 0u);
  }
}

// The procedures of a keyed array of the text ("dup /DecodeABC [").
std::vector<chreltest::PSObject> Procedures(const std::string& text,
                                            const std::string& key) {
  // The key must end in its opening bracket, because parsing starts at the key's last character. A
  // missing key gives an empty list, which the callers catch with their size assertions.
  const size_t at = text.find(key);
  if (at == std::string::npos) return {};
  return chreltest::PSEval::ParseProcedureArray(text, at + key.size() - 1);
}

TEST_F(PostScriptTest, ProceduresComputeTheCurves) {
  TW_REQUIRE_SHARED("icc");
  using chreltest::PSEval;
  const std::string csa =
      Text(ChrelWritePostScriptCSA, Shared("sRGB-v4.icc"), 1);
  const auto decode = Procedures(csa, "dup /DecodeABC [");
  ASSERT_EQ(decode.size(), 3u);
  for (double x : {0.0, 0.02, 0.1, 0.5, 0.73, 0.999, 1.0}) {
    // This is the sRGB transfer function, straight up to 0.04045 and a power of 2.4 above. The
    // samples cover both parts and the two ends.
    const double linear =
        x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    for (const auto& proc : decode)
      EXPECT_NEAR(PSEval::RunOn(proc, x), linear, 2e-3) << x;
  }

  ChrelProfile* printer = Printer();
  // The CSA's Lab decode: white L* back to the white's Y.
  const std::string table = Text(ChrelWritePostScriptCSA, printer, 1);
  const auto lmn = Procedures(table, "dup /DecodeLMN [");
  ASSERT_EQ(lmn.size(), 3u);
  const auto& y = *lmn[1].items;
  // The Y procedure may start by adding an offset. Taking that offset off the input first means
  // the curve itself sees 0.625, which is L* 100 over 160.
  const double offset = y.size() > 1 && y[1].name == "add" ? y[0].number : 0;
  EXPECT_NEAR(PSEval::RunOn(lmn[1], 0.625 - offset), kXYZEncoding, 1e-9);
  // Half the input is L* 50, on the cube part of the curve: (50 + 16) / 116 cubed is about 0.184
  // of the white's Y.
  EXPECT_NEAR(PSEval::RunOn(lmn[1], 0.625 * 0.5 - offset),
              kXYZEncoding * std::pow(66.0 / 116, 3), 1e-9);

  // The CRD's Lab encode: Y of 18 % grey to its L* / 160.
  const std::string crd = Text(ChrelWritePostScriptCRD, printer, 1);
  const auto encode = Procedures(crd, "dup /EncodeLMN [");
  ASSERT_EQ(encode.size(), 3u);
  EXPECT_NEAR(PSEval::RunOn(encode[1], kXYZEncoding), 0.625, 1e-9);
  // For 18 % grey L* is about 49.5, so the encoded value is about 0.309.
  EXPECT_NEAR(PSEval::RunOn(encode[1], 0.18 * kXYZEncoding),
              (116 * std::cbrt(0.18) - 16) / 160, 1e-9);

  // TransformPQR: white and black scaling, or the white ratio alone.
  const auto Ws = PSEval::Array({0, 0, 0, 0.9, 1.0, 0.8});
  const auto Bs = PSEval::Array({0, 0, 0, 0.02, 0.03, 0.01});
  const auto Wd = PSEval::Array({0, 0, 0, 0.95, 1.0, 1.1});
  const auto Bd = PSEval::Array({0, 0, 0, 0.0, 0.0, 0.0});
  const double ws[3] = {0.9, 1.0, 0.8}, bs[3] = {0.02, 0.03, 0.01},
               wd[3] = {0.95, 1.0, 1.1};
  const auto relative = Procedures(crd, "dup /TransformPQR [");
  const std::string absoluteText = Text(ChrelWritePostScriptCRD, printer, 3);
  const auto absolute = Procedures(absoluteText, "dup /TransformPQR [");
  ASSERT_EQ(relative.size(), 3u);
  ASSERT_EQ(absolute.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    chreltest::PSObject p;
    p.number = 0.4;
    // The operands are pushed in the order in which a PostScript interpreter supplies them. A
    // single value left over shows that the procedure used up all five.
    auto r = PSEval::Run(relative[i], {Ws, Bs, Wd, Bd, p});
    ASSERT_EQ(r.size(), 1u);
    // The destination black is zero, so its term drops out. For i = 0 this is 0.38 * 0.95 / 0.88,
    // about 0.410, against 0.4 * 0.95 / 0.9, about 0.422, for the absolute form.
    EXPECT_NEAR(r[0].number, (0.4 - bs[i]) * wd[i] / (ws[i] - bs[i]), 1e-12);
    auto a = PSEval::Run(absolute[i], {Ws, Bs, Wd, Bd, p});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NEAR(a[0].number, 0.4 * wd[i] / ws[i], 1e-12);
  }
}

// What a decomposition computes on a few colours (inputs at table nodes).
std::vector<double> Samples(ICCDecomposedChain& d, uint32_t inputs) {
  std::vector<double> out;
  const double steps[] = {0, 0.25, 0.5, 0.75, 1};
  for (double x : steps)
    for (double y : steps)
      for (double z : steps) {
        double r[3];
        if (inputs == 1)
          d.Evaluate(r, x, 0, 0);
        else
          d.Evaluate(r, x, y, z);
        out.insert(out.end(), r, r + 3);
      }
  return out;
}

TEST_F(PostScriptTest, ReshapingKeepsWhatTheChainComputes) {
  TW_REQUIRE_SHARED("icc");
  struct Case {
    const char* name;
    ChrelProfile* profile;
    int32_t direction;
    double tolerance;
  };
  const Case cases[] = {
      {"sRGB csa", Shared("sRGB-v4.icc"), kDirectionToPCS, 1e-6},
      {"ProPhoto csa", Shared("ProPhoto-v4.icc"), kDirectionToPCS, 1e-6},
      {"sRGB crd", Shared("sRGB-v4.icc"), kDirectionFromPCS, 1e-6},
      {"grey csa", Shared("sGrey-v4.icc"), kDirectionToPCS, 2e-4},
      {"lab csa", LabSpace(), kDirectionToPCS, 2e-3},
      {"lab crd", LabSpace(), kDirectionFromPCS, 2e-3},
      {"printer crd", Printer(), kDirectionFromPCS, 2e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t pcs = 0;
    int32_t white[3] = {};
    // The chain is built and simplified before it is classified, with the spaces given in the
    // direction of travel: device to PCS for a CSA, PCS to device for a CRD.
    ICCEngineStep* first = BuildProfileChain(*c.profile, c.direction, 1, pcs,
                                             white, false, false, false, 0);
    const uint32_t space = c.profile->ColorSpace();
    const bool toPCS = c.direction == kDirectionToPCS;
    SimplifyChain(first, toPCS ? space : pcs, toPCS ? pcs : space, true);
    // Declared before d and so destroyed after it, which keeps the steps alive as long as the
    // decomposition classified from them.
    ICCStepChain chain(first);
    ICCDecomposedChain d;
    d.ClearOwned();
    d.Classify(context_, toPCS ? space : pcs, toPCS ? pcs : space, white,
               chain.Get());
    const uint32_t inputs = ChrelSpaceChannels(d.fInputSpace);
    // Has to be sampled before the preparation below, which rewrites d in place.
    const std::vector<double> before = Samples(d, inputs);
    if (toPCS)
      PrepareCSA(d);
    else
      PrepareCRD(d);
    const std::vector<double> after = Samples(d, inputs);
    ASSERT_EQ(before.size(), after.size());
    double worst = 0;
    for (size_t i = 0; i < before.size(); ++i)
      worst = std::max(worst, std::fabs(before[i] - after[i]));
    EXPECT_LE(worst, c.tolerance);
    // Whatever reshaping took place, the curves left in the four groups may not fall. Empty slots
    // are null and are skipped.
    for (ICCStep1DTable* const* group :
         {d.fCurvesA, d.fCurvesB, d.fCurvesC, d.fCurvesD})
      for (int k = 0; k < 4; ++k)
        if (group[k]) {
          EXPECT_FALSE(group[k]->IsDecreasing()) << k;
        }
  }
}

// Slots of one hand-made decomposition: which curve falls, what is beside
// it.
enum Slot { kA, kB, kC, kD };
// One arrangement to try: the group that holds the falling curve, and which matrices or table
// stand beside it. The "alone" cases have no neighbour that could absorb the change.
struct IncreasingCase {
  const char* name;
  Slot slot;
  bool matrixA, table, matrixB, matrixC;
};

TEST_F(PostScriptTest, DecreasingCurvesFoldIntoTheirNeighbours) {
  const IncreasingCase cases[] = {
      {"A with matrix A", kA, true, false, false, false},
      {"A alone", kA, false, false, false, false},
      {"B with table", kB, false, true, false, false},
      {"B with matrix A", kB, true, false, false, false},
      {"B alone", kB, false, false, false, false},
      {"C with table", kC, false, true, true, false},
      {"C with matrix B", kC, false, false, true, false},
      {"C alone", kC, false, false, false, false},
      {"D with matrix B", kD, false, false, true, true},
      {"D with matrix C", kD, false, false, false, true},
      {"D alone", kD, false, false, false, false},
  };
  ChrelMatrix3by4 m;
  // The fourth column is an offset. Each row adds up to less than 1, for example 0.5 + 0.3 + 0.1 +
  // 0.05 = 0.95, so inputs from 0 to 1 stay inside the domain of a curve that follows.
  const double rows[3][4] = {
      {0.5, 0.3, 0.1, 0.05}, {0.2, 0.6, 0.1, 0.02}, {0.1, 0.1, 0.7, 0.08}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) m.c[r][k] = rows[r][k];
  // Falls from 1 through about 0.305 to 0. As the middle is not 0.5, the curve is not a straight
  // line, and a wrong treatment of its shape shows up in the samples.
  const uint16_t falling[3] = {65535, 20000, 0};
  for (const IncreasingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ICCDecomposedChain d;
    d.ClearOwned();
    const int32_t white[3] = {63190, 65536, 54061};
    d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, white, nullptr);
    auto matrix = [&] {
      ICCStep3by4Matrix* s = MakeICCStep3by4Matrix(context_, m, false);
      d.Adopt(s);
      return s;
    };
    if (c.matrixA) d.fMatrixA = matrix();
    if (c.matrixB) d.fMatrixB = matrix();
    if (c.matrixC) d.fMatrixC = matrix();
    if (c.table) {
      ICCStepMDTable* t =
          MakeIdentityLUT(context_, 5, kChrelSpaceRGB, kChrelSpaceXYZ);
      d.Adopt(t);
      // Bends the table so that it is no longer the identity, which makes a change to its contents
      // harder to confuse with no change.
      ICCEngineStep* bend = MakeGammaCurve(context_, 1, 1.8, false, false);
      d.Adopt(bend);
      t->ApplySteps(&bend, 1);
      d.fTable = t;
    }
    // These point at the arrays inside d, so a curve that is replaced later is seen through them
    // without another lookup.
    ICCStep1DTable** groups[4] = {d.fCurvesA, d.fCurvesB, d.fCurvesC,
                                  d.fCurvesD};
    for (uint32_t ch = 0; ch < 3; ++ch) {
      // Channel 1 alone gets the falling curve. Its neighbours rise with gamma 2.0, so a change
      // applied to the wrong channel would alter the samples.
      ICCStep1DTable* curve =
          ch == 1 ? static_cast<ICCStep1DTable*>(
                        MakeSampledCurve(context_, ch, 3, falling, false))
                  : MakeGammaCurve(context_, ch, 2.0, false, false);
      d.Adopt(curve);
      groups[c.slot][ch] = curve;
    }
    const std::vector<double> before = Samples(d, 3);
    MakeCurvesIncreasing(d);
    // The slot is read again after the call because it may hold a different curve by then. The
    // flag alone would not be enough, so the samples below also have to agree within 0.001.
    EXPECT_FALSE(groups[c.slot][1]->IsDecreasing());
    const std::vector<double> after = Samples(d, 3);
    double worst = 0;
    for (size_t i = 0; i < before.size(); ++i)
      worst = std::max(worst, std::fabs(before[i] - after[i]));
    EXPECT_LE(worst, 1e-3);
  }
}

}  // namespace postscript_test

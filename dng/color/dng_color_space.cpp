/*
 * Supplies the colour spaces and assembles their ICC profiles in memory. A constructor passes its
 * primaries to SetMatrixToPCS, or calls SetMonochrome for gray, and that fixes the matrices in
 * both directions. On its first call ICCProfileData feeds the finished matrix, or just a gamma for
 * gray, through an IccBuilder; later calls hand out the same static bytes. The linear RGB variants
 * fetch the matrix of their parent space through its Get, so the parent is complete before they
 * use it.
 */
#include "dng/color/dng_color_space.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dng/base/dng_utils.h"

namespace {

dng_vector_3 D50Vector() {
  const dng_xyz_value w = D50WhiteAsXYZ();
  return dng_vector_3(w.X, w.Y, w.Z);
}

// ICC (version 2.1) display profiles built once per space. All numbers are
// big-endian; every tag's data starts on a 4-byte boundary.
class IccBuilder {
 public:
  // Keeps the colorSpace pointer without copying the text, so the string must outlive the builder;
  // the callers here pass literals.
  IccBuilder(const char* colorSpace, uint32_t intent)
      : fColorSpace(colorSpace), fIntent(intent) {}

  // Tag data, appended in call order; a tag may point at an earlier
  // tag's data (shared curves).
  uint32_t AddTag(const char* signature, const std::vector<uint8_t>& data) {
    // The offset counts from the start of fData, because the size of the tag table is not known
    // until Finish. The size leaves out the padding: kShortCopyright gives 8 + 43 = 51 bytes,
    // recorded as 51, while the next tag starts at 52.
    fTags.push_back(
        {Sig(signature), uint32_t(fData.size()), uint32_t(data.size())});
    fData.insert(fData.end(), data.begin(), data.end());
    while (fData.size() % 4) fData.push_back(0);
    // The index is what ShareTag needs to find this data again.
    return uint32_t(fTags.size() - 1);
  }

  // Adds a table entry but no data. The index must be one that AddTag returned on this same
  // builder.
  void ShareTag(const char* signature, uint32_t tagIndex) {
    // This is a copy, since changing the signature through a reference would rename the source
    // tag.
    Tag t = fTags[tagIndex];
    t.signature = Sig(signature);
    fTags.push_back(t);
  }

  // Lays out the header, the tag table and the data in that order. It changes nothing in the
  // builder, and the tags come out in the order they were added.
  std::vector<uint8_t> Finish() const {
    // A 4-byte count and 12 bytes per tag. Four tags give 52, so their data starts at 180; 128 + 4
    // + 12n is a multiple of 4 for any n, which keeps the alignment AddTag set up inside fData.
    const uint32_t tableSize = 4 + 12 * uint32_t(fTags.size());
    const uint32_t dataStart = 128 + tableSize;
    // Includes the padding after the last tag, so the total is a multiple of 4 as well.
    const uint32_t total = dataStart + uint32_t(fData.size());

    std::vector<uint8_t> out;
    out.reserve(total);
    // From here to the resize the order and width of the writes are the header layout itself;
    // adding or dropping one shifts the fields after it.
    Put32(out, total);
    Put32(out, 0);            // preferred CMM: none
    Put32(out, 0x02100000u);  // version 2.1.0
    Put32(out, Sig("mntr"));
    Put32(out, Sig(fColorSpace));
    // The connection space is XYZ, matching the XYZ columns that AddColorants writes.
    Put32(out, Sig("XYZ "));
    // 2024-01-01 00:00:00
    const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    // Six 16-bit numbers take 12 bytes. Being constant, they keep the profile bytes the same from
    // run to run.
    for (uint16_t v : date) Put16(out, v);
    // The file signature has to land at byte 36: six 4-byte fields and the 12-byte date come
    // before it.
    Put32(out, Sig("acsp"));
    Put32(out, 0);  // platform
    Put32(out, 0);  // flags
    Put32(out, 0);  // device manufacturer
    Put32(out, 0);  // device model
    // The attributes field is 8 bytes wide, hence two writes.
    Put32(out, 0);  // attributes
    Put32(out, 0);
    Put32(out, fIntent);
    // The illuminant of the connection space, D50. In fixed point 0.9642 becomes 63190, or 0xF6D6.
    PutXYZ(out, 0.9642, 1.0, 0.8249);
    Put32(out, 0);  // creator
    // The fields so far fill 84 bytes; the remaining 44 are reserved and must be zero.
    out.resize(128, 0);

    Put32(out, uint32_t(fTags.size()));
    for (const Tag& t : fTags) {
      Put32(out, t.signature);
      // Offsets become absolute here, counted from the first byte of the profile.
      Put32(out, dataStart + t.offset);
      Put32(out, t.size);
    }
    out.insert(out.end(), fData.begin(), fData.end());
    return out;
  }

  // Packs four characters, first one highest, so that Put32 writes them in reading order. The
  // string needs at least four characters, which is why short names carry a trailing space. The
  // uint8_t casts stop a negative char from spilling into the higher bytes.
  static uint32_t Sig(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
  }

  // Keeps the low 16 bits of v; higher bits are dropped.
  static void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  }

  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  }

  // Signed 16.16 fixed point, rounded to nearest. Going through int32_t gives negative numbers
  // their two's complement form, and the magnitude has to stay below 32768.
  static void PutS15Fixed16(std::vector<uint8_t>& out, double v) {
    Put32(out, uint32_t(int32_t(std::lround(v * 65536.0))));
  }

  static void PutXYZ(std::vector<uint8_t>& out, double x, double y, double z) {
    PutS15Fixed16(out, x);
    PutS15Fixed16(out, y);
    PutS15Fixed16(out, z);
  }

  // Signature, four reserved zero bytes and three numbers make 20 bytes, so no padding follows.
  static std::vector<uint8_t> XYZType(double x, double y, double z) {
    std::vector<uint8_t> d;
    Put32(d, Sig("XYZ "));
    Put32(d, 0);
    PutXYZ(d, x, y, z);
    return d;
  }

  // The + 1 takes in the terminating zero, which belongs to the stored text.
  static std::vector<uint8_t> TextType(const char* text) {
    std::vector<uint8_t> d;
    Put32(d, Sig("text"));
    Put32(d, 0);
    d.insert(d.end(), text, text + std::strlen(text) + 1);
    return d;
  }

  // ASCII description only: empty Unicode and ScriptCode parts.
  static std::vector<uint8_t> DescType(const char* text) {
    std::vector<uint8_t> d;
    Put32(d, Sig("desc"));
    Put32(d, 0);
    // The count includes the terminating zero. "ProPhoto RGB" gives n = 13 and a block of 90 + 13
    // = 103 bytes.
    const uint32_t n = uint32_t(std::strlen(text)) + 1;
    Put32(d, n);
    d.insert(d.end(), text, text + n);
    Put32(d, 0);     // Unicode language
    Put32(d, 0);     // Unicode count
    Put16(d, 0);     // ScriptCode code
    d.push_back(0);  // ScriptCode count
    // The ScriptCode text is a fixed 67-byte field, present even when its count is 0.
    d.insert(d.end(), 67, 0);
    return d;
  }

  // A pure gamma in u8Fixed8 (value / 256).
  static std::vector<uint8_t> GammaCurve(uint32_t gamma256) {
    std::vector<uint8_t> d;
    Put32(d, Sig("curv"));
    Put32(d, 0);
    // A count of 1 marks the single entry as a gamma exponent and not as a sample. 461 / 256 is
    // about 1.80, 563 / 256 about 2.20 and 256 / 256 exactly 1.
    Put32(d, 1);
    Put16(d, gamma256);
    return d;
  }

  // The entries are read as evenly spaced over the input range, 0 to 65535 standing for 0 to 1. It
  // needs two entries or more, since a lone one would be taken for a gamma as in GammaCurve.
  static std::vector<uint8_t> SampledCurve(const std::vector<uint16_t>& v) {
    std::vector<uint8_t> d;
    Put32(d, Sig("curv"));
    Put32(d, 0);
    Put32(d, uint32_t(v.size()));
    for (uint16_t x : v) Put16(d, x);
    return d;
  }

 private:
  // One row of the tag table; two rows may hold the same offset and size when a curve is shared.
  struct Tag {
    uint32_t signature;
    uint32_t offset;
    uint32_t size;
  };

  const char* fColorSpace;
  uint32_t fIntent;
  std::vector<Tag> fTags;
  std::vector<uint8_t> fData;
};

const char kShortCopyright[] = "Copyright Tintwell. Free to use and share.";
const char kLongCopyright[] =
    "Copyright Tintwell. This profile may be freely used, copied and passed "
    "on.";

// Each colorant is a column of the matrix, the XYZ of one primary at full strength. The matrix
// must already have passed through SetMatrixToPCS, so that the three columns add up to the D50
// white.
void AddColorants(IccBuilder& b, const dng_matrix& toPCS) {
  b.AddTag("rXYZ", IccBuilder::XYZType(toPCS[0][0], toPCS[1][0], toPCS[2][0]));
  b.AddTag("gXYZ", IccBuilder::XYZType(toPCS[0][1], toPCS[1][1], toPCS[2][1]));
  b.AddTag("bXYZ", IccBuilder::XYZType(toPCS[0][2], toPCS[1][2], toPCS[2][2]));
}

// Stores the curve once under the red tag and points green and blue at it. For the 1024-entry sRGB
// curve that is 2060 bytes instead of three times as many.
void AddSharedRGBCurve(IccBuilder& b, const std::vector<uint8_t>& curve) {
  const uint32_t r = b.AddTag("rTRC", curve);
  b.ShareTag("gTRC", r);
  b.ShareTag("bTRC", r);
}

// gamma256 is the decoding exponent times 256, and toPCS must be 3 by 3 with RGB in its columns.
std::vector<uint8_t> GammaRGBProfile(const char* description,
                                     const dng_matrix& toPCS,
                                     uint32_t gamma256) {
  // Intent 0 is perceptual.
  IccBuilder b("RGB ", 0);
  b.AddTag("cprt", IccBuilder::TextType(kLongCopyright));
  b.AddTag("desc", IccBuilder::DescType(description));
  // The media white is D50 because the colorants are relative to D50 too.
  b.AddTag("wtpt", IccBuilder::XYZType(0.9642, 1.0, 0.8249));
  b.AddTag("bkpt", IccBuilder::XYZType(0.0, 0.0, 0.0));
  AddColorants(b, toPCS);
  AddSharedRGBCurve(b, IccBuilder::GammaCurve(gamma256));
  return b.Finish();
}

// Adds tags on viewing conditions, luminance and measurement to the basic RGB set, and uses a
// sampled curve because the sRGB encoding, with its linear toe, is not a pure gamma.
std::vector<uint8_t> SRGBProfile(const dng_matrix& toPCS) {
  IccBuilder b("RGB ", 0);
  b.AddTag("cprt", IccBuilder::TextType(kShortCopyright));
  b.AddTag("desc", IccBuilder::DescType("sRGB IEC61966-2.1"));
  b.AddTag("wtpt", IccBuilder::XYZType(0.9642, 1.0, 0.8249));
  b.AddTag("bkpt", IccBuilder::XYZType(0.0, 0.0, 0.0));
  AddColorants(b, toPCS);
  b.AddTag("dmnd", IccBuilder::DescType("IEC http://www.iec.ch"));
  b.AddTag("dmdd", IccBuilder::DescType(
                       "IEC 61966-2.1 Default RGB colour space - sRGB"));
  b.AddTag("vued",
           IccBuilder::DescType("Reference Viewing Condition in IEC61966-2.1"));

  // This type has no helper in IccBuilder, so its fields are written by hand: 8 + 12 + 12 + 4 = 36
  // bytes.
  std::vector<uint8_t> view;
  IccBuilder::Put32(view, IccBuilder::Sig("view"));
  IccBuilder::Put32(view, 0);
  IccBuilder::PutXYZ(view, 19.6445, 20.3718, 16.8089);  // illuminant, cd/m2
  IccBuilder::PutXYZ(view, 3.92889, 4.07439, 3.36179);  // surround
  IccBuilder::Put32(view, 1);                           // D50
  b.AddTag("view", view);

  // Absolute luminance in cd/m2, carried by Y: 80 for the reference display.
  b.AddTag("lumi", IccBuilder::XYZType(76.03647, 80.0, 87.12462));

  std::vector<uint8_t> meas;
  IccBuilder::Put32(meas, IccBuilder::Sig("meas"));
  IccBuilder::Put32(meas, 0);
  IccBuilder::Put32(meas, 1);  // 1931 2 degree observer
  IccBuilder::PutXYZ(meas, 0.0, 0.0, 0.0);
  IccBuilder::Put32(meas, 0);  // geometry unknown
  IccBuilder::Put32(meas, 0);  // flare 0
  IccBuilder::Put32(meas, 2);  // D65
  b.AddTag("meas", meas);

  std::vector<uint8_t> tech;
  IccBuilder::Put32(tech, IccBuilder::Sig("sig "));
  IccBuilder::Put32(tech, 0);
  IccBuilder::Put32(tech, IccBuilder::Sig("CRT "));
  b.AddTag("tech", tech);

  std::vector<uint16_t> samples(1024);
  // The same function that dng_space_sRGB::GammaFunction returns, so pixels and embedded profile
  // agree on the curve.
  const dng_1d_function& encode = dng_function_GammaEncode_sRGB::Get();
  for (uint32_t i = 0; i < 1024; i++) {
    // A profile curve runs from encoded to linear, hence the inverse. Dividing by 1023 and not
    // 1024 makes the last sample fall exactly on 1.
    const double y = encode.EvaluateInverse(double(i) / 1023.0);
    // The pin matters for the cast: a result slightly above 1 could round to 65536, which wraps to
    // 0 in 16 bits.
    samples[i] = uint16_t(std::lround(PinReal64(0.0, y, 1.0) * 65535.0));
  }
  AddSharedRGBCurve(b, IccBuilder::SampledCurve(samples));
  return b.Finish();
}

std::vector<uint8_t> ProPhotoProfile(const dng_matrix& toPCS) {
  IccBuilder b("RGB ", 0);
  b.AddTag("cprt", IccBuilder::TextType(kLongCopyright));
  b.AddTag("desc", IccBuilder::DescType("ProPhoto RGB"));
  b.AddTag("wtpt", IccBuilder::XYZType(0.9642, 1.0, 0.8249));
  AddColorants(b, toPCS);
  b.AddTag("dmnd", IccBuilder::DescType("Tintwell"));
  b.AddTag("dmdd",
           IccBuilder::DescType(
               "ProPhoto RGB, also known as ROMM RGB (Reference Output Medium "
               "Metric): a wide-gamut RGB encoding with a D50 white, primaries "
               "that enclose nearly all surface colours, and a simple 1.8 "
               "gamma encoding."));
  // 461 / 256 = 1.80078, the closest 8.8 value to 1.8.
  AddSharedRGBCurve(b, IccBuilder::GammaCurve(461));
  return b.Finish();
}

std::vector<uint8_t> LinearProPhotoProfile(const dng_matrix& toPCS) {
  IccBuilder b("RGB ", 0);
  b.AddTag("cprt", IccBuilder::TextType(kShortCopyright));
  b.AddTag("desc", IccBuilder::DescType("Linear ProPhoto"));
  b.AddTag("wtpt", IccBuilder::XYZType(0.9642, 1.0, 0.8249));
  AddColorants(b, toPCS);
  // Exponent 1: samples are already linear and pass unchanged.
  AddSharedRGBCurve(b, IccBuilder::GammaCurve(256));
  return b.Finish();
}

// Gray needs no colorants, only one curve under kTRC; the matrix of the space is not consulted.
std::vector<uint8_t> GrayProfile(const char* description, uint32_t gamma256,
                                 bool blackPoint, uint32_t intent) {
  IccBuilder b("GRAY", intent);
  b.AddTag("cprt", IccBuilder::TextType(kShortCopyright));
  b.AddTag("desc", IccBuilder::DescType(description));
  b.AddTag("wtpt", IccBuilder::XYZType(0.9642, 1.0, 0.8249));
  if (blackPoint) b.AddTag("bkpt", IccBuilder::XYZType(0.0, 0.0, 0.0));
  b.AddTag("kTRC", IccBuilder::GammaCurve(gamma256));
  return b.Finish();
}

// Hands out a pointer into the vector's own storage, so the vector must have static lifetime and
// never change afterwards. The constant true lets the callers return this call directly.
bool ProfileOut(const std::vector<uint8_t>& bytes, uint32_t& size,
                const uint8_t*& data) {
  size = uint32_t(bytes.size());
  data = bytes.data();
  return true;
}

}  // namespace

dng_color_space::~dng_color_space() = default;

// Spaces that do not override this hold linear values.
const dng_1d_function& dng_color_space::GammaFunction() const {
  return dng_1d_identity::Get();
}

bool dng_color_space::ICCProfileData(uint32_t& size,
                                     const uint8_t*& data) const {
  size = 0;
  data = nullptr;
  return false;
}

// Multiplies each row by white / row sum. In the Nelvo RGB matrix the Z row adds up to 0.0195 +
// 0.0609 + 0.7446 = 0.8250, so its entries are divided by 0.8250 and multiplied by the Z of D50.
// No row may add up to zero, and m must be invertible.
void dng_color_space::SetMatrixToPCS(const dng_matrix& m) {
  dng_vector unit;
  unit.SetIdentity(3);
  const dng_vector v = m * unit;
  const dng_vector_3 w = D50Vector();
  const dng_matrix_3by3 s(w[0] / v[0], w[1] / v[1], w[2] / v[2]);
  fMatrixToPCS = s * m;
  // Inverted after the scaling, so that the two matrices undo each other.
  fMatrixFromPCS = MatrixInvert(fMatrixToPCS);
}

// Gray g maps to g times the white, a 3 by 1 matrix; its single column is what IsMonochrome tests.
// That cannot be inverted, so the way back is a 1 by 3 row that takes Y and ignores X and Z.
void dng_color_space::SetMonochrome() {
  fMatrixToPCS = D50Vector().AsColumn();
  dng_matrix row(1, 3);
  row[0][1] = 1.0;
  fMatrixFromPCS = row;
}

// Flat XYZ

dng_space_FlatXYZ::dng_space_FlatXYZ() {
  // The factors are 65535 / 32768 and its reciprocal, so the white encodes as 32768 / 65535. They
  // must come after SetMatrixToPCS, which would normalise them away, and must stay reciprocal to
  // each other.
  SetMatrixToPCS(D50Vector().AsDiagonalMatrix());
  fMatrixFromPCS.Scale(0.5000076295109483);
  fMatrixToPCS.Scale(1.999969482421875);
}

// A function-local static is built once, on the first call, even when several threads arrive
// together. The other Get functions work the same way.
const dng_color_space& dng_space_FlatXYZ::Get() {
  static const dng_space_FlatXYZ space;
  return space;
}

// Nelvo RGB

dng_space_NelvoRGB::dng_space_NelvoRGB() {
  // Rows are X, Y and Z; columns are R, G and B.
  SetMatrixToPCS(dng_matrix_3by3(0.6097, 0.2053, 0.1492, 0.3111, 0.6257, 0.0632,
                                 0.0195, 0.0609, 0.7446));
}

const dng_color_space& dng_space_NelvoRGB::Get() {
  static const dng_space_NelvoRGB space;
  return space;
}

const dng_1d_function& dng_space_NelvoRGB::GammaFunction() const {
  return dng_function_GammaEncode_2_2::Get();
}

bool dng_space_NelvoRGB::ICCProfileData(uint32_t& size,
                                        const uint8_t*& data) const {
  // The matrix is read only when this static is first built; later calls reuse the bytes.
  static const std::vector<uint8_t> bytes =
      GammaRGBProfile("Nelvo RGB (1998)", MatrixToPCS(), 563);
  return ProfileOut(bytes, size, data);
}

// ColorMatch RGB

dng_space_ColorMatch::dng_space_ColorMatch() {
  SetMatrixToPCS(dng_matrix_3by3(0.5094, 0.3208, 0.1339, 0.2749, 0.6581, 0.0670,
                                 0.0243, 0.1087, 0.6919));
}

const dng_color_space& dng_space_ColorMatch::Get() {
  static const dng_space_ColorMatch space;
  return space;
}

const dng_1d_function& dng_space_ColorMatch::GammaFunction() const {
  return dng_function_GammaEncode_1_8::Get();
}

bool dng_space_ColorMatch::ICCProfileData(uint32_t& size,
                                          const uint8_t*& data) const {
  static const std::vector<uint8_t> bytes =
      GammaRGBProfile("ColorMatch RGB", MatrixToPCS(), 461);
  return ProfileOut(bytes, size, data);
}

// ProPhoto RGB

dng_space_ProPhoto::dng_space_ProPhoto() {
  SetMatrixToPCS(dng_matrix_3by3(0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001,
                                 0.0000, 0.0000, 0.8249));
}

const dng_color_space& dng_space_ProPhoto::Get() {
  static const dng_space_ProPhoto space;
  return space;
}

const dng_1d_function& dng_space_ProPhoto::GammaFunction() const {
  return dng_function_GammaEncode_1_8::Get();
}

bool dng_space_ProPhoto::ICCProfileData(uint32_t& size,
                                        const uint8_t*& data) const {
  static const std::vector<uint8_t> bytes = ProPhotoProfile(MatrixToPCS());
  return ProfileOut(bytes, size, data);
}

// sRGB

dng_space_sRGB::dng_space_sRGB() {
  // The primaries are given relative to D50, not to the D65 white of the display, as the
  // connection space requires.
  SetMatrixToPCS(dng_matrix_3by3(0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606,
                                 0.0139, 0.0971, 0.7141));
}

const dng_color_space& dng_space_sRGB::Get() {
  static const dng_space_sRGB space;
  return space;
}

const dng_1d_function& dng_space_sRGB::GammaFunction() const {
  return dng_function_GammaEncode_sRGB::Get();
}

bool dng_space_sRGB::ICCProfileData(uint32_t& size,
                                    const uint8_t*& data) const {
  static const std::vector<uint8_t> bytes = SRGBProfile(MatrixToPCS());
  return ProfileOut(bytes, size, data);
}

// Linear forms

dng_space_NelvoRGB_Linear::dng_space_NelvoRGB_Linear() {
  // The parent's matrix is already normalised, so scaling it again changes nothing beyond
  // rounding.
  SetMatrixToPCS(dng_space_NelvoRGB::Get().MatrixToPCS());
}

const dng_color_space& dng_space_NelvoRGB_Linear::Get() {
  static const dng_space_NelvoRGB_Linear space;
  return space;
}

dng_space_sRGB_Linear::dng_space_sRGB_Linear() {
  SetMatrixToPCS(dng_space_sRGB::Get().MatrixToPCS());
}

const dng_color_space& dng_space_sRGB_Linear::Get() {
  static const dng_space_sRGB_Linear space;
  return space;
}

dng_space_ProPhoto_Linear::dng_space_ProPhoto_Linear() {
  SetMatrixToPCS(dng_space_ProPhoto::Get().MatrixToPCS());
}

const dng_color_space& dng_space_ProPhoto_Linear::Get() {
  static const dng_space_ProPhoto_Linear space;
  return space;
}

bool dng_space_ProPhoto_Linear::ICCProfileData(uint32_t& size,
                                               const uint8_t*& data) const {
  static const std::vector<uint8_t> bytes =
      LinearProPhotoProfile(MatrixToPCS());
  return ProfileOut(bytes, size, data);
}

dng_space_ProPhoto_sRGBGamma::dng_space_ProPhoto_sRGBGamma() {
  // ProPhoto primaries with the sRGB curve. There is no profile for this pair, so ICCProfileData
  // falls back to the base class and returns false.
  SetMatrixToPCS(dng_space_ProPhoto::Get().MatrixToPCS());
}

const dng_color_space& dng_space_ProPhoto_sRGBGamma::Get() {
  static const dng_space_ProPhoto_sRGBGamma space;
  return space;
}

const dng_1d_function& dng_space_ProPhoto_sRGBGamma::GammaFunction() const {
  return dng_function_GammaEncode_sRGB::Get();
}

// Gray spaces

dng_space_GrayGamma18::dng_space_GrayGamma18() { SetMonochrome(); }

const dng_color_space& dng_space_GrayGamma18::Get() {
  static const dng_space_GrayGamma18 space;
  return space;
}

const dng_1d_function& dng_space_GrayGamma18::GammaFunction() const {
  return dng_function_GammaEncode_1_8::Get();
}

bool dng_space_GrayGamma18::ICCProfileData(uint32_t& size,
                                           const uint8_t*& data) const {
  static const std::vector<uint8_t> bytes =
      GrayProfile("Gray Gamma 1.8", 461, true, 0);
  return ProfileOut(bytes, size, data);
}

dng_space_GrayGamma22::dng_space_GrayGamma22() { SetMonochrome(); }

const dng_color_space& dng_space_GrayGamma22::Get() {
  static const dng_space_GrayGamma22 space;
  return space;
}

const dng_1d_function& dng_space_GrayGamma22::GammaFunction() const {
  return dng_function_GammaEncode_2_2::Get();
}

bool dng_space_GrayGamma22::ICCProfileData(uint32_t& size,
                                           const uint8_t*& data) const {
  static const std::vector<uint8_t> bytes =
      GrayProfile("Gray Gamma 2.2", 563, true, 0);
  return ProfileOut(bytes, size, data);
}

dng_space_Gray_Linear::dng_space_Gray_Linear() { SetMonochrome(); }

const dng_color_space& dng_space_Gray_Linear::Get() {
  static const dng_space_Gray_Linear space;
  return space;
}

bool dng_space_Gray_Linear::ICCProfileData(uint32_t& size,
                                           const uint8_t*& data) const {
  // Unlike the two gamma grays, this one omits the black point tag and asks for intent 1, relative
  // colorimetric.
  static const std::vector<uint8_t> bytes =
      GrayProfile("Gray Gamma 1.0", 256, false, 1);
  return ProfileOut(bytes, size, data);
}

// Fake RGB

dng_space_fakeRGB::dng_space_fakeRGB() {
  // A separate copy of the Nelvo RGB numbers; editing one constructor leaves the other as it is.
  SetMatrixToPCS(dng_matrix_3by3(0.6097, 0.2053, 0.1492, 0.3111, 0.6257, 0.0632,
                                 0.0195, 0.0609, 0.7446));
}

const dng_color_space& dng_space_fakeRGB::Get() {
  static const dng_space_fakeRGB space;
  return space;
}

// Builds only the space asked for, plus its parent where the constructor needs one. The pointer
// refers to a static object and must not be deleted.
const dng_color_space* ColorSpaceByType(uint32_t type) {
  switch (type) {
    case dng_color_space_type_FlatXYZ:
      return &dng_space_FlatXYZ::Get();
    case dng_color_space_type_NelvoRGB:
      return &dng_space_NelvoRGB::Get();
    case dng_color_space_type_ColorMatch:
      return &dng_space_ColorMatch::Get();
    case dng_color_space_type_ProPhoto:
      return &dng_space_ProPhoto::Get();
    case dng_color_space_type_sRGB:
      return &dng_space_sRGB::Get();
    case dng_color_space_type_NelvoRGB_Linear:
      return &dng_space_NelvoRGB_Linear::Get();
    case dng_color_space_type_sRGB_Linear:
      return &dng_space_sRGB_Linear::Get();
    case dng_color_space_type_ProPhoto_Linear:
      return &dng_space_ProPhoto_Linear::Get();
    case dng_color_space_type_ProPhoto_sRGBGamma:
      return &dng_space_ProPhoto_sRGBGamma::Get();
    case dng_color_space_type_GrayGamma18:
      return &dng_space_GrayGamma18::Get();
    case dng_color_space_type_GrayGamma22:
      return &dng_space_GrayGamma22::Get();
    case dng_color_space_type_Gray_Linear:
      return &dng_space_Gray_Linear::Get();
    default:
      return nullptr;
  }
}

// Writes the seed corpora of the fuzz targets with our own writers, plus
// the inputs of faults found earlier. Usage: fuzz_make_seeds <corpus dir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_warp_opcodes.h"
#include "dng/writer/dng_image_writer.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CPackBits.h"
#include "ormund/core/CString.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Const.h"

#include <unistd.h>
#include <zlib.h>

#include "dng/io/dng_tag_codes.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_crop_params.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "fuzz/fuzz_folder.h"
#include "mxjpeg/mxjpeg.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_host.h"
#include "tests/dng/tiff_test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Corpus root that Save hands on with each seed. main sets it from the command line before the
// first seed function runs, and nothing changes it afterwards.
fs::path gRoot;

// Common exit of the seed functions: `target` names the fuzz target the input is meant for, `name`
// the file. Names starting with "seed-" are well-formed samples to mutate from, those starting
// with "regress-" keep inputs of earlier faults.
void Save(const char* target, const std::string& name, const Bytes& bytes) {
  fuzz::WriteSeed(gRoot, target, name, bytes);
}

// Two digits make one byte, so "49492a00" becomes 0x49, 0x49, 0x2A, 0x00. Testing p[0] before p[1]
// keeps the loop from reading past the terminator, and a single digit left at the end is dropped.
// A pair that does not start with a hex digit makes std::stoi throw.
Bytes FromHex(const char* hex) {
  Bytes out;
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// The flush has to come first, because bytes still in the write buffer would otherwise be absent
// from what is read back. The read starts at 0 since writing left the position at the end. An
// empty stream skips the read, as data() of an empty vector may be null. The length passes through
// 32 bits, which bounds the stream to less than 4 GiB.
Bytes BytesOf(dng_memory_stream& stream) {
  stream.FlushWriteBuffer();
  Bytes bytes(size_t(stream.TotalLength()));
  stream.SeekForReading(0);
  if (!bytes.empty()) stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// Puts a control byte in front of a payload. Several targets take their mode from the first byte
// of the input and treat the rest as the data to parse.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// ------------------------------------------------------------------ profiles

dng_hue_sat_map SmallMap(uint32_t hues, uint32_t sats, uint32_t vals,
                         float seed) {
  // The three numbers of a delta are hue shift, saturation scale and value scale, each driven by
  // its own index so that no two cells are alike. With seed 1.5, the cell h = 3, s = 1, v = 2 gets
  // a shift of 1.5 * 3 - 2 = 2.5, a saturation scale of 1.01 and a value scale of 0.96. A negative
  // seed turns the hue slope round.
  dng_hue_sat_map map;
  map.SetDivisions(hues, sats, vals);
  for (uint32_t v = 0; v < vals; ++v)
    for (uint32_t h = 0; h < hues; ++h)
      for (uint32_t s = 0; s < sats; ++s)
        map.SetDelta(h, s, v,
                     {seed * float(h) - 2.0f, 1.0f + 0.01f * float(s),
                      1.0f - 0.02f * float(v)});
  return map;
}

// The smallest profile used here: a name, one illuminant and one colour matrix, with no tables and
// no curve. ProfileSeeds relies on this sparseness when it searches the written file for the bytes
// of a curve point.
std::unique_ptr<dng_camera_profile> SimpleProfile() {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Seed Simple");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  return profile;
}

// Fills the optional parts that SimpleProfile leaves out, so that a file made from it carries both
// illuminants with their matrices and hue/saturation tables, a look table, a tone curve and the
// extra tags. The two hue/saturation tables share the divisions 6 x 3 x 1 and differ only in the
// sign of their hue slope.
std::unique_ptr<dng_camera_profile> FullProfile() {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Seed Full");
  profile->SetProfileCopyright("CC0");
  profile->SetUniqueCameraModelRestriction("Seed Camera");
  profile->SetCalibrationIlluminant1(17);
  profile->SetCalibrationIlluminant2(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(1.1, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.3, 0.7));
  profile->SetColorMatrix2(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  // The rows of both forward matrices add up to the D50 white point, which a camera neutral must
  // map to: here 0.7 + 0.2 + 0.0642 = 0.9642, then 1.0, then 0.1 + 0.7249 = 0.8249. Keep these
  // sums when changing a coefficient.
  profile->SetForwardMatrix1(
      dng_matrix_3by3(0.7, 0.2, 0.0642, 0.3, 0.6, 0.1, 0.0, 0.1, 0.7249));
  profile->SetForwardMatrix2(
      dng_matrix_3by3(0.6, 0.3, 0.0642, 0.25, 0.65, 0.1, 0.0, 0.05, 0.7749));
  profile->SetHueSatDeltas1(SmallMap(6, 3, 1, 0.5f));
  profile->SetHueSatDeltas2(SmallMap(6, 3, 1, -0.5f));
  profile->SetLookTable(SmallMap(4, 2, 3, 1.5f));
  dng_curve_point_list curve;
  curve.Clear();
  // dng_point_real64 takes the vertical coordinate first, so x is the input and its square root
  // the output: 0.25 maps to 0.5, which brightens. The inputs rise strictly from 0 to 1, as a tone
  // curve needs.
  for (double x : {0.0, 0.25, 0.5, 0.75, 1.0})
    curve.Add(dng_point_real64(std::sqrt(x), x));
  profile->SetToneCurve(curve);
  dng_profile_extra_tags extra;
  extra.fHueSatMapEncoding = kProfileEncodingLinear;
  extra.fLookTableEncoding = kProfileEncodingSRGB;
  // The offset is a signed ratio: -35 / 100 is -0.35 stops.
  extra.fBaselineExposureOffset = dng_ratio_s32(-35, 100);
  extra.fDefaultBlackRender = 1;
  profile->SetExtraTags(extra);
  return profile;
}

// The byte order belongs to the stream and must be set before Put, since the header and the values
// are written in whatever order is in force at that moment. The same profile can therefore be
// saved in both orders.
Bytes ProfileFile(const dng_camera_profile& profile, bool bigEndian) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  tiff_dng_extended_color_profile(profile).Put(stream, true);
  return BytesOf(stream);
}

void ProfileSeeds() {
  Save("dcp", "seed-simple.dcp", ProfileFile(*SimpleProfile(), false));
  const Bytes full = ProfileFile(*FullProfile(), false);
  Save("dcp", "seed-full-ii.dcp", full);
  // Same content as the "ii" file, written big-endian, so that the reader's byte swapping is
  // covered by the full set of tags.
  Save("dcp", "seed-full-mm.dcp", ProfileFile(*FullProfile(), true));
  // Cut inside the last table (the look table): a truncated file.
  Save("dcp", "regress-cut-in-table.dcp",
       Bytes(full.begin(), full.begin() + ptrdiff_t(full.size() - 40)));
  {
    // A tone curve with a NaN point.
    auto profile = SimpleProfile();
    // A straight line through three points. Its middle point is stored as two equal floats, input
    // first, so the bytes of 0.5f show where that point lies in the file.
    dng_curve_point_list curve;
    curve.Clear();
    curve.Add(dng_point_real64(0.0, 0.0));
    curve.Add(dng_point_real64(0.5, 0.5));
    curve.Add(dng_point_real64(1.0, 1.0));
    profile->SetToneCurve(curve);
    Bytes bytes = ProfileFile(*profile, false);
    // The curve's middle input, found by its float bits (0.5f).
    const uint8_t half[4] = {0x00, 0x00, 0x00, 0x3F};
    // The pattern is little-endian, which is why the profile was written with bigEndian false.
    // Replacing the two upper bytes turns 00 00 00 3F into 00 00 C0 7F, the float 0x7FC00000. The
    // break leaves the second 0.5f, the output of the point, as it was, so only one coordinate is
    // NaN. The bound i + 4 keeps the comparison inside the file.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
      if (std::equal(half, half + 4, bytes.begin() + ptrdiff_t(i))) {
        bytes[i + 2] = 0xC0;
        bytes[i + 3] = 0x7F;  // quiet NaN
        break;
      }
    Save("dcp", "regress-nan-curve.dcp", bytes);
  }
}

// ---------------------------------------------------------------------- DNGs

std::unique_ptr<dng_negative> BayerNegative(dng_host& host, uint32_t rows,
                                            uint32_t cols) {
  // Builds a one-plane 16-bit mosaic image with the full profile attached. Mind the argument
  // orders: the crop size takes the width first, while the image rectangle is top, left, bottom,
  // right. MakerNoteDng later overwrites the model name.
  auto negative = host.MakeNegative();
  // The same text as the camera restriction in FullProfile, so that the embedded profile belongs
  // to this camera.
  negative->SetModelName("Seed Camera");
  negative->SetColorChannels(3);
  negative->SetBayerMosaic(1);
  negative->SetDefaultCropSize(cols, rows);
  negative->AddProfile(FullProfile());
  // The samples written below run from 64 to 64 + 3999 = 4063, so they stay between the black
  // level of 64 and this white level.
  negative->SetWhiteLevel(4095);
  negative->SetBlackLevel(64);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), 1, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  // A fixed pattern instead of random numbers makes each run produce the same pixels. Row 1,
  // column 2 gives 977 + 262 = 1239, stored as 1303. `buffer` points into the image, so all
  // samples have to be written before the image is moved into the negative.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      *buffer.DirtyPixel_uint16(int32_t(r), int32_t(c), 0) =
          uint16_t(64 + (r * 977u + c * 131u) % 4000);
  negative->SetStage1Image(std::move(image));
  return negative;
}

// `compression` is the TIFF code: 1 stores the samples as they are, 7 uses JPEG, which for this
// mosaic data is the lossless kind. As in ProfileFile, the byte order is set before anything is
// written.
Bytes DngFile(dng_negative& negative, dng_host& host, uint32_t compression,
              bool bigEndian) {
  dng_memory_stream stream(host.Allocator());
  stream.SetBigEndian(bigEndian);
  dng_image_writer writer;
  writer.WriteDng(host, stream, negative, nullptr, compression, nullptr);
  return BytesOf(stream);
}

// The opcode list of the warp fault: a centre a hair from 0 puts source
// positions a hair below 0.
const char kWarpFaultList[] =
    "0100037100000000000200000001010300000000000000000044000000013ff0000000"
    "00000000006e47ae147ba96d2d00506100000000000000000000000000020000000200"
    "0000013fae147b000000000000ae7e7b0000010000000000013800ff00000000000000"
    "0000000000";

// Each block makes its own negative, while the host is shared. The first two files cover the plain
// little-endian and the compressed big-endian path with different widths; the last two replay
// earlier faults.
void DngSeeds() {
  dng_host host;
  {
    auto negative = BayerNegative(host, 16, 16);
    Save("dng", "seed-bayer-plain.dng", DngFile(*negative, host, 1, false));
  }
  {
    auto negative = BayerNegative(host, 16, 24);
    Save("dng", "seed-bayer-ljpeg-mm.dng", DngFile(*negative, host, 7, true));
  }
  {
    auto negative = BayerNegative(host, 16, 16);
    const Bytes list = FromHex(kWarpFaultList);
    // The first 6 bytes are the header that inputs of the opcodes target carry (see OpcodeSeeds),
    // so the list itself starts behind them and the same 6 are taken off the length. The stream
    // reads from the memory of `list`, which must stay alive until ReadFromStream has finished.
    dng_stream stream(list.data() + 6, uint32_t(list.size() - 6));
    negative->OpcodeList3().ReadFromStream(host, stream,
                                           uint32_t(list.size() - 6), 0);
    Save("dng", "regress-warp-list3.dng", DngFile(*negative, host, 1, false));
  }
  // 30000 x 30000 with a strip byte count of 1.8e9 in 158 bytes.
  Save("dng", "regress-huge-strip.dng",
       FromHex(
           "49492a00080000000c00fe00040001000000000000000001040001000000307500"
           "000101040001000000307500000201030001000000100000000301030001000000"
           "0100000006010300010000004c8800001101040001000000080000001501030001"
           "00000001000000160104000100000030750000170104000100000000d2496b12c6"
           "0100040000000103000014c60200020000007800000000000000"));
}

// ---------------------------------------------------------------- opcodes

void OpcodeSeeds() {
  dng_host host;
  // Six bytes that the opcodes target expects before the list. Both generated seeds use the same
  // ones; kWarpFaultList brings its own, which is why it is saved unchanged below.
  const uint8_t header[6] = {15, 23, 0, 0, 2, 7};
  // Serialises a list through the library's own writer and puts the header in front. The block
  // owns the serialised bytes, so they are copied before it goes out of scope at the end of the
  // lambda.
  auto save = [&](const std::string& name, dng_opcode_sequence& list) {
    std::unique_ptr<dng_memory_block> block = list.WriteToBlock(host);
    Bytes bytes(header, header + 6);
    bytes.insert(bytes.end(), block->Buffer_uint8(),
                 block->Buffer_uint8() + block->ByteCount());
    Save("opcodes", name, bytes);
  };
  {
    // The parameter object takes arrays of four planes, so all four are filled although only one
    // plane is used. A new dng_vector holds zeros, which leaves the radial factor at 1.02 - 0.01
    // r^2, or 1.01 at r = 1.
    dng_vector radial[4], tangential[4];
    for (auto& v : radial) {
      v = dng_vector(4);
      v[0] = 1.02;
      v[1] = -0.01;
    }
    // Two zero coefficients per plane mean no tangential shift, so the warp is purely radial about
    // the image centre (0.5, 0.5).
    for (auto& v : tangential) v = dng_vector(2);
    dng_opcode_sequence list(3);
    list.Add(std::make_unique<dng_opcode_WarpRectilinear>(
        dng_warp_params_rectilinear(1, radial, tangential,
                                    dng_point_real64(0.5, 0.5)),
        0));
    save("seed-warp.bin", list);
  }
  {
    // Degree 2 needs three coefficients, lowest power first: 0.01 + 0.9 x + 0.05 x^2, so x = 0.5
    // gives 0.4725. The result stays below 1 for inputs up to 1. The area covers 16 rows by 24
    // columns of plane 0 with a row pitch of 1 and a column pitch of 2, so every second column is
    // changed.
    const double poly[3] = {0.01, 0.9, 0.05};
    dng_opcode_sequence list(2);
    list.Add(std::make_unique<dng_opcode_MapPolynomial>(
        dng_opcode_area(dng_rect_int32(0, 0, 16, 24), 0, 1, 1, 2), 2, poly));
    save("seed-polynomial.bin", list);
  }
  Save("opcodes", "regress-warp-phase.bin", FromHex(kWarpFaultList));
}

// ---------------------------------------------------------- lossless JPEG

Bytes Ljpeg(uint32_t rows, uint32_t cols, uint32_t comps, uint32_t precision) {
  // Fills an interleaved image and encodes it. The mask keeps a sample within `precision` bits, as
  // the encoder's input must be: at 12 bits, sample 1 is 7919 & 4095 = 3823. For 16 bits the shift
  // is done in 32-bit arithmetic, so the mask comes out as 0xFFFF. The two steps passed to the
  // encoder count samples, not bytes: cols * comps to the next row, comps to the next pixel.
  std::vector<uint16_t> samples(size_t(rows) * cols * comps);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] =
        uint16_t((i * 7919u + (i / cols) * 31u) & ((1u << precision) - 1));
  dng_memory_stream stream(DefaultMemoryAllocator());
  EncodeLosslessJpegStream(samples.data(), rows, cols, comps, precision,
                           int32_t(cols * comps), int32_t(comps), stream);
  return BytesOf(stream);
}

// The first two seeds come from the encoder. The third is put together marker by marker, since the
// encoder would write all the rows that its frame header announces.
void LjpegSeeds() {
  Save("ljpeg", "seed-gray16.bin", Prefixed(0, Ljpeg(8, 12, 1, 16)));
  Save("ljpeg", "seed-rgb12.bin", Prefixed(1, Ljpeg(6, 5, 3, 12)));
  // A 256 x 256 frame whose entropy data stop after one row.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 16,  0x01,
             0x00, 0x01, 0x00, 0x01, 0x01, 0x11, 0x00};
  // One table: 17 symbols of 5 bits, category c has code c.
  Bytes dht = {0xFF, 0xC4, 0x00, 0x24, 0x00, 0, 0, 0, 0, 17};
  // A Huffman table lists how many codes there are of each length from 1 to 16. The five counts
  // above say 17 codes of length 5, and these 11 zeros cover lengths 6 to 16. The segment length
  // 0x24 = 36 is 2 + 1 + 16 + 17: the length field, the table number, the counts and the symbols.
  dht.resize(dht.size() + 11, 0);
  for (uint8_t v = 0; v < 17; ++v) dht.push_back(v);
  b.insert(b.end(), dht.begin(), dht.end());
  // Scan header for one component that uses table 0 and predictor 1, the left neighbour.
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01,
                     0x01, 0x00, 0x01, 0x00, 0x00};
  b.insert(b.end(), sos.begin(), sos.end());
  // Category 0 has the code 00000 and no extra bits, so a zero difference takes 5 bits and a row
  // of 256 samples takes 1280 bits, or 160 bytes. The end marker follows at once, so a decoder
  // meets it while the frame header still promises 255 rows.
  b.insert(b.end(), 256 * 5 / 8, 0x00);  // one row of zero differences
  b.push_back(0xFF);
  b.push_back(0xD9);
  Save("ljpeg", "regress-one-row.bin", Prefixed(0, b));
}

// --------------------------------------------------------------------- XMP

Bytes Serialized(const XMPMeta& meta, XMP_OptionBits options) {
  // The library returns a pointer and a length instead of filling a caller's buffer. The bytes are
  // copied here, so the result does not depend on how long that memory stays valid.
  XMP_StringPtr out = nullptr;
  XMP_StringLen size = 0;
  meta.SerializeToBuffer(&out, &size, options, 0, "", "", 0);
  return Bytes(out, out + size);
}

// Initialize has to run before the first XMPMeta object is made. The one object then holds a
// simple value, a language alternative, an array, a structure and a qualifier, and is serialised
// in three layouts, so that the parser sees different RDF forms of the same data.
void XmpSeeds() {
  XMPMeta::Initialize();
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "Seeds", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "x-default", "CC0 1.0", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "de-DE", "gemeinfrei", 0);
  // The array does not exist yet, so the option tells the library what kind to create. The second
  // call finds it and appends, giving the items "a" and "b c".
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "a", 0);
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "b c", 0);
  meta.SetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef,
                      "documentID", "uuid:1", 0);
  // A qualifier can only be attached to a property that exists, so this has to follow the
  // SetProperty call for CreatorTool.
  meta.SetQualifier(kXMP_NS_XMP, "CreatorTool", kXMP_NS_XMP, "Label", "q", 0);
  Save("xmp", "seed-rdf.xmp", Prefixed(63, Serialized(meta, 0)));
  Save("xmp", "seed-compact.xmp",
       Prefixed(7, Serialized(meta, kXMP_UseCompactFormat)));
  Save("xmp", "seed-grouped.xmp",
       Prefixed(16, Serialized(meta, kXMP_UseGroupedFormat)));
  // Written by hand because "x-default" comes second here, while XMP puts the default language
  // first in an alternative. The texts match those set above through SetLocalizedText.
  const std::string rights =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/'><rdf:Description "
      "rdf:about=''><dc:rights><rdf:Alt><rdf:li xml:lang='de-DE'>gemeinfrei"
      "</rdf:li><rdf:li xml:lang='x-default'>CC0 1.0</rdf:li></rdf:Alt>"
      "</dc:rights></rdf:Description></rdf:RDF>";
  Save("xmp", "regress-two-languages.xmp",
       Prefixed(63, Bytes(rights.begin(), rights.end())));
  // The attribute sits in the RDF namespace but is no term that RDF defines, so the parser has to
  // deal with an unknown name in a reserved namespace.
  const std::string abuto =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' rdf:abuto='x'/></rdf:RDF>";
  Save("xmp", "regress-rdf-property.xmp",
       Prefixed(63, Bytes(abuto.begin(), abuto.end())));
}

// ----------------------------------------------------------- framework

void OrmundSeeds() {
  using namespace Ormund;
  {
    // Typed values; each preceded by the operation byte that reads it.
    CMemoryContainer c;
    c.WriteUInt8(0);
    c.WriteUInt8(1);
    c.WriteUInt16(0x1234);
    c.WriteUInt8(4);
    // The text holds letters outside ASCII, so its encoded form has more bytes than the string has
    // characters.
    c.WriteString(CString("Grüße"));
    c.WriteUInt8(5);
    c.WriteRect(CRect{1, 2, 30, 40});
    c.WriteUInt8(9);
    c.WriteUInt8(1);
    c.WriteUInt32(77);
    c.WriteUInt8(8);
    c.WriteUInt16(3);
    c.WriteUInt8(1);
    c.WriteUInt8(2);
    c.WriteUInt8(3);
    // The pointer leads into the container's own memory, so the bytes are copied out while `c` is
    // still in scope.
    const auto* p = static_cast<const uint8_t*>(c.GetData());
    // The leading byte selects the part of the target: 0 for this typed stream, 1 for PackBits and
    // 2 for string tables in the two blocks below.
    Save("ormund_core", "seed-stream.bin",
         Prefixed(0, Bytes(p, p + c.GetLength())));
  }
  {
    Bytes plain;
    // Half run, half literals: 150 bytes of 7, then the values 150 to 299, which wrap to 0 after
    // 255. The encoder thus has to use both kinds of packet.
    for (int i = 0; i < 300; ++i) plain.push_back(uint8_t(i < 150 ? 7 : i));
    // Sized for the worst case first, because the encoder writes through a bare pointer; the next
    // line then cuts the buffer to the length it returns.
    Bytes packed(PackBitsEncodedBound(plain.size()));
    packed.resize(PackBitsEncode(plain.data(), packed.data(), plain.size()));
    // Output length 300 in the first 12 bits.
    Bytes input = {1, uint8_t(300 >> 4), uint8_t((300 & 15) << 4)};
    // 300 is 0x12C, so the length bytes in front of the packed data are 0x12 and 0xC0, with the
    // low four bits of the second left at zero.
    input.insert(input.end(), packed.begin(), packed.end());
    Save("ormund_core", "seed-packbits.bin", input);
  }
  {
    // Starts with a byte-order mark and ends its lines with CR LF. One entry has no blanks round
    // the equals sign, the other has them and also contains the placeholder ^0.
    const std::u16string text =
        u"\uFEFF$$$/Fuzz/Key=Wert\r\n$$$/Fuzz/Other = zwei ^0\r\n";
    Bytes bytes = {2};
    // Low byte first, whatever the byte order of the machine: the mark U+FEFF becomes FF FE, which
    // announces little-endian UTF-16.
    for (char16_t u : text) {
      bytes.push_back(uint8_t(u));
      bytes.push_back(uint8_t(u >> 8));
    }
    Save("ormund_core", "seed-strings.bin", bytes);
  }
}

}  // namespace

// ---------------------------------------------------------------------- PNG

void PutBig32(Bytes& out, uint32_t v) {
  // PNG stores its numbers with the highest byte first. The shift must be signed: it runs 24, 16,
  // 8, 0 and the loop ends when it reaches -8, which an unsigned counter could not express.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// The length field counts only the data, while the checksum covers the type and the data but not
// the length. That is why type and data are joined before the CRC is taken. `type` must point to
// at least four characters.
void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBig32(out, uint32_t(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBig32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// A PNG of `width` x `height` whose rows (each led by its filter byte) are
// `raw`, with the chunks in `extra` before the image data.
Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
          bool interlaced, const Bytes& raw,
          const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
  // Nothing compares `raw` with the size in the header, so the caller has to supply height rows of
  // one filter byte plus the row's bytes. The interlaced seed makes deliberate use of this
  // freedom.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBig32(header, width);
  PutBig32(header, height);
  // Two 4-byte sizes and these five bytes make the 13 bytes of an IHDR chunk. The two zeros are
  // the compression and filter methods, for which PNG defines no other value.
  header.insert(header.end(),
                {depth, colourType, 0, 0, uint8_t(interlaced ? 1 : 0)});
  PngChunk(out, "IHDR", header);
  // The order given by the caller is kept. It matters for palettes, since tRNS must come after
  // PLTE and both before IDAT.
  for (const auto& [type, data] : extra) PngChunk(out, type, data);
  // `size` goes in as the room available and comes out as the length used, so the buffer is cut to
  // it afterwards.
  uLongf size = compressBound(uLong(raw.size()));
  Bytes deflated(size);
  compress(deflated.data(), &size, raw.data(), uLong(raw.size()));
  deflated.resize(size);
  PngChunk(out, "IDAT", deflated);
  PngChunk(out, "IEND", {});
  return out;
}

// Rows of `bytesPerRow` bytes with the filter types 0..4 in turn.
Bytes PngRows(uint32_t rows, uint32_t bytesPerRow) {
  Bytes raw;
  for (uint32_t r = 0; r < rows; ++r) {
    // Row r uses filter r % 5, so it takes at least five rows to reach filter 4. The bytes after
    // it are a plain pattern: row 1 starts with the filter byte 1, then 37, 48 and so on. They are
    // read as already filtered data, so the decoded pixels differ from the pattern.
    raw.push_back(uint8_t(r % 5));
    for (uint32_t i = 0; i < bytesPerRow; ++i)
      raw.push_back(uint8_t(r * 37 + i * 11));
  }
  return raw;
}

// The second argument of PngRows is width * channels * depth / 8: 4 RGBA pixels take 16 bytes, 3
// RGB pixels take 9, and 2 grey pixels of 16 bits take 4.
void PngSeeds() {
  Save("png", "seed-grey.png", Png(5, 4, 8, 0, false, PngRows(4, 5)));
  Save("png", "seed-rgba.png", Png(4, 4, 8, 6, false, PngRows(4, 16)));
  // The palette has four colours, but row 0 already holds the indices 0, 11, 22 and up, so the
  // decoder also meets indices beyond the palette. tRNS gives alpha only for the first two
  // colours, 0 and 128; the others count as opaque.
  Save("png", "seed-palette.png",
       Png(6, 3, 8, 3, false, PngRows(3, 6),
           {{"PLTE", Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
            {"tRNS", Bytes{0, 128}}}));
  // For an RGB image tRNS is a colour key of three 16-bit samples, here 1, 2, 3. The gamma value
  // 0xB18F is 45455, which stands for 0.45455, or 1 / 2.2.
  Save("png", "seed-rgb-key.png",
       Png(3, 3, 8, 2, false, PngRows(3, 9),
           {{"tRNS", Bytes{0, 1, 0, 2, 0, 3}},
            {"gAMA", Bytes{0, 0, 0xB1, 0x8F}}}));
  // An interlaced image has seven passes of rows; the row count per pass
  // is worked out by the decoder, so the seed's data only needs to inflate.
  Save("png", "seed-interlaced.png", Png(9, 9, 8, 0, true, PngRows(20, 5)));
  Save("png", "seed-depth16.png", Png(2, 2, 16, 0, false, PngRows(2, 4)));
  // A 16-byte file claiming a 2.4 GB header chunk: through a stream that
  // cannot tell its length it once sized the chunk before reading it.
  Save("png", "regress-lengthless-chunk.png",
       Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0x90, 0, 0, 0, 'I',
             'H', 'D', 'R'});
}

// --------------------------------------------------------------------- JPEG

int32_t AppendJpeg(void* user, const uint8_t* data, int32_t length, int32_t) {
  // Output callback of the encoder. `user` is the address of the byte vector that Jpeg put into
  // the writer, and returning `length` reports that the whole piece was taken.
  auto* out = static_cast<Bytes*>(user);
  out->insert(out->end(), data, data + length);
  return length;
}

Bytes Jpeg(int32_t width, int32_t height, int32_t planes, int32_t mode,
           int32_t quality) {
  // Makes interleaved 8-bit pixels and encodes them. An empty result means that the encoder could
  // not be created or that encoding failed.
  Bytes pixels(size_t(width) * size_t(height) * size_t(planes));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint8_t((i * 7) ^ (i / 13));
  MXJPEGEncodeOptions options;
  MXJPEGEncodeOptionsInitDefault(&options);
  options.quality = quality;
  options.mode = mode;
  Bytes out;
  // The writer holds the address of `out`, so `out` must outlive the encoder. If creation fails
  // there is no encoder to release, hence the early return.
  MXJPEGEncoder* encoder = nullptr;
  if (MXJPEGEncoderCreate(MXJPEGWriter{&out, AppendJpeg, nullptr}, options,
                          &encoder) != 0)
    return out;
  MXJPEGHeader header = {};
  header.width = uint16_t(width);
  header.height = uint16_t(height);
  header.components = uint8_t(planes);
  header.colorSpace = planes == 1   ? MXJPEGColorSpaceGray
                      : planes == 4 ? MXJPEGColorSpaceCMYK
                                    : MXJPEGColorSpaceRGB;
  MXJPEGImageContent content = {};
  // All planes share one buffer: plane p starts p bytes in, and columnStep leads to the same plane
  // of the next pixel. For a 40-pixel-wide RGB image rowStep is 120, so the green byte at x = 2, y
  // = 1 lies at 120 + 6 + 1 = 127.
  for (int32_t p = 0; p < planes; ++p) content.planes[p] = pixels.data() + p;
  content.columnStep = planes;
  content.rowStep = width * planes;
  content.planeCount = uint8_t(planes);
  // Bytes already passed to the callback before an error are thrown away, so a caller never gets
  // half a file. The release below runs on both paths.
  if (MXJPEGEncoderWriteContent(encoder, header, content) != 0) out.clear();
  MXJPEGEncoderRelease(encoder);
  return out;
}

void MxjpegSeeds() {
  (void)MXJPEGLibInit();
  // The first byte is the harness's control byte: bit 0 the 1/8 decode,
  // bit 1 going on after warnings, bits 2-4 the output space.
  Save("mxjpeg", "seed-rgb-baseline.bin",
       Prefixed(0x04, Jpeg(40, 24, 3, 0, 8)));
  // 0x07 sets both low bits and output space 1. Neither 33 nor 17 is a multiple of 8, so the
  // blocks at the right and bottom edges are only partly covered by the image.
  Save("mxjpeg", "seed-rgb-eighth.bin", Prefixed(0x07, Jpeg(33, 17, 3, 1, 10)));
  Save("mxjpeg", "seed-gray-extended.bin",
       Prefixed(0x08, Jpeg(16, 16, 1, 2, 6)));
  // 0x02 goes on after warnings, with output space 0 at full size.
  Save("mxjpeg", "seed-rgb-progressive.bin",
       Prefixed(0x02, Jpeg(24, 24, 3, 3, 9)));
  // 0x0C is 3 shifted left by two: output space 3 with both low bits clear. Four planes make Jpeg
  // declare the data as CMYK.
  Save("mxjpeg", "seed-cmyk.bin", Prefixed(0x0C, Jpeg(16, 8, 4, 0, 7)));
}

// ---------------------------------------------------------------------- LUTs

void LutSeeds() {
  // The first byte picks the reader: odd CUBE, even 3DL.
  auto text = [](uint8_t first, const std::string& body) {
    Bytes out{first};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  std::string cube =
      "# a seed\nTITLE \"seed\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 "
      "1 1\n";
  // A cube of size 2 needs 2 * 2 * 2 = 8 lines with red changing fastest, so red has to be the
  // innermost loop. Red and blue are printed as decimals and green as a whole number, which gives
  // the number parser both forms.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        cube += std::to_string(r * 0.9) + " " + std::to_string(g) + " " +
                std::to_string(b * 0.5) + "\n";
  Save("lut", "seed-3d.cube", text(1, cube));
  Save("lut", "seed-1d.cube",
       text(1, "LUT_1D_SIZE 3\nDOMAIN_MAX 2 2 2\n0 0 0\n0.6 0.5 0.4\n1 1 1\n"));
  // The first line lists the three input positions on each axis, so 3 * 3 * 3 = 27 lines must
  // follow. Here blue changes fastest, the reverse of the CUBE order. The largest output is 2 *
  // 2047 = 4094, which fits 12 bits.
  std::string mesh = "0 512 1023\n";
  for (int r = 0; r < 3; ++r)
    for (int g = 0; g < 3; ++g)
      for (int b = 0; b < 3; ++b)
        mesh += std::to_string(r * 2047) + " " + std::to_string(g * 2047) +
                " " + std::to_string(b * 2000) + "\n";
  Save("lut", "seed-mesh.3dl", text(0, mesh));
}

// ------------------------------------------------------------------ settings

Bytes SettingsPacket(const fk_adjust_set& set, const fk_crop_params* crop) {
  // Serialises develop settings to XMP through the product's own writer. `writer` puts its entries
  // into `xmp`, so the packet can only be taken once the version, the settings and the optional
  // crop are written. A null `crop` leaves the crop entries out.
  dng_xmp xmp(DefaultMemoryAllocator());
  fk_xmp_params_writer writer(xmp, kXMP_NS_FennickSettings);
  WriteSettingsVersion(writer);
  set.Write(writer, false, false, true);
  if (crop) crop->WriteCrop(writer);
  std::unique_ptr<dng_memory_block> block = xmp.SerializeToBlock(false, 0, 0);
  const uint8_t* p = block->Buffer_uint8();
  return Bytes(p, p + block->ByteCount());
}

// Three packets: the defaults alone, a set with changed values plus a crop, and a grayscale
// conversion. Each starts from a fresh default set, so no edit carries over into the next file.
void SettingsSeeds() {
  fk_adjust_set standard(kAdjustDefaultsStandard);
  Save("settings", "seed-standard.xmp", SettingsPacket(standard, nullptr));
  fk_adjust_set edited(kAdjustDefaultsStandard);
  edited.SetParam(kAdjustExposure, 50);
  edited.SetParam(kAdjustSharpness, 40);
  edited.SetAutoTone();
  edited.SetCustomWhiteBalance(dng_chroma_xy(0.33, 0.34));
  fk_crop_params crop;
  crop.SetFull();
  Save("settings", "seed-edited-crop.xmp", SettingsPacket(edited, &crop));
  fk_adjust_set gray(kAdjustDefaultsStandard);
  // The flag turns the conversion on and the next call asks for the automatic mix, so this packet
  // holds settings that the two colour packets do not use.
  gray.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  gray.SetAutoGrayscaleMix();
  Save("settings", "seed-grayscale.xmp", SettingsPacket(gray, nullptr));
}

// ------------------------------------------------------------------- recipes

void RecipeSeeds() {
  // Recipe::WriteFile takes a path, so the bytes go through a temporary file. The process number
  // in its name keeps two runs at the same time from writing to the same file.
  const fs::path scratch =
      fs::temp_directory_path() /
      ("tw_make_seeds_" + std::to_string(getpid()) + ".dcpr");
  // Runs once per recipe on the same scratch file. The inner braces close `touch` before WriteFile
  // opens the path, and the truncation ensures that nothing of the preceding recipe is left in it.
  auto save = [&](Project::Recipe& recipe, const char* name) {
    { std::ofstream touch(scratch, std::ios::binary | std::ios::trunc); }
    recipe.WriteFile(Ormund::CString::FromUTF8(scratch.string()));
    std::ifstream in(scratch, std::ios::binary);
    Save("recipe", name,
         Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>()));
  };
  // The recipes get the address of this host, so it is declared before them and outlives both.
  Project::HeadlessRecipeHost host;
  Project::BaseProfileEntry entry;
  entry.profile = *SimpleProfile();
  entry.modelName = "Seed Camera";
  entry.displayName = "Seed (Seed Camera)";
  {
    Project::Recipe recipe(&host);
    recipe.SetBaseProfile(entry, false);
    save(recipe, "seed-plain.dcpr");
  }
  {
    Project::Recipe recipe(&host);
    // Only the profile is exchanged; the model and display names set above still apply to this
    // second recipe.
    entry.profile = *FullProfile();
    recipe.SetBaseProfile(entry, false);
    recipe.AddColorEdit(30, 40, 5, -10, 3, true);
    recipe.AddColorEdit(200, 70, -8, 12, 0, false);
    recipe.SetMatrixTuner(2, 15);
    recipe.SetBaseToneCurve(1);
    recipe.SetCopyright("seed");
    save(recipe, "seed-edited.dcpr");
  }
  // Done after the last save, when its input stream has been closed at the end of the lambda.
  fs::remove(scratch);
}

// ---------------------------------------------------------- raw-engine reads

// TIFF's LZW without any string codes: a clear code, each byte as its own
// 9-bit code, the end code. Valid while the table stays below 511 entries.
Bytes LzwLiterals(const Bytes& data) {
  // Codes are packed from the highest bit down. The clear code 256 is 1 0000 0000, so it yields
  // the byte 0x80 and leaves one zero bit, to which the next code is appended. At most 7 bits are
  // left over after each put, so no more than 16 bits of `buffer` ever matter and those pushed out
  // at the top were written long before.
  Bytes out;
  uint32_t buffer = 0, bits = 0;
  auto put = [&](uint32_t code) {
    buffer = buffer << 9 | code;
    bits += 9;
    while (bits >= 8) {
      out.push_back(uint8_t(buffer >> (bits - 8)));
      bits -= 8;
    }
  };
  put(256);
  for (uint8_t b : data) put(b);
  put(257);
  // The last byte is filled up with zero bits on the right. For 48 data bytes there are 50 codes,
  // or 450 bits: 56 full bytes and 2 bits that need this step.
  if (bits) out.push_back(uint8_t(buffer << (8 - bits)));
  return out;
}

// A literal packet holds 1 to 128 bytes behind a control byte of count - 1, so longer data are
// split into pieces of 128. A closing run packet is added so that the decoder's repeat path is
// used as well; callers must allow for three more bytes in the output than they pass in.
Bytes PackBitsLiterals(const Bytes& data) {
  Bytes out;
  for (size_t i = 0; i < data.size(); i += 128) {
    const size_t n = std::min<size_t>(128, data.size() - i);
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), data.begin() + std::ptrdiff_t(i),
               data.begin() + std::ptrdiff_t(i + n));
  }
  out.insert(out.end(), {0xFE, 0x42});  // a repeat run: three bytes of 0x42
  return out;
}

// The result is a zlib stream with its header and checksum, the form TIFF uses for its deflate
// compression.
Bytes Deflated(const Bytes& data) {
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), uLong(data.size()));
  out.resize(size);
  return out;
}

// Samples of a w x h image of `samples` channels, `bytes` bytes each, in
// the file's byte order, after horizontal differencing when asked.
Bytes TiffSamples(uint32_t w, uint32_t h, uint32_t samples, uint32_t bytes,
                  bool big, bool predict) {
  // Values are made in native integers first, then differenced, and only written as bytes at the
  // end. The byte order therefore affects nothing but the output, and the differences are taken
  // between whole samples, as the predictor wants it.
  std::vector<uint32_t> v(size_t(w) * h * samples);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = uint32_t(i * 2654435761u >> 20) & (bytes == 1 ? 0xFF : 0xFFFF);
  // Goes from right to left because a difference needs the original value of its left neighbour.
  // The samples 10, 13, 11 become 10, 3, 254 in 8 bits, the last being -2 wrapped. The first
  // column stays as it is and neighbours are `samples` apart, so each channel is differenced on
  // its own. `w` must be at least 1.
  if (predict)
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = w - 1; c > 0; --c)
        for (uint32_t s = 0; s < samples; ++s) {
          const size_t at = (size_t(r) * w + c) * samples + s;
          v[at] = (v[at] - v[at - samples]) & (bytes == 1 ? 0xFF : 0xFFFF);
        }
  Bytes out;
  for (uint32_t x : v) {
    if (bytes == 1) {
      out.push_back(uint8_t(x));
    } else if (big) {
      out.insert(out.end(), {uint8_t(x >> 8), uint8_t(x)});
    } else {
      out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8)});
    }
  }
  return out;
}

// A one-strip (or one-tile) TIFF of the given layout and compression.
Bytes StripTiff(bool big, uint32_t w, uint32_t h, uint32_t samples,
                uint32_t bits, uint32_t compression, bool predict, bool tiled,
                const Bytes& data) {
  // `data` must already have the form that `compression`, `predict`, `bits` and `big` describe;
  // this function only records them in tags. The data are added first because the directory needs
  // their offset.
  twtest::TiffBuilder tiff(big);
  const uint32_t at = tiff.AddBlob(data);
  twtest::TiffDir dir = tiff.NewDir();
  dir.Longs(tcImageWidth, {w}).Longs(tcImageLength, {h});
  // TIFF wants one bit depth per channel, so an RGB image gets three equal values.
  dir.Shorts(tcBitsPerSample, std::vector<uint32_t>(samples, bits));
  dir.Shorts(tcCompression, {compression});
  dir.Shorts(tcPhotometricInterpretation, {samples == 3 ? 2u : 1u});
  dir.Shorts(tcSamplesPerPixel, {samples}).Shorts(tcPlanarConfiguration, {1});
  if (predict) dir.Shorts(tcPredictor, {2});
  // The single tile or strip spans the whole image, so one offset and one byte count are enough.
  // TIFF demands tile sizes in multiples of 16, which is why callers use 16 x 16 for tiles.
  if (tiled) {
    dir.Longs(tcTileWidth, {w}).Longs(tcTileLength, {h});
    dir.Longs(tcTileOffsets, {at})
        .Longs(tcTileByteCounts, {uint32_t(data.size())});
  } else {
    dir.Longs(tcStripOffsets, {at}).Longs(tcRowsPerStrip, {h});
    dir.Longs(tcStripByteCounts, {uint32_t(data.size())});
  }
  tiff.AddDirectory(dir);
  return tiff.Bytes();
}

// Both DNG targets get the same two files. The TIFF seeds after them pair each compression with
// varying depth, channels, byte order, predictor and strip or tile layout, so that the paths are
// covered with few files.
void FkSeeds() {
  dng_host host;
  for (const char* target : {"fk_read", "fk_meta"}) {
    auto plain = BayerNegative(host, 16, 16);
    Save(target, "seed-bayer-plain.dng", DngFile(*plain, host, 1, false));
    auto ljpeg = BayerNegative(host, 16, 24);
    Save(target, "seed-bayer-ljpeg-mm.dng", DngFile(*ljpeg, host, 7, true));
  }
  const Bytes grey = TiffSamples(8, 6, 1, 1, false, false);
  Save("fk_tiff", "seed-lzw.tif",
       StripTiff(false, 8, 6, 1, 8, 5, false, false, LzwLiterals(grey)));
  Save("fk_tiff", "seed-lzw-predictor-mm.tif",
       StripTiff(true, 8, 6, 1, 8, 5, true, false,
                 LzwLiterals(TiffSamples(8, 6, 1, 1, true, true))));
  // The image has 8 * 6 = 48 pixels. Three are cut from the end because PackBitsLiterals appends a
  // run of three bytes, so 45 literals and the run fill the strip exactly.
  Save("fk_tiff", "seed-packbits.tif",
       StripTiff(false, 8, 6, 1, 8, 32773, false, false,
                 PackBitsLiterals(Bytes(grey.begin(), grey.end() - 3))));
  Save("fk_tiff", "seed-deflate-rgb16-mm.tif",
       StripTiff(true, 6, 4, 3, 16, 8, true, false,
                 Deflated(TiffSamples(6, 4, 3, 2, true, true))));
  // 32946 is the older TIFF code for deflate and 8, used above, the newer one. The data have the
  // same format, so only the selection of the decoder differs.
  Save("fk_tiff", "seed-deflate-tile-ii.tif",
       StripTiff(false, 16, 16, 1, 16, 32946, false, true,
                 Deflated(TiffSamples(16, 16, 1, 2, false, false))));
  (void)MXJPEGLibInit();
  Save("fk_tiff", "seed-jpeg-tile.tif",
       StripTiff(false, 16, 16, 3, 8, 7, false, true, Jpeg(16, 16, 3, 0, 8)));
  Save("fk_tiff", "seed-plain-rgb.tif",
       StripTiff(false, 4, 4, 3, 8, 1, false, false,
                 TiffSamples(4, 4, 3, 1, false, false)));
}

// --------------------------------------------------------------- maker notes

// One directory entry of a maker note.
struct NoteEntry {
  uint16_t tag;
  // TIFF field type code; TypeBytes gives the width of one value.
  uint16_t type;
  // Counted in values, not bytes: 46 entries of type 3 take 92 bytes. NoteDirectory writes it as
  // given and places the data by the size of `value`.
  uint32_t count;
  Bytes value;  // count values of the type, in the note's byte order
};

// Widths of the TIFF field types: short 2, long and float 4, rational and double 8. Bytes, text
// and undefined data fall under the default of 1.
uint32_t TypeBytes(uint16_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 1;
  }
}

// `count` values of `type` that are not zero, varied so that tables and
// pairs do not all agree.
Bytes NoteValues(uint16_t type, uint32_t count, bool big, uint32_t seed = 1) {
  // The values depend only on position and `seed`, so runs repeat exactly while a different seed
  // gives a different table. With seed 1 the first one is 1 + 40503 % 1000 = 504, written as 01 F8
  // in a big-endian short. One-byte types keep only the low byte.
  Bytes out;
  const uint32_t width = TypeBytes(type);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 1 + (i * 2654435761u + seed * 40503u) % 1000;
    // A rational is two longs, numerator then denominator. Writing v * 10 over 10 keeps the value
    // at v while the denominator is neither 0 nor 1.
    if (type == 5 || type == 10) {
      for (uint32_t part : {v * 10, 10u})
        for (int k = 0; k < 4; ++k)
          out.push_back(uint8_t(part >> (big ? 24 - 8 * k : 8 * k)));
      continue;
    }
    for (uint32_t k = 0; k < width; ++k)
      out.push_back(uint8_t(v >> (big ? 8 * (width - 1 - k) : 8 * k)));
  }
  return out;
}

// Pads with zero bytes or cuts, so the result has exactly `count` bytes. A terminating zero exists
// only if the text is shorter: "4012345" in 8 bytes has one, "SX77" in 4 bytes has none.
Bytes Ascii(const std::string& text, uint32_t count) {
  Bytes out(text.begin(), text.end());
  out.resize(count, 0);
  return out;
}

// A directory at `base` (where its first byte will lie, as counted by the
// offsets in it) with its out-of-line values after it.
Bytes NoteDirectory(const std::vector<NoteEntry>& entries, bool big,
                    uint32_t base) {
  // Lays out a TIFF directory: a 2-byte entry count, 12 bytes per entry, a 4-byte link to the next
  // directory, then the values too big for their entries. The values collect in `tail` while the
  // entries are written, because their place is known before they are appended.
  Bytes out;
  auto put = [&](uint32_t v, uint32_t width) {
    for (uint32_t k = 0; k < width; ++k)
      out.push_back(uint8_t(v >> (big ? 8 * (width - 1 - k) : 8 * k)));
  };
  put(uint32_t(entries.size()), 2);
  // Where the first byte of `tail` will lie. With base 8 and two entries this is 8 + 2 + 24 + 4 =
  // 38.
  uint32_t data = base + 2 + 12 * uint32_t(entries.size()) + 4;
  Bytes tail;
  for (const NoteEntry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    // Values of up to four bytes stand in the entry itself, at the left of the field and filled
    // with zeros. Larger ones are replaced there by their offset, which must be computed before
    // the value is added to `tail`.
    if (e.value.size() <= 4) {
      Bytes field = e.value;
      field.resize(4, 0);
      out.insert(out.end(), field.begin(), field.end());
    } else {
      put(data + uint32_t(tail.size()), 4);
      tail.insert(tail.end(), e.value.begin(), e.value.end());
      // Keeps the next value at an even distance, since TIFF wants values to begin on word
      // boundaries. This works out as long as `base` is even.
      if (tail.size() & 1) tail.push_back(0);
    }
  }
  // A zero link marks this as the last directory.
  put(0, 4);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A DNG whose EXIF carries the maker note that `note(base)` makes for the
// file offset `base` it will be written at. Notes whose offsets count from
// the file start are written twice: once to learn where the note lands.
Bytes MakerNoteDng(const char* make, const char* model, bool bigEndianFile,
                   const std::function<Bytes(uint32_t)>& note) {
  // Builds the whole file up to twice. `write` makes a new negative each time, because the image
  // and the note are moved into it.
  dng_host host;
  auto write = [&](uint32_t base) {
    auto negative = BayerNegative(host, 16, 16);
    negative->SetModelName(model);
    dng_exif* exif = negative->Metadata().GetExif();
    exif->fMake.AssignText(make);
    exif->fModel.AssignText(model);
    const Bytes bytes = note(base);
    std::unique_ptr<dng_memory_block> block =
        host.AllocateBlock(uint32_t(bytes.size()));
    std::memcpy(block->Data(), bytes.data(), bytes.size());
    negative->Metadata().SetMakerNote(std::move(block));
    // Declares that the note may be kept when the file is rewritten, which is the meaning of the
    // DNG tag of this name.
    negative->Metadata().SetMakerNoteSafety(true);
    return std::make_pair(DngFile(*negative, host, 1, bigEndianFile), bytes);
  };
  // A first pass with base 0 shows where the writer puts the note, found by looking for its bytes.
  // `base` changes only the offsets stored in a note and not its length, so the second pass lands
  // at the same place and its offsets are then right. If the bytes do not turn up, the first file
  // is returned.
  auto [file, bytes] = write(0);
  auto at = std::search(file.begin(), file.end(), bytes.begin(), bytes.end());
  if (at == file.end()) return file;
  const uint32_t base = uint32_t(at - file.begin());
  auto [placed, placedNote] = write(base);
  return placed;
}

void MakerNoteSeeds() {
  const std::vector<std::pair<const char*, Bytes>> none;
  // File names without blanks: a model's spaces become hyphens.
  auto save = [](std::string name, const Bytes& file) {
    std::replace(name.begin(), name.end(), ' ', '-');
    // The metadata reader and the full reader both get each maker note file under the same name.
    for (const char* target : {"fk_meta", "fk_read"}) Save(target, name, file);
  };
  // Canon: a plain directory, offsets from the file start. The model ID
  // picks the camera; the colour data layout follows it.
  for (const auto& [model, id, big] :
       std::vector<std::tuple<const char*, uint32_t, bool>>{
           {"Canon EOS 5D Mark II", 0x80000218, false},
           {"Canon EOS 40D", 0x80000190, true},
           {"Canon PowerShot G9", 0x02230000, false}}) {
    // Plain copies, because C++17 does not let a lambda capture structured bindings.
    const bool b = big;
    const uint32_t modelID = id;
    save(
        std::string("seed-maker-canon-") + (b ? "mm-" : "ii-") + model + ".dng",
        MakerNoteDng("Canon", model, b, [&](uint32_t base) {
          // Tags are in rising order, as TIFF asks, and the counts are in values: 1338 shorts of
          // tag 16385 take 2676 bytes.
          std::vector<NoteEntry> e = {
              {1, 3, 46, NoteValues(3, 46, b)},
              {4, 3, 34, NoteValues(3, 34, b)},
              {7, 2, 32, Ascii("Firmware Version 1.0.7", 32)},
              {9, 2, 32, Ascii("Seed Owner", 32)},
              {12, 4, 1, NoteValues(4, 1, b, 7)},
              {13, 7, 200, NoteValues(1, 200, b)},
              {16, 4, 1, {}},
              {38, 3, 48, NoteValues(3, 48, b, 3)},
              {41, 1, 2048, NoteValues(1, 2048, b, 5)},
              {147, 3, 30, NoteValues(3, 30, b)},
              {149, 2, 24, Ascii("EF24-105mm f/4L IS USM", 24)},
              {153, 4, 40, NoteValues(4, 40, b, 9)},
              {164, 3, 60, NoteValues(3, 60, b)},
              {16385, 3, 1338, NoteValues(3, 1338, b, 11)}};
          // e[6] is tag 16, whose value was left empty above, so this index must follow if entries
          // are added before it. Big-endian, 0x80000190 becomes 80 00 01 90. Four bytes fit into
          // the entry and need no offset.
          for (int k = 0; k < 4; ++k)
            e[6].value.push_back(uint8_t(modelID >> (b ? 24 - 8 * k : 8 * k)));
          return NoteDirectory(e, b, base);
        }));
  }
  // Nikon: "Nikon", version 2.10, then a TIFF header of its own; offsets
  // count from that header. Lens data and colour balance versions 02xx are
  // enciphered with the serial number and the shutter count.
  for (const auto& [model, big] :
       std::vector<std::pair<const char*, bool>>{{"NIKON D300", true},
                                                 {"NIKON D70", false},
                                                 {"NIKON D100", true},
                                                 {"NIKON D2H", true},
                                                 {"COOLPIX P7000", false}}) {
    const bool b = big;
    // The surrounding DNG is little-endian for each of these models; "mm" and "ii" in the name
    // give the order inside the note, which has its own header to state it.
    save(
        std::string("seed-maker-nikon-") + (b ? "mm-" : "ii-") + model + ".dng",
        MakerNoteDng("NIKON CORPORATION", model, false, [&](uint32_t) {
          // Both blocks begin with a version in four ASCII digits, here 0204 and 0209, and the
          // remaining bytes are filler. The counts in the entries are taken from the finished
          // blocks, 52 and 1204 bytes, so they follow if the filler changes.
          Bytes lens = {'0', '2', '0', '4'};
          Bytes rest = NoteValues(1, 48, b, 4);
          lens.insert(lens.end(), rest.begin(), rest.end());
          Bytes balance = {'0', '2', '0', '9'};
          Bytes more = NoteValues(1, 1200, b, 6);
          balance.insert(balance.end(), more.begin(), more.end());
          std::vector<NoteEntry> e = {
              {1, 7, 4, {'0', '2', '1', '0'}},
              {2, 3, 2, NoteValues(3, 2, b)},
              {12, 5, 4, NoteValues(5, 4, b)},
              {20, 7, 2560, NoteValues(1, 2560, b, 2)},
              {29, 2, 8, Ascii("4012345", 8)},
              {37, 7, 14, NoteValues(1, 14, b)},
              {132, 5, 4, NoteValues(5, 4, b)},
              {151, 7, uint32_t(balance.size()), balance},
              {152, 7, uint32_t(lens.size()), lens},
              {160, 2, 20, Ascii("NO= 30012345", 20)},
              {167, 4, 1, NoteValues(4, 1, b, 3)}};
          Bytes out = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
          out.insert(
              out.end(),
              b ? std::initializer_list<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                : std::initializer_list<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0});
          // Base 8, because the directory comes right after the 8-byte TIFF header and offsets
          // count from that header. The position in the file plays no part, so this lambda ignores
          // its argument.
          const Bytes dir = NoteDirectory(e, b, 8);
          out.insert(out.end(), dir.begin(), dir.end());
          return out;
        }));
  }
  // Pentax: "AOC\0" and a byte-order mark; offsets from the file start.
  for (const auto& [model, big] : std::vector<std::pair<const char*, bool>>{
           {"PENTAX K10D", true}, {"PENTAX 645D", false}}) {
    const bool b = big;
    save(std::string("seed-maker-pentax-") + (b ? "mm-" : "ii-") + model +
             ".dng",
         MakerNoteDng("PENTAX Corporation", model, b, [&](uint32_t base) {
           std::vector<NoteEntry> e = {{3, 4, 1, NoteValues(4, 1, b)},
                                       {4, 4, 1, NoteValues(4, 1, b, 2)},
                                       {56, 3, 2, NoteValues(3, 2, b)},
                                       {57, 3, 2, NoteValues(3, 2, b, 5)},
                                       {63, 1, 4, {3, 44, 0, 0}},
                                       {512, 3, 4, NoteValues(3, 4, b)},
                                       {513, 3, 4, NoteValues(3, 4, b, 8)},
                                       {519, 7, 90, NoteValues(1, 90, b)}};
           Bytes out = {'A', 'O', 'C', 0};
           out.insert(out.end(), b ? std::initializer_list<uint8_t>{'M', 'M'}
                                   : std::initializer_list<uint8_t>{'I', 'I'});
           // Four letters and the two-byte mark come before the directory, hence base + 6. For a
           // note at offset 1000 the directory lies at 1006, and with eight entries its first
           // outside value at 1006 + 2 + 96 + 4 = 1108.
           const Bytes dir = NoteDirectory(e, b, base + 6);
           out.insert(out.end(), dir.begin(), dir.end());
           return out;
         }));
  }
  // Sony: a plain directory after "SONY DSC \0\0\0"; offsets from the file
  // start.
  for (const bool b : {false, true}) {
    save(std::string("seed-maker-sony-") + (b ? "mm" : "ii") + ".dng",
         MakerNoteDng("SONY", "DSLR-A100", b, [&](uint32_t base) {
           // The four rationals take 8 bytes each and lie outside the directory at distances 0, 8,
           // 16 and 24 from its end, followed by the 280-byte block. The single shorts and the
           // long stay inside their entries.
           std::vector<NoteEntry> e = {{67, 5, 1, NoteValues(5, 1, b)},
                                       {68, 5, 1, NoteValues(5, 1, b, 2)},
                                       {69, 5, 1, NoteValues(5, 1, b, 3)},
                                       {70, 5, 1, NoteValues(5, 1, b, 4)},
                                       {276, 7, 280, NoteValues(1, 280, b)},
                                       {8201, 3, 1, NoteValues(3, 1, b)},
                                       {45057, 3, 1, NoteValues(3, 1, b, 256)},
                                       {45095, 4, 1, NoteValues(4, 1, b)},
                                       {45098, 1, 8, NoteValues(1, 8, b)}};
           return NoteDirectory(e, b, base);
         }));
  }
  // Olympus: "OLYMPUS\0", a byte-order mark and version 3; offsets count
  // from the note's start; the equipment and settings records are nested
  // directories.
  for (const bool b : {false, true}) {
    save(std::string("seed-maker-olympus-") + (b ? "mm" : "ii") + ".dng",
         MakerNoteDng("OLYMPUS IMAGING CORP.", "E-3", b, [&](uint32_t) {
           const std::vector<NoteEntry> equipment = {
               {0x0201, 1, 6, NoteValues(1, 6, b)},
               {0x0202, 2, 32, Ascii("ABC12345", 32)},
               {0x0203, 2, 32, Ascii("ZUIKO DIGITAL 14-54mm", 32)},
               {0x0205, 3, 1, NoteValues(3, 1, b)}};
           const std::vector<NoteEntry> processing = {
               {0x0100, 3, 2, NoteValues(3, 2, b)},
               {0x0600, 3, 4, NoteValues(3, 4, b)},
               {0x1012, 3, 4, NoteValues(3, 4, b)}};
           // The nested directories follow the main one, at known places.
           const uint32_t mainEntries = 3;
           // 2 + 36 + 4 = 42 bytes. It holds for the whole main directory only because none of its
           // values is longer than four bytes, so nothing follows its entries; mainEntries must
           // equal the number of entries in `e`.
           const uint32_t mainSize = 2 + 12 * mainEntries + 4;
           // The 12 bytes are the eight letters, the byte-order mark and the version. The
           // equipment directory therefore begins at 12 + 42 = 54 and, being 124 bytes long, puts
           // the processing directory at 178.
           const Bytes equip = NoteDirectory(equipment, b, 12 + mainSize);
           const uint32_t procAt = 12 + mainSize + uint32_t(equip.size());
           const Bytes proc = NoteDirectory(processing, b, procAt);
           // Type 13 marks an entry that points to another directory. The first two values are set
           // by put32 below, once the places are known, so these two must remain at indices 0 and
           // 1.
           std::vector<NoteEntry> e = {{0x2010, 13, 1, NoteValues(4, 1, b, 0)},
                                       {0x2040, 13, 1, NoteValues(4, 1, b, 0)},
                                       {0x0207, 2, 4, Ascii("SX77", 4)}};
           auto put32 = [&](Bytes& v, uint32_t x) {
             v.clear();
             for (int k = 0; k < 4; ++k)
               v.push_back(uint8_t(x >> (b ? 24 - 8 * k : 8 * k)));
           };
           put32(e[0].value, 12 + mainSize);
           put32(e[1].value, procAt);
           Bytes out = {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0};
           out.insert(out.end(),
                      b ? std::initializer_list<uint8_t>{'M', 'M', 3, 0}
                        : std::initializer_list<uint8_t>{'I', 'I', 3, 0});
           const Bytes dir = NoteDirectory(e, b, 12);
           out.insert(out.end(), dir.begin(), dir.end());
           // Must be appended in this order, equipment and then processing, since the offsets in
           // the main directory were computed for it.
           out.insert(out.end(), equip.begin(), equip.end());
           out.insert(out.end(), proc.begin(), proc.end());
           return out;
         }));
  }
}

// ---------------------------------------------------------------------- ICC

void IccSeeds() {
  using namespace chrel;
  // Without a context no profile can be made, so the function leaves the ICC corpus out and lets
  // the other seeds go ahead.
  ChrelGlobals* context = nullptr;
  if (ChrelCreateGlobals(&context, nullptr) != 0) return;
  // A fixed creation date, passed to all three profiles, so that the time of the run does not
  // change the files.
  const ChrelCalendarTime date{2024, 5, 6, 7, 8, 9};
  // Chromaticities of the sRGB primaries with the D65 white point, each as an x, y pair, and a
  // plain gamma of 2.2.
  ChrelRGBPrimaries primaries;
  primaries.gamma = 2.2;
  primaries.red[0] = 0.64, primaries.red[1] = 0.33;
  primaries.green[0] = 0.30, primaries.green[1] = 0.60;
  primaries.blue[0] = 0.15, primaries.blue[1] = 0.06;
  primaries.white[0] = 0.3127, primaries.white[1] = 0.3290;
  // An exception skips the profiles not yet written but is not passed on, so the context is still
  // disposed of below and main continues with the next target.
  try {
    Save("icc", "seed-rgb.icc",
         ChrelMakeRGBDisplayProfileFromPrimaries(context, primaries, 0, nullptr,
                                                 &date));
    Save("icc", "seed-lab.icc",
         ChrelMakeLabD50Profile(context, false, 0, nullptr, &date));
    Save("icc", "seed-xyz.icc",
         ChrelMakeXYZProfile(context, true, 0, nullptr, &date));
  } catch (const ChrelException&) {
    std::fprintf(stderr, "an ICC seed could not be made\n");
  }
  (void)ChrelDisposeGlobals(context);  // nothing left to report
}

int main(int argc, char** argv) {
  // Exactly one argument is required; anything else prints the usage and ends with status 2 before
  // a file is written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  // Has to come before the calls below, since each of them writes through Save, which reads this
  // path.
  gRoot = argv[1];
  ProfileSeeds();
  DngSeeds();
  OpcodeSeeds();
  LjpegSeeds();
  XmpSeeds();
  OrmundSeeds();
  IccSeeds();
  PngSeeds();
  MxjpegSeeds();
  LutSeeds();
  SettingsSeeds();
  RecipeSeeds();
  FkSeeds();
  MakerNoteSeeds();
  return 0;
}

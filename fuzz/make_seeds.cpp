// Writes the seed corpora of the fuzz targets with our own writers, plus
// the inputs of faults found earlier. Usage: fuzz_make_seeds <corpus dir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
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
#include "dng/io/dng_image_writer.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_warp_opcodes.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CPackBits.h"
#include "ormund/core/CString.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Const.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path gRoot;

void Save(const char* target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = gRoot / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            std::streamsize(bytes.size()));
}

Bytes FromHex(const char* hex) {
  Bytes out;
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

Bytes BytesOf(dng_memory_stream& stream) {
  stream.FlushWriteBuffer();
  Bytes bytes(size_t(stream.TotalLength()));
  stream.SeekForReading(0);
  if (!bytes.empty()) stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// ------------------------------------------------------------------ profiles

dng_hue_sat_map SmallMap(uint32_t hues, uint32_t sats, uint32_t vals,
                         float seed) {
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

std::unique_ptr<dng_camera_profile> SimpleProfile() {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Seed Simple");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  return profile;
}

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
  profile->SetForwardMatrix1(
      dng_matrix_3by3(0.7, 0.2, 0.0642, 0.3, 0.6, 0.1, 0.0, 0.1, 0.7249));
  profile->SetForwardMatrix2(
      dng_matrix_3by3(0.6, 0.3, 0.0642, 0.25, 0.65, 0.1, 0.0, 0.05, 0.7749));
  profile->SetHueSatDeltas1(SmallMap(6, 3, 1, 0.5f));
  profile->SetHueSatDeltas2(SmallMap(6, 3, 1, -0.5f));
  profile->SetLookTable(SmallMap(4, 2, 3, 1.5f));
  dng_curve_point_list curve;
  curve.Clear();
  for (double x : {0.0, 0.25, 0.5, 0.75, 1.0})
    curve.Add(dng_point_real64(std::sqrt(x), x));
  profile->SetToneCurve(curve);
  dng_profile_extra_tags extra;
  extra.fHueSatMapEncoding = kProfileEncodingLinear;
  extra.fLookTableEncoding = kProfileEncodingSRGB;
  extra.fBaselineExposureOffset = dng_ratio_s32(-35, 100);
  extra.fDefaultBlackRender = 1;
  profile->SetExtraTags(extra);
  return profile;
}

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
  Save("dcp", "seed-full-mm.dcp", ProfileFile(*FullProfile(), true));
  // Cut inside the last table (the look table): a truncated file.
  Save("dcp", "regress-cut-in-table.dcp",
       Bytes(full.begin(), full.begin() + ptrdiff_t(full.size() - 40)));
  {
    // A tone curve with a NaN point.
    auto profile = SimpleProfile();
    dng_curve_point_list curve;
    curve.Clear();
    curve.Add(dng_point_real64(0.0, 0.0));
    curve.Add(dng_point_real64(0.5, 0.5));
    curve.Add(dng_point_real64(1.0, 1.0));
    profile->SetToneCurve(curve);
    Bytes bytes = ProfileFile(*profile, false);
    // The curve's middle input, found by its float bits (0.5f).
    const uint8_t half[4] = {0x00, 0x00, 0x00, 0x3F};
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
  auto negative = host.MakeNegative();
  negative->SetModelName("Seed Camera");
  negative->SetColorChannels(3);
  negative->SetBayerMosaic(1);
  negative->SetDefaultCropSize(cols, rows);
  negative->AddProfile(FullProfile());
  negative->SetWhiteLevel(4095);
  negative->SetBlackLevel(64);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), 1, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      *buffer.DirtyPixel_uint16(int32_t(r), int32_t(c), 0) =
          uint16_t(64 + (r * 977u + c * 131u) % 4000);
  negative->SetStage1Image(std::move(image));
  return negative;
}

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
  const uint8_t header[6] = {15, 23, 0, 0, 2, 7};
  auto save = [&](const std::string& name, dng_opcode_sequence& list) {
    std::unique_ptr<dng_memory_block> block = list.WriteToBlock(host);
    Bytes bytes(header, header + 6);
    bytes.insert(bytes.end(), block->Buffer_uint8(),
                 block->Buffer_uint8() + block->ByteCount());
    Save("opcodes", name, bytes);
  };
  {
    dng_vector radial[4], tangential[4];
    for (auto& v : radial) {
      v = dng_vector(4);
      v[0] = 1.02;
      v[1] = -0.01;
    }
    for (auto& v : tangential) v = dng_vector(2);
    dng_opcode_sequence list(3);
    list.Add(std::make_unique<dng_opcode_WarpRectilinear>(
        dng_warp_params_rectilinear(1, radial, tangential,
                                    dng_point_real64(0.5, 0.5)),
        0));
    save("seed-warp.bin", list);
  }
  {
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
  std::vector<uint16_t> samples(size_t(rows) * cols * comps);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] =
        uint16_t((i * 7919u + (i / cols) * 31u) & ((1u << precision) - 1));
  dng_memory_stream stream(DefaultMemoryAllocator());
  EncodeLosslessJpegStream(samples.data(), rows, cols, comps, precision,
                           int32_t(cols * comps), int32_t(comps), stream);
  return BytesOf(stream);
}

void LjpegSeeds() {
  Save("ljpeg", "seed-gray16.bin", Prefixed(0, Ljpeg(8, 12, 1, 16)));
  Save("ljpeg", "seed-rgb12.bin", Prefixed(1, Ljpeg(6, 5, 3, 12)));
  // A 256 x 256 frame whose entropy data stop after one row.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 16,  0x01,
             0x00, 0x01, 0x00, 0x01, 0x01, 0x11, 0x00};
  // One table: 17 symbols of 5 bits, category c has code c.
  Bytes dht = {0xFF, 0xC4, 0x00, 0x24, 0x00, 0, 0, 0, 0, 17};
  dht.resize(dht.size() + 11, 0);
  for (uint8_t v = 0; v < 17; ++v) dht.push_back(v);
  b.insert(b.end(), dht.begin(), dht.end());
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01,
                     0x01, 0x00, 0x01, 0x00, 0x00};
  b.insert(b.end(), sos.begin(), sos.end());
  b.insert(b.end(), 256 * 5 / 8, 0x00);  // one row of zero differences
  b.push_back(0xFF);
  b.push_back(0xD9);
  Save("ljpeg", "regress-one-row.bin", Prefixed(0, b));
}

// --------------------------------------------------------------------- XMP

Bytes Serialized(const XMPMeta& meta, XMP_OptionBits options) {
  XMP_StringPtr out = nullptr;
  XMP_StringLen size = 0;
  meta.SerializeToBuffer(&out, &size, options, 0, "", "", 0);
  return Bytes(out, out + size);
}

void XmpSeeds() {
  XMPMeta::Initialize();
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "Seeds", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "x-default", "CC0 1.0", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "de-DE", "gemeinfrei", 0);
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "a", 0);
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "b c", 0);
  meta.SetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef,
                      "documentID", "uuid:1", 0);
  meta.SetQualifier(kXMP_NS_XMP, "CreatorTool", kXMP_NS_XMP, "Label", "q", 0);
  Save("xmp", "seed-rdf.xmp", Prefixed(63, Serialized(meta, 0)));
  Save("xmp", "seed-compact.xmp",
       Prefixed(7, Serialized(meta, kXMP_UseCompactFormat)));
  Save("xmp", "seed-grouped.xmp",
       Prefixed(16, Serialized(meta, kXMP_UseGroupedFormat)));
  const std::string rights =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/'><rdf:Description "
      "rdf:about=''><dc:rights><rdf:Alt><rdf:li xml:lang='de-DE'>gemeinfrei"
      "</rdf:li><rdf:li xml:lang='x-default'>CC0 1.0</rdf:li></rdf:Alt>"
      "</dc:rights></rdf:Description></rdf:RDF>";
  Save("xmp", "regress-two-languages.xmp",
       Prefixed(63, Bytes(rights.begin(), rights.end())));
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
    const auto* p = static_cast<const uint8_t*>(c.GetData());
    Save("ormund_core", "seed-stream.bin",
         Prefixed(0, Bytes(p, p + c.GetLength())));
  }
  {
    Bytes plain;
    for (int i = 0; i < 300; ++i) plain.push_back(uint8_t(i < 150 ? 7 : i));
    Bytes packed(PackBitsEncodedBound(plain.size()));
    packed.resize(PackBitsEncode(plain.data(), packed.data(), plain.size()));
    // Output length 300 in the first 12 bits.
    Bytes input = {1, uint8_t(300 >> 4), uint8_t((300 & 15) << 4)};
    input.insert(input.end(), packed.begin(), packed.end());
    Save("ormund_core", "seed-packbits.bin", input);
  }
  {
    const std::u16string text =
        u"\uFEFF$$$/Fuzz/Key=Wert\r\n$$$/Fuzz/Other = zwei ^0\r\n";
    Bytes bytes = {2};
    for (char16_t u : text) {
      bytes.push_back(uint8_t(u));
      bytes.push_back(uint8_t(u >> 8));
    }
    Save("ormund_core", "seed-strings.bin", bytes);
  }
}

}  // namespace

// ---------------------------------------------------------------------- ICC

void IccSeeds() {
  using namespace chrel;
  ChrelGlobals* context = nullptr;
  if (ChrelCreateGlobals(&context, nullptr) != 0) return;
  const ChrelCalendarTime date{2024, 5, 6, 7, 8, 9};
  ChrelRGBPrimaries primaries;
  primaries.gamma = 2.2;
  primaries.red[0] = 0.64, primaries.red[1] = 0.33;
  primaries.green[0] = 0.30, primaries.green[1] = 0.60;
  primaries.blue[0] = 0.15, primaries.blue[1] = 0.06;
  primaries.white[0] = 0.3127, primaries.white[1] = 0.3290;
  try {
    Save("icc", "seed-rgb.icc",
         ChrelMakeRGBDisplayProfileFromPrimaries(context, primaries, 0, nullptr, &date));
    Save("icc", "seed-lab.icc", ChrelMakeLabD50Profile(context, false, 0, nullptr, &date));
    Save("icc", "seed-xyz.icc", ChrelMakeXYZProfile(context, true, 0, nullptr, &date));
  } catch (const ChrelException&) {
    std::fprintf(stderr, "an ICC seed could not be made\n");
  }
  (void)ChrelDisposeGlobals(context);  // nothing left to report
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  ProfileSeeds();
  DngSeeds();
  OpcodeSeeds();
  LjpegSeeds();
  XmpSeeds();
  OrmundSeeds();
  IccSeeds();
  return 0;
}

/*
 * Reads LUT text into a parser's curve and table buffers and packs them into an RGB device link. A
 * parser is picked by format or extension, its Parse walks the keywords and comments token by
 * token, and at the first line of numbers it rewinds and reads them as data. Curves are kept
 * big-endian, ready to be copied into a tag, while the table stays in host order. The buffers
 * belong to the parser, so it has to outlive the building of the link.
 */
#include "chrel/profiles/chrel_lut_parsers.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_device_links.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

[[noreturn]] void BadLUT() { ThrowChrelException(kChrelBadParameter); }

// Bounds the token buffer when the input has no blanks or line ends, such as a binary file.
constexpr size_t kTokenLimit = 255;
// A domain other than 0..1 is folded into input curves of this many
// entries, so the clipped ends stay sharp.
constexpr uint32_t kDomainCurveEntries = 1024;

// Gives a value whose bytes in memory are big-endian on either kind of host. On a little-endian
// machine 0x1234 comes back as 0x3412, so the result is for storing and not for arithmetic.
uint16_t BigEndian(uint16_t v) {
  const uint8_t bytes[2] = {uint8_t(v >> 8), uint8_t(v)};
  uint16_t out;
  std::memcpy(&out, bytes, 2);
  return out;
}

// Tells numbers from keywords. With ".-" allowed, "-0.5" passes and "1e-3" does not. An empty
// token would pass, so the parsers deal with blank lines before calling this.
bool AllOf(const std::string& token, const char* allowed) {
  for (char ch : token)
    if (!std::isdigit(static_cast<unsigned char>(ch)) &&
        !std::strchr(allowed, ch))
      return false;
  return true;
}

// A "curv" element of `count` big-endian entries (0: the identity).
std::vector<uint8_t> CurveElement(const uint16_t* bigEndian, uint32_t count) {
  // Twelve header bytes (type, reserved zero, count), then two bytes per entry copied as they
  // stand. With a count of 0 the pointer is not read and may be null.
  std::vector<uint8_t> bytes(12 + 2 * size_t(count));
  const uint32_t words[3] = {ChrelFourCC("curv"), 0, count};
  for (int w = 0; w < 3; ++w)
    for (int k = 0; k < 4; ++k)
      bytes[4 * w + k] = uint8_t(words[w] >> (24 - 8 * k));
  if (count) std::memcpy(bytes.data() + 12, bigEndian, 2 * size_t(count));
  return bytes;
}

// The name after the last separator of either kind.
std::string FileName(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

ChrelLUTParser::ChrelLUTParser(ChrelGlobals* context, uint32_t format,
                               int32_t dimension, int32_t size)
    : fContext(context), fFormat(format), fDimension(dimension), fSize(size) {}

ChrelLUTParser::~ChrelLUTParser() { FreeTables(); }

void ChrelLUTParser::FreeTables() {
  // The channels may share one curve.
  for (int c = 0; c < 3; ++c)
    if (fShaper[c] && (c == 0 || fShaper[c] != fShaper[0]) &&
        (c < 2 || fShaper[2] != fShaper[1]))
      fContext->Free(fShaper[c]);
  // The pointers are cleared in a second pass because the loop above compares them to find shared
  // curves; clearing them while freeing would free a shared curve twice.
  for (uint16_t*& shaper : fShaper) shaper = nullptr;
  fContext->Free(fTable);
  fTable = nullptr;
}

// For a 17-point 3-D grid this is 17 * 17 * 17 * 3 * 2 = 29478 bytes. Before a size keyword a CUBE
// parser has dimension -1, which is refused here.
uint64_t ChrelLUTParser::TableByteSize() const {
  if (fDimension != 1 && fDimension != 3) BadLUT();
  uint64_t samples = 1;
  for (int d = 0; d < fDimension; ++d) samples *= uint64_t(fSize);
  const uint64_t bytes = samples * 3 * 2;
  if (bytes > 0xFFFFFFFFull) BadLUT();
  return bytes;
}

void ChrelLUTParser::AllocateTables() {
  // One point divides by zero; 3-D grids hold one byte per axis.
  const int32_t limit = fDimension == 3 ? 255 : 32767;
  // The size is checked before the old tables are released, so a bad size leaves them as they
  // were.
  if (fSize < 2 || fSize > limit) BadLUT();
  FreeTables();
  const uint64_t tableBytes = TableByteSize();
  // The three channels start out sharing one curve of fSize entries; filling fShaper[0] fills them
  // all. Each buffer goes straight into a member, so the destructor releases it if a later step
  // throws.
  fShaper[0] = static_cast<uint16_t*>(fContext->Allocate(2 * size_t(fSize)));
  fShaper[1] = fShaper[2] = fShaper[0];
  fShaperCount = uint32_t(fSize);
  fTable = static_cast<uint16_t*>(fContext->Allocate(size_t(tableBytes)));
  if (fDimension == 3)
    fGridPoints[0] = fGridPoints[1] = fGridPoints[2] = uint8_t(fSize);
}

// A blank line gives true with an empty token and `endedLine` set, which callers treat as a line
// to pass over. CR, LF and CR LF each count as one line end.
bool ChrelLUTParser::ReadToken(std::istream& stream, std::string& token,
                               bool& endedLine) {
  token.clear();
  endedLine = false;
  int ch = stream.get();
  while (ch == ' ' || ch == '\t') ch = stream.get();
  if (ch == EOF) return false;
  while (ch != EOF && ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
    if (token.size() >= kTokenLimit) BadLUT();
    token.push_back(char(ch));
    ch = stream.get();
  }
  if (ch == '\r' || ch == '\n') {
    endedLine = true;
    if (ch == '\r' && stream.peek() == '\n') stream.get();
  }
  // Reaching the end of the stream sets state bits that would make the caller's next tellg fail.
  // They are cleared here, and the following call then finds the end and returns false.
  stream.clear();
  return true;
}

void ChrelLUTParser::SkipLine(std::istream& stream, bool endedLine) {
  // The token reader has already consumed the line end in this case; reading on would swallow the
  // next line.
  if (endedLine) return;
  int ch = stream.get();
  while (ch != EOF && ch != '\n') ch = stream.get();
  stream.clear();
}

ChrelLUTParser3dl::ChrelLUTParser3dl(ChrelGlobals* context)
    : ChrelLUTParser(context, kChrelLUTFormat3dl, 3, 17) {}

// The first numeric line is taken as the input curve and the next one starts the table. After the
// curve has been read, the rest of its line comes back as an empty token and is passed over.
void ChrelLUTParser3dl::Parse(std::istream& stream) {
  bool shaperRead = false;
  std::string token;
  for (;;) {
    const std::streampos start = stream.tellg();
    bool endedLine = false;
    if (!ReadToken(stream, token, endedLine)) BadLUT();  // no table
    if (token.empty() || token[0] == '#' || token == "3DMESH") {
      SkipLine(stream, endedLine);
      continue;
    }
    if (token == "Mesh") {
      // Only the 10-bit-in, 12-bit-out form is read.
      long in = 0, out = 0;
      if (endedLine || !(stream >> in >> out) || in != 4 || out != 12) BadLUT();
      stream.clear();
      SkipLine(stream, false);
      continue;
    }
    if (!AllOf(token, "")) BadLUT();
    // The first number was consumed as a token, so the stream goes back to the start of it and the
    // readers below see the whole row.
    stream.clear();
    stream.seekg(start);
    if (shaperRead) {
      ReadTable(stream);
      return;
    }
    AllocateTables();
    for (int32_t i = 0; i < fSize; ++i) {
      long v = 0;
      if (!(stream >> v) || v < 0 || v > 1023) BadLUT();
      // Scales 10 bits to 16 by shifting: 512 becomes 32768 and 1023 becomes 65472.
      fShaper[0][i] = BigEndian(uint16_t(v * 64));
    }
    stream.clear();
    shaperRead = true;
  }
}

void ChrelLUTParser3dl::ReadTable(std::istream& stream) {
  const uint64_t count = TableByteSize() / 2;
  for (uint64_t i = 0; i < count; ++i) {
    long v = 0;
    if (!(stream >> v) || v < 0 || v > 4095) BadLUT();
    // Samples stay in file order, which is taken as first input slowest, so no reordering is
    // needed as it is for CUBE. The 12-bit value 4095 becomes 65520.
    fTable[i] = uint16_t(v * 16);
  }
}

// The -1 values mean that no size keyword has been seen yet; ReadSize and Parse both test for
// this.
ChrelLUTParserCube::ChrelLUTParserCube(ChrelGlobals* context)
    : ChrelLUTParser(context, kChrelLUTFormatCube, -1, -1) {}

void ChrelLUTParserCube::ReadSize(std::istream& stream, int32_t dimension,
                                  bool endedLine) {
  if (fDimension != -1) BadLUT();  // a second size keyword
  long long size = 0;
  if (endedLine || !(stream >> size)) BadLUT();
  stream.clear();
  SkipLine(stream, false);
  const long long limit = dimension == 3 ? 255 : 32767;
  if (size < 2 || size > limit) BadLUT();
  // Both members must be set before AllocateTables, which takes its limits and buffer sizes from
  // them.
  fDimension = dimension;
  fSize = int32_t(size);
  AllocateTables();
  // An identity ramp, shared by the channels. For size 17 the step is 4095.9375, so entry 1 is
  // 4095 after truncation and entry 16 is 65535.
  fShaper[0][0] = 0;
  for (int32_t a = 1; a < fSize; ++a)
    fShaper[0][a] = BigEndian(uint16_t(65535.0 / (fSize - 1) * a));
}

// Runs when the first data row is met, so domain lines may stand before or after the size. The
// domain is checked for both dimensions, but new curves are made for 3-D tables alone. For a
// domain of 0..2 the last entry has t = 0.5 and is stored as 32768, which sends input 1 to the
// middle of the grid.
void ChrelLUTParserCube::MakeShapers() {
  bool unit = true;
  for (int c = 0; c < 3; ++c) {
    if (!(fDomainMax[c] > fDomainMin[c])) BadLUT();
    if (fDomainMin[c] != 0 || fDomainMax[c] != 1) unit = false;
  }
  if (unit || fDimension != 3) return;
  // The domain is the range of the input: x -> (x - min)/(max - min).
  uint16_t* curves[3] = {};
  try {
    for (int c = 0; c < 3; ++c) {
      curves[c] = static_cast<uint16_t*>(
          fContext->Allocate(2 * size_t(kDomainCurveEntries)));
      const double lo = fDomainMin[c], hi = fDomainMax[c];
      for (uint32_t i = 0; i < kDomainCurveEntries; ++i) {
        const double x = double(i) / (kDomainCurveEntries - 1);
        const double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
        curves[c][i] = BigEndian(uint16_t(t * 65535.0 + 0.5));
      }
    }
  } catch (...) {
    for (uint16_t* curve : curves) fContext->Free(curve);
    throw;
  }
  // The old ramp is shared by the three channels, hence a single Free. The members change after
  // all three new curves exist, so a failure above leaves the parser intact.
  fContext->Free(fShaper[0]);
  for (int c = 0; c < 3; ++c) fShaper[c] = curves[c];
  fShaperCount = kDomainCurveEntries;
}

void ChrelLUTParserCube::Parse(std::istream& stream) {
  std::string token;
  for (;;) {
    const std::streampos start = stream.tellg();
    bool endedLine = false;
    if (!ReadToken(stream, token, endedLine)) BadLUT();  // no table
    if (token.empty() || token[0] == '#' || token == "TITLE") {
      SkipLine(stream, endedLine);
    } else if (token == "LUT_3D_SIZE") {
      ReadSize(stream, 3, endedLine);
    } else if (token == "LUT_1D_SIZE") {
      ReadSize(stream, 1, endedLine);
    } else if (token == "DOMAIN_MIN" || token == "DOMAIN_MAX") {
      float* domain = token == "DOMAIN_MIN" ? fDomainMin : fDomainMax;
      // Values that are absent or unreadable leave the earlier ones, at first 0 and 1, in place.
      for (int c = 0; c < 3 && !endedLine; ++c) {
        float v = 0;
        if (!(stream >> v)) break;
        domain[c] = v;
      }
      stream.clear();
      SkipLine(stream, endedLine);
    } else {
      if (!AllOf(token, ".-")) BadLUT();
      if (fDimension == -1) BadLUT();  // data before any size
      stream.clear();
      stream.seekg(start);
      MakeShapers();
      ReadTable(stream);
      return;
    }
  }
}

void ChrelLUTParserCube::ReadTable(std::istream& stream) {
  const uint64_t count = TableByteSize() / 2;
  const uint64_t s = uint64_t(fSize);
  for (uint64_t i = 0; i < count; ++i) {
    double v = 0;
    // Written as a negated range test so that NaN is refused too.
    if (!(stream >> v) || !(v >= 0.0 && v <= 1.0)) BadLUT();
    const auto sample = uint16_t(v * 65535.0 + 0.5);
    if (fDimension == 1) {
      fTable[i] = sample;
      continue;
    }
    // Rows list red fastest; the grid has its first input slowest.
    const uint64_t row = i / 3, channel = i % 3;
    // With two points per axis, the second row (row 1) has r = 1, g = 0, b = 0 and goes to sample
    // 12, the start of node (1, 0, 0). In a 1-D table the samples remain red, green, blue triplets
    // in file order.
    const uint64_t r = row % s, g = row / s % s, b = row / (s * s);
    fTable[((r * s + g) * s + b) * 3 + channel] = sample;
  }
}

// A known format code wins over the extension, so "x.cube" with the 3DL code gets the 3DL reader.
ChrelLUTParser* ChrelMakeLUTParser(ChrelGlobals* context,
                                   const std::string& path, uint32_t format) {
  if (format == kChrelLUTFormat3dl) return new ChrelLUTParser3dl(context);
  if (format == kChrelLUTFormatCube) return new ChrelLUTParserCube(context);
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return nullptr;
  std::string extension = path.substr(dot + 1);
  for (char& ch : extension)
    ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (extension == "3DL") return new ChrelLUTParser3dl(context);
  if (extension == "CUBE") return new ChrelLUTParserCube(context);
  return nullptr;
}

ChrelProfileBytes ChrelMakeLUTProfileFromStream(
    ChrelGlobals* context, ChrelLUTParser& parser, std::istream& stream,
    const std::string& name, CDescriptionMLUCTag* description) {
  parser.Parse(stream);
  if (parser.fDimension != 1 && parser.fDimension != 3) BadLUT();
  CLutTag lut(context, ChrelFourCC("mAB "), 3, 3, ChrelFourCC("A2B0"));
  const std::vector<uint8_t> identity = CurveElement(nullptr, 0);
  // Declared outside the branches, so the buffers handed to the lut stay valid until the link has
  // been made.
  std::vector<uint8_t> curves[3];
  if (parser.fDimension == 3) {
    if (parser.fSize >= 256) BadLUT();
    for (int c = 0; c < 3; ++c) {
      curves[c] = CurveElement(parser.fShaper[c], parser.fShaperCount);
      lut.SetACurve(c, curves[c].data(), uint32_t(curves[c].size()));
      lut.SetBCurve(c, identity.data(), uint32_t(identity.size()));
    }
    lut.SetCLUT(parser.fGridPoints, 2, parser.fTable);
  } else {
    // A lut of B curves alone: one curve per output channel.
    const uint32_t n = uint32_t(parser.fSize);
    std::vector<uint16_t> entries(n);
    for (int c = 0; c < 3; ++c) {
      // Takes one channel out of the interleaved triplets and swaps it to big-endian, since the
      // table is in host order and a curve element is not.
      for (uint32_t i = 0; i < n; ++i)
        entries[i] = BigEndian(parser.fTable[3 * size_t(i) + c]);
      curves[c] = CurveElement(entries.data(), n);
      lut.SetBCurve(c, curves[c].data(), uint32_t(curves[c].size()));
    }
  }
  std::unique_ptr<CDescriptionMLUCTag> named;
  if (!description) {
    named = std::make_unique<CDescriptionMLUCTag>(context, name.c_str());
    description = named.get();
  }
  return ChrelMakeDeviceLink(context, kChrelSpaceRGB, kChrelSpaceRGB, lut,
                             description);
}

ChrelProfileBytes ChrelMakeLUTProfile(ChrelGlobals* context,
                                      const std::string& path, uint32_t format,
                                      CDescriptionMLUCTag* description) {
  std::unique_ptr<ChrelLUTParser> parser(
      ChrelMakeLUTParser(context, path, format));
  if (!parser) BadLUT();
  // Binary mode keeps stream positions equal to byte offsets, which the parsers rely on when they
  // rewind, and leaves CR for the token reader to handle.
  std::ifstream file(path, std::ios::binary);
  if (!file) ThrowChrelException(kChrelFileNotFound);
  return ChrelMakeLUTProfileFromStream(context, *parser, file, FileName(path),
                                       description);
}

}  // namespace chrel

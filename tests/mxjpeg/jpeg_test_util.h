// Helpers of the codec's tests: our decoder through the flat interface,
// libjpeg-turbo and libpng as references, and a small builder of JPEG
// streams byte by byte for the cases no encoder writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mxjpeg/decoder/content_handler.h"
#include "mxjpeg/mxjpeg.h"

namespace mxtest {

using Bytes = std::vector<uint8_t>;

// A file of the shared test data, or empty when it is missing.
std::string JpegDataPath(const char* name);
Bytes ReadFile(const std::string& path);
// True when the data folder is there. For the tests that also run on
// streams of their own: under CI its absence fails the test.
bool SharedDataPresent();

// Interleaved 8-bit pixels.
struct Image {
  int width = 0, height = 0, planes = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y, int p) const {
    return pixels[(size_t(y) * width + x) * planes + p];
  }
  uint8_t& At(int x, int y, int p) {
    return pixels[(size_t(y) * width + x) * planes + p];
  }
};

Image MakeImage(int width, int height, int planes);
// A smooth pattern with some texture, the same for a given seed.
Image PatternImage(int width, int height, int planes, uint32_t seed = 1);

struct Decoded {
  int32_t status = 0;
  MXJPEGHeader header = {};
  Image image;
};

struct DecodeSettings {
  int32_t outputSpace = MXJPEGColorSpaceUnknown;
  bool eighth = false;
  bool tolerant = false;
};

// A decoder over bytes with the default options (or the 1/8 scale); null
// when it cannot be made.
MXJPEGDecoder* OpenDecoder(const Bytes& jpeg, uint8_t continueOnWarning = 0,
                           MXJPEGWarningHandler* handler = nullptr,
                           bool eighth = false);

// A band's content pointed at its rows of a whole interleaved image.
void PointAtBand(Image& image, const MXJPEGRect& rect, MXJPEGImageContent* out);

// Header, then the whole image into one buffer through ReadContent.
Decoded Decode(const Bytes& jpeg, const DecodeSettings& settings = {});

// libjpeg-turbo, accurate integer IDCT; replication upsampling unless fancy.
Image ReferenceDecode(const Bytes& jpeg, bool fancy = false, int scaleDenom = 1,
                      bool cmyk = false);
// The same with every choice spelled out: four components read as YCCK,
// and the warnings counted (not printed) into *warnings.
struct ReferenceDecodeOptions {
  bool fancy = false;
  int scaleDenom = 1;
  bool cmyk = false;
  bool fourAsYCCK = false;
  int* warnings = nullptr;
};
Image ReferenceDecodeWith(const Bytes& jpeg,
                          const ReferenceDecodeOptions& options);

// Quantised blocks of each component on its block grid, natural order.
struct Coefficients {
  int components = 0;
  std::vector<int> across, down;  // blocks of each component
  std::vector<std::vector<std::array<int16_t, 64>>> blocks;
  const std::array<int16_t, 64>& Block(int c, int t, int m) const {
    return blocks[c][size_t(m) * across[c] + t];
  }
};
Coefficients ReferenceCoefficients(const Bytes& jpeg);

// Blocks our decoder hands its content handler, placed on the MCU grid
// (across and down are the grid's blocks). Status in *status.
Coefficients OurCoefficients(const Bytes& jpeg, int32_t* status);

// Every block of every component equals libjpeg-turbo's, as a test
// expectation.
void ExpectCoefficientsAsReference(const Bytes& jpeg);

struct EncodeSettings {
  int quality = 90;
  std::vector<std::pair<int, int>> sampling;  // per component; empty: 2x2
  bool progressive = false;
  int restartInterval = 0;  // in MCUs
  bool scanPerComponent = false;
  bool optimize = false;
  bool app14 = true;     // the reference encoder's own APP14 for CMYK
  bool baseline = true;  // false lets low qualities keep 16-bit tables
  // Tables of one's own (natural order, used unscaled) in place of the
  // quality's, the table of each component, and the fast integer DCT.
  const uint16_t* tables[2] = {};
  std::vector<int> tableOfComponent;
  bool fastDCT = false;
  bool ycck = false;  // four planes coded as YCCK rather than CMYK
  struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
  };
  std::vector<Scan> script;  // a scan script of one's own
};
// Grey (1 plane), RGB (3) or CMYK (4, stored as CMYK) by libjpeg-turbo.
Bytes ReferenceEncode(const Image& image, const EncodeSettings& settings = {});

Image ReadPNG(const std::string& path);
// A binary P6 file of maxval 255; empty when it is not one.
Image ReadPPM(const std::string& path);

// Largest and mean absolute difference over every sample.
struct Difference {
  int max = 0;
  double mean = 0;
};
Difference Compare(const Image& a, const Image& b);
// Our decode against libjpeg-turbo's: every sample within 4, except at the
// pixels `saturated` names, within 16: libjpeg-turbo clamps luma before its
// colour conversion, ours converts the unclamped samples.
void ExpectWithinReference(const Image& ours, const Image& ref,
                           const std::function<bool(int x, int y)>& saturated);
double PSNR(const Image& a, const Image& b);

// Byte-level stream building.
struct StreamBuilder {
  Bytes bytes;
  void Marker(uint8_t code) {
    bytes.push_back(0xFF);
    bytes.push_back(code);
  }
  void Segment(uint8_t code, const Bytes& body);
  void Append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
};

// Entropy-coded bits with 0xFF stuffing, padded with 1-bits.
class BitWriter {
 public:
  void Put(uint32_t bits, int count);
  Bytes Finish();

 private:
  Bytes out_;
  uint32_t acc_ = 0;
  int n_ = 0;
};

// A DHT body for one table.
Bytes HuffmanBody(int tableClass, int id, const std::array<uint8_t, 16>& counts,
                  const Bytes& symbols);
// A DQT body for one 8-bit table of one value.
Bytes FlatQuantBody(int id, uint8_t value);
// An SOF body: precision 8, size, and (id, hv, tq) per component.
Bytes FrameBody(int width, int height,
                const std::vector<std::array<uint8_t, 3>>& components);
// An SOS body: (id, tables) per component, Ss, Se, AhAl.
Bytes ScanBody(const std::vector<std::pair<uint8_t, uint8_t>>& components,
               uint8_t ss, uint8_t se, uint8_t ahal);

// A grey baseline stream whose every block is flat at level 128 + dc / 8
// (DC difference coded with size 0 after the first block): the smallest
// stream the marker tests can splice. `beforeScan` goes before SOS.
Bytes TinyGray(int width, int height, const Bytes& beforeScan = {});

// The offset of the first marker `code` (0xFF code), or npos.
size_t FindMarker(const Bytes& jpeg, uint8_t code);
Bytes Insert(const Bytes& jpeg, size_t at, const Bytes& more);

// Records the blocks handed to Block, in arrival order per component.
class BlockRecorder : public MXJPEG::DefaultDecodeContentHandler {
 public:
  std::vector<std::vector<std::array<int16_t, 64>>> blocks =
      std::vector<std::vector<std::array<int16_t, 64>>>(4);
  int frameComponents = 0;
  int h[4] = {}, v[4] = {};
  void FrameHeader(uint16_t, uint16_t, const MXJPEG::FrameComponentRecord* c,
                   uint8_t count) override {
    frameComponents = count;
    for (int i = 0; i < count; ++i) {
      h[i] = c[i].h;
      v[i] = c[i].v;
    }
  }
  void Block(const int16_t* coefficients, uint8_t component, int32_t) override {
    std::array<int16_t, 64> b;
    for (int k = 0; k < 64; ++k) b[k] = coefficients[k];
    blocks[component].push_back(b);
  }
};

// A reader over bytes that counts its calls.
struct CountingReader {
  const Bytes* bytes = nullptr;
  size_t position = 0;
  int reads = 0, skips = 0;
  MXJPEGReader Record();
};

}  // namespace mxtest

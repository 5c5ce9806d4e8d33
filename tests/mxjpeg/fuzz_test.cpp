// Cut and bit-flipped copies of real streams give status codes only: no
// crash, no hang, no reads or writes outside their buffers (the sanitizers
// watch the last).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "jpeg_test_util.h"
#include "mxjpeg/memory_reader.h"
#include "test_env.h"

namespace mxtest {
namespace fuzz_test {

// One band of the size the decoder announces, reused for every band.
struct BandSink {
  std::vector<uint8_t> band;
  int32_t width = 0;
};

// The width is widened to size_t before the multiplication, and each factor is raised to at least
// 1, so even an empty band has four bytes behind the plane pointers. A band 17 wide and 16 high
// takes 17 * 16 * 4 = 1088 bytes.
bool SinkBegin(void* u, int32_t bandHeight, int32_t width) {
  auto* s = static_cast<BandSink*>(u);
  s->width = width;
  s->band.assign(size_t(std::max(width, 1)) * std::max(bandHeight, 1) * 4, 0);
  return true;
}

// Each rectangle gets the start of the band whatever its position, so later content overwrites
// earlier content. The size check only records a failure and carries on.
bool SinkGet(void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
  auto* s = static_cast<BandSink*>(u);
  EXPECT_LE(size_t(rect.width) * rect.height * 4, s->band.size());
  *out = {};
  for (int p = 0; p < 4; ++p) out->planes[p] = s->band.data() + p;
  out->columnStep = 4;
  // Rows are packed to the rectangle's own width, not the band's, so the rectangle spans just the
  // bytes that were checked above.
  out->rowStep = rect.width * 4;
  out->planeCount = 4;
  return true;
}

// Gives the first status that isn't zero, or the status of the content. Once a decoder exists it
// is released on success and failure alike.
int32_t DecodeAnyhow(const Bytes& jpeg, bool tolerant, bool eighth,
                     int32_t space) {
  MXJPEGDecoder* decoder = OpenDecoder(jpeg, tolerant ? 1 : 0, nullptr, eighth);
  if (!decoder) return MXJPEGErrorNoMemory;
  MXJPEGHeader header;
  int32_t status = MXJPEGDecoderReadHeader(decoder, nullptr, &header);
  if (!status) {
    BandSink sink;
    // There is no put callback here: the samples land in the band and are dropped, since only the
    // status matters.
    status = MXJPEGDecoderReadTiledContent(
        decoder, space, {&sink, SinkBegin, SinkGet, nullptr, nullptr});
  }
  MXJPEGDecoderRelease(decoder);
  return status;
}

// The codes a decode may end with, 0 being success. The rotation test also accepts -101, which is
// left out here so that a plain decode giving it fails.
const std::set<int32_t>& KnownCodes() {
  static const std::set<int32_t> codes = {
      0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -102, -103, -300, -301, -350};
  return codes;
}

// The two streams encoded here are added even without the shared files, so the list is never
// empty. They bring in progressive scans with restarts, and four components of unequal sampling.
std::vector<Bytes> Streams() {
  std::vector<Bytes> streams;
  if (SharedDataPresent())
    for (const char* name :
         {"jpg-size-16x16.jpg", "jpg-size-17x17.jpg", "jpg-size-1x1.jpg",
          "jpg-gray.jpg", "jpg-progressive.jpg", "restarts.jpg", "testorig.jpg",
          "testorig_422_ifast_opt.jpg"})
      streams.push_back(ReadFile(JpegDataPath(name)));
  EncodeSettings progressive;
  progressive.progressive = true;
  progressive.restartInterval = 2;
  streams.push_back(ReferenceEncode(PatternImage(40, 24, 3), progressive));
  EncodeSettings cmyk;
  cmyk.sampling = {{2, 1}, {1, 1}, {1, 1}, {2, 1}};
  streams.push_back(ReferenceEncode(PatternImage(24, 16, 4), cmyk));
  return streams;
}

class Fuzz : public CodecTest {};

TEST_F(Fuzz, CutCopiesGiveStatusCodesOnly) {
  MX_REQUIRE_SHARED_DATA();
  std::mt19937 rng(11);
  for (const Bytes& jpeg : Streams()) {
    for (int i = 0; i < 200; ++i) {
      // The first hundred cuts step through the stream in hundredths, from empty at i = 0 to half
      // at 50 and 99% at 99. The rest are random. No copy is whole, because the remainder is below
      // the size.
      const size_t length =
          i < 100 ? size_t(i) * jpeg.size() / 100 : rng() % jpeg.size();
      const Bytes cut(jpeg.begin(), jpeg.begin() + long(length));
      for (bool tolerant : {false, true}) {
        const int32_t status =
            DecodeAnyhow(cut, tolerant, i % 7 == 0, MXJPEGColorSpaceUnknown);
        ASSERT_TRUE(KnownCodes().count(status)) << status;
      }
    }
  }
}

TEST_F(Fuzz, FlippedBitsGiveStatusCodesOnly) {
  MX_REQUIRE_SHARED_DATA();
  std::mt19937 rng(5);
  const int32_t spaces[] = {MXJPEGColorSpaceUnknown, MXJPEGColorSpaceRGB,
                            MXJPEGColorSpaceFillRGB};
  for (const Bytes& jpeg : Streams()) {
    for (int i = 0; i < 300; ++i) {
      Bytes flipped = jpeg;
      // One to four flips. The same bit may be drawn twice, which restores it, so a copy can come
      // out undamaged.
      const int flips = 1 + int(rng() % 4);
      for (int f = 0; f < flips; ++f)
        flipped[rng() % flipped.size()] ^= uint8_t(1u << (rng() % 8));
      // The periods 2, 5 and 3 share no factor, so every 30 copies go through each combination of
      // tolerance, scale and colour space once, and 300 copies do so ten times.
      const int32_t status =
          DecodeAnyhow(flipped, i % 2 == 1, i % 5 == 0, spaces[i % 3]);
      ASSERT_TRUE(KnownCodes().count(status)) << status;
    }
  }
}

// Bytes of every value in the header segments, one at a time.
TEST_F(Fuzz, EveryValueOfEveryHeaderByteGivesAStatusCode) {
  MX_REQUIRE_SHARED_DATA();
  const Bytes jpeg = ReadFile(JpegDataPath("jpg-progressive.jpg"));
  const size_t sos = FindMarker(jpeg, 0xDA);
  // Starting at 2 keeps the SOI marker whole. An SOS segment for three components is 14 bytes
  // long: marker 2, length 2, count 1, selectors 6 and spectral parameters 3.
  for (size_t at = 2; at < sos + 14 && at < jpeg.size(); ++at) {
    for (int value : {0x00, 0x01, 0x0F, 0x10, 0x44, 0x7F, 0x80, 0xFE, 0xFF}) {
      Bytes changed = jpeg;
      changed[at] = uint8_t(value);
      // Tolerance follows the position, so one byte sees all nine values under the same setting.
      const int32_t status =
          DecodeAnyhow(changed, at % 2 == 0, false, MXJPEGColorSpaceUnknown);
      ASSERT_TRUE(KnownCodes().count(status)) << status << " at " << at;
    }
  }
}

// The rotation reads the same bytes: damaged streams give status codes,
// and whatever it writes with success decodes.
TEST_F(Fuzz, DamagedStreamsRotateToStatusCodesOnly) {
  MX_REQUIRE_SHARED_DATA();
  std::mt19937 rng(23);
  for (const Bytes& jpeg : Streams()) {
    for (int i = 0; i < 300; ++i) {
      Bytes damaged = jpeg;
      if (i % 3 == 0) {
        // Every third copy is cut, possibly to nothing; the others keep their length and have bits
        // flipped.
        damaged.resize(rng() % jpeg.size());
      } else {
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
          damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
      }
      // The state points into the damaged copy, which has to outlive the rotation.
      MXJPEG::MemoryReaderState state{damaged.data(), uint32_t(damaged.size()),
                                      0};
      Bytes out;
      MXJPEGWriter writer = {
          &out,
          [](void* u, const uint8_t* data, int32_t length, int32_t) {
            auto* o = static_cast<Bytes*>(u);
            o->insert(o->end(), data, data + length);
            return length;
          },
          nullptr};
      MXJPEGRotateOptions options;
      MXJPEGRotateOptionsInitDefault(&options);
      options.rotation = i % 4;
      // Mode 2 falls on flipped copies only, as cut ones have i % 3 == 0. Together with the four
      // rotations the pattern repeats every 12 copies.
      options.encodeOptions.mode = i % 3 == 1 ? 2 : 0;
      const int32_t status =
          MXJPEGRotateImage(MXJPEG::MakeMemoryReader(&state), writer, options);
      ASSERT_TRUE(KnownCodes().count(status) || status == -101) << status;
      if (status == 0) {
        // The output is decoded without tolerance, so a rotation that reports success must have
        // written a stream that passes the strict decoder.
        EXPECT_EQ(DecodeAnyhow(out, false, false, MXJPEGColorSpaceUnknown), 0);
      }
    }
  }
}

// A decoder over bytes reads them in place; the same bytes through the
// memory reader must give the same status and every band alike.
struct Outcome {
  int32_t status = 0;
  // The 64-bit FNV-1a offset basis. The digest depends on the order of the bytes as well as their
  // values.
  uint64_t digest = 1469598103934665603ull;
  // Both fields count: two decodes that fail with the same status must also have put out the same
  // samples before failing.
  bool operator==(const Outcome&) const = default;
};

// The band sink that folds each written band into a digest.
struct DigestSink {
  BandSink band;
  Outcome* outcome;
};

bool DigestBegin(void* u, int32_t bandHeight, int32_t width) {
  return SinkBegin(&static_cast<DigestSink*>(u)->band, bandHeight, width);
}

bool DigestGet(void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
  return SinkGet(&static_cast<DigestSink*>(u)->band, rect, out);
}

// Plane 0 starts at the first byte of the interleaved pixels, so running over width * 4 bytes
// covers all four planes. A row 16 wide folds in 64 bytes.
bool DigestPut(void* u, MXJPEGRect rect, MXJPEGImageContent content) {
  uint64_t& h = static_cast<DigestSink*>(u)->outcome->digest;
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width * 4; ++x)
      h = (h ^ content.planes[0][y * content.rowStep + x]) * 1099511628211ull;
  return true;
}

// The two ways differ only in how the decoder is created. In place, the decoder reads the caller's
// bytes directly, so they must stay unchanged until the release.
Outcome DecodeEitherWay(const Bytes& jpeg, bool inPlace, bool tolerant) {
  MXJPEGDecodeOptions options;
  MXJPEGDecodeOptionsInitDefault(&options);
  MXJPEG::MemoryReaderState state{jpeg.data(), uint32_t(jpeg.size()), 0};
  const MXJPEGReader reader = MXJPEG::MakeMemoryReader(&state);
  MXJPEGDecoder* decoder = nullptr;
  Outcome o;
  o.status =
      inPlace
          ? MXJPEGDecoderCreateUsingData(jpeg.data(), uint32_t(jpeg.size()),
                                         options, tolerant, nullptr, &decoder)
          : MXJPEGDecoderCreate(reader, options, tolerant, nullptr, &decoder);
  // A failed creation returns with the digest still at its starting value, and there is nothing to
  // release.
  if (o.status) return o;
  MXJPEGHeader header;
  o.status = MXJPEGDecoderReadHeader(decoder, nullptr, &header);
  if (!o.status) {
    DigestSink sink{{}, &o};
    o.status = MXJPEGDecoderReadTiledContent(
        decoder, MXJPEGColorSpaceFillRGB,
        {&sink, DigestBegin, DigestGet, DigestPut, nullptr});
  }
  MXJPEGDecoderRelease(decoder);
  return o;
}

TEST_F(Fuzz, DamagedStreamsDecodeAlikeInPlaceAndThroughTheReader) {
  MX_REQUIRE_SHARED_DATA();
  std::mt19937 rng(31);
  for (const Bytes& jpeg : Streams()) {
    for (int i = 0; i < 120; ++i) {
      Bytes damaged = jpeg;
      // A third of the copies stay undamaged, a third are cut and a third have flipped bits. As
      // tolerance alternates, each kind is decoded 20 times per stream under either setting.
      if (i % 3 == 1) {
        damaged.resize(rng() % jpeg.size());
      } else if (i % 3 == 2) {
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
          damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
      }
      const bool tolerant = i % 2 == 0;
      ASSERT_EQ(DecodeEitherWay(damaged, true, tolerant),
                DecodeEitherWay(damaged, false, tolerant))
          << i;
    }
  }
}

}  // namespace fuzz_test
}  // namespace mxtest

/*
 * Tests the lossless JPEG encoder and decoder against each other and against streams whose bits
 * the tests state themselves. LjpegWriter emits markers and entropy bits by hand, and
 * EncodeWithPredictor uses it to cover predictors 0 to 7 and restarts; Encode runs the library's
 * encoder. Decoded rows arrive in a CollectingSpooler, whose samples are compared with the source
 * image. Other tests feed broken headers, cut data and sample files, and ExpectSameDecodeBothWays
 * checks that a stream held in memory and one that must be refilled give equal results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "tests/outside_data.h"
#include "tiff_test_util.h"

using twtest::ErrorOf;

namespace lossless_jpeg_test {

// Gathers the decoder's output. The count passed to Spool is in bytes, two per sample, and the
// samples are copied, so the decoder may reuse its buffer. Tests that look at rows rely on one
// Spool call per image row.
class CollectingSpooler : public dng_spooler {
 public:
  void Spool(const void* data, uint32_t count) override {
    const uint16_t* p = static_cast<const uint16_t*>(data);
    samples.insert(samples.end(), p, p + count / 2);
    ++rows;
  }
  std::vector<uint16_t> samples;
  uint32_t rows = 0;
};

// Accepts a decoded size from 0 to the largest 64-bit number, so the size check cannot be what
// fails. With bug16 the decoder expects 16 extra bits after category 16.
std::vector<uint16_t> Decode(const std::vector<uint8_t>& bytes,
                             bool bug16 = false) {
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  CollectingSpooler spooler;
  DecodeLosslessJpegStream(s, spooler, 0, ~uint64_t(0), bug16);
  return spooler.samples;
}

// The category is the number of bits in the magnitude: 0 gives 0, 5 and -5 give 3, and -32768
// gives 16.
uint32_t CategoryOf(int32_t diff) {
  uint32_t m = uint32_t(diff < 0 ? -diff : diff);
  uint32_t c = 0;
  while (m) {
    ++c;
    m >>= 1;
  }
  return c;
}

// Lossless JPEG written by hand. Its "flat" tables give category c the
// 5-bit code c, so every bit of the scan is stated by the test.
class LjpegWriter {
 public:
  std::vector<uint8_t> out;

  void Byte(uint32_t b) { out.push_back(uint8_t(b)); }
  void Marker(uint32_t m) {
    Byte(0xFF);
    Byte(m);
  }
  // High byte first. Byte keeps the low eight bits, so no masking is needed here.
  void U16(uint32_t x) {
    Byte(x >> 8);
    Byte(x);
  }

  void Sof(uint32_t precision, uint32_t rows, uint32_t cols,
           const std::vector<uint8_t>& sampling, uint32_t marker = 0xC3) {
    Marker(marker);
    // The segment length counts its own two bytes but not the marker: 2 + 1 + 2 + 2 + 1 = 8, plus
    // three bytes per component.
    U16(8 + 3 * uint32_t(sampling.size()));
    Byte(precision);
    U16(rows);
    U16(cols);
    Byte(uint32_t(sampling.size()));
    for (size_t i = 0; i < sampling.size(); ++i) {
      // Components are numbered from 1, which Sos repeats. The sampling byte holds the horizontal
      // factor in its high half and the vertical one in its low half, so 0x21 is two across and
      // one down.
      Byte(uint32_t(i) + 1);
      Byte(sampling[i]);
      Byte(0);
    }
  }
  void Dht(uint32_t table, const std::vector<uint8_t>& bits16,
           const std::vector<uint8_t>& values) {
    Marker(0xC4);
    // Two length bytes, one table number and 16 counts come before the symbols.
    U16(2 + 1 + 16 + uint32_t(values.size()));
    Byte(table);
    for (uint8_t b : bits16) Byte(b);
    for (uint8_t v : values) Byte(v);
  }
  // Puts the symbols in the group of 5-bit codes. Codes of one length count up from zero, so
  // symbol 3 gets 00011. Five bits leave room for 32 codes, enough for the 17 categories and for
  // the extra symbol one test adds.
  void FlatDht(uint32_t table, uint32_t symbols = 17) {
    std::vector<uint8_t> bits(16, 0);
    bits[4] = uint8_t(symbols);
    std::vector<uint8_t> values;
    for (uint32_t i = 0; i < symbols; ++i) values.push_back(uint8_t(i));
    Dht(table, bits, values);
  }
  void Dri(uint32_t interval) {
    Marker(0xDD);
    U16(4);
    U16(interval);
  }
  // Component i uses Huffman table i, written in the high half of its selector byte, so callers
  // must define as many tables as there are components.
  void Sos(uint32_t comps, uint32_t psv, uint32_t pt = 0) {
    Marker(0xDA);
    U16(6 + 2 * comps);
    Byte(comps);
    for (uint32_t i = 0; i < comps; ++i) {
      Byte(i + 1);
      Byte(i << 4);
    }
    Byte(psv);
    Byte(0);
    Byte(pt);
  }

  // Scan bits, most significant first, with 0xFF stuffing.
  void Bits(uint32_t value, uint32_t n) {
    // Bits above n are ignored, which lets Diff pass negative numbers cast to unsigned.
    for (uint32_t i = n; i-- > 0;) {
      fAcc = (fAcc << 1) | ((value >> i) & 1);
      if (++fCount == 8) {
        Byte(fAcc);
        // A zero after a data byte of 0xFF keeps the decoder from taking it for a marker.
        if (fAcc == 0xFF) Byte(0);
        fAcc = 0;
        fCount = 0;
      }
    }
  }
  // Writes the category and then that many low bits, with 1 subtracted from negative values. For
  // -5 the category is 3 and the bits are those of -6, 010; +5 gives 101. Category 16 normally
  // stands alone because -32768 is the one 16-bit difference it can mean. With extra16 it is
  // followed by -32768 + 65535 = 0x7FFF.
  void Diff(int32_t diff, bool extra16 = false) {
    const uint32_t c = CategoryOf(diff);
    Bits(c, 5);
    if (c >= 1 && c <= 15) Bits(uint32_t(diff < 0 ? diff - 1 : diff), c);
    if (c == 16 && extra16) Bits(uint32_t(diff < 0 ? diff + 65535 : diff), 16);
  }
  // Fills the last byte with ones. Going through Bits means a byte that becomes 0xFF this way is
  // stuffed as well.
  void Align() {
    while (fCount) Bits(1, 1);
  }
  // Markers must start on a byte boundary, hence the alignment. Returns the index in out of the
  // marker's second byte, so that a test can replace the restart number; n must be 0 to 7.
  size_t Rst(uint32_t n) {
    Align();
    Marker(0xD0 + n);
    return out.size() - 1;
  }
  void Eoi() {
    Align();
    Marker(0xD9);
  }

 private:
  // Bits waiting for a full byte, and how many there are. Between calls the count is below 8.
  uint32_t fAcc = 0;
  uint32_t fCount = 0;
};

struct Image {
  uint32_t rows, cols, comps, precision;
  std::vector<uint16_t> samples;  // interleaved
};

// The same arguments give the same image, because the generator is seeded and its sequence is
// fixed by the C++ standard.
Image RandomImage(uint32_t rows, uint32_t cols, uint32_t comps,
                  uint32_t precision, uint32_t seed) {
  std::mt19937 rng(seed);
  Image im{rows, cols, comps, precision, {}};
  const uint32_t max = (1u << precision) - 1;
  // A smooth ramp with noise, so differences span many categories.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t k = 0; k < comps; ++k) {
        // Noise that passes the maximum wraps to small values: with 8 bits, 250 + 10 becomes 4.
        // Such jumps add large differences to the small ones.
        const uint32_t base = (r * 37 + c * 11 + k * 1000) % (max + 1);
        im.samples.push_back(uint16_t((base + rng() % 64) & max));
      }
  return im;
}

// Predicts every sample the way the decoder does and writes the image with
// the given predictor, restarting every `restartRows` rows.
LjpegWriter EncodeWithPredictor(const Image& im, uint32_t psv,
                                uint32_t restartRows = 0,
                                std::vector<size_t>* restarts = nullptr) {
  LjpegWriter w;
  w.Marker(0xD8);
  w.Sof(im.precision, im.rows, im.cols, std::vector<uint8_t>(im.comps, 0x11));
  for (uint32_t k = 0; k < im.comps; ++k) w.FlatDht(k);
  // The interval counts pixels, not samples, so the number of components does not enter.
  if (restartRows) w.Dri(restartRows * im.cols);
  w.Sos(im.comps, psv);

  const uint32_t n = im.cols * im.comps;
  // Addresses a row as a flat list of n samples, in which the same component of the left neighbour
  // lies comps places back.
  auto at = [&](uint32_t r, uint32_t i) -> int32_t {
    return im.samples[r * n + i];
  };
  uint32_t restart = 0;
  for (uint32_t r = 0; r < im.rows; ++r) {
    // True for a row that starts prediction afresh: the first one, and the one after a restart
    // marker. Such a row must not refer to the row above.
    bool first = r == 0;
    if (restartRows && r && r % restartRows == 0) {
      const size_t pos = w.Rst(restart);
      if (restarts) restarts->push_back(pos);
      // Restart numbers run from 0 to 7 and then start again.
      restart = (restart + 1) & 7;
      first = true;
    }
    for (uint32_t i = 0; i < n; ++i) {
      int32_t pred;
      // The first pixel of a row has no left neighbour, so whatever the predictor it uses the
      // sample above, or half the range on a fresh row: 128 for 8 bits, 32768 for 16.
      if (i < im.comps) {
        pred = first ? int32_t(1u << (im.precision - 1)) : at(r - 1, i);
      } else if (first) {
        // With no row above, the rest of a fresh row uses the left neighbour for any predictor.
        pred = at(r, i - im.comps);
      } else {
        // Left, above, and above left, all of the same component.
        const int32_t ra = at(r, i - im.comps), rb = at(r - 1, i),
                      rc = at(r - 1, i - im.comps);
        switch (psv) {
          case 0:
            pred = 0;
            break;
          case 1:
            pred = ra;
            break;
          case 2:
            pred = rb;
            break;
          case 3:
            pred = rc;
            break;
          case 4:
            pred = ra + rb - rc;
            break;
          case 5:
            pred = ra + ((rb - rc) >> 1);
            break;
          case 6:
            pred = rb + ((ra - rc) >> 1);
            break;
          default:
            pred = (ra + rb) >> 1;
            break;
        }
      }
      // Differences are taken modulo 65536, and the decoder's sum wraps the same way. A sample of
      // 65535 predicted as 0 is written as -1, which keeps the category at 16 or below even where
      // a predictor leaves the 16-bit range.
      w.Diff(int16_t(uint16_t(at(r, i) - pred)));
    }
  }
  w.Eoi();
  return w;
}

// The two step arguments are in samples: a whole row, then one pixel.
std::vector<uint8_t> Encode(const Image& im) {
  dng_memory_stream s(DefaultMemoryAllocator());
  EncodeLosslessJpegStream(im.samples.data(), im.rows, im.cols, im.comps,
                           im.precision, int32_t(im.cols * im.comps),
                           int32_t(im.comps), s);
  // Flushed before asking for the length, so that bytes still in the write buffer are counted and
  // can be read back.
  s.FlushWriteBuffer();
  std::vector<uint8_t> bytes(s.TotalLength());
  s.SeekForReading(0);
  s.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The first DHT segment's counts and symbols.
void FirstTable(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& bits,
                std::vector<uint8_t>& values) {
  // From the marker, two marker bytes, two length bytes and the table number put the counts at
  // offset 5 and the symbols at 21. Results go out through parameters because FAIL can be used
  // only in a function that returns void.
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC4) {
      bits.assign(bytes.begin() + i + 5, bytes.begin() + i + 21);
      uint32_t count = 0;
      for (uint8_t b : bits) count += b;
      values.assign(bytes.begin() + i + 21, bytes.begin() + i + 21 + count);
      return;
    }
  }
  FAIL() << "no DHT";
}

// The seed differs for each combination, so no two share their noise sequence.
TEST(DngLosslessJpeg, EncoderRoundTrips) {
  for (uint32_t comps = 1; comps <= 4; ++comps) {
    for (uint32_t bits : {8u, 10u, 12u, 14u, 16u}) {
      const Image im = RandomImage(9, 13, comps, bits, comps * 100 + bits);
      EXPECT_EQ(Decode(Encode(im)), im.samples) << comps << " x " << bits;
    }
  }
}

// Predictor 8 is absent because its scan is packed differently; it has a test of its own.
TEST(DngLosslessJpeg, EveryPredictorDecodes) {
  for (uint32_t psv = 0; psv <= 7; ++psv) {
    for (uint32_t comps : {1u, 3u}) {
      for (uint32_t bits : {8u, 16u}) {
        const Image im = RandomImage(6, 7, comps, bits, psv * 10 + comps);
        EXPECT_EQ(Decode(EncodeWithPredictor(im, psv).out), im.samples)
            << "psv " << psv << ", " << comps << " x " << bits;
      }
    }
  }
}

TEST(DngLosslessJpeg, EncoderTablesAndBits) {
  // All samples at the first prediction: only category 0.
  const Image flat{2, 2, 1, 16, {32768, 32768, 32768, 32768}};
  std::vector<uint8_t> bits, values;
  const std::vector<uint8_t> bytes = Encode(flat);
  FirstTable(bytes, bits, values);
  // 32768 is half of the 16-bit range, so the four differences are 0 and the table needs a single
  // symbol.
  EXPECT_EQ(values, std::vector<uint8_t>{0});
  EXPECT_EQ(Decode(bytes), flat.samples);

  // -1 is the bit 0 and +1 the bit 1: code 0, bit 0, code 0, bit 1, then
  // the padding ones.
  const Image pm{1, 2, 1, 8, {127, 128}};
  // At 8 bits the first prediction is 128, so 127 is -1 and the following 128 is +1. Category 1 is
  // the only one in use and has the one-bit code 0. The bits 0001 and four padding ones make 0x1F,
  // directly before the end marker.
  const std::vector<uint8_t> signs = Encode(pm);
  ASSERT_GE(signs.size(), 3u);
  EXPECT_EQ(signs[signs.size() - 3], 0x1F);
  EXPECT_EQ(signs[signs.size() - 2], 0xFF);
  EXPECT_EQ(signs[signs.size() - 1], 0xD9);
  EXPECT_EQ(Decode(signs), pm.samples);
}

TEST(DngLosslessJpeg, EncoderFallsBackWhenCodesGrowTooLong) {
  // Category c occurs 2^c times: with the reserved symbol the optimal code
  // is a chain 17 deep.
  std::vector<int32_t> diffs;
  for (uint32_t c = 0; c <= 16; ++c) {
    // The smallest positive difference of each category, 2^(c - 1); category 16 has just -32768.
    const int32_t diff = c == 0 ? 0 : c == 16 ? -32768 : int32_t(1u << (c - 1));
    diffs.insert(diffs.end(), size_t(1) << c, diff);
  }
  Image im{3, 43691, 1, 16, {}};
  // The counts add up to 131071 and the image has 3 x 43691 = 131073 samples, so two more zero
  // differences fill it.
  diffs.resize(size_t(im.rows) * im.cols, 0);
  im.samples.resize(diffs.size());
  for (uint32_t r = 0; r < im.rows; ++r) {
    for (uint32_t c = 0; c < im.cols; ++c) {
      const size_t i = size_t(r) * im.cols + c;
      // Follows the encoder's prediction (left, above in the first column, 32768 at the start), so
      // that the encoder meets exactly the differences chosen above. The cast wraps modulo 65536.
      const int32_t pred = c   ? im.samples[i - 1]
                           : r ? im.samples[i - im.cols]
                               : 32768;
      im.samples[i] = uint16_t(pred + diffs[i]);
    }
  }
  const std::vector<uint8_t> bytes = Encode(im);
  std::vector<uint8_t> bits, values;
  FirstTable(bytes, bits, values);
  EXPECT_EQ(values.size(), 17u);
  // Index l counts codes of l + 1 bits, so no code is longer than 5 bits. That is also the
  // shortest even code for 17 symbols, since 4 bits give only 16.
  for (size_t l = 5; l < 16; ++l) EXPECT_EQ(bits[l], 0) << l + 1;
  EXPECT_EQ(Decode(bytes), im.samples);
}

// The builders write a stream up to its fault, and the loop below adds the same tail to each.
TEST(DngLosslessJpeg, MalformedHeaders) {
  struct Case {
    const char* name;
    void (*build)(LjpegWriter&);
  };
  const Case cases[] = {
      {"no SOI", [](LjpegWriter& w) { w.Marker(0xD9); }},
      {"table number 4",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(4);
       }},
      {"too many symbols",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         // Sixteen lengths of 17 codes make 272 symbols, more than the 256 values a byte can name.
         w.Dht(0, std::vector<uint8_t>(16, 17), std::vector<uint8_t>(272, 0));
       }},
      {"precision 1",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.Sof(1, 2, 2, {0x11});
       }},
      {"precision 17",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.Sof(17, 2, 2, {0x11});
       }},
      {"progressive frame",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.Sof(8, 2, 2, {0x11}, 0xC2);
       }},
      {"zero width",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.Sof(8, 2, 0, {0x11});
       }},
      {"subsampled",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(0);
         // A single component with a factor of two has no other component to be sampled against.
         w.Sof(8, 2, 2, {0x21});
         w.Sos(1, 1);
       }},
      {"undefined table",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.Sof(8, 2, 2, {0x11});
         w.Sos(1, 1);
       }},
      {"unknown scan component",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(0);
         // Table 1 is defined so that the missing table is not the fault; the scan names component
         // 2, which the frame lacks.
         w.FlatDht(1);
         w.Sof(8, 2, 2, {0x11});
         w.Sos(2, 1);
       }},
      {"not a prefix code",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         std::vector<uint8_t> bits(16, 0);
         // Three codes of one bit, where only 0 and 1 exist.
         bits[0] = 3;
         w.Dht(0, bits, {0, 1, 2});
         w.Sof(8, 2, 2, {0x11});
         w.Sos(1, 1);
       }},
      {"point transform at precision",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(0);
         w.Sof(8, 2, 2, {0x11});
         // Shifting 8-bit samples by 8 would leave no bits of them.
         w.Sos(1, 1, 8);
       }},
      {"predictor 8, odd width",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(0);
         // The width is 3 because predictor 8 codes its differences in pairs.
         w.Sof(16, 2, 3, {0x11});
         w.Sos(1, 8);
       }},
      {"predictor 9",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(0);
         // An even width, so that the predictor number is what gets refused.
         w.Sof(16, 2, 2, {0x11});
         w.Sos(1, 9);
       }},
      {"restart inside a row",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.FlatDht(0);
         // An interval of one pixel would restart in the middle of a row two pixels wide.
         w.Dri(1);
         w.Sof(16, 2, 2, {0x11});
         w.Sos(1, 1);
       }},
      {"DRI length",
       [](LjpegWriter& w) {
         w.Marker(0xD8);
         w.Marker(0xDD);
         // The segment really is five bytes long, so it agrees with its length field; the length
         // itself is wrong for a restart interval.
         w.U16(5);
         w.U16(1);
         w.Byte(0);
       }},
  };
  for (const Case& c : cases) {
    LjpegWriter w;
    c.build(w);
    // Gives the decoder bytes to read after the header. Plain lack of data is reported as
    // dng_error_past_end elsewhere, so a malformed error here points at the header.
    for (int i = 0; i < 16; ++i) w.Byte(0);
    w.Marker(0xD9);
    EXPECT_EQ(ErrorOf([&] { Decode(w.out); }), dng_error_malformed) << c.name;
  }
}

TEST(DngLosslessJpeg, DecodedSizeMustFitTheCaller) {
  const Image im = RandomImage(3, 4, 2, 12, 1);
  const std::vector<uint8_t> bytes = Encode(im);
  // Rows x columns x components x two bytes: 48. The limits are a minimum and a maximum in bytes,
  // both inclusive, so a minimum of 49 is refused and 47 and 48 pass.
  const uint64_t size = 3 * 4 * 2 * 2;
  for (uint64_t lo : {size - 1, size, size + 1}) {
    dng_stream s(bytes.data(), uint32_t(bytes.size()));
    CollectingSpooler spooler;
    const int32_t error =
        ErrorOf([&] { DecodeLosslessJpegStream(s, spooler, lo, size, false); });
    EXPECT_EQ(error, lo <= size ? 0 : dng_error_malformed);
  }
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  CollectingSpooler spooler;
  EXPECT_EQ(ErrorOf([&] {
              DecodeLosslessJpegStream(s, spooler, 0, size - 1, false);
            }),
            dng_error_malformed);
  // A frame over the maximum must be refused before the first row reaches the caller.
  EXPECT_EQ(spooler.rows, 0u);
}

TEST(DngLosslessJpeg, CategoriesAboveSixteenAreRejected) {
  LjpegWriter w;
  w.Marker(0xD8);
  w.FlatDht(0, 18);  // also defines symbol 17
  w.Sof(16, 1, 2, {0x11});
  w.Sos(1, 1);
  w.Bits(17, 5);
  // Enough bits for a decoder that tried to read a value, so the category is at fault and not a
  // lack of data.
  w.Bits(0, 16);
  w.Eoi();
  EXPECT_EQ(ErrorOf([&] { Decode(w.out); }), dng_error_malformed);
}

TEST(DngLosslessJpeg, Category16WithAndWithoutExtraBits) {
  // Samples 0, 0: the first difference is -32768 (category 16).
  for (bool extra : {false, true}) {
    LjpegWriter w;
    w.Marker(0xD8);
    w.FlatDht(0);
    w.Sof(16, 1, 2, {0x11});
    w.Sos(1, 1);
    // The first prediction is 32768, so this difference gives 0, and the zero that follows repeats
    // it.
    w.Diff(-32768, extra);
    w.Diff(0);
    w.Eoi();
    EXPECT_EQ(Decode(w.out, extra), (std::vector<uint16_t>{0, 0})) << extra;
    // The wrong setting reads 16 bits too many or too few, and the samples come out different.
    EXPECT_NE(Decode(w.out, !extra), (std::vector<uint16_t>{0, 0})) << extra;
  }
}

TEST(DngLosslessJpeg, RestartMarkersMustComeInOrder) {
  const Image im = RandomImage(4, 3, 1, 16, 7);
  std::vector<size_t> restarts;
  LjpegWriter w = EncodeWithPredictor(im, 6, 1, &restarts);
  // Four rows with a restart after each give three markers, 0xD0 to 0xD2, none after the last row.
  ASSERT_EQ(restarts.size(), 3u);
  EXPECT_EQ(Decode(w.out), im.samples);

  std::vector<uint8_t> wrong = w.out;
  ASSERT_EQ(wrong[restarts[2]], 0xD2);
  wrong[restarts[2]] = 0xD3;
  EXPECT_EQ(ErrorOf([&] { Decode(wrong); }), dng_error_malformed);
}

TEST(DngLosslessJpeg, ChromaSubsampledVariants) {
  // 4:2:2, one row of four pixels: Y, U and V tables 0, 1 and 2.
  {
    LjpegWriter w;
    w.Marker(0xD8);
    for (uint32_t t = 0; t < 3; ++t) w.FlatDht(t);
    w.Sof(15, 1, 4, {0x21, 0x11, 0x11});
    w.Sos(3, 1);
    // A group is two Y, one U and one V. At 15 bits predictions start at 16384, so Y goes 16385,
    // 16387 and U and V are 16394 and 16374. The second group continues from there: Y 16390,
    // 16394, U 16414, V 16354. Both pixels of a group receive its U and V.
    for (int32_t d : {1, 2, 10, -10, 3, 4, 20, -20}) w.Diff(d);
    w.Eoi();
    EXPECT_EQ(Decode(w.out), (std::vector<uint16_t>{
                                 16385, 16394, 16374, 16387, 16394, 16374,
                                 16390, 16414, 16354, 16394, 16414, 16354}));
  }
  // 4:2:0, two rows of two pixels share one U and V.
  {
    LjpegWriter w;
    w.Marker(0xD8);
    for (uint32_t t = 0; t < 3; ++t) w.FlatDht(t);
    w.Sof(15, 2, 2, {0x22, 0x11, 0x11});
    w.Sos(3, 1);
    // Four Y differences come first, row by row, each adding to the one before: 16385 and 16386
    // above, 16387 and 16388 below. U and V follow once for the block.
    for (int32_t d : {1, 1, 1, 1, 5, -5}) w.Diff(d);
    w.Eoi();
    EXPECT_EQ(Decode(w.out), (std::vector<uint16_t>{
                                 16385, 16389, 16379, 16386, 16389, 16379,
                                 16387, 16389, 16379, 16388, 16389, 16379}));
  }
}

TEST(DngLosslessJpeg, Predictor8UsesWordPacking) {
  // Categories first, then their bits, packed into little-endian words.
  uint64_t acc = 0;
  uint32_t n = 0;
  // Appends the low bits of v below those already there, so the first field ends up highest.
  auto put = [&](uint32_t v, uint32_t bits) {
    acc = (acc << bits) | (v & ((1u << bits) - 1));
    n += bits;
  };
  put(2, 5);        // category of +3
  put(16, 5);       // category 16: its 16 bits are read too
  put(3, 2);        // +3
  put(0x7FFF, 16);  // -32768
  // 5 + 5 + 2 + 16 = 28 bits, moved to the top of the word: 0x1437FFF0.
  const uint32_t word = uint32_t(acc << (32 - n));

  LjpegWriter w;
  w.Marker(0xD8);
  w.FlatDht(0);
  w.Sof(16, 1, 2, {0x11});
  w.Sos(1, 8);
  // Lowest byte first: F0 FF 37 14. The 0xFF is followed by 0x37 and no stuffed zero, unlike the
  // other predictors' scans.
  for (int i = 0; i < 4; ++i) w.Byte(word >> (8 * i));
  for (int i = 0; i < 4; ++i) w.Byte(0);
  w.Marker(0xD9);
  // Both samples start from 32768: 32768 + 3 and 32768 - 32768. Predicting the second from its
  // left neighbour would give 3 instead of 0.
  EXPECT_EQ(Decode(w.out), (std::vector<uint16_t>{32771, 0}));
}

TEST(DngLosslessJpeg, SampleFiles) {
  struct Case {
    const char* file;
    uint32_t rows, cols, comps;
    // Position of the pixel that is compared, with one expected value per component.
    uint32_t row, col;
    std::vector<uint16_t> value;
  };
  const Case cases[] = {
      {"1px.ljp", 1, 1, 1, 0, 0, {0}},
      {"2dht.ljp", 288, 384, 3, 22, 56, {150, 67, 166}},
      {"gray8.ljp", 535, 800, 1, 418, 478, {211}},
      {"gray16.ljp", 535, 800, 1, 418, 478, {54227}},
      {"rgb24.ljp", 535, 800, 3, 418, 478, {226, 209, 190}},
      {"dng0.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng1.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng2.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng3.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng4.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng5.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng6.ljp", 256, 256, 1, 111, 75, {51200}},
      {"dng7.ljp", 256, 256, 1, 111, 75, {51200}},
      {"linearraw.ljp", 378, 504, 3, 20, 30, {114, 212, 88}},
  };
  const std::string dir = std::string(TW_SHARED_DATA_DIR) + "/ljpeg/";
  TW_REQUIRE_FILE(dir + "1px.ljp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir + c.file, std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    dng_stream s(bytes.data(), uint32_t(bytes.size()));
    CollectingSpooler spooler;
    const uint64_t size = uint64_t(c.rows) * c.cols * c.comps * 2;
    // Minimum and maximum are the same number, so the decoded size has to match the listed
    // dimensions exactly.
    DecodeLosslessJpegStream(s, spooler, size, size, false);
    EXPECT_EQ(spooler.rows, c.rows);
    // Must hold before the indexing below, which would otherwise run past the vector.
    ASSERT_EQ(spooler.samples.size(), size / 2);
    for (uint32_t k = 0; k < c.comps; ++k) {
      EXPECT_EQ(spooler.samples[(size_t(c.row) * c.cols + c.col) * c.comps + k],
                c.value[k]);
    }
  }
}

TEST(DngLosslessJpeg, DataThatEndsEarlyFailsInsteadOfFillingRows) {
  // A 256 x 256 frame whose entropy data stop after one row: the rest
  // would decode from zero fill past the end marker.
  LjpegWriter w;
  w.Marker(0xD8);
  w.Sof(16, 256, 256, {0x11});
  w.FlatDht(0);
  w.Sos(1, 1);
  for (int i = 0; i < 256; ++i) w.Diff(0);
  w.Eoi();
  dng_stream s(w.out.data(), uint32_t(w.out.size()));
  CollectingSpooler spooler;
  EXPECT_EQ(ErrorOf([&] {
              DecodeLosslessJpegStream(s, spooler, 0, ~uint64_t(0), false);
            }),
            dng_error_malformed);
  // Some rows may be handed over before the shortage is noticed, but not the whole frame.
  EXPECT_LT(spooler.rows, 256u);

  // The same frame with all its rows decodes, though its last code ends
  // a few bits before the marker.
  LjpegWriter whole;
  whole.Marker(0xD8);
  whole.Sof(16, 256, 256, {0x11});
  whole.FlatDht(0);
  whole.Sos(1, 1);
  // The mixture of 5-bit and 6-bit differences shifts the codes against the byte boundaries.
  for (int i = 0; i < 256 * 256; ++i) whole.Diff(i % 7 == 0 ? 1 : 0);
  whole.Eoi();
  EXPECT_EQ(Decode(whole.out).size(), 256u * 256u);
}

// Serves its bytes a few at a time, so the decoder cannot see the whole
// stream in memory and must refill its own window.
class TrickleStream : public dng_stream {
 public:
  // The cast gives the null pointer a type, so that the constructor taking a sniffer is chosen.
  // The bytes are held by reference and must outlive the stream.
  explicit TrickleStream(const std::vector<uint8_t>& bytes)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), 16),
        fBytes(bytes) {}

 protected:
  uint64_t QueryLength() override { return fBytes.size(); }
  void ReadAt(void* data, uint32_t count, uint64_t offset) override {
    // The sum is done in 64 bits, so a large offset cannot wrap below the size. Throwing as a
    // stream does at its end matters because error codes are compared with those of the memory
    // stream.
    if (offset + count > fBytes.size()) ThrowEndOfFile();
    std::memcpy(data, fBytes.data() + offset, count);
  }

 private:
  const std::vector<uint8_t>& fBytes;
};

struct Decoded {
  std::vector<uint16_t> samples;
  uint64_t position = 0;
  // Zero means that decoding succeeded.
  int32_t error = 0;
};

// Keeps the samples delivered before a failure, so that partial output can be compared too.
Decoded DecodeFrom(dng_stream& s, bool bug16 = false) {
  Decoded d;
  CollectingSpooler spooler;
  d.error = ErrorOf(
      [&] { DecodeLosslessJpegStream(s, spooler, 0, ~uint64_t(0), bug16); });
  d.samples = spooler.samples;
  d.position = s.Position();
  return d;
}

// The same bytes through memory and through a trickling stream.
void ExpectSameDecodeBothWays(const std::vector<uint8_t>& bytes,
                              const std::vector<uint16_t>* expected,
                              bool bug16 = false) {
  dng_stream memory(bytes.data(), uint32_t(bytes.size()));
  TrickleStream trickle(bytes);
  // Shows that this stream offers no pointer to its bytes; otherwise both decodes could take the
  // same route and the comparison would prove nothing.
  ASSERT_EQ(trickle.Data(), nullptr);
  const Decoded a = DecodeFrom(memory, bug16);
  const Decoded b = DecodeFrom(trickle, bug16);
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.samples, b.samples);
  // The end position is compared for successful decodes only; where a failure leaves the stream is
  // left open.
  if (a.error == 0) {
    EXPECT_EQ(a.position, b.position);
  }
  // Callers pass null for data that cannot decode; then the two ways only have to agree with each
  // other.
  if (expected) {
    EXPECT_EQ(a.error, 0);
    EXPECT_EQ(a.samples, *expected);
  }
}

TEST(DngLosslessJpeg, StreamsNotHeldInMemoryDecodeTheSame) {
  // Larger than the first window, with many stuffed 0xFF bytes; with
  // restarts; every predictor; and data that end early.
  const Image big = RandomImage(120, 300, 2, 16, 11);
  ExpectSameDecodeBothWays(Encode(big), &big.samples);

  const Image im = RandomImage(9, 20, 3, 16, 5);
  std::vector<size_t> restarts;
  // Nine rows with a restart every two, then every three, so that markers also turn up in the
  // refilled stream.
  ExpectSameDecodeBothWays(EncodeWithPredictor(im, 1, 2, &restarts).out,
                           &im.samples);
  ExpectSameDecodeBothWays(EncodeWithPredictor(im, 4, 3, &restarts).out,
                           &im.samples);
  for (uint32_t psv = 0; psv <= 7; ++psv) {
    SCOPED_TRACE(psv);
    ExpectSameDecodeBothWays(EncodeWithPredictor(im, psv).out, &im.samples);
  }

  std::vector<uint8_t> cut = Encode(big);
  // Half the stream has no end marker, so the decoder runs out of bytes and reports
  // dng_error_past_end. Data that stop at an end marker too early are malformed instead.
  cut.resize(cut.size() / 2);
  ExpectSameDecodeBothWays(cut, nullptr);
  dng_stream s(cut.data(), uint32_t(cut.size()));
  EXPECT_EQ(DecodeFrom(s).error, dng_error_past_end);
}

TEST(DngLosslessJpeg, CodesLongerThanTheLookupAndWideDifferences) {
  // Rare categories get codes of 12 to 16 bits, common small ones short
  // codes; differences of every width.
  std::mt19937 rng(3);
  Image im{40, 500, 1, 16, {}};
  im.samples.resize(size_t(im.rows) * im.cols);
  for (size_t i = 0; i < im.samples.size(); ++i) {
    // Category c with odds 2^-(c + 1): a deep chain of code lengths.
    const uint32_t category =
        std::min<uint32_t>(16, uint32_t(__builtin_ctz(rng() | (1u << 20))));
    int32_t diff = 0;
    if (category == 16) {
      diff = -32768;
    } else if (category) {
      // Picks a magnitude with exactly that many bits: category 3 gives 4 to 7.
      diff = int32_t(1u << (category - 1)) +
             int32_t(rng() % (1u << (category - 1)));
      if (rng() & 1) diff = -diff;
    }
    const size_t col = i % im.cols;
    // The encoder's own prediction again, so that the differences it codes are the ones drawn
    // here.
    const int32_t pred = col ? im.samples[i - 1]
                         : i ? im.samples[i - im.cols]
                             : 32768;
    im.samples[i] = uint16_t(pred + diff);
  }
  const std::vector<uint8_t> bytes = Encode(im);
  std::vector<uint8_t> bits, values;
  FirstTable(bytes, bits, values);
  uint32_t longCodes = 0;
  // Index 11 stands for 12-bit codes and 15 for 16-bit ones. Without any of these the test would
  // not reach the long codes it is about.
  for (size_t l = 11; l < 16; ++l) longCodes += bits[l];
  EXPECT_GT(longCodes, 0u);
  ExpectSameDecodeBothWays(bytes, &im.samples);
}

TEST(DngLosslessJpeg, EndPositionIsWhereTheDataStop) {
  // A valid stream leaves the stream no further than its end marker.
  const Image im = RandomImage(16, 16, 1, 16, 2);
  const std::vector<uint8_t> bytes = Encode(im);
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  const Decoded d = DecodeFrom(s);
  ASSERT_EQ(d.error, 0);
  // The end marker starts at size - 2. The position may not pass it, and must lie fewer than 10
  // bytes before it, so whatever the decoder has read ahead is not left consumed.
  EXPECT_LE(d.position, bytes.size() - 2);
  EXPECT_GT(d.position, bytes.size() - 12);
}

}  // namespace lossless_jpeg_test

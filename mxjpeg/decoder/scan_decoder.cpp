// Entropy decoding of DCTDecoder: the bit reader, sequential blocks and
// MCUs, restarts, and progressive scans into the whole-image buffers.
#include <algorithm>
#include <cstring>

#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/zigzag.h"

namespace MXJPEG {

void DCTDecoder::ResetBits() {
  fBits = 0;
  fBitCount = 0;
  fPhantom = 0;
  fMarker = -1;
}

uint8_t DCTDecoder::FetchCareful() {
  if (fMarker >= 0) return 0;
  if (!fIn.Ensure(3)) {
    fPhantom += 8;
    return 0;
  }
  const uint8_t* p = fIn.Position();
  if (p[0] != 0xFF) {
    fIn.Advance(1);
    return p[0];
  }
  if (p[1] == 0x00) {
    fIn.Advance(2);
    return 0xFF;
  }
  fMarker = (p[1] >= 0xD0 && p[1] <= 0xD7) ? p[1] - 0xD0 : 0;
  return 0;
}

void DCTDecoder::FillCareful() {
  if (fBitCount > 56) return;
  // The bytes the loop below would take, at once when none of the next
  // eight is 0xFF and each of them has two more after it (so that no fetch
  // would have met the end).
  if (fMarker < 0 && fIn.Remaining() >= 10) {
    uint64_t word;
    std::memcpy(&word, fIn.Position(), 8);
    word = __builtin_bswap64(word);
    const uint64_t ones = ~word;
    if (((ones - 0x0101010101010101ull) & ~ones & 0x8080808080808080ull) == 0) {
      const int32_t n = (64 - fBitCount) >> 3;
      fBits |= (word >> (64 - 8 * n)) << (64 - 8 * n - fBitCount);
      fBitCount += 8 * n;
      fIn.Advance(n);
      return;
    }
  }
  while (fBitCount <= 56) {
    fBits |= uint64_t(FetchCareful()) << (56 - fBitCount);
    fBitCount += 8;
  }
}

// Tops bits up to at least 57 valid bits from the buffered input. At least
// kFastBlockBytes are buffered, all that a block can read: no end tests. A
// marker is not passed: its 0xFF repeats until the block ends.
inline void DCTDecoder::FillFastInto(uint64_t& bits, int32_t& count) {
  const uint8_t* p = fIn.Position();
  // Whole bytes that fit; all at once when none of the next eight is 0xFF.
  const int32_t room = (63 - count) >> 3;
  if (room <= 0) return;
  uint64_t word;
  std::memcpy(&word, p, 8);
  word = __builtin_bswap64(word);  // the stream is big-endian
  const uint64_t ones = ~word;
  if (((ones - 0x0101010101010101ull) & ~ones & 0x8080808080808080ull) == 0) {
    bits |= (word >> (64 - 8 * room)) << (64 - 8 * room - count);
    count += 8 * room;
    fIn.Advance(room);
    return;
  }
  const uint8_t* start = p;
  while (count <= 56) {
    const uint8_t b = *p;
    if (b != 0xFF)
      ++p;
    else if (p[1] == 0x00)
      p += 2;
    bits |= uint64_t(b) << (56 - count);
    count += 8;
  }
  fIn.Advance(int32_t(p - start));
}

void DCTDecoder::FillFast() { FillFastInto(fBits, fBitCount); }

int32_t DCTDecoder::ReceiveExtend(int size) {
  if (size == 0) return 0;
  const int32_t v = int32_t(PeekBits(size));
  Consume(size);
  return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

int32_t DCTDecoder::DecodeSymbol(const DecoderHuffmanTable& table) {
  const DecoderHuffmanLookupEntry& e = table.lookup[PeekBits(8)];
  if (e.length > 0 && e.length <= 8) {
    Consume(e.length);
    return e.symbol;
  }
  int length = 0;
  const int32_t symbol = table.Search(PeekBits(16), 9, &length);
  if (symbol < 0) {
    Record(MXJPEGErrorHuffmanTable);
    return 0;
  }
  Consume(length);
  return symbol;
}

int32_t DCTDecoder::SearchSymbol(const DecoderHuffmanTable& table) {
  int length = 0;
  const int32_t symbol =
      table.Search(PeekBits(16), std::max<int>(1, table.shortest), &length);
  if (symbol < 0) return 0;
  Consume(length);
  return symbol;
}

int32_t DCTDecoder::DecodeSequentialBlock(int16_t* block, ScanComponent& sc) {
  return fFast ? DecodeBlock<true>(block, sc) : DecodeBlock<false>(block, sc);
}

// The bit buffer lives in locals for the block: the hottest loop of the
// decoder.
template <bool kFast>
int32_t DCTDecoder::DecodeBlock(int16_t* block, ScanComponent& sc) {
  uint64_t bits = fBits;
  int32_t count = fBitCount;
  auto fill = [&] {
    if constexpr (kFast) {
      FillFastInto(bits, count);
    } else {
      fBits = bits;
      fBitCount = count;
      FillCareful();
      bits = fBits;
      count = fBitCount;
    }
  };
  auto peek = [&](int n) { return uint32_t(bits >> (64 - n)); };
  auto consume = [&](int n) {
    bits <<= n;
    count -= n;
  };

  // One symbol with its magnitude bits: the wide lookup, or the per-length
  // search for a longer code. The value comes out extended without a
  // branch (a set first magnitude bit means a positive value). False for
  // a code the table does not have.
  auto decode = [&](const DecoderHuffmanTable& table, bool ac, int32_t* run,
                    int32_t* size, int32_t* value) {
    uint32_t e = table.wide[peek(kWideLookupBits)];
    if (e == 0) [[unlikely]] {
      // A longer code with its magnitude may take 31 bits.
      if (count < 31) fill();
      int length = 0;
      const int32_t symbol =
          table.Search(peek(16), kWideLookupBits + 1, &length);
      if (symbol < 0) return false;
      e = ac ? WideLookup::Make(length, symbol & 15, symbol >> 4)
             : WideLookup::Make(length, symbol, 0);
    }
    const uint64_t magnitude = bits << WideLookup::CodeLength(e);
    const int32_t s = int32_t(WideLookup::Size(e));
    const int64_t positive = int64_t(magnitude) >> 63;
    const int32_t raw = int32_t((magnitude >> 1) >> (63 - s));
    *value = raw + (~int32_t(positive) & (1 - (1 << s)));
    *size = s;
    *run = int32_t(WideLookup::Run(e));
    consume(int(WideLookup::Total(e)));
    return true;
  };

  fill();
  int32_t run = 0, size = 0, diff = 0;
  if (!decode(*sc.dc, false, &run, &size, &diff)) {
    Record(MXJPEGErrorHuffmanTable);
    diff = 0;
  }
  sc.predictor = int16_t(uint16_t(sc.predictor) + uint16_t(diff));
  block[0] = sc.predictor;

  const DecoderHuffmanTable& ac = *sc.ac;
  int32_t k = 1;
  while (k < 64) {
    // A code of the wide lookup takes at most 10 bits and its magnitude 15.
    if (count < kWideLookupBits + 15) fill();
    int32_t value = 0;
    if (!decode(ac, true, &run, &size, &value)) {
      fBits = bits;
      fBitCount = count;
      if (!ReportWarning(MXJPEGWarningBadHuffmanCode)) return -1;
      break;  // taken as the end of the block
    }
    if ((run | size) == 0) break;  // end of block
    // A zero size is a run of sixteen zeros (or, outside the standard, of
    // run + 1).
    k += run;
    if (k > 63) break;
    block[kZigZag[k++]] = int16_t(value);
  }
  fBits = bits;
  fBitCount = count;
  if (RanPastEnd() && !ReportWarning(MXJPEGWarningPrematureEnd)) return -1;
  if (fStatus) return -1;
  return k;
}

int32_t DCTDecoder::ReadRestartMarker() {
  fMarker = -1;
  if (!fIn.Ensure(2)) return -1;
  const uint8_t* p = fIn.Position();
  if (p[0] != 0xFF || p[1] < 0xD0 || p[1] > 0xD7) return -1;
  fIn.Advance(2);
  return p[1] & 7;
}

bool DCTDecoder::RestartIfDue() {
  if (!fRestartInterval || --fRestartsLeft > 0) return true;
  fRestartsLeft = fRestartInterval;
  ResetBits();
  if (ReadRestartMarker() < 0) return false;
  for (ScanComponent& sc : fScan) sc.predictor = 0;
  fEOBRun = 0;
  return true;
}

bool DCTDecoder::DecodeSequentialMCUs(const MCUArea& area, int32_t n) {
  for (int32_t i = 0; i < fScanCount; ++i) {
    const ScanComponent& sc = fScan[i];
    for (int32_t by = 0; by < sc.v; ++by)
      std::memset(area.coefficients[i] + size_t(by) * area.blocksPerRow[i] * 64,
                  0, size_t(n) * sc.h * 64 * sizeof(int16_t));
  }
  for (int32_t m = 0; m < n; ++m) {
    for (int32_t i = 0; i < fScanCount; ++i) {
      ScanComponent& sc = fScan[i];
      for (int32_t by = 0; by < sc.v; ++by) {
        for (int32_t bx = 0; bx < sc.h; ++bx) {
          const int32_t index = by * area.blocksPerRow[i] + m * sc.h + bx;
          int16_t* block = area.coefficients[i] + size_t(index) * 64;
          int32_t count = 1;
          // After a missing restart marker the rest of the scan is zeros.
          if (!fScanFinished) {
            ChooseFetch();
            count = DecodeSequentialBlock(block, sc);
            if (count < 0) return false;
          }
          area.counts[i][index] = uint8_t(std::min(count, 64));
          if (fNotifyBlocks) {
            int16_t zz[64];
            for (int k = 0; k < 64; ++k) zz[k] = block[kZigZag[k]];
            fHandler->ZigZagBlock(zz, sc.index, 1);
          }
        }
      }
    }
    if (!fScanFinished && !RestartIfDue()) fScanFinished = true;
  }
  return true;
}

int16_t* DCTDecoder::BufferBlock(int32_t component, int32_t t,
                                 int32_t m) const {
  const int32_t h = fComponents[component].h, v = fComponents[component].v;
  const int64_t index =
      (t % h) + ((m % v) + (int64_t(m / v) * fMCUsAcross + t / h) * v) * h;
  return fBuffers[component].data + index * 64;
}

void DCTDecoder::DecodeProgressiveScan() {
  if (fSs == 0)
    DecodeProgressiveDC();
  else
    DecodeProgressiveAC();
  fScanFinished = true;
}

void DCTDecoder::DecodeProgressiveDC() {
  const bool refine = fAh != 0;
  const int32_t scale = 1 << fAl;
  auto block = [&](ScanComponent& sc, int16_t* coef) {
    ChooseFetch();
    Fill();
    if (refine) {
      const int32_t bit = int32_t(PeekBits(1));
      Consume(1);
      coef[0] = int16_t(coef[0] + bit * scale);
    } else {
      const int32_t s = DecodeSymbol(*sc.dc);
      const int32_t diff = ReceiveExtend(s & 15);
      sc.predictor = int16_t(uint16_t(sc.predictor) + uint16_t(diff));
      coef[0] = int16_t(sc.predictor * scale);
    }
    return !(RanPastEnd() && !ReportWarning(MXJPEGWarningPrematureEnd)) &&
           !fStatus;
  };
  if (fScanCount == 1) {
    ScanComponent& sc = fScan[0];
    const Component& c = fComponents[sc.index];
    const int32_t across = (fWidth * c.h + 8 * fMaxH - 1) / (8 * fMaxH);
    const int32_t down = (fHeight * c.v + 8 * fMaxV - 1) / (8 * fMaxV);
    for (int32_t m = 0; m < down; ++m)
      for (int32_t t = 0; t < across; ++t) {
        if (!block(sc, BufferBlock(sc.index, t, m))) return;
        if (!RestartIfDue()) return;
      }
    return;
  }
  for (int32_t r = 0; r < fMCUsDown; ++r)
    for (int32_t col = 0; col < fMCUsAcross; ++col) {
      for (int32_t i = 0; i < fScanCount; ++i) {
        ScanComponent& sc = fScan[i];
        const Component& c = fComponents[sc.index];
        for (int32_t y = 0; y < c.v; ++y)
          for (int32_t x = 0; x < c.h; ++x)
            if (!block(sc, BufferBlock(sc.index, col * c.h + x, r * c.v + y)))
              return;
      }
      if (!RestartIfDue()) return;
    }
}

void DCTDecoder::DecodeACFirst(int16_t* coef) {
  if (fEOBRun > 0) {
    --fEOBRun;
    return;
  }
  const DecoderHuffmanTable& ac = *fScan[0].ac;
  const int32_t scale = 1 << fAl;
  for (int32_t k = fSs; k <= fSe;) {
    Fill();
    const int32_t rs = SearchSymbol(ac);
    const int32_t r = rs >> 4, s = rs & 15;
    if (s != 0 || r == 15) {
      if (k + r > fSe) break;
      k += r;
      coef[kZigZag[k]] = int16_t(ReceiveExtend(s) * scale);
      ++k;
    } else {
      // EOBn: this block and 2^r + bits - 2 more end here.
      fEOBRun = (1 << r) + int32_t(r ? PeekBits(r) : 0) - 1;
      Consume(r);
      break;
    }
  }
}

void DCTDecoder::DecodeACRefine(int16_t* coef) {
  const DecoderHuffmanTable& ac = *fScan[0].ac;
  const int32_t p1 = 1 << fAl, m1 = -p1;
  auto correct = [&](int16_t* c) {
    Fill();
    const int32_t bit = int32_t(PeekBits(1));
    Consume(1);
    if (bit) *c = int16_t(*c + (*c >= 0 ? p1 : m1));
  };
  int32_t k = fSs;
  if (fEOBRun == 0) {
    for (; k <= fSe; ++k) {
      Fill();
      const int32_t rs = SearchSymbol(ac);
      int32_t r = rs >> 4;
      int32_t value = 0;
      if (rs & 15) {
        const int32_t bit = int32_t(PeekBits(1));
        Consume(1);
        value = bit ? p1 : m1;
      } else if (r != 15) {
        fEOBRun = (1 << r) + int32_t(r ? PeekBits(r) : 0);
        Consume(r);
        break;
      }
      // Zero runs count only zero coefficients; the others met on the way
      // take a correction bit.
      for (; k <= fSe; ++k) {
        int16_t* c = coef + kZigZag[k];
        if (*c != 0) {
          correct(c);
        } else if (--r < 0) {
          break;
        }
      }
      if (value && k <= fSe) coef[kZigZag[k]] = int16_t(value);
    }
  }
  if (fEOBRun > 0) {
    for (; k <= fSe; ++k) {
      int16_t* c = coef + kZigZag[k];
      if (*c != 0) correct(c);
    }
    --fEOBRun;
  }
}

void DCTDecoder::DecodeProgressiveAC() {
  ScanComponent& sc = fScan[0];
  const Component& c = fComponents[sc.index];
  const int32_t across = (fWidth + 8 * (fMaxH / c.h) - 1) / (8 * (fMaxH / c.h));
  const int32_t down = (fHeight + 8 * (fMaxV / c.v) - 1) / (8 * (fMaxV / c.v));
  for (int32_t m = 0; m < down; ++m)
    for (int32_t t = 0; t < across; ++t) {
      ChooseFetch();
      int16_t* block = BufferBlock(sc.index, t, m);
      if (fAh == 0)
        DecodeACFirst(block);
      else
        DecodeACRefine(block);
      if (RanPastEnd() && !ReportWarning(MXJPEGWarningPrematureEnd)) return;
      if (fStatus || !RestartIfDue()) return;
    }
}

void DCTDecoder::DecodeSequentialIntoBuffers(uint32_t flags) {
  (void)flags;  // the buffered output after the last scan honours them
  const bool single = fScanCount == 1;
  int32_t rows = fMCUsDown, n = fMCUsAcross;
  if (single) {
    const Component& c = fComponents[fScan[0].index];
    n = (fWidth * c.h + 8 * fMaxH - 1) / (8 * fMaxH);
    rows = (fHeight * c.v + 8 * fMaxV - 1) / (8 * fMaxV);
  }
  // One row of MCUs (of blocks in a one-component scan) at a time.
  Area coefficients[4], counts[4];
  MCUArea area = {};
  for (int32_t i = 0; i < fScanCount; ++i) {
    const int32_t per = n * fScan[i].h;
    const uint64_t blocks = uint64_t(per) * fScan[i].v;
    if (!coefficients[i].Make(blocks * 64) || !counts[i].Make(blocks)) {
      Record(MXJPEGErrorNoMemory);
      return;
    }
    area.coefficients[i] = coefficients[i].data;
    area.counts[i] = reinterpret_cast<uint8_t*>(counts[i].data);
    area.blocksPerRow[i] = per;
  }
  const int32_t bandRows = single ? fComponents[fScan[0].index].v : 1;
  if (!WriterBegin(8 * fMaxV, fWidth)) {
    Record(MXJPEGErrorClientAbort);
    WriterEnd();
    return;
  }
  int32_t row = 0;
  for (int32_t band = 0; band < fMCUsDown && !fStatus; ++band) {
    const MXJPEGRect rect = BandRect(band);
    if (!WriterGetContent(rect)) {
      Record(MXJPEGErrorClientAbort);
      break;
    }
    for (int32_t j = 0; j < bandRows && row < rows; ++j, ++row) {
      if (!DecodeSequentialMCUs(area, n)) {
        fStatus = MXJPEGErrorScanData;
        break;
      }
      for (int32_t i = 0; i < fScanCount; ++i) {
        const ScanComponent& sc = fScan[i];
        const Component& c = fComponents[sc.index];
        for (int32_t by = 0; by < sc.v; ++by)
          for (int32_t b = 0; b < area.blocksPerRow[i]; ++b) {
            const int16_t* block = area.coefficients[i] +
                                   (size_t(by) * area.blocksPerRow[i] + b) * 64;
            // Block b of this row: its grid column and row.
            const int32_t t = b;
            const int32_t m = single ? row : row * c.v + by;
            std::memcpy(BufferBlock(sc.index, t, m), block,
                        64 * sizeof(int16_t));
          }
      }
    }
    if (fStatus) break;
    if (!WriterPutContent(rect)) {
      Record(MXJPEGErrorClientAbort);
      break;
    }
  }
  WriterEnd();
}

}  // namespace MXJPEG

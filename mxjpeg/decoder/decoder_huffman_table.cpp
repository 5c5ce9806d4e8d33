#include "mxjpeg/decoder/decoder_huffman_table.h"

#include <cstring>

namespace MXJPEG {

void DecoderHuffmanTable::Clear() {
  std::memset(lookup, 0x7F, sizeof(lookup));
  std::memset(wide, 0, sizeof(wide));
  std::memset(symbols, 0, sizeof(symbols));
  ClearLengths();
}

void DecoderHuffmanTable::ClearLengths() {
  std::memset(first, 0, sizeof(first));
  std::memset(maxcode, 0, sizeof(maxcode));
  std::memset(count, 0, sizeof(count));
  std::memset(offset, 0, sizeof(offset));
  shortest = 0;
  longest = 0;
  defined = false;
}

bool DecoderHuffmanTable::Build(bool ac, const uint8_t counts[16],
                                const uint8_t* values) {
  // Every field is written below: the lookups only where no short code
  // reaches, so a table is not cleared first.
  ClearLengths();
  uint32_t total = 0;
  for (int l = 1; l <= 16; ++l) {
    count[l] = counts[l - 1];
    if (count[l]) {
      if (!shortest) shortest = uint8_t(l);
      longest = uint8_t(l);
    }
    total += count[l];
  }
  if (total > 256) {
    Clear();
    return false;
  }
  std::memcpy(symbols, values, total);
  std::memset(symbols + total, 0, sizeof(symbols) - total);
  if (!ac) {
    // A DC size above 15 would ask for more magnitude bits than exist.
    for (uint32_t i = 0; i < total; ++i)
      if (symbols[i] > 15) {
        Clear();
        return false;
      }
  }

  uint32_t code = 0;  // left-justified in 16 bits
  uint32_t index = 0;
  uint32_t lookupEnd = 0, wideEnd = 0;  // entries the short codes fill
  for (int l = 1; l <= longest; ++l) {
    first[l] = uint16_t(code);
    offset[l] = uint16_t(index);
    const uint32_t step = 1u << (16 - l);
    if (code + uint32_t(count[l]) * step > 0x10000) {
      Clear();
      return false;
    }
    for (uint32_t i = 0; i < count[l]; ++i, ++index) {
      if (l <= kWideLookupBits) {
        const uint8_t symbol = symbols[index];
        const uint32_t e = ac ? WideLookup::Make(l, symbol & 15, symbol >> 4)
                              : WideLookup::Make(l, symbol, 0);
        const uint32_t base = code >> (16 - kWideLookupBits);
        for (uint32_t j = 0; j < 1u << (kWideLookupBits - l); ++j)
          wide[base + j] = e;
      }
      if (l <= 8) {
        const uint8_t symbol = symbols[index];
        const int size = symbol & 0x0F;
        const uint32_t base = code >> 8;  // the code's top 8 bits
        const uint32_t span = 1u << (8 - l);
        // Entries go in as whole 32-bit words.
        auto entry = [](int symbol, int length, int value) {
          const DecoderHuffmanLookupEntry e = {uint8_t(symbol), int8_t(length),
                                               int8_t(value), 0x7F};
          uint32_t word;
          std::memcpy(&word, &e, sizeof(word));
          return word;
        };
        auto put = [&](uint32_t at, uint32_t n, uint32_t e) {
          for (uint32_t j = 0; j < n; ++j)
            std::memcpy(&lookup[at + j], &e, sizeof(e));
        };
        if (ac && symbol != 0 && l + size <= 8) {
          // Each value of the magnitude bits after the code takes an equal
          // run of the code's entries.
          const uint32_t run = span >> size;
          for (uint32_t bits = 0; bits < 1u << size; ++bits) {
            int value = 0;
            if (size)
              value = int(bits) < (1 << (size - 1))
                          ? int(bits) - (1 << size) + 1
                          : int(bits);
            put(base + bits * run, run, entry(symbol >> 4, -(l + size), value));
          }
        } else {
          put(base, span, entry(symbol, l, 0));
        }
      }
      code += step;
    }
    maxcode[l] = uint16_t(code > 0xFFFF ? 0xFFFF : code);
    if (l <= 8) lookupEnd = code >> 8;
    if (l <= kWideLookupBits) wideEnd = code >> (16 - kWideLookupBits);
  }
  // Codes come in rising order: what the short codes left is a tail.
  std::memset(lookup + lookupEnd, 0x7F,
              sizeof(lookup) - lookupEnd * sizeof(lookup[0]));
  std::memset(wide + wideEnd, 0, sizeof(wide) - wideEnd * sizeof(wide[0]));
  if (longest) maxcode[longest] = 0xFFFF;
  defined = true;
  return true;
}

}  // namespace MXJPEG

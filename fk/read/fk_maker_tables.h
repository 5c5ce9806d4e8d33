// The fixed data of the maker-note parsers: the lens tables that turn a
// maker's lens number into a name and a focal and aperture range, and the
// two substitution tables of the Nikon maker-note cipher. Each table's row
// count is checked at compile time.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

// A lens found by a text key ("series number").
struct fk_pentax_lens {
  const char* fKey;
  const char* fName;
  double fShortest;  // mm; 0 when the name states no focal length
  double fLongest;
  double fFNumberShortest;  // at the shortest focal length; 0 when unknown
  double fFNumberLongest;
};

// A lens found by its number.
struct fk_numbered_lens {
  uint32_t fNumber;
  const char* fName;
  double fShortest;
  double fLongest;
  double fFNumberShortest;
  double fFNumberLongest;
};

std::span<const uint8_t, 256> NikonCipherTable1();  // by the serial key
std::span<const uint8_t, 256> NikonCipherTable2();  // by the count key

std::span<const fk_pentax_lens> PentaxLensTable();
std::span<const fk_numbered_lens> Pentax645LensTable();
std::span<const fk_numbered_lens> SonyLensTable();
std::span<const fk_numbered_lens> LeicaMLensTable();  // ranges all zero

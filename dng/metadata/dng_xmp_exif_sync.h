// Text forms that only the EXIF/XMP synchronisation uses (dng_xmp::SyncExif
// lives in dng_xmp_exif_sync.cpp): GPS version, coordinates and time stamps.
#pragma once

#include <cstdint>

#include "dng/base/dng_rational.h"
#include "dng/base/dng_string.h"

// Trailing '0' characters of a number with a fraction, then its bare '.'.
void TrimTrailingZeros(dng_utf8_string& text);

// "2.3.0.0" from the four bytes, most significant first; empty for 0 or
// any byte above 9.
dng_utf8_string EncodeGPSVersion(uint32_t version);
// 0 unless the text is exactly seven bytes of four dotted numbers.
uint32_t DecodeGPSVersion(const dng_utf8_string& text);

// "33,52,31N" for whole degrees, minutes and seconds, else "33,52.52N"
// (minutes to 1/10000); empty for a bad reference or unset degrees or
// minutes.
dng_utf8_string EncodeGPSCoordinate(const dng_utf8_string& ref,
                                    const dng_ratio_u32 coord[3]);
// Clears reference and values first; sets them only from a readable text.
void DecodeGPSCoordinate(const dng_utf8_string& text, dng_utf8_string& ref,
                         dng_ratio_u32 coord[3]);

// "2010-10-14T09:05:30Z", or "09:05:30Z" without a usable date stamp
// ("YYYY:MM:DD"); empty unless all three time values are set.
dng_utf8_string EncodeGPSDateTime(const dng_utf8_string& dateStamp,
                                  const dng_ratio_u32 timeStamp[3]);
// Clears both first; seconds are kept to 1/1000.
void DecodeGPSDateTime(const dng_utf8_string& text, dng_utf8_string& dateStamp,
                       dng_ratio_u32 timeStamp[3]);

// Small system conveniences the drawing layer keeps beside the interface
// language: the locale marks under their drawing-layer names, the ANSI
// code page, the tick count, sleeping, filling memory and cutting a value
// to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CLocaleMarks.h"

namespace Ormund {

// The user locale's marks, read once together on first use.
inline CodePoint GetDecimalSeparator() { return DecimalSeparator(); }
inline CodePoint GetThousandsSeparator() { return ThousandsSeparator(); }
inline CodePoint GetPositiveSign() { return PositiveSign(); }
inline CodePoint GetNegativeSign() { return NegativeSign(); }
inline CodePoint GetPercentSign() { return PercentSign(); }

uint32_t GetAnsiCodePage();
// Milliseconds of the system tick.
uint32_t GetTickCountNow();
// Suspends the thread for the duration in seconds, rounded to whole
// milliseconds half away from zero; nothing for a duration of no time.
void SleepFor(double seconds);
// Fills count bytes; answers 0.
int32_t FillMemoryBytes(void* buffer, uint8_t value, size_t count);
// The low 16 bits (pattern tile sizes).
inline constexpr int16_t ToInt16(int32_t value) { return LowWord(value); }

}  // namespace Ormund

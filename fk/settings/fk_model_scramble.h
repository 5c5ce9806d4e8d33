// The scrambled form in which the built-in tables and the stored profiles
// keep camera model names, and the way back.
#pragma once

// Writes `text` converted into `buffer` (at least one byte longer than the
// text) and returns `buffer`. Bytes 32..127 move within those 96 codes by
// an amount that depends on their position; other bytes stay. `reverse`
// undoes the conversion.
char* UnscrambleModelName(const char* text, char* buffer, bool reverse);

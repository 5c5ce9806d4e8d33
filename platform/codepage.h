// Code pages: conversion between a legacy multi-byte encoding, named by its
// Windows code-page number, and UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint32_t kCodePageWindowsLatin1 = 1252;
inline constexpr uint32_t kCodePageShiftJis = 932;
inline constexpr uint32_t kCodePageEucJp = 20932;
inline constexpr uint32_t kCodePageMacRoman = 10000;
inline constexpr uint32_t kCodePageMacJapanese = 10001;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// The "ANSI" code page of the system: 1252 unless changed.
uint32_t SystemCodePage();
void SetSystemCodePage(uint32_t codePage);

// Converter name for a code page, or nullptr when the code page is unknown.
const char* ConverterNameForCodePage(uint32_t codePage);

// True when conversions in the code page are available on this host.
bool IsValidCodePage(uint32_t codePage);

// Converts bytes of a code page to UTF-16. Fails (returns false, `out`
// cleared) when the code page is unknown or a byte sequence has no mapping.
bool MultiByteToUtf16(uint32_t codePage, std::string_view bytes, std::u16string& out);

// Converts UTF-16 to a code page. A character without a mapping makes the
// conversion fail unless `defaultChar` is given; then it is replaced by that
// text and `*usedDefault` (when given) is set.
bool Utf16ToMultiByte(uint32_t codePage, std::u16string_view text, std::string& out,
                      const char* defaultChar = nullptr, bool* usedDefault = nullptr);

}  // namespace platform

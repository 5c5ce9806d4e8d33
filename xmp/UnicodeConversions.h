// Strict conversions between UTF-8, UTF-16 and UTF-32 in both byte orders.
//
// Every converter has the shape (source, source count, destination,
// destination capacity, out source units used, out destination units
// written); counts are in code units. A converter stops without error when
// the source ends inside a sequence or the destination has no room for a
// whole code point, and throws XMP_Error id 4 on malformed input.
// A UTF-16 or UTF-32 "big-endian" buffer holds its units in big-endian byte
// order in memory, whatever the host's order.
#pragma once

#include <string>

#include "xmp/XMP_Const.h"

using UTF8Unit = XMP_Uns8;
using UTF16Unit = XMP_Uns16;
using UTF32Unit = XMP_Uns32;

using UTF8_to_UTF16_Proc = void (*)(const UTF8Unit* utf8In, size_t utf8Len, UTF16Unit* utf16Out,
                                    size_t utf16Len, size_t* utf8Read, size_t* utf16Written);
using UTF8_to_UTF32_Proc = void (*)(const UTF8Unit* utf8In, size_t utf8Len, UTF32Unit* utf32Out,
                                    size_t utf32Len, size_t* utf8Read, size_t* utf32Written);
using UTF16_to_UTF8_Proc = void (*)(const UTF16Unit* utf16In, size_t utf16Len, UTF8Unit* utf8Out,
                                    size_t utf8Len, size_t* utf16Read, size_t* utf8Written);
using UTF32_to_UTF8_Proc = void (*)(const UTF32Unit* utf32In, size_t utf32Len, UTF8Unit* utf8Out,
                                    size_t utf8Len, size_t* utf32Read, size_t* utf8Written);
using UTF16_to_UTF32_Proc = void (*)(const UTF16Unit* utf16In, size_t utf16Len, UTF32Unit* utf32Out,
                                     size_t utf32Len, size_t* utf16Read, size_t* utf32Written);
using UTF32_to_UTF16_Proc = void (*)(const UTF32Unit* utf32In, size_t utf32Len, UTF16Unit* utf16Out,
                                     size_t utf16Len, size_t* utf32Read, size_t* utf16Written);
using WriteCodePoint_UTF16_Proc = void (*)(UTF32Unit codePoint, UTF16Unit* utf16Out,
                                           size_t utf16Len, size_t* utf16Written);
using ReadCodePoint_UTF16_Proc = void (*)(const UTF16Unit* utf16In, size_t utf16Len,
                                          UTF32Unit* codePoint, size_t* utf16Read);

// The conversion table. It is usable from the start; InitializeUnicodeConversions
// (called by toolkit initialisation) fills it again and records that it was.
extern UTF8_to_UTF16_Proc UTF8ToUTF16BE;
extern UTF8_to_UTF16_Proc UTF8ToUTF16LE;
extern UTF8_to_UTF32_Proc UTF8ToUTF32BE;
extern UTF8_to_UTF32_Proc UTF8ToUTF32LE;
extern UTF16_to_UTF8_Proc UTF16BEToUTF8;
extern UTF16_to_UTF8_Proc UTF16LEToUTF8;
extern UTF32_to_UTF8_Proc UTF32BEToUTF8;
extern UTF32_to_UTF8_Proc UTF32LEToUTF8;
extern UTF16_to_UTF32_Proc UTF16BEToUTF32BE;
extern UTF16_to_UTF32_Proc UTF16BEToUTF32LE;
extern UTF16_to_UTF32_Proc UTF16LEToUTF32BE;
extern UTF16_to_UTF32_Proc UTF16LEToUTF32LE;
extern UTF32_to_UTF16_Proc UTF32BEToUTF16BE;
extern UTF32_to_UTF16_Proc UTF32BEToUTF16LE;
extern UTF32_to_UTF16_Proc UTF32LEToUTF16BE;
extern UTF32_to_UTF16_Proc UTF32LEToUTF16LE;
extern WriteCodePoint_UTF16_Proc WriteCodePointUTF16BE;
extern WriteCodePoint_UTF16_Proc WriteCodePointUTF16LE;
extern ReadCodePoint_UTF16_Proc ReadCodePointUTF16BE;
extern ReadCodePoint_UTF16_Proc ReadCodePointUTF16LE;
// The host's own byte order.
extern UTF8_to_UTF16_Proc UTF8ToUTF16Native;
extern UTF8_to_UTF32_Proc UTF8ToUTF32Native;
extern UTF16_to_UTF8_Proc UTF16NativeToUTF8;
extern UTF32_to_UTF8_Proc UTF32NativeToUTF8;

void InitializeUnicodeConversions();
bool UnicodeConversionsInitialized();

// One code point: an ASCII byte is taken as is, anything else is decoded
// strictly. *utf8Read is 0 when the text ends inside the sequence.
void ReadCodePointUTF8(const UTF8Unit* utf8In, size_t utf8Len, UTF32Unit* codePoint,
                       size_t* utf8Read);

// Replace *out with the converted text (code units as bytes, big-endian when
// bigEndian is set). Input ending inside a sequence throws id 201.
void ConvertUTF8ToUTF16(const UTF8Unit* utf8In, size_t utf8Len, std::string* out, bool bigEndian);
void ConvertUTF8ToUTF32(const UTF8Unit* utf8In, size_t utf8Len, std::string* out, bool bigEndian);

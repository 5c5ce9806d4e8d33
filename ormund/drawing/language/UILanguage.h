// The interface language and what it decides: the face and the least size
// of the interface fonts, and the localisation keys that may override a
// font's face and size. The language is the process object's when there is
// one (it may choose), else the system's as the language table gives it.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/drawing/text/CFont.h"

namespace Ormund {

// The system's interface locale ("de_DE"), computed once per process: the
// framework's UILanguageCode.
CString DefaultUILanguage();
// The process object's language, else DefaultUILanguage.
CString CurrentUILanguage();

// "NSimSun-18030" for an interface language beginning "zh_CN" (any case),
// else "Tahoma".
CString DefaultUIFontFace();
// The size raised to 11 for Japanese, to 12 for Chinese and Korean.
int32_t MinimumUIFontSize(int32_t size);

// The process object's font mode; 0 without one.
int32_t CurrentUIFontMode();
// Hands a just-made theme font to the process object; nothing without one.
void AdjustUIFontForRole(int32_t role, CFontSpec& font);

// The font of a role after its two localisation keys: a face key that
// resolves to other than "<default>" gives a new font of that face (and of
// the size key's size when that is overridden too, else the base font's)
// in the given style; a size key alone resizes a copy of the base font;
// neither leaves the base font. An overriding size is at least 1, so a
// text that is no number gives 1.
CFontSpec ApplyFontOverrides(const CString& nameKey, const CString& sizeKey, uint32_t style,
                             const CFontSpec& baseFont);

}  // namespace Ormund

// Readers of the ICC text tags: textDescriptionType ('desc', version 2),
// multiLocalizedUnicodeType ('mluc') and textType ('text'), turning a tag's
// bytes into an engine string. The platform signature of the profile's
// header chooses the code page of single-byte text. Every count read from
// the tag is checked against the tag's length before it is trusted.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelString;

// By the tag's type; another type is read as `defaultType` ('bPro' when
// that is none of the three, or for a tag no reader accepts). One
// reference for the caller.
[[nodiscard]] ChrelString* ChrelParseTextTag(ChrelGlobals* context,
                                             const uint8_t* data,
                                             uint32_t length, uint32_t platform,
                                             uint32_t defaultType);
// As ChrelParseTextTag with 'desc' as default, 'bPro' reported as 'bDes';
// 'bDes' too for a text that is empty in any of its forms.
[[nodiscard]] ChrelString* ChrelParseDescriptionTag(ChrelGlobals* context,
                                                    const uint8_t* data,
                                                    uint32_t length,
                                                    uint32_t platform);
// Between a 'desc' tag and a 'dscm' tag: the 'dscm' string (all its
// languages) when both read the same, else the 'desc' one.
[[nodiscard]] ChrelString* ChrelChooseDescription(
    ChrelGlobals* context, const uint8_t* desc, uint32_t descLength,
    const uint8_t* dscm, uint32_t dscmLength, uint32_t platform);

}  // namespace chrel

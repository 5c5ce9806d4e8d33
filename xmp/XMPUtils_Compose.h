// Path composition as plain strings, for the toolkit's own callers. The
// client-facing XMPUtils::Compose... operations return the same texts through
// the toolkit-owned result string.
#pragma once

#include <string>

#include "xmp/XMP_Const.h"

// Index -1 stands for the last item ("[last()]").
inline constexpr XMP_Index kXMP_ArrayLastItem = -1;

std::string ComposeArrayItemPathText(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_Index itemIndex);
std::string ComposeStructFieldPathText(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                       XMP_StringPtr fieldNS, XMP_StringPtr fieldName);
std::string ComposeQualifierPathText(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                     XMP_StringPtr qualNS, XMP_StringPtr qualName);
std::string ComposeLangSelectorText(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                    XMP_StringPtr langName);
std::string ComposeFieldSelectorText(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                     XMP_StringPtr fieldValue);

// The recipe engine's XMP client: the toolkit's client template over
// standard strings. Every operation calls one toolkit entry and turns a
// reported failure into a thrown XMP_Error.
#pragma once

#include <string>

#include "xmp/TXMPMeta.hpp"
#include "xmp/XMP_Error.h"

namespace Project {

using XMP_Error = ::XMP_Error;
using TXMPMeta = ::TXMPMeta<std::string>;
using TXMPUtils = ::TXMPUtils<std::string>;

// The namespace of every recipe-file property, and the prefix asked for.
inline constexpr const char* kRecipeNamespace =
    "http://ns.tintwell.org/tintwell/1.0/";
inline constexpr const char* kRecipeNamespacePrefix = "twclr";

}  // namespace Project

// Internals shared by the XMPUtils source files.
#pragma once

#include <string>

// The toolkit-owned string that conversions to text (numbers, booleans and
// dates) return their result in.
std::string& XMPUtils_ConvertedValue();

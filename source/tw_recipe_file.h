// The recipe file (.dcpr): an XMP packet without the packet wrapper, every
// property in the recipe namespace, the base profile embedded as the
// hexadecimal text of its DCP bytes with its fingerprint. Reading checks
// and collects every value before the recipe changes; writing makes the
// whole packet first and then saves it whole (tw_save_file.h).
// Recipe::WriteFile and Recipe::ReadFile are the entry points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fk/settings/fk_tone_curve.h"
#include "ormund/core/CString.h"
#include "source/tw_recipe.h"
#include "source/tw_xmp.h"

class dng_stream;

namespace Project {

// Files above this size are refused as "corrupt" before they are read.
inline constexpr uint64_t kMaxRecipeFileBytes = 64ull << 20;

// "SrcHue" .. "Enabled" for field index 0..10; fatal otherwise.
const char* EditFieldName(int32_t index);

// The stream's bytes from position 0, two upper-case digits a byte.
std::string HexEncodeStream(dng_stream& stream);
// Empties the stream and writes the bytes of the text's digit pairs (an odd
// last digit is ignored). A character outside "0".."F" fails with
// "bad base profile"; the seven between "9" and "A" count as 0.
void HexDecodeToStream(const std::string& text, dng_stream& stream);

// The file parsed into a new packet.
TXMPMeta ParseRecipeFile(const Ormund::CString& path);
// The edits "Edit0", "Edit1", ... of one list, up to `limit`, normalised.
std::vector<ColorEdit> ReadColorEdits(const TXMPMeta& meta,
                                      const char* listName, int32_t limit);
// The user's tone curve; the linear curve when the stored one is invalid.
fk_tone_curve ReadToneCurve(const TXMPMeta& meta);
// False when the file carries no base profile.
bool ReadBaseProfile(const TXMPMeta& meta, BaseProfileEntry& entry);
void WriteBaseProfile(TXMPMeta& meta, const BaseProfileEntry* entry);

// Decimal texts as the file reader takes them: the leading number, 0 when
// there is none, pinned to the 32-bit range (NaN gives 0), truncated.
int32_t ReadDecimalReal(const std::string& text);
int32_t ReadDecimalInteger(const std::string& text);

}  // namespace Project

// Text collation and case mapping over UTF-16, in the manner of a desktop
// system's linguistic string comparison: letters compare by their base letter
// first, then by accents, then by case (lower case first); punctuation and
// symbols sort before digits and digits before letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Comparison flags.
inline constexpr uint32_t kCompareIgnoreCase = 0x1;
inline constexpr uint32_t kCompareIgnoreNonSpace = 0x2;   // accents
inline constexpr uint32_t kCompareIgnoreWidth = 0x20000;  // full-width forms

// Whose rules apply. Every locale uses the same rules here; no language
// tailoring is applied.
enum class CollationLocale { Invariant, System, EnglishUS };

// Returns -1, 0 or 1.
int CompareText(CollationLocale locale, uint32_t flags, std::u16string_view a,
                std::u16string_view b);

// A text's collation key: two keys compare (CompareSortKeys, or the
// vectors' own <) as CompareText compares their texts, so a sort or a
// search makes each text's key once instead of at every comparison.
using SortKey = std::vector<uint32_t>;
SortKey MakeSortKey(CollationLocale locale, uint32_t flags, std::u16string_view text);
// Returns -1, 0 or 1.
int CompareSortKeys(const SortKey& a, const SortKey& b);

// Maps each UTF-16 unit to upper or lower case in place; surrogates and
// units whose mapping lies outside the basic plane stay as they are.
void UpperCaseUtf16(char16_t* units, size_t count);
void LowerCaseUtf16(char16_t* units, size_t count);

}  // namespace platform

// Facts about a profile that only a transform through it can tell: whether
// its full channels are darker than none (a subtractive device space), and
// the Lab colour of each colorant.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelProfile;
struct ChrelColorants;

// For '3CLR', '4CLR' and 'YCbr': all channels full convert to a darker
// L* than all channels empty.
[[nodiscard]] bool ChrelFullChannelsDarker(ChrelProfile& profile);

// Fills the Lab bytes of the record's entries: from the 16-bit XYZ PCS
// values of a 'clrt' tag when `xyz` is given, else by converting each
// colorant alone at full strength. 'uSpc' for a space without an 8-bit
// layout.
void ChrelColorantLab(ChrelProfile& profile, ChrelColorants& record,
                      const uint16_t (*xyz)[3]);

}  // namespace chrel

// Which tag of a profile carries the conversion for a direction and
// rendering intent, and the 32-bit key of that conversion's content, so a
// transform made from equal profile data can be reused.
#pragma once

#include <cstdint>
#include <vector>

namespace chrel {

class ChrelProfile;

// Uses of a profile.
enum ICCDirection : int32_t {
  kDirectionToPCS = 0,
  kDirectionFromPCS = 1,
  kDirectionLink = 2,
  kDirectionAbstract = 3,
};

// The tag for the intent (0 perceptual .. 3 absolute colorimetric) and the
// direction; "rXYZ" stands for the matrix/TRC form. 'bPro' when none.
[[nodiscard]] uint32_t ChooseTransformTag(int32_t intent, bool preferFloat,
                                          ChrelProfile& profile,
                                          int32_t direction);
// 0 for no profile; never 0 otherwise.
[[nodiscard]] uint32_t MakeTransformKey(ChrelProfile* profile,
                                        int32_t direction, int32_t intent,
                                        bool preferFloat);
// Everything the key summarises, in full: the header fields, then the
// bytes of the chosen tags. Equal keys whose contents differ are a
// checksum collision. Empty for no profile.
void AppendTransformKeyContent(ChrelProfile* profile, int32_t direction,
                               int32_t intent, bool preferFloat,
                               std::vector<uint8_t>& out);
// "Lab " and "XYZ "; device spaces only without `pcsOnly`.
[[nodiscard]] bool IsAcceptedSpace(uint32_t space, bool pcsOnly);
[[nodiscard]] bool SameTriple(const int32_t a[3], const int32_t b[3]);

// Channels of an ICC colour space; 'bPro' for a space without a count.
[[nodiscard]] uint32_t ChrelSpaceChannelCountOrFail(uint32_t space);

}  // namespace chrel

// A font's vertical metrics and widest character, as a port measures them
// for its current font or a given one.
#pragma once

#include <cstdint>

namespace Ormund {

class CFontSpec;
class CSystemPort;

class CFontMetrics {
 public:
  CFontMetrics() = default;
  explicit CFontMetrics(CSystemPort& port);
  CFontMetrics(CSystemPort& port, const CFontSpec& font);

  void Clear() { *this = CFontMetrics(); }
  void Fill(CSystemPort& port);
  void Fill(CSystemPort& port, const CFontSpec& font);

  int32_t fAscent = 0;
  int32_t fDescent = 0;
  int32_t fExternalLeading = 0;
  int32_t fMaxCharWidth = 0;

  bool operator==(const CFontMetrics&) const = default;
};

}  // namespace Ormund

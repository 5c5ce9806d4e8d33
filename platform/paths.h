// The rules a path text follows: its separator and what makes its root.
// The framework keeps every path in one form and parses it by these rules;
// kNativePathSyntax is the host's, kDrivePathSyntax the drive-letter form
// ("C:\dir\name", "\\server\share\") that stored texts may carry.
#pragma once

#include <cstdint>

namespace platform {

struct PathSyntax {
  char16_t separator;
  // Turned into the separator when a path is normalised; 0: none.
  char16_t alternateSeparator;
  // Roots are a drive letter and colon (with the separator after it) or a
  // share (two separators, server, separator, share, separator); a path
  // that starts with a single separator has no root. Without drive roots a
  // leading separator is the root.
  bool driveRoots;
};

inline constexpr PathSyntax kDrivePathSyntax{u'\\', u'/', true};
inline constexpr PathSyntax kSlashPathSyntax{u'/', 0, false};
inline constexpr const PathSyntax& kNativePathSyntax = kSlashPathSyntax;

// Whether a byte starts a two-byte character in the code page, so that the
// byte after it is never taken for a separator.
constexpr bool IsLeadByte(uint32_t codePage, uint8_t byte) {
  switch (codePage) {
    case 932:  // Shift-JIS
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 20932:  // EUC-JP
      return byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE);
    default:
      return false;
  }
}

}  // namespace platform

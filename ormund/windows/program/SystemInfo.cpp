/*
 * Answers version questions by comparing the platform id, major and minor numbers of the system
 * record, which is read afresh on each call.
 */
#include "ormund/windows/program/SystemInfo.h"

namespace Ormund {

namespace {

constexpr int32_t kWindows9x = 1;
constexpr int32_t kWindowsNT = 2;

}  // namespace

bool IsWin32Platform() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindows9x || v.platformId == kWindowsNT;
}

bool IsWindowsNT() { return GetOSVersionInfo().platformId == kWindowsNT; }

bool IsWin9xOrNT5OrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindows9x || (v.platformId == kWindowsNT && v.major > 4);
}

// In the 9x family 4.0 fails and 4.10 holds; in the NT family the major number must be at least 5.
bool IsWin98OrNT5OrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  if (v.platformId == kWindows9x) return v.major > 4 || (v.major == 4 && v.minor != 0);
  return v.platformId == kWindowsNT && v.major > 4;
}

// Version 3.50 fails, 3.51 holds, and so does every later major number.
bool IsNT351OrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindowsNT && (v.major > 3 || (v.major == 3 && v.minor > 50));
}

bool IsNT4OrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindowsNT && v.major > 3;
}

bool IsWindows2000OrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindowsNT && v.major > 4;
}

bool IsWindowsVistaOrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindowsNT && v.major > 5;
}

// Version 6.1 holds only with productType 1, while 6.2 and later hold for any product type.
bool IsWindows7WorkstationOrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  return v.platformId == kWindowsNT &&
         (v.major > 6 || (v.major == 6 && (v.minor > 1 || (v.minor == 1 && v.productType == 1))));
}

}  // namespace Ormund

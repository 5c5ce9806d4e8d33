// The version predicates over the operating-system record of the drawing
// layer. This platform answers as a current desktop system of the NT
// family, so every predicate holds unless a test puts another record in
// place.
#pragma once

#include "ormund/drawing/visual/SystemVersion.h"

namespace Ormund {

bool IsWin32Platform();
bool IsWindowsNT();
bool IsWin9xOrNT5OrLater();
bool IsWin98OrNT5OrLater();
bool IsNT351OrLater();
bool IsNT4OrLater();
bool IsWindows2000OrLater();
bool IsWindowsVistaOrLater();
bool IsWindows7WorkstationOrLater();

}  // namespace Ormund

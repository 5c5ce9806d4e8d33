/*
 * Hands out cursor objects by id, each loaded from the system on first request and kept in a
 * static table until exit. GetSystemCursor checks the id and fills the slot, and the CSystemCursor
 * constructor chooses between a standard cursor and one of the program's resources. The wait
 * cursor has no handle of its own: it keeps a counter and shows cursor 25012.
 */
#include "ormund/windows/cursors/CCursor.h"

#include <memory>

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "platform/syserror.h"
#include "platform/ui/cursors.h"

namespace Ormund {

namespace {

constexpr uint32_t kFirstCursor = 25000;
constexpr uint32_t kCursorCount = 72;
constexpr uint32_t kNoMemory = 14;  // what the system says without a code

// The standard cursor an id stands for, or 0 for the program's own.
uint32_t SystemCursorOf(uint32_t id) {
  switch (id) {
    case 25000:
      return platform::kIdcArrow;
    case 25002:
      return platform::kIdcIBeam;
    case 25004:
      return platform::kIdcCross;
    case 25012:
      return platform::kIdcWait;
    case 25013:
      return platform::kIdcAppStarting;
    case 25014:
      return platform::kIdcNo;
    case 25015:
      return platform::kIdcUpArrow;
    case 25016:
      return platform::kIdcSizeAll;
    case 25017:
      return platform::kIdcSizeNS;
    case 25018:
      return platform::kIdcSizeWE;
    case 25019:
      return platform::kIdcSizeNWSE;
    case 25020:
      return platform::kIdcSizeNESW;
    default:
      return 0;
  }
}

// Destroyed at exit, after everything that may still set a cursor.
std::unique_ptr<CSystemCursor>& Slot(uint32_t index) {
  // Slots start null. The index is not checked here, so callers must pass a value below
  // kCursorCount.
  static std::unique_ptr<CSystemCursor> slots[kCursorCount];
  return slots[index];
}

}  // namespace

CCursor::~CCursor() = default;

CSystemCursor::CSystemCursor(uint32_t id) : fID(id) {
  uint32_t system = SystemCursorOf(id);
  fHandle = system ? platform::LoadCursorW(nullptr, platform::NumericResourceKey(system))
                   : platform::LoadCursorW(ResourceModule(), platform::NumericResourceKey(id));
  if (!fHandle) {
    uint32_t code = platform::GetLastError();
    // Throwing from the constructor means no object ever exists with a null handle.
    throw Ormund::CSystemError(code ? code : kNoMemory);
  }
}

CSystemCursor::~CSystemCursor() {
  if (fHandle) platform::DestroyCursor(fHandle);
}

void CSystemCursor::Set() { platform::SetCursor(fHandle); }

CWaitCursor::~CWaitCursor() = default;

void CWaitCursor::Set() {
  // The mask keeps the counter in 0 to 7. It starts at 7, so the first Set gives (7 + 1) & 7 = 0.
  fCounter = (fCounter + 1) & 7;
  if (CSystemCursor* wait = GetSystemCursor(25012)) wait->Set();
}

void CWaitCursor::Reset() {
  fCounter = 0;
  if (CSystemCursor* wait = GetSystemCursor(25012)) wait->Set();
}

CSystemCursor* GetSystemCursor(uint32_t id) {
  // Valid ids map to slots 0 to 71: 25012 uses slot 12, and 25072 is the first id above the range.
  if (id < kFirstCursor || id >= kFirstCursor + kCursorCount) return nullptr;
  std::unique_ptr<CSystemCursor>& slot = Slot(id - kFirstCursor);
  // A throwing build leaves the slot empty, so the next call retries.
  if (!slot) slot = std::make_unique<CSystemCursor>(id);
  return slot.get();
}

CSystemCursor* GetArrowCursor() { return GetSystemCursor(25000); }

CWaitCursor* GetWaitCursor() {
  static CWaitCursor cursor;
  return &cursor;
}

}  // namespace Ormund

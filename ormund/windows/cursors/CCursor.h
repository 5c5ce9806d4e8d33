// The framework's mouse cursors: the standard system ones and the
// program's own cursor resources by id (25000 to 25071), each one lazily
// built process-wide object, and the wait cursor.
#pragma once

#include <cstdint>

#include "platform/ui/handles.h"

namespace Ormund {

class CCursor {
 public:
  CCursor() = default;
  CCursor(const CCursor&) = delete;
  CCursor& operator=(const CCursor&) = delete;
  virtual ~CCursor();
  // Makes this the current cursor.
  virtual void Set() = 0;
  virtual void Reset() {}
};

class CSystemCursor : public CCursor {
 public:
  // Loads the cursor; throws CSystemError when there is none of that id.
  explicit CSystemCursor(uint32_t id);
  ~CSystemCursor() override;
  void Set() override;

  uint32_t GetID() const { return fID; }
  platform::CursorHandle GetHandle() const { return fHandle; }

 private:
  platform::CursorHandle fHandle;
  uint32_t fID = 0;
};

class CWaitCursor : public CCursor {
 public:
  CWaitCursor() = default;
  ~CWaitCursor() override;
  // Steps the frame counter; the picture is always the system wait cursor.
  void Set() override;
  void Reset() override;

  int32_t GetCounter() const { return fCounter; }

 private:
  int32_t fCounter = 7;
};

// The process-wide cursor of an id from 25000 to 25071, built on first use;
// a failed build is tried again on the next call. Null for other ids.
CSystemCursor* GetSystemCursor(uint32_t id);
CSystemCursor* GetArrowCursor();
CWaitCursor* GetWaitCursor();

#define TW_CURSOR_ACCESSOR(N) \
  inline CSystemCursor* GetSystemCursor##N() { return GetSystemCursor(N); }
TW_CURSOR_ACCESSOR(25001)
TW_CURSOR_ACCESSOR(25002)
TW_CURSOR_ACCESSOR(25003)
TW_CURSOR_ACCESSOR(25004)
TW_CURSOR_ACCESSOR(25005)
TW_CURSOR_ACCESSOR(25006)
TW_CURSOR_ACCESSOR(25007)
TW_CURSOR_ACCESSOR(25008)
TW_CURSOR_ACCESSOR(25009)
TW_CURSOR_ACCESSOR(25010)
TW_CURSOR_ACCESSOR(25011)
TW_CURSOR_ACCESSOR(25012)
TW_CURSOR_ACCESSOR(25013)
TW_CURSOR_ACCESSOR(25014)
TW_CURSOR_ACCESSOR(25015)
TW_CURSOR_ACCESSOR(25016)
TW_CURSOR_ACCESSOR(25017)
TW_CURSOR_ACCESSOR(25018)
TW_CURSOR_ACCESSOR(25019)
TW_CURSOR_ACCESSOR(25020)
TW_CURSOR_ACCESSOR(25021)
TW_CURSOR_ACCESSOR(25022)
TW_CURSOR_ACCESSOR(25023)
TW_CURSOR_ACCESSOR(25024)
TW_CURSOR_ACCESSOR(25025)
TW_CURSOR_ACCESSOR(25026)
TW_CURSOR_ACCESSOR(25027)
TW_CURSOR_ACCESSOR(25028)
TW_CURSOR_ACCESSOR(25029)
TW_CURSOR_ACCESSOR(25030)
TW_CURSOR_ACCESSOR(25031)
TW_CURSOR_ACCESSOR(25032)
TW_CURSOR_ACCESSOR(25033)
TW_CURSOR_ACCESSOR(25034)
TW_CURSOR_ACCESSOR(25035)
TW_CURSOR_ACCESSOR(25036)
TW_CURSOR_ACCESSOR(25037)
TW_CURSOR_ACCESSOR(25038)
TW_CURSOR_ACCESSOR(25039)
TW_CURSOR_ACCESSOR(25040)
TW_CURSOR_ACCESSOR(25041)
TW_CURSOR_ACCESSOR(25042)
TW_CURSOR_ACCESSOR(25043)
TW_CURSOR_ACCESSOR(25044)
TW_CURSOR_ACCESSOR(25045)
TW_CURSOR_ACCESSOR(25046)
TW_CURSOR_ACCESSOR(25047)
TW_CURSOR_ACCESSOR(25048)
TW_CURSOR_ACCESSOR(25049)
TW_CURSOR_ACCESSOR(25050)
TW_CURSOR_ACCESSOR(25051)
TW_CURSOR_ACCESSOR(25052)
TW_CURSOR_ACCESSOR(25053)
TW_CURSOR_ACCESSOR(25054)
TW_CURSOR_ACCESSOR(25055)
TW_CURSOR_ACCESSOR(25056)
TW_CURSOR_ACCESSOR(25057)
TW_CURSOR_ACCESSOR(25058)
TW_CURSOR_ACCESSOR(25059)
TW_CURSOR_ACCESSOR(25060)
TW_CURSOR_ACCESSOR(25061)
TW_CURSOR_ACCESSOR(25062)
TW_CURSOR_ACCESSOR(25063)
TW_CURSOR_ACCESSOR(25064)
TW_CURSOR_ACCESSOR(25065)
TW_CURSOR_ACCESSOR(25066)
TW_CURSOR_ACCESSOR(25067)
TW_CURSOR_ACCESSOR(25068)
TW_CURSOR_ACCESSOR(25069)
TW_CURSOR_ACCESSOR(25070)
TW_CURSOR_ACCESSOR(25071)
#undef TW_CURSOR_ACCESSOR

}  // namespace Ormund

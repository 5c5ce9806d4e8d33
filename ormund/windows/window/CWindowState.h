// A window's saved placement: its display state, the monitor kind, the
// client rectangle it last had and the one to return to, and the size and
// position to compute on a monitor's work area (negative values are
// percentages of the work area), with a margin kept free at its edges. It
// reads from layout attributes and to and from streams.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CQelBuildContext;
class CStream;

// Monitor kinds of placement records; the desktop answers the main monitor
// for each of them.
enum : int32_t {
  kMonitor_Main = 0,
  kMonitor_Big = 1,
  kMonitor_Small = 2,
  kMonitor_Deep = 3,
  kMonitor_Shallow = 4,
  kMonitor_Tall = 5,
  kMonitor_Short = 6,
  kMonitor_Wide = 7,
  kMonitor_Thin = 8
};

enum : int32_t {
  kWinState_Default = 0,
  kWinState_Normal = 1,
  kWinState_Minimized = 2,
  kWinState_Maximized = 3,
  kWinState_FullScreen = 4  // set only by saving a full-screen window
};

class CWindowState {
 public:
  static constexpr int32_t kStreamVersion = 1;
  static constexpr uint32_t kPayloadLength = 60;

  CWindowState() = default;
  explicit CWindowState(int32_t state) : fState(state) {}
  CWindowState(int32_t state, const CRect& rect) : fState(state), fLast(rect), fUser(rect) {}
  CWindowState(int32_t state, const CRect& last, const CRect& user)
      : fState(state), fLast(last), fUser(user) {}
  CWindowState(int32_t monitor, const CPoint& size, const CPoint& position)
      : fMonitor(monitor), fSize(size), fPosition(position) {}
  CWindowState(int32_t monitor, const CPoint& size, const CPoint& position, int16_t slopX,
               int16_t slopY)
      : fMonitor(monitor), fSize(size), fPosition(position), fSlopX(slopX), fSlopY(slopY) {}
  // The defaults, then the window attributes of the layout.
  explicit CWindowState(const CQelBuildContext& context);
  CWindowState(const CWindowState&) = default;
  CWindowState& operator=(const CWindowState&) = default;
  ~CWindowState() = default;

  int32_t GetState() const { return fState; }
  void SetState(int32_t state) { fState = state; }
  int32_t GetMonitor() const { return fMonitor; }
  const CRect& GetLastRect() const { return fLast; }
  void SetLastRect(const CRect& rect) { fLast = rect; }
  const CRect& GetUserRect() const { return fUser; }
  void SetUserRect(const CRect& rect) { fUser = rect; }
  const CPoint& GetSize() const { return fSize; }
  const CPoint& GetPosition() const { return fPosition; }
  int16_t GetSlopX() const { return fSlopX; }
  int16_t GetSlopY() const { return fSlopY; }

  void Set(int32_t state, const CRect& rect) { Set(state, rect, rect); }
  void Set(int32_t state, const CRect& last, const CRect& user) {
    fState = state;
    fLast = last;
    fUser = user;
  }
  // State 0 and the placement; the rectangles stay.
  void Reset(int32_t monitor, const CPoint& size, const CPoint& position, int16_t slopX = 2,
             int16_t slopY = 2);
  // A size component of 0 takes the given one.
  void FillZeroSize(const CPoint& size);

  void ReadFromLayout(const CQelBuildContext& context);
  void Write(CStream& stream) const;
  // Version 1 with at least the 60-byte payload reads the fields and skips
  // what is beyond; anything else is skipped by its length and gives the
  // defaults.
  void Read(CStream& stream);

  bool operator==(const CWindowState&) const = default;

 private:
  int32_t fState = kWinState_Default;
  int32_t fMonitor = 0;
  CRect fLast;
  CRect fUser;
  CPoint fSize{-100, -100};
  CPoint fPosition;
  int16_t fSlopX = 2;
  int16_t fSlopY = 2;
};

}  // namespace Ormund

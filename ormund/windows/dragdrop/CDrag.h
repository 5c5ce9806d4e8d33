// The framework's drag source: a mouse tracker started by a view on a
// press. It waits until the pointer has moved the threshold, then either
// hands the drag to the system's drag loop (a system drag, which can leave
// the program; its data object and drop source are CWinDragObject and
// CWinDragSource) or runs the drag inside the program, drawing an inverted
// outline on the screen and talking to the views under the pointer. The
// drag tracks without a view over its source view's context, so every
// point it keeps is in screen coordinates.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/tracking/CTracker.h"
#include "platform/ui/handles.h"
#include "platform/ui/ole/data_object.h"

namespace Ormund {

class CDesktopPort;
class CWinDragObject;

// The option word of a drag (kept in its flags).
inline constexpr uint32_t kDrag_System = 0x1;
inline constexpr uint32_t kDrag_Option2 = 0x2;
inline constexpr uint32_t kDrag_CanMove = 0x4;
inline constexpr uint32_t kDrag_CanCopy = 0x8;
inline constexpr uint32_t kDrag_CanLink = 0x10;
inline constexpr uint32_t kDrag_Option20 = 0x20;
inline constexpr uint32_t kDrag_Started = 0x40;

// What a finished drag reports.
inline constexpr int32_t kDropResult_None = 0;
inline constexpr int32_t kDropResult_Moved = 1;
inline constexpr int32_t kDropResult_Copied = 2;
inline constexpr int32_t kDropResult_Linked = 3;
inline constexpr int32_t kDropResult_Other = 4;

// The clipboard formats of drags, registered together on the first ask:
// 0 "FileGroupDescriptorW", 1 "FileContents", 2 "TargetCLSID",
// 3 "Performed DropEffect"; 0 for any other index.
uint16_t GetDragClipboardFormat(int32_t index);

// The recycle bin, as a drop target names itself in "TargetCLSID".
inline constexpr platform::Guid kClsidRecycleBin{
    0x645FF040, 0x5081, 0x101B, {0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E}};

class CDrag : public CTracker {
 public:
  CDrag(CView* source, uint32_t options);
  ~CDrag() override;

  // Tracker callbacks.
  void BeginTracking() override;
  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  void StopTracking(bool cancelled) override;
  void TrackingDone() override;

  // The outline in screen coordinates as it lies with the pointer at the
  // press point.
  virtual void SetFeedbackRegion(const CRegion& region);
  virtual void SetCanMove(bool on) { SetFlag(kDrag_CanMove, on); }
  virtual void SetCanCopy(bool on) { SetFlag(kDrag_CanCopy, on); }
  virtual void SetCanLink(bool on) { SetFlag(kDrag_CanLink, on); }
  // Tracks from the press (screen coordinates); whether the drag started.
  virtual bool StartDrag(const CMouseButtonEvent& event, const CPoint& threshold);
  virtual bool WasDropped() const { return fDropped; }
  virtual int32_t GetDropResult() const { return fDropResult; }
  // Feedback of internal drags. The outline is inverted, so drawing it
  // twice at one place erases it; show and hide count and act only on the
  // change between 0 and 1.
  virtual void ShowFeedback();
  virtual void HideFeedback();
  virtual void DrawFeedbackAt(const CPoint& point);
  virtual void EraseFeedbackAt(const CPoint& point) { DrawFeedbackAt(point); }
  virtual void MoveFeedback(const CPoint& from, const CPoint& to);
  virtual void OnDropNowhere() {}
  virtual void OnDroppedOnRecycleBin() {}
  // One step of an internal drag at the current pointer point.
  virtual void DragStep();
  virtual void RunSystemDrag();
  // What the drop source answers.
  virtual platform::HResult QueryContinueDrag(bool escapePressed, uint32_t keyState);
  virtual platform::HResult GiveFeedback(uint32_t effect);
  // What the data object asks first; a failure sends it to its own
  // entries.
  virtual platform::HResult GetData(const platform::FormatEtc& format, platform::StgMedium* medium);
  virtual platform::HResult GetDataHere(const platform::FormatEtc& format,
                                        platform::StgMedium* medium);
  virtual platform::HResult QueryGetData(const platform::FormatEtc& format);
  virtual platform::HResult SetData(const platform::FormatEtc& format, platform::StgMedium* medium,
                                    bool release);
  virtual platform::HResult GetCanonicalFormatEtc(const platform::FormatEtc& in,
                                                  platform::FormatEtc* out);
  virtual platform::HResult EnumFormatEtc(uint32_t direction, platform::IEnumFormatEtc** out);

  bool CanMove() const { return fFlags & kDrag_CanMove; }
  bool CanCopy() const { return fFlags & kDrag_CanCopy; }
  bool CanLink() const { return fFlags & kDrag_CanLink; }
  bool IsSystemDrag() const { return fFlags & kDrag_System; }
  bool HasStarted() const { return fFlags & kDrag_Started; }
  // The image the system drag shows: its size, where the pointer sits in
  // it, the bitmap (the drag's until the shell takes it; freed with the
  // drag, or when replaced, if never handed over) and the colour drawn
  // transparent.
  void SetDragImage(int32_t cx, int32_t cy, int32_t x, int32_t y, platform::BitmapHandle bitmap,
                    uint32_t colorKey);
  // The data object, made on the first ask; the drag holds one reference.
  CWinDragObject* GetDataObject();
  // Offers formats whose data GetData renders.
  void AddFormats(uint32_t count, const platform::FormatEtc* formats);

  // A view that goes while the drag runs is no longer its source or target.
  void ForgetView(const CView* view);
  CView* GetSourceView() const { return fSource; }
  CView* GetTargetView() const { return fTarget; }
  uint32_t GetDragFlags() const { return fFlags; }
  int32_t GetFeedbackCount() const { return fShown; }
  uint32_t GetPerformedEffect() const { return fPerformed; }
  const CRegion& GetFeedbackRegion() const { return fRegion; }
  CPoint GetThreshold() const { return fThreshold; }

 private:
  void SetFlag(uint32_t bit, bool on) { on ? fFlags |= bit : fFlags &= ~bit; }
  // Runs a view call with the outline hidden.
  template <typename Call>
  void WithFeedbackHidden(Call call);
  // Starts the drag: a system drag hands over and ends the loop (false).
  bool Begin();
  void ForgetDragImage();

  CView* fSource = nullptr;
  CView* fTarget = nullptr;
  CDesktopPort* fPort = nullptr;
  uint32_t fFlags = 0;
  CRegion fRegion;
  CPoint fThreshold;
  int32_t fShown = 0;
  bool fDropped = false;
  int32_t fDropResult = kDropResult_None;
  uint32_t fPerformed = 0;
  int32_t fImageCX = 0;
  int32_t fImageCY = 0;
  CPoint fImageOffset;
  platform::BitmapHandle fImageBitmap;
  uint32_t fImageColorKey = 0;
  CWinDragObject* fData = nullptr;
};

}  // namespace Ormund

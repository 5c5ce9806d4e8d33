// The framework's top-level window: at once the root of a view tree and the
// port of its client area (a CContext), an executable that opens, runs and
// closes, and the owner of one native window, made on Realize far off
// screen and then placed from its saved placement. Its style number and
// features become native styles and window flags; it shows, hides and
// activates, disables its owner while modal, keeps its default and cancel
// buttons, its keyboard cues, its geometry and full-screen mode, and sends
// resize and move notifications to its own handlers. Each native message
// reaches one virtual handler, so subclasses replace single handlers.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "ormund/core/CWindowKindFlags.h"
#include "ormund/windows/events/CLink.h"
#include "ormund/windows/program/CExecutable.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/window/CWindowState.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

class CBlock;
class CIcon;
struct CLayoutSource;
class CKeyboardMessage;
class CMenuBar;
class CMnemonicView;
class CQelBuildContext;
class CSizeBox;
class CTracker;
class CWindowButton;
class CWindowDropTarget;

// Features of a window.
inline constexpr uint32_t kWin_CanClose = 0x1;
inline constexpr uint32_t kWin_CanMove = 0x2;
inline constexpr uint32_t kWin_CanSize = 0x4;
inline constexpr uint32_t kWin_HasSizeBox = 0x8;
inline constexpr uint32_t kWin_LiveResize = 0x10;
inline constexpr uint32_t kWin_CanZoom = 0x20;
inline constexpr uint32_t kWin_CanCollapse = 0x40;
inline constexpr uint32_t kWin_CanTarget = 0x80;
inline constexpr uint32_t kWin_CanBullseye = 0x100;
inline constexpr uint32_t kWin_CanTabStop = 0x200;
inline constexpr uint32_t kWin_OpenHidden = 0x400;
inline constexpr uint32_t kWin_AutoDelete = 0x800;
inline constexpr uint32_t kWin_DisableOwner = 0x1000;
inline constexpr uint32_t kWin_DropFiles = 0x2000;
inline constexpr uint32_t kWin_AllFeatures = 0x7F;
inline constexpr uint32_t kWin_AllTargeting = 0x380;

// Window flags.
inline constexpr uint32_t kWindowPopup = 0x1;
inline constexpr uint32_t kWindowModal = 0x2;
inline constexpr uint32_t kWindowFloating = 0x4;
inline constexpr uint32_t kWindowTopmostTool = 0x8;
inline constexpr uint32_t kWindowLayered = 0x10;
inline constexpr uint32_t kWindowHasCloseBox = 0x20;
inline constexpr uint32_t kWindowMovable = 0x40;
inline constexpr uint32_t kWindowSizable = 0x80;
inline constexpr uint32_t kWindowHasSizeBox = 0x100;
inline constexpr uint32_t kWindowLiveResize = 0x200;
inline constexpr uint32_t kWindowCanMaximize = 0x400;
inline constexpr uint32_t kWindowCanMinimize = 0x800;
inline constexpr uint32_t kWindowMDIFrame = 0x1000;
inline constexpr uint32_t kWindowMDIDocument = 0x2000;
inline constexpr uint32_t kWindowDisablesOwner = 0x4000;
inline constexpr uint32_t kWindowHoldsModal = 0x8000;
inline constexpr uint32_t kWindowOwnerDisabled = 0x10000;
inline constexpr uint32_t kWindowResizing = 0x20000;
inline constexpr uint32_t kWindowMoving = 0x40000;
inline constexpr uint32_t kWindowInSizeMoveLoop = 0x80000;
inline constexpr uint32_t kWindowShownBeforeSuspend = 0x100000;
inline constexpr uint32_t kWindowActiveBeforeSuspend = 0x200000;
inline constexpr uint32_t kWindowOwnerWasEnabled = 0x400000;
inline constexpr uint32_t kWindowBuffered = 0x2000000;
inline constexpr uint32_t kWindowAcceptsFiles = 0x4000000;
inline constexpr uint32_t kWindowFullScreen = 0x8000000;
inline constexpr uint32_t kWindowFullScreenHoldsBars = 0x10000000;

// Values of the resize and move notifications.
inline constexpr uint32_t kWindowChangeDone = 2;
inline constexpr uint32_t kWindowChangeBegin = 6;
inline constexpr uint32_t kWindowChangeStep = 7;
inline constexpr uint32_t kWindowChangeEnd = 8;

// One native message as the handlers receive it.
struct CWindowMessageRecord {
  uint32_t message = 0;
  platform::WParam wParam = 0;
  platform::LParam lParam = 0;
};

class CWindow;

// Who is being activated and who deactivated, as every window of the
// thread is told.
struct CActivationRecord {
  CWindow* activated = nullptr;
  CWindow* deactivated = nullptr;
  bool activation = false;
};

// The native styles of a style number and features, and the flags they
// give.
struct CNativeWindowStyle {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t flags = 0;
};
CNativeWindowStyle ComputeNativeWindowStyle(int32_t style, uint32_t features);

class CWindow : public CContext, public CExecutable, public CLink<CWindow> {
 public:
  // From a layout build ("CWindow").
  CWindow(CExecutable* parent, const CQelBuildContext& context);
  // From code with a style and a layout build.
  CWindow(CExecutable* parent, int32_t style, const CQelBuildContext& context);
  // From code with a plain record.
  CWindow(CExecutable* parent, int32_t style, uint32_t features, const CWindowState& state,
          CObjID id, bool autoOpen);
  ~CWindow() override;

  // The CWindow of a native handle of this process, or none.
  static CWindow* FromHandle(platform::WindowHandle handle);
  // From a handle up through the parents until a framework window.
  static CWindow* FindWindowAt(platform::WindowHandle handle);
  static CWindow* WindowUnderPoint(const CPoint& screen);
  static void RefreshAllWindows();
  static bool HandleMnemonicInAnyPalette(CKeyboardMessage* message);
  // The process-wide flag the theme-change message sets.
  static void SetThemeChanged(bool changed);
  static bool IsThemeChanged();

  // ---- CMessenger ----
  CMessenger* FindChildByID(CObjID id) override;
  platform::WindowHandle GetFocusHandle() override;
  platform::WindowHandle GetOwnerHandle() override;
  CExecutable* GetExecutable() override { return this; }
  bool DoCommand(CCommandMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;
  void OnLeaveTargetChain() override;
  void OnTargetStateChanged() override;

  // ---- CView / CContext ----
  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;
  void Activate() override;
  void Deactivate() override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  void DrawTree(const CDrawArea& area) override;
  // The native window's invalid region is kept in step with the pending one.
  void GetUpdateRegion(CRegion& out) const override;
  void ValidateRegion(const CRegion& region) override;
  void InvalidateUpdateRegion(const CRegion& region) override;
  void OnShown() override;
  void OnViewEnabled() override;
  void OnViewDisabled() override;
  void OnViewActivated() override;
  void OnViewDeactivated() override;
  virtual CPoint GetMinimumSize() const { return CPoint(16, 16); }
  virtual CPoint GetMaximumSize() const { return CPoint(0x7FFFFFFF, 0x7FFFFFFF); }

  // ---- CWindowPort ----
  platform::DcHandle GetDC() override { return fDC; }
  platform::WindowHandle GetHWND() override { return fHandle; }

  // ---- CExecutable ----
  bool CanClose() override;
  void OnOpen() override;
  void OnClose() override;
  void OnSuspend() override;
  void OnTreeFlag(uint32_t flag) override;

  // ---- 1. Handles and kinds ----
  virtual platform::WindowHandle GetParentHandle() const { return fParentHandle; }
  virtual platform::WindowHandle GetHandle() const { return fHandle; }
  virtual platform::WindowHandle GetContentHandle() const { return fHandle; }
  virtual CWindow* GetOwnerWindow() const;
  virtual bool IsAuxiliaryKind() const {
    return fWindowFlags & (kWindowFloating | kWindowTopmostTool | kWindowMDIFrame);
  }
  virtual bool CanTakeTarget() const {
    return !(fWindowFlags &
             (kWindowFloating | kWindowTopmostTool | kWindowPopup | kWindowMDIFrame));
  }
  virtual void SetModal(bool modal);
  virtual bool IsBuffered() const { return fWindowFlags & kWindowBuffered; }
  virtual void SetBuffered(bool on) { SetWindowFlag(kWindowBuffered, on); }
  virtual bool AcceptsDroppedFiles() const { return fWindowFlags & kWindowAcceptsFiles; }
  virtual void SetAcceptsDroppedFiles(bool on);

  // ---- 2. Geometry ----
  virtual CPoint GetClientOrigin() const;
  CPoint ClientOrigin() const { return GetClientOrigin(); }
  virtual CRect GetMonitorArea(int32_t kind);
  virtual CRect GetCurrentMonitorArea();
  virtual CRect GetFrameRect() const;
  virtual CRect GetFrameRectInParent() const;
  virtual CRect GetClientRectInParent() const;
  virtual CRect ComputeRectFromState(const CWindowState& state);
  virtual CRect GetWindowFrameInsets() const { return fFrameInsets; }
  virtual CPoint GetFrameSize() const { return GetFrameRect().GetSize(); }
  virtual CPoint GetClientSize() const { return GetClientRectInParent().GetSize(); }
  virtual CPoint GetMaximumSizeCopy() const { return GetMaximumSize(); }
  virtual CRect GetMonitorMargins() const { return CRect(2, 2, 2, 2); }
  virtual CRect GetMonitorAreaForClient();
  virtual bool ComputeZoomRect(CRect& out);
  virtual CWindowState GetWindowState() const { return fState; }
  virtual void SetWindowState(const CWindowState& state) { fState = state; }
  virtual void ApplyWindowState();
  virtual void Center(int32_t mode);
  virtual void ConstrainToDesktop(bool adjustSize);
  virtual void EnforceSizeLimits();
  virtual void PlaceAt(double fx, double fy);
  virtual void SetClientRect(const CRect& rect);
  virtual void SetFrameRect(const CRect& rect);
  virtual void InsetBy(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual void SetSize(int32_t width, int32_t height);
  virtual void GrowBy(int32_t dx, int32_t dy);
  virtual void SyncToClientSize();
  virtual void MoveClientTo(const CPoint& point);
  virtual void MoveFrameTo(const CPoint& point);
  virtual void MoveBy(const CPoint& delta);

  // ---- 3. Window state ----
  bool IsMaximized() const override { return CView::IsMaximized(); }
  bool IsMinimized() const override { return CView::IsMinimized(); }
  virtual void Maximize() { ShowMaximized(); }
  virtual void Minimize() { ShowMinimized(); }
  virtual void ShowMaximized();
  virtual void ShowMinimized();
  virtual void ShowNormal();
  virtual void LeaveFullScreen();
  virtual void EnterFullScreen(bool holdBars);
  virtual void ToggleFullScreen(bool holdBars);
  virtual bool IsFullScreen() const { return fWindowFlags & kWindowFullScreen; }
  virtual bool IsResizing() const { return fWindowFlags & kWindowResizing; }
  virtual bool IsMoving() const { return fWindowFlags & kWindowMoving; }
  virtual void SetResizing(bool on);
  virtual void SetMoving(bool on);

  // ---- 4. Title and frame ----
  virtual CString GetTitle() const;
  virtual void SetTitle(const CString& title);
  // Takes what the process forwards for a view in this window.
  virtual void TitleHook(int32_t, CView*) {}
  virtual void DrawActiveFrame(bool active);
  virtual void BringToFront();
  virtual void Select();

  // ---- 5. Keyboard cues ----
  virtual bool AreAcceleratorCuesShown() const;
  virtual void ShowKeyboardCues(bool show);
  virtual bool AreFocusCuesShown() const;
  virtual void ShowFocusCues(bool show);

  // ---- 6. Lists and buttons ----
  virtual void AddMnemonicView(CMnemonicView* view);
  virtual void RemoveMnemonicView(CMnemonicView* view);
  virtual void AddButton(CWindowButton* button);
  virtual void RemoveButton(CWindowButton* button);
  virtual CWindowButton* GetDesignatedDefaultButton() const;
  virtual CWindowButton* GetCancelButton() const;
  virtual CWindowButton* GetDefaultButtonToPress() const { return GetDefaultButton(true); }
  virtual void MarkCancelButton(CWindowButton* button);
  virtual void MarkDefaultButton(CWindowButton* button);
  virtual CWindowButton* GetDefaultButton(bool requireUsable) const;
  virtual void SetDefaultButton(CWindowButton* button);
  virtual void UpdateDefaultButton() { SetDefaultButton(nullptr); }
  virtual void SwapDefaultAndCancelFrames();

  // ---- 7. Lifecycle ----
  virtual void ShowOnOpen();
  virtual void SaveWindowState();
  virtual void Realize();
  virtual void Unrealize();
  // Build the layout into this window when it is not realised, then open
  // it; the layout language supplies the build (InstallQelWindowBuilds),
  // and without it they throw (kLayoutBuildsNotInstalled).
  virtual void OpenFromLayoutText(const CString& text);
  virtual void OpenFromLayoutBlock(const CBlock& block);
  virtual void OpenFromLayoutResource(uint16_t resource);
  virtual void OpenFromLayoutResourceName(const CString& name);

  // ---- 8. Menu and icons ----
  virtual void UpdateMenuBar(bool keysOnly, bool skip);
  virtual void SetMenuBar(CMenuBar* bar);
  virtual void RemoveMenuBar() { SetMenuBar(nullptr); }
  virtual void RedrawMenuBar();
  virtual void SetLargeIcon(const CIcon& icon);
  virtual void SetSmallIcon(const CIcon& icon);
  virtual void AddSelfPaintingView(CView* view);
  virtual void RemoveSelfPaintingView(CView* view);
  // Takes a view and everything inside it out of the window's mnemonic,
  // button and self-painting lists: the subtree is leaving the window.
  void ForgetViewTree(const CView& root);

  // ---- 9. Keys ----
  virtual void ResetKeyRepeat();

  // ---- 10. Frame and notifications ----
  virtual void UpdateFrameInsets();
  virtual void NotifyResizeBegin() { SendChange(ResizeKind(), kWindowChangeBegin); }
  virtual void NotifyResizeStep() { SendChange(ResizeKind(), kWindowChangeStep); }
  virtual void NotifyResizeEnd();
  virtual void NotifyMoveBegin() { SendChange(MoveKind(), kWindowChangeBegin); }
  virtual void NotifyMoveStep() { SendChange(MoveKind(), kWindowChangeStep); }
  virtual void NotifyMoveEnd();

  // ---- 11. Native window ----
  virtual void CreateNativeWindow(int32_t style, uint32_t features);
  virtual void Dispose();
  virtual void DisableOwner();
  virtual void EnableOwner();
  virtual void AfterRealize() {}
  virtual void BeforeUnrealize() {}
  virtual bool HandleMnemonic(CKeyboardMessage* message);
  virtual void CreateNativeHandle(uint32_t style, uint32_t exStyle);
  virtual void DestroyNativeHandle();
  virtual void ReloadThemeIfChanged();

  // ---- 12. Activation among windows ----
  virtual void EnableOwnedPalettes(bool enable);
  virtual void ShowCuesInOwnedPalettes(bool show);
  virtual bool HandleMnemonicInOwnedPalettes(CKeyboardMessage* message);

  // ---- 13. Messages ----
  // One handler per native message; each answers the message result.
  using Record = CWindowMessageRecord;
  using LResult = platform::LResult;
  virtual LResult OnCommand(const Record& r);
  virtual LResult OnClose(const Record& r);
  virtual LResult OnShowWindow(const Record& r);
  virtual LResult OnEnable(const Record& r);
  virtual LResult OnActivate(const Record& r);
  virtual LResult OnMdiActivate(const Record& r);
  virtual LResult OnMouseActivate(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnActivateApp(const Record& r);
  virtual LResult OnNcActivate(const Record& r);
  virtual LResult OnCancelMode(const Record& r);
  virtual LResult OnPaint(const Record& r);
  virtual LResult OnEraseBackground(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnMouseMove(const Record& r);
  virtual LResult OnMouseWheel(const Record& r);
  virtual LResult OnLeftButtonDown(const Record& r);
  virtual LResult OnLeftButtonUp(const Record& r);
  virtual LResult OnLeftButtonDoubleClick(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnRightButtonDown(const Record& r);
  virtual LResult OnRightButtonUp(const Record& r);
  virtual LResult OnRightButtonDoubleClick(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnMiddleButtonDown(const Record& r);
  virtual LResult OnMiddleButtonUp(const Record& r);
  virtual LResult OnMiddleButtonDoubleClick(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnXButtonDown(const Record& r);
  virtual LResult OnXButtonUp(const Record& r);
  virtual LResult OnXButtonDoubleClick(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnSetCursor(const Record& r);
  virtual LResult OnKey(const Record& r);
  virtual LResult OnSysKey(const Record& r);
  virtual LResult OnSetFocus(const Record& r);
  virtual LResult OnKillFocus(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnChangeUIState(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnUpdateUIState(const Record& r);
  virtual LResult OnInitMenu(const Record& r);
  virtual LResult OnInitMenuPopup(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnMenuSelect(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnGetMinMaxInfo(const Record& r);
  virtual LResult OnEnterSizeMove(const Record& r);
  virtual LResult OnExitSizeMove(const Record& r);
  virtual LResult OnMoving(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnSizing(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnMove(const Record& r);
  virtual LResult OnSize(const Record& r);
  virtual LResult OnWindowPosChanged(const Record& r);
  virtual LResult OnDisplayChange(const Record& r);
  virtual LResult OnThemeChanged(const Record& r);
  virtual LResult OnScroll(const Record& r);
  virtual LResult OnMeasureItem(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnDrawItem(const Record& r);
  virtual LResult OnDropFiles(const Record& r) { return DefaultProcessing(r); }
  virtual LResult OnOtherMessage(const Record& r) { return DefaultProcessing(r); }
  virtual LResult DefaultProcessing(const Record& r);
  virtual LResult HandleWindowMessage(uint32_t message, platform::WParam wParam,
                                      platform::LParam lParam);
  // Routes a key or character message; whether it was handled.
  virtual bool HandleKeyMessage(const Record& r, bool force);
  // The activation record goes to every framework window of the thread.
  virtual void BroadcastActivation(uint32_t code, platform::WindowHandle other);
  virtual void UpdateActivationFor(const CActivationRecord& record);
  // The MDI client window of an MDI frame; none for other windows.
  virtual platform::WindowHandle GetMDIClientWindow() const { return {}; }

  // Non-virtual.
  void SetFeatures(uint32_t features);
  uint32_t GetFeatures() const { return fFeatures; }
  int32_t GetStyle() const { return fStyle; }
  uint32_t GetWindowFlags() const { return fWindowFlags; }
  bool IsRealized() const { return static_cast<bool>(fHandle); }
  bool IsModal() const { return fWindowFlags & kWindowModal; }
  bool IsFloating() const { return fWindowFlags & kWindowFloating; }
  bool IsPopup() const { return fWindowFlags & kWindowPopup; }
  bool IsToolWindow() const { return fWindowFlags & kWindowTopmostTool; }
  bool IsLayered() const { return fWindowFlags & kWindowLayered; }
  bool IsMDIFrame() const { return fWindowFlags & kWindowMDIFrame; }
  bool IsMDIDocument() const { return fWindowFlags & kWindowMDIDocument; }
  CMenuBar* GetMenuBar() const { return fMenuBar; }
  // The tracker whose loop runs on a view of this window, or none.
  CTracker* GetRunningTracker() const { return fRunningTracker; }
  void SetRunningTracker(CTracker* tracker) { fRunningTracker = tracker; }
  CSizeBox* GetSizeBox() const { return fSizeBox; }
  CWindowDropTarget* GetDropTarget() const { return fDropTarget; }
  int32_t GetShowCommandOverride() const { return fShowCommand; }
  const std::vector<CWindowButton*>& GetButtons() const { return fButtons; }
  const std::vector<CView*>& GetSelfPaintingViews() const { return fSelfPainting; }
  // The MDI client window an MDI document lives in: its parent.
  platform::WindowHandle GetMDIClientHandle() const {
    return IsMDIDocument() ? fParentHandle : platform::WindowHandle{};
  }
  // Forgets the count of windows shown on opening (tests, a new run).
  static void ResetFirstWindowCount();

 protected:
  void SetWindowFlag(uint32_t flag, bool on) {
    fWindowFlags = on ? (fWindowFlags | flag) : (fWindowFlags & ~flag);
  }
  // The current client rectangle (screen, or MDI-client coordinates).
  CRect CurrentClientRect() const { return GetClientRectInParent(); }

 private:
  void OpenFromLayout(const CLayoutSource& source);
  void Init(CExecutable* parent, const CQelBuildContext* context, int32_t style, uint32_t features,
            bool autoOpen);
  static CObjID ResizeKind();
  static CObjID MoveKind();
  void SendChange(CObjID kind, uint32_t value);
  // The view follows a new client size, redrawing a buffered window now.
  void AdoptClientSize(const CPoint& size);
  // The notifications of one size or move change.
  void NotifySizeOrMove(bool resize);
  // One press or release of a button, to the view tree or the tracker.
  void DispatchPress(const CWindowMessageRecord& r, CObjID button);
  void DispatchRelease(const CWindowMessageRecord& r, CObjID button);
  void MakeSizeBox();
  void DeleteSizeBox();
  void MoveClientAndFollow(const CRect& frame);
  void FollowClientSize();
  bool IsNormalState() const { return !IsMinimized() && !IsMaximized(); }
  static bool ButtonUsable(CWindowButton* button);

  platform::WindowHandle fHandle;
  platform::WindowHandle fParentHandle;
  platform::DcHandle fDC;
  int32_t fStyle = kWin_Document;
  uint32_t fFeatures = 0;
  uint32_t fWindowFlags = 0;
  CWindowState fState;
  CRect fFullScreenSaved;
  CRect fFrameInsets;
  std::vector<CMnemonicView*> fMnemonicViews;
  std::vector<CWindowButton*> fButtons;
  std::vector<CView*> fSelfPainting;
  CWindowDropTarget* fDropTarget = nullptr;
  CMenuBar* fMenuBar = nullptr;
  CSizeBox* fSizeBox = nullptr;
  int32_t fShowCommand = -1;
  CTracker* fRunningTracker = nullptr;
};

}  // namespace Ormund

/*
 * Ties a window of the view tree to a native window, from creation through showing and activation
 * to destruction. Opening realizes the handle, finishes the child tree and shows the window unless
 * it is to open hidden; closing hides it, deletes the children and destroys the handle, and a
 * failed opening is unwound through the same Unrealize. A flag word computed from style and
 * features steers later steps such as modality, owner disabling and suspension. A marker and a
 * pointer stored in the native window lead back from a handle to its object, which the lookups and
 * the thread-wide repaint rely on.
 */
#include "ormund/windows/window/CWindow.h"

#include "ormund/windows/builders/LayoutReaders.h"

#include <algorithm>

#include "ormund/core/CException.h"
#include "ormund/core/OSThrow.h"
#include "ormund/drawing/images/CIcon.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CSizeBox.h"
#include "ormund/windows/window/CWindowClass.h"
#include "ormund/windows/window/CWindowParts.h"
#include "ormund/windows/window/ThreadWindows.h"
#include "platform/syserror.h"
#include "platform/threads.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/mdi.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

constexpr uint32_t kWmSetIcon = 0x0080;
constexpr platform::WParam kIconSmall = 0;
constexpr platform::WParam kIconBig = 1;

// Windows shown on opening that were neither modal, floating nor popup.
int32_t gOrdinaryWindowsShown = 0;
bool gThemeChanged = false;

constexpr uint32_t kCaption = platform::kWsCaption;
constexpr uint32_t kSysMenu = platform::kWsSysMenu;
constexpr uint32_t kThick = platform::kWsThickFrame;
constexpr uint32_t kMaxBox = platform::kWsMaximizeBox;
constexpr uint32_t kMinBox = platform::kWsMinimizeBox;
constexpr uint32_t kPopupDlgFrame = platform::kWsPopup | platform::kWsDlgFrame;

// Adds the tab-stop and bullseye implications.
uint32_t ImplyTargeting(uint32_t features) {
  // The order matters: a tab stop implies bullseye, and bullseye then implies target, so
  // kWin_CanTabStop alone ends with the three bits set.
  if (features & kWin_CanTabStop) features |= kWin_CanBullseye;
  if (features & kWin_CanBullseye) features |= kWin_CanTarget;
  return features;
}

template <typename T>
void AddOnce(std::vector<T*>& list, T* item) {
  // Null and items already listed are skipped, so one removal is enough to take an item out again.
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <typename T>
bool RemoveIfThere(std::vector<T*>& list, T* item) {
  // The result tells the caller whether the list changed; RemoveButton uses it to leave the
  // default button alone when nothing was removed.
  auto it = std::find(list.begin(), list.end(), item);
  if (!item || it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// Works out the native style bits and the framework's own flags together, so the two agree.
// Features are first copied to locals, which a style may force on or off, and the flags at the end
// follow the adjusted values rather than the request. For example, kWin_Alert with kWin_CanMove
// and kWin_CanClose gets a caption and the modal, movable and owner-disabling flags, but no close
// box.
CNativeWindowStyle ComputeNativeWindowStyle(int32_t style, uint32_t features) {
  bool close = features & kWin_CanClose;
  bool move = features & kWin_CanMove;
  bool size = features & kWin_CanSize;
  bool sizeBox = features & kWin_HasSizeBox;
  bool live = features & kWin_LiveResize;
  bool max = features & kWin_CanZoom;
  bool min = features & kWin_CanCollapse;
  bool disableOwner = features & kWin_DisableOwner;
  // Leaves move and disableOwner as they are; a style that wants those off clears them itself, as
  // kWin_Popup does.
  auto allOff = [&] { close = size = sizeBox = live = max = min = false; };
  auto boxes = [&] { return (max ? kMaxBox : 0u) | (min ? kMinBox : 0u); };

  CNativeWindowStyle out;
  switch (style) {
    case kWin_Document:
    case kWin_MDIFrame:
      // Documents can be closed and moved whatever the features say.
      close = move = true;
      out.style = kCaption | kSysMenu | (size ? kThick : 0u) | boxes();
      out.exStyle = size ? 0u : platform::kWsExWindowEdge;
      out.flags = style == kWin_MDIFrame ? kWindowMDIFrame : 0u;
      break;
    case kWin_Alert:
      out.flags = kWindowModal;
      disableOwner = true;
      allOff();
      out.style = move ? kCaption : kPopupDlgFrame;
      out.exStyle = move ? platform::kWsExDlgModalFrame : 0u;
      break;
    case kWin_Dialog:
      out.flags = kWindowModal;
      disableOwner = true;
      // Without a caption there is nowhere to put a close, minimise or maximise box, so a dialog
      // that cannot move loses them along with sizing.
      if (move) {
        out.style = kCaption | (close ? kSysMenu : 0u) | boxes() | (size ? kThick : 0u);
        out.exStyle = size ? 0u : platform::kWsExDlgModalFrame;
      } else {
        allOff();
        out.style = kPopupDlgFrame;
      }
      break;
    case kWin_Palette:
      out.flags = kWindowFloating;
      move = true;
      out.style =
          kCaption | (close ? kSysMenu : 0u) | (size ? kThick : platform::kWsBorder) | boxes();
      out.exStyle = platform::kWsExToolWindow;
      break;
    case kWin_Toolbar:
      out.flags = kWindowFloating;
      allOff();
      move = false;
      out.style = platform::kWsPopup | platform::kWsBorder;
      break;
    case kWin_Popup:
      out.flags = kWindowPopup;
      allOff();
      move = disableOwner = false;
      out.style = kPopupDlgFrame;
      out.exStyle = platform::kWsExTopmost;
      break;
    case kWin_MDIDocument:
      out.flags = kWindowMDIDocument;
      close = move = true;
      out.style = platform::kWsChild | platform::kWsClipSiblings | kCaption | kSysMenu |
                  (size ? kThick : 0u) | boxes();
      out.exStyle = platform::kWsExMdiChild | (size ? 0u : platform::kWsExWindowEdge);
      break;
    case kWin_LayeredToolPopup:
      out.flags = kWindowLayered;
      out.style = platform::kWsPopup;
      out.exStyle = 0x80000u | platform::kWsExToolWindow;
      break;
    case kWin_ToolPopup:
      out.style = platform::kWsPopup;
      out.exStyle = platform::kWsExToolWindow;
      break;
    case kWin_TopmostToolWindow:
      out.flags = kWindowTopmostTool;
      move = true;
      out.style =
          kCaption | (close ? kSysMenu : 0u) | (size ? kThick : platform::kWsBorder) | boxes();
      out.exStyle = platform::kWsExToolWindow | platform::kWsExTopmost;
      break;
    // An unknown style gets zero style bits, yet the feature flags below are still set for it.
    default:
      break;
  }
  if (close) out.flags |= kWindowHasCloseBox;
  if (move) out.flags |= kWindowMovable;
  if (size) out.flags |= kWindowSizable;
  // A size box and live resizing count only for a window that can be sized; asked for alone they
  // are dropped.
  if (size && sizeBox) out.flags |= kWindowHasSizeBox;
  if (size && live) out.flags |= kWindowLiveResize;
  if (max) out.flags |= kWindowCanMaximize;
  if (min) out.flags |= kWindowCanMinimize;
  if (disableOwner) out.flags |= kWindowDisablesOwner;
  if (features & kWin_DropFiles) out.flags |= kWindowAcceptsFiles;
  return out;
}

// ---- Construction ----

CWindow::CWindow(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, ReadWindowStyleAttribute(context, kWin_Document), context) {}

// Construction makes no native window: it records style, features and state, and the handle comes
// with Realize. The view starts invisible, disabled and with an empty rectangle.
CWindow::CWindow(CExecutable* parent, int32_t style, const CQelBuildContext& context)
    : CContext(parent, CRect(), kView_Invisible | kView_Disabled | kView_InvalidOnActivate,
               kBind_Sizeable, 0, 0, ReadViewIdAttribute(context)),
      CExecutable(parent, false, false) {
  const uint32_t features = ReadWindowFeaturesAttribute(context, 0);
  fState.ReadFromLayout(context);
  Init(parent, &context, style, features, ReadWindowAutoOpenAttribute(context, false));
}

CWindow::CWindow(CExecutable* parent, int32_t style, uint32_t features, const CWindowState& state,
                 CObjID id, bool autoOpen)
    : CContext(parent, CRect(), kView_Invisible | kView_Disabled | kView_InvalidOnActivate,
               kBind_Sizeable, 0, 0, id),
      CExecutable(parent, false, false),
      fState(state) {
  Init(parent, nullptr, style, features, autoOpen);
}

void CWindow::Init(CExecutable*, const CQelBuildContext* context, int32_t style, uint32_t features,
                   bool autoOpen) {
  (void)CDesktop::Instance(true);
  // Both ways of construction meet here. The features are stored with their implied bits, and the
  // context is null for a window made in code, which then has no tip or help attributes to read.
  fStyle = style;
  fFeatures = ImplyTargeting(features);
  SetAutoOpen(autoOpen);
  SetAutoDelete(fFeatures & kWin_AutoDelete);
  if (context) ReadViewTipAndHelpAttributes(*context, *this);
}

CWindow::~CWindow() {
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the native window is gone either way.
  }
}

// Closes first, then unrealizes, then drops the references held elsewhere. Unrealize returns at
// once without a handle, so this also serves a window that was not opened or is already closed.
void CWindow::Dispose() {
  CExecutable::Close();
  Unrealize();
  // A drag still recorded over this window must not outlive it.
  if (CDesktop* desktop = CDesktop::Instance(false))
    if (desktop->GetDragWindow() == this) desktop->SetDragWindow(nullptr);
  if (fMenuBar) {
    // The menu bar is told to forget the window but is not deleted, since the window does not own
    // it.
    fMenuBar->ClearWindow();
    fMenuBar = nullptr;
  }
}

// After the reset, the next ordinary window shown on opening asks for the process's startup show
// command again.
void CWindow::ResetFirstWindowCount() { gOrdinaryWindowsShown = 0; }

// ---- Handles ----

CWindow* CWindow::FromHandle(platform::WindowHandle handle) {
  // A handle whose window is gone is turned away before its stored data is read.
  if (!handle || !platform::IsWindow(handle)) return nullptr;
  const intptr_t marker = platform::GetWindowLongPtrW(handle, platform::kGwlpUserData);
  // The marker has to match before slot 0 is read as a pointer, because windows of other classes
  // may keep something of their own there.
  if (static_cast<uint32_t>(marker) != WindowKindCode(kWindowKind_Marker) || marker == 0)
    return nullptr;
  return reinterpret_cast<CWindow*>(platform::GetWindowLongPtrW(handle, 0));
}

CWindow* CWindow::FindWindowAt(platform::WindowHandle handle) {
  // Starts with the handle itself and climbs, so a native control yields the window that holds it.
  // For a popup GetParent gives the owner, so the climb can pass from a top-level window to its
  // owner.
  for (platform::WindowHandle h = handle; h; h = platform::GetParent(h))
    if (CWindow* window = FromHandle(h)) return window;
  return nullptr;
}

CWindow* CWindow::WindowUnderPoint(const CPoint& screen) {
  return FindWindowAt(platform::WindowFromPoint(platform::Point{screen.x, screen.y}));
}

CWindow* CWindow::GetOwnerWindow() const { return FindWindowAt(fParentHandle); }

platform::WindowHandle CWindow::GetFocusHandle() {
  // Before the window is realized, the answer comes from the messenger side instead.
  return fHandle ? fHandle : CMessenger::GetFocusHandle();
}

platform::WindowHandle CWindow::GetOwnerHandle() {
  return fHandle ? fHandle : CMessenger::GetOwnerHandle();
}

CMessenger* CWindow::FindChildByID(CObjID id) {
  // The view tree is searched first, so a view wins over a messenger with the same identifier.
  if (CMessenger* found = CView::FindChildByID(id)) return found;
  return CExecutable::FindChildByID(id);
}

// Ties owner disabling to modality. It changes flags alone, which Show reads later, and
// CreateNativeWindow assigns the whole flag word, so the call belongs between Realize and Show.
void CWindow::SetModal(bool modal) { SetWindowFlag(kWindowModal | kWindowDisablesOwner, modal); }

void CWindow::SetAcceptsDroppedFiles(bool on) {
  SetWindowFlag(kWindowAcceptsFiles, on);
  if (fHandle) platform::DragAcceptFiles(fHandle, on);
}

void CWindow::SetFeatures(uint32_t features) {
  fFeatures = ImplyTargeting(features);
  // Without a handle the stored features are enough, since Realize works from them. With one, the
  // sizing, zoom and size-box features are carried over to the live window.
  if (!fHandle) return;
  const bool sizable = fFeatures & kWin_CanSize;
  uint32_t style = static_cast<uint32_t>(platform::GetWindowLongPtrW(fHandle, platform::kGwlStyle));
  uint32_t exStyle =
      static_cast<uint32_t>(platform::GetWindowLongPtrW(fHandle, platform::kGwlExStyle));
  // The two bits run opposite ways, as for a document in ComputeNativeWindowStyle: a thick frame
  // when sizable, a window edge when not. The other bits stay as read.
  style = sizable ? (style | platform::kWsThickFrame) : (style & ~platform::kWsThickFrame);
  exStyle =
      sizable ? (exStyle & ~platform::kWsExWindowEdge) : (exStyle | platform::kWsExWindowEdge);
  style = (fFeatures & kWin_CanZoom) ? (style | platform::kWsMaximizeBox)
                                     : (style & ~platform::kWsMaximizeBox);
  (void)platform::SetWindowLongPtrW(fHandle, platform::kGwlStyle, static_cast<intptr_t>(style));
  (void)platform::SetWindowLongPtrW(fHandle, platform::kGwlExStyle, static_cast<intptr_t>(exStyle));
  if (fFeatures & kWin_HasSizeBox)
    MakeSizeBox();
  else
    DeleteSizeBox();
  SetWindowFlag(kWindowSizable, fFeatures & kWin_CanSize);
  SetWindowFlag(kWindowHasSizeBox, fFeatures & kWin_HasSizeBox);
  SetWindowFlag(kWindowCanMaximize, fFeatures & kWin_CanZoom);
}

// ---- Native window ----

void CWindow::CreateNativeWindow(int32_t style, uint32_t features) {
  const CNativeWindowStyle native = ComputeNativeWindowStyle(style, features);
  // Replaces the whole flag word, so nothing from an earlier realization carries over.
  fWindowFlags = native.flags;
  CreateNativeHandle(native.style, native.exStyle);
  // The implied bits are added again because the features come in as a parameter and may lack
  // them. Adding them twice changes nothing.
  const uint32_t f = ImplyTargeting(features);
  SetTargetOptions(f & kWin_CanTarget, f & kWin_CanBullseye, f & kWin_CanTabStop);
}

void CWindow::CreateNativeHandle(uint32_t style, uint32_t exStyle) {
  const platform::MenuHandle menu = fMenuBar ? fMenuBar->GetNativeMenu() : platform::MenuHandle{};
  // The root of its own view tree: nothing above hides or disables it.
  SetViewFlags(GetViewFlags() | kViewSuperVisible | kViewEnabled | kViewSuperEnabled |
               kViewInvalidOnActivate);
  fMnemonicViews.clear();
  fButtons.clear();
  fSelfPainting.clear();

  platform::WindowHandle owner;
  // The supervisor's handle is preferred as owner; failing that, the active window of this thread
  // is taken, and with neither the window has no owner.
  if (CMessenger* super = GetSupervisor()) owner = super->GetOwnerHandle();
  if (!owner) owner = platform::GetActiveWindow();
  const CWinClass* windowClass = nullptr;
  platform::WindowHandle parent = owner;
  if (IsMDIDocument()) {
    // The frame's MDI client window: a document has nowhere else to live.
    CWindow* frame = FindWindowAt(owner);
    // An MDI frame names its client pane's window; other frames are
    // searched for a client among their children.
    platform::WindowHandle found = frame ? frame->GetMDIClientWindow() : platform::WindowHandle{};
    if (!found && frame && frame->GetHandle()) {
      // Reached when the frame names no client window. Its direct children are walked and the
      // first MDI client is taken.
      for (platform::WindowHandle c = platform::GetWindow(frame->GetHandle(), platform::kGwChild);
           c; c = platform::GetWindow(c, platform::kGwHwndNext))
        if (platform::IsMdiClient(c)) {
          found = c;
          break;
        }
    }
    // Thrown before fParentHandle is set or a window made, so there is nothing native to undo.
    if (!found) OSThrow(platform::kErrorInvalidWindowHandle);
    parent = found;
    windowClass = CMDIDocClass::Instance(true);
  } else if (IsLayered()) {
    windowClass = CLayeredWindowClass::Instance(true);
  } else {
    windowClass = CWindowClass::Instance(true);
  }
  // Holds the MDI client for a document and the owner for other windows. Owner lookup, owner
  // disabling, activation and destruction read it later.
  fParentHandle = parent;

  // The error is cleared first so that a failure which sets no code can be told apart; it then
  // reads as zero and is thrown as out of memory.
  platform::SetLastError(0);
  // The window is made untitled, at a provisional position of 10000, 10000 and a size of 100 by
  // 100. Realize calls ApplyWindowState next.
  fHandle = platform::CreateWindowExW(
      exStyle, windowClass->GetName(), u"", style, 10000, 10000, 100, 100, parent,
      menu ? uintptr_t(platform::HandleToParam(menu)) : 0u, GetExeModuleTable(), nullptr);
  if (!fHandle) {
    const uint32_t code = platform::GetLastError();
    fParentHandle = {};
    OSThrow(code ? code : platform::kErrorOutOfMemory);
  }
  // A window without a sizing frame loses these four commands from its system menu. Move and Close
  // are not touched.
  if (!(style & platform::kWsThickFrame)) {
    const platform::MenuHandle system = platform::GetSystemMenu(fHandle, false);
    for (uint32_t command :
         {platform::kScRestore, platform::kScMaximize, platform::kScMinimize, platform::kScSize})
      (void)platform::DeleteMenu(system, command, platform::kMfByCommand);
  }
  // The bar points back at the window that shows it.
  if (fMenuBar) fMenuBar->AttachToWindow(fHandle);
  // Held as long as the handle; DestroyNativeHandle gives a layered window's DC back.
  fDC = platform::GetDC(fHandle);
  UpdateFrameInsets();
  (void)platform::ShowWindow(fHandle, platform::kSwHide);
  (void)platform::SetWindowLongPtrW(fHandle, platform::kGwlpUserData,
                                    static_cast<intptr_t>(WindowKindCode(kWindowKind_Marker)));
  (void)platform::SetWindowLongPtrW(fHandle, 0, reinterpret_cast<intptr_t>(this));
  // Comes after the marker and pointer are stored, so FromHandle can already find this window when
  // the drop target is made.
  if (CWindowDropTargetMaker maker = GetWindowDropTargetMaker()) fDropTarget = maker(*this);
  if (AcceptsDroppedFiles()) platform::DragAcceptFiles(fHandle, true);
}

void CWindow::DestroyNativeHandle() {
  fMnemonicViews.clear();
  fButtons.clear();
  fSelfPainting.clear();
  if (CWindowDropTarget* target = fDropTarget) {
    // Cleared before the release, so code reached from that call finds no target still recorded.
    fDropTarget = nullptr;
    target->ReleaseFromWindow();
  }
  // Marker and pointer are wiped before the window is destroyed, so messages sent during
  // destruction no longer lead through FromHandle to this object.
  if (fHandle) {
    (void)platform::SetWindowLongPtrW(fHandle, platform::kGwlpUserData, 0);
    (void)platform::SetWindowLongPtrW(fHandle, 0, 0);
    // An MDI child has to be destroyed through its client window, which keeps track of its
    // documents.
    if (IsMDIDocument() && fParentHandle) {
      (void)platform::SendMessageW(fParentHandle, platform::kWmMdiDestroy,
                                   platform::HandleToParam(fHandle), 0);
    } else {
      // Own DCs go with their window; a layered window's is a common one.
      if (IsLayered() && fDC) (void)platform::ReleaseDC(fHandle, fDC);
      // The bar is the menu bar's, not the native window's to destroy.
      (void)platform::SetMenu(fHandle, {});
      (void)platform::DestroyWindow(fHandle);
    }
    if (fMenuBar) fMenuBar->ClearWindow();
  }
  // Puts the fields back to their unrealized values, with -1 for no show command, so that a later
  // Realize starts afresh.
  fHandle = {};
  fParentHandle = {};
  fDC = {};
  fShowCommand = -1;
  fWindowFlags = 0;
  fFrameInsets = CRect();
  fSizeBox = nullptr;
}

void CWindow::Realize() {
  // A second call is harmless. If a step below fails, what exists is taken down and the exception
  // goes on, so the caller is not left with a half-made window.
  if (fHandle) return;
  try {
    CreateNativeWindow(fStyle, fFeatures);
    ApplyWindowState();
    // MakeSizeBox places the box from the current bounds, so the window state is applied first.
    if (fWindowFlags & kWindowHasSizeBox) MakeSizeBox();
    AfterRealize();
  } catch (...) {
    Unrealize();
    throw;
  }
}

void CWindow::MakeSizeBox() {
  if (fSizeBox) return;
  const CRect bounds = GetBounds();
  // The box takes the bottom-right 16 by 16: bounds ending at 400, 300 give a frame of 384, 284,
  // 400, 300. Binding it right and bottom keeps it in that corner.
  const CRect frame(bounds.right - CSizeBox::kSize, bounds.bottom - CSizeBox::kSize, bounds.right,
                    bounds.bottom);
  fSizeBox = new CSizeBox(this, frame, 0, kBind_Right | kBind_Bottom, FrameworkIDs().fSizeBox,
                          fWindowFlags & kWindowLiveResize);
}

void CWindow::DeleteSizeBox() {
  if (CSizeBox* box = fSizeBox) {
    // Cleared before the removal, so nothing reached from RemoveChild can pick up a box about to
    // be deleted.
    fSizeBox = nullptr;
    CView::RemoveChild(box);
    delete box;
  }
}

void CWindow::Unrealize() {
  if (!fHandle) return;
  // Hiding needs the live handle: it saves the window state, enables the owner again and ends the
  // modal state. The children go next, and the native window last.
  Hide();
  SetTargetOptions(false, false, false);
  BeforeUnrealize();
  // The size box is a child view, so DeleteChildren frees it; here its pointer is just dropped.
  fSizeBox = nullptr;
  DeleteChildren();
  ResetView();
  DestroyNativeHandle();
}

// ---- Opening and closing ----

void CWindow::OnOpen() {
  try {
    CExecutable::OnOpen();
    Realize();
    // OpenFromLayout may have finished the tree already, and it must not be finished twice.
    if (!IsCreated()) FinishCreateTree();
    // A palette starts with the same keyboard cues as its owner, since ShowKeyboardCues on the
    // owner reaches just the palettes that exist at that time.
    if (IsFloating())
      if (CWindow* owner = GetOwnerWindow()) ShowKeyboardCues(owner->AreAcceleratorCuesShown());
    if (!(fFeatures & kWin_OpenHidden)) ShowOnOpen();
  } catch (...) {
    // The native window goes first, then OnClose balances the OnOpen above, and the caller still
    // gets the exception.
    Unrealize();
    CExecutable::OnClose();
    throw;
  }
}

void CWindow::OnClose() {
  Unrealize();
  CExecutable::OnClose();
}

void CWindow::OpenFromLayout(const CLayoutSource& source) {
  // A window that already has a handle is not built again; the layout is ignored and the window
  // simply opens.
  if (!fHandle) {
    CWindowLayoutBuilder build = GetWindowLayoutBuilder();
    // Without the layout language the window would open empty, a start
    // left out that nobody would see.
    if (!build) throw CDebugError(kLayoutBuildsNotInstalled, __FILE__, __LINE__);
    CWindow* built = build(*this, source);
    // A result other than this window is of no use here and is deleted; a null result passes
    // through the delete without effect.
    if (built == this) {
      ApplyWindowState();
      if (!IsCreated()) FinishCreateTree();
    } else {
      delete built;
    }
  }
  CExecutable::Open();
}

void CWindow::OpenFromLayoutText(const CString& text) {
  CLayoutSource source;
  source.kind = CLayoutSource::kText;
  // The source points at the caller's text instead of copying it, so a builder must not keep the
  // pointer after the call.
  source.text = &text;
  OpenFromLayout(source);
}

void CWindow::OpenFromLayoutBlock(const CBlock& block) {
  CLayoutSource source;
  source.kind = CLayoutSource::kBlock;
  source.block = &block;
  OpenFromLayout(source);
}

void CWindow::OpenFromLayoutResource(uint16_t resource) {
  CLayoutSource source;
  source.kind = CLayoutSource::kResourceNumber;
  source.resource = resource;
  OpenFromLayout(source);
}

void CWindow::OpenFromLayoutResourceName(const CString& name) {
  CLayoutSource source;
  source.kind = CLayoutSource::kResourceName;
  source.text = &name;
  OpenFromLayout(source);
}

// Closing is refused when the current target will not resign and this window is on the target
// chain. The target is asked first, even for a window off the chain.
bool CWindow::CanClose() { return CMessenger::CanCurrentTargetResign(false) || !IsOnTargetChain(); }

bool CWindow::DoCommand(CCommandMessage* message) {
  // The close box sets the done state and the command stops here. Other commands, and a null
  // message, go to the messenger.
  if (message && message->GetKind() == FrameworkIDs().fCloseBox) {
    SetDone(true);
    return true;
  }
  return CMessenger::DoCommand(message);
}

void CWindow::OnLeaveTargetChain() {
  CMessenger::OnLeaveTargetChain();
  UpdateDefaultButton();
}

void CWindow::OnTargetStateChanged() {
  CMessenger::OnTargetStateChanged();
  UpdateDefaultButton();
  UpdateMenuBar(false, true);
}

void CWindow::ShowOnOpen() {
  fShowCommand = -1;
  bool activate = true;
  // Modal, floating and popup windows stop this test before the count is raised. A modal window
  // shown first therefore leaves the startup show command to the first ordinary one.
  if (!(fWindowFlags & (kWindowModal | kWindowFloating | kWindowPopup)) &&
      gOrdinaryWindowsShown++ == 0) {
    int32_t command = -1;
    CProcess* process = CProcess::Current();
    if (process && process->GetStartupShowCommand(command)) {
      fShowCommand = command;
      // These three commands ask for a window that does not take activation, so it is shown and
      // refreshed but neither raised nor given the target.
      activate = command != platform::kSwShowNoActivate &&
                 command != platform::kSwShowMinNoActive && command != platform::kSwShowNA;
    }
  }
  if (activate) {
    Activate();
    Show();
    BringToFront();
    Refresh(true);
    if (CanTakeTarget() && IsViewEnabled()) {
      // The first tab stop takes the focus; the window itself becomes the target when there is
      // none.
      if (CView* first = GetFirstTabStop())
        (void)first->TakeTabFocus();
      else if (CMessenger::IsEnabledAndActive() && BecomeTarget(false))
        OnBecameTarget();
    }
  } else {
    Show();
    Refresh(true);
  }
  // The startup command serves this one showing; later calls to Show go by the window state.
  fShowCommand = -1;
}

// ---- Showing, hiding, activation ----

void CWindow::Show() {
  // The flag lets repeated calls to Show count as one modal state, which Hide ends once.
  if (IsModal() && !(fWindowFlags & kWindowHoldsModal)) {
    SetWindowFlag(kWindowHoldsModal, true);
    CDesktop::Instance(true)->BeginModal();
  }
  if (fWindowFlags & kWindowDisablesOwner) DisableOwner();
  if (fState.GetState() == kWinState_FullScreen) EnterFullScreen(false);
  if (fHandle && !platform::IsWindowVisible(fHandle)) {
    // An explicit show command wins, then the minimised or maximised state, then a plain show. The
    // test above zero leaves out both -1 for none and the zero of kSwHide, so a startup request to
    // hide falls through to the state.
    int32_t command;
    if (fShowCommand > 0)
      command = fShowCommand;
    else if (fState.GetState() == kWinState_Minimized)
      command = platform::kSwShowMinimized;
    else if (fState.GetState() == kWinState_Maximized)
      command = platform::kSwShowMaximized;
    else
      command = IsViewEnabled() ? platform::kSwShow : platform::kSwShowNoActivate;
    (void)platform::ShowWindow(fHandle, command);
  }
  CView::Show();
}

void CWindow::Hide() {
  // The owner is enabled before this window disappears; a disabled owner could not take the
  // activation, and the system would pick another window.
  EnableOwner();
  CMessenger::SetEnabled(false);
  CMessenger::SetActive(false);
  // Saved before ShowWindow hides the window and LeaveFullScreen runs, either of which could
  // change what is recorded.
  SaveWindowState();
  if (fHandle && platform::IsWindowVisible(fHandle)) {
    // Activation is handed to the owner explicitly. An MDI document is left out because its parent
    // is the client window, not an owner.
    if (!IsMDIDocument() && IsActive() && IsViewEnabled() && fParentHandle)
      (void)platform::SetActiveWindow(fParentHandle);
    (void)platform::ShowWindow(fHandle, platform::kSwHide);
  }
  CView::Hide();
  Deactivate();
  LeaveFullScreen();
  if (fWindowFlags & kWindowHoldsModal) {
    SetWindowFlag(kWindowHoldsModal, false);
    CDesktop::Instance(true)->EndModal();
  }
}

void CWindow::Enable() {
  // The native window is enabled before the views, and Disable goes the other way round, so
  // neither call passes through a state with enabled views in a disabled native window.
  if (fHandle) (void)platform::EnableWindow(fHandle, true);
  CView::Enable();
}

void CWindow::Disable() {
  CView::Disable();
  if (fHandle) (void)platform::EnableWindow(fHandle, false);
}

void CWindow::Activate() {
  // The frame is redrawn here as well, because activating views does not by itself change the
  // system-drawn caption.
  DrawActiveFrame(true);
  CView::Activate();
  Refresh(true);
}

void CWindow::Deactivate() {
  CView::Deactivate();
  DrawActiveFrame(false);
  Refresh(true);
}

void CWindow::DrawActiveFrame(bool active) {
  // WM_NCACTIVATE makes the system draw the caption as active or inactive without moving the real
  // activation.
  if (fHandle && platform::IsWindowVisible(fHandle))
    (void)platform::SendMessageW(fHandle, platform::kWmNcActivate, active ? 1 : 0, 0);
}

void CWindow::BringToFront() {
  // A hidden window is shown first. An MDI document is raised by its client, other windows
  // directly, and both end enabled and active.
  if (!IsShown()) Show();
  if (IsMDIDocument() && fParentHandle)
    (void)platform::SendMessageW(fParentHandle, platform::kWmMdiActivate,
                                 platform::HandleToParam(fHandle), 0);
  else if (fHandle)
    (void)platform::BringWindowToTop(fHandle);
  Enable();
  Activate();
}

void CWindow::Select() {
  Activate();
  // A hidden or disabled window can be activated here but does not take over the target chain.
  if (CanTakeTarget() && IsShown() && IsViewEnabled()) (void)ActivateTargetChain(true);
}

void CWindow::OnShown() {
  CContext::OnShown();
  // Buttons in a hidden window do not count as usable, and AddButton and RemoveButton do no update
  // while hidden, so the default is worked out on showing.
  UpdateDefaultButton();
}

void CWindow::OnViewEnabled() {
  CContext::OnViewEnabled();
  UpdateMenuBar(false, true);
}

void CWindow::OnViewDisabled() {
  CContext::OnViewDisabled();
  UpdateMenuBar(false, true);
}

void CWindow::OnViewActivated() {
  CContext::OnViewActivated();
  UpdateMenuBar(false, false);
}

void CWindow::OnViewDeactivated() {
  CContext::OnViewDeactivated();
  UpdateMenuBar(false, false);
}

void CWindow::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  // The caller's ink is left as it was when there are no drawing tools or no background ink.
  if (CDrawTools* tools = CDrawTools::Instance(true))
    if (const CInk* background = tools->GetBackgroundInk()) ink = *background;
  if (patternOffset) *patternOffset = CPoint();
}

void CWindow::DrawTree(const CDrawArea& area) {
  // The buffered form draws the same tree; the port's buffer is the
  // window's own private DC here.
  CView::DrawTree(area);
}

// ---- Owner disabling ----

void CWindow::DisableOwner() {
  // A second call must not look at the owner again: it would find it disabled by the first call
  // and record that it had not been enabled, and EnableOwner would then leave it disabled.
  if (fWindowFlags & kWindowOwnerDisabled) return;
  if (fParentHandle && platform::IsWindowEnabled(fParentHandle)) {
    (void)platform::EnableWindow(fParentHandle, false);
    SetWindowFlag(kWindowOwnerWasEnabled, true);
  } else {
    SetWindowFlag(kWindowOwnerWasEnabled, false);
  }
  SetWindowFlag(kWindowOwnerDisabled, true);
}

void CWindow::EnableOwner() {
  if (!(fWindowFlags & kWindowOwnerDisabled)) return;
  SetWindowFlag(kWindowOwnerDisabled, false);
  // Gives the owner back as it was found. One that something else had already disabled, such as an
  // earlier dialog, stays disabled.
  if (fParentHandle && (fWindowFlags & kWindowOwnerWasEnabled) &&
      !platform::IsWindowEnabled(fParentHandle))
    (void)platform::EnableWindow(fParentHandle, true);
  SetWindowFlag(kWindowOwnerWasEnabled, false);
}

// ---- Suspension ----

void CWindow::OnSuspend() {
  CExecutable::OnSuspend();
  // Topmost tool windows stay as they are while the program is suspended.
  if (fWindowFlags & kWindowTopmostTool) return;
  // Activation and visibility are recorded before Deactivate and Hide change them; OnTreeFlag
  // restores from these two flags.
  SetWindowFlag(kWindowActiveBeforeSuspend, IsActive());
  Deactivate();
  if (IsFloating()) {
    SetWindowFlag(kWindowShownBeforeSuspend, IsShown());
    Hide();
  }
}

void CWindow::OnTreeFlag(uint32_t flag) {
  CExecutable::OnTreeFlag(flag);
  // A palette comes back only if it was visible at suspension, and it is shown before it is
  // activated. Both records are cleared afterwards, so a repeated call restores nothing.
  if (IsFloating() && (fWindowFlags & kWindowShownBeforeSuspend)) Show();
  if (fWindowFlags & kWindowActiveBeforeSuspend) Activate();
  SetWindowFlag(kWindowShownBeforeSuspend | kWindowActiveBeforeSuspend, false);
}

// ---- Title, icons, menu bar ----

CString CWindow::GetTitle() const {
  CString title;
  if (fHandle) title.SetUTF16(platform::GetWindowTextW(fHandle));
  return title;
}

void CWindow::SetTitle(const CString& text) {
  // A title set before the window is realized is not kept.
  if (!fHandle) return;
  // Works on a copy, so localizing does not alter the caller's string.
  CString title(text);
  title.Localize();
  (void)platform::SetWindowTextW(fHandle, title.ToWideString());
}

void CWindow::SetLargeIcon(const CIcon& icon) {
  // The system goes on using the handle without copying the icon, so the icon must stay alive
  // while the window shows it.
  if (fHandle)
    (void)platform::SendMessageW(fHandle, kWmSetIcon, kIconBig,
                                 platform::HandleToParam(icon.GetHandle()));
}

void CWindow::SetSmallIcon(const CIcon& icon) {
  if (fHandle)
    (void)platform::SendMessageW(fHandle, kWmSetIcon, kIconSmall,
                                 platform::HandleToParam(icon.GetHandle()));
}

void CWindow::SetMenuBar(CMenuBar* bar) {
  if (bar == fMenuBar) return;
  // The old bar lets go before the new one is attached. A null bar leaves the window without a
  // menu, which then needs a redraw of its own.
  if (fMenuBar) {
    if (fHandle) fMenuBar->DetachFromWindow();
    fMenuBar->ClearWindow();
  }
  fMenuBar = bar;
  if (bar) {
    if (fHandle) bar->AttachToWindow(fHandle);
  } else if (fHandle) {
    (void)platform::SetMenu(fHandle, {});
    (void)platform::DrawMenuBar(fHandle);
  }
  // A menu bar takes height from the frame, so the insets change when one comes or goes.
  UpdateFrameInsets();
}

void CWindow::RedrawMenuBar() {
  if (fHandle && IsShown()) (void)platform::DrawMenuBar(fHandle);
}

void CWindow::UpdateMenuBar(bool keysOnly, bool skip) {
  if (fMenuBar) fMenuBar->UpdateForTarget(keysOnly, skip);
}

// ---- Lists and buttons ----

void CWindow::AddMnemonicView(CMnemonicView* view) { AddOnce(fMnemonicViews, view); }
void CWindow::RemoveMnemonicView(CMnemonicView* view) { (void)RemoveIfThere(fMnemonicViews, view); }

void CWindow::AddButton(CWindowButton* button) {
  if (!button) return;
  AddOnce(fButtons, button);
  // While the window is hidden the update is left to OnShown.
  if (IsShown()) UpdateDefaultButton();
}

void CWindow::RemoveButton(CWindowButton* button) {
  if (RemoveIfThere(fButtons, button) && IsShown()) UpdateDefaultButton();
}

// ---- Update region ----

namespace {

// A visible child window's client rectangle in its parent's client
// coordinates.
CRect ChildClientIn(platform::WindowHandle parent, platform::WindowHandle child) {
  platform::Rect client{};
  (void)platform::GetClientRect(child, &client);
  platform::Point corner{0, 0};
  (void)platform::MapWindowPoints(child, parent, &corner, 1);
  // GetClientRect starts at 0, 0, so right and bottom are the size. A client area of 80 by 20
  // whose corner maps to 10, 30 gives 10, 30, 90, 50.
  return CRect(corner.x, corner.y, corner.x + client.right, corner.y + client.bottom);
}

template <typename Visit>
void ForVisibleChildWindows(platform::WindowHandle parent, Visit visit) {
  // Visits direct children alone; windows nested deeper are not reached.
  for (platform::WindowHandle child = platform::GetWindow(parent, platform::kGwChild); child;
       child = platform::GetWindow(child, platform::kGwHwndNext))
    if (platform::IsWindowVisible(child)) visit(child, ChildClientIn(parent, child));
}

}  // namespace

void CWindow::GetUpdateRegion(CRegion& out) const {
  CContext::GetUpdateRegion(out);
  if (!fHandle) return;
  CRegion native;
  // The false argument asks for the region without having the background erased.
  if (platform::GetUpdateRgn(fHandle, native.GetHandle(), false) != platform::RegionKind::kNull)
    out.Unite(native);
  ForVisibleChildWindows(fHandle, [&](platform::WindowHandle child, const CRect& place) {
    CRegion part;
    if (platform::GetUpdateRgn(child, part.GetHandle(), false) == platform::RegionKind::kNull)
      return;
    // The child reports its region in its own client coordinates, so it is shifted by the child's
    // place before it is joined to the window's.
    part.Offset(place.left, place.top);
    out.Unite(part);
  });
}

void CWindow::ValidateRegion(const CRegion& region) {
  CContext::ValidateRegion(region);
  if (!fHandle || !IsShown()) return;
  // Self-painting views keep their own invalid areas.
  CRegion valid(region);
  // Their areas are cut out of what is validated, so the system still has them marked for
  // painting. Hidden ones cover nothing and are skipped.
  for (const CView* view : fSelfPainting) {
    if (!view->IsVisible()) continue;
    const CRect frame = view->GetFrame();
    // The frame is in the superview's coordinates, hence the two steps: into the view's own, then
    // into the context's.
    valid.Subtract(CRegion(view->LocalRectToContext(view->SuperRectToLocal(frame))));
  }
  (void)platform::ValidateRgn(fHandle, valid.GetHandle());
}

void CWindow::InvalidateUpdateRegion(const CRegion& region) {
  CContext::InvalidateUpdateRegion(region);
  if (!fHandle || !IsShown() || region.IsEmpty()) return;
  (void)platform::InvalidateRgn(fHandle, region.GetHandle(), false);
  // A window that does not clip its children has them invalidated by the
  // system already.
  const auto style = uint32_t(platform::GetWindowLongPtrW(fHandle, platform::kGwlStyle));
  if (!(style & platform::kWsClipChildren)) return;
  ForVisibleChildWindows(fHandle, [&](platform::WindowHandle child, const CRect& place) {
    CRegion part(place);
    // The region is cut to the part over this child, then shifted into the child's coordinates,
    // the reverse of the shift in GetUpdateRegion.
    part.Intersect(region);
    if (part.IsEmpty()) return;
    part.Offset(-place.left, -place.top);
    (void)platform::InvalidateRgn(child, part.GetHandle(), false);
  });
}

void CWindow::AddSelfPaintingView(CView* view) { AddOnce(fSelfPainting, view); }
void CWindow::RemoveSelfPaintingView(CView* view) { (void)RemoveIfThere(fSelfPainting, view); }

void CWindow::ForgetViewTree(const CView& root) {
  // Climbs from a view towards the top, so the root itself counts as inside, and a null view does
  // not. The tree must still be intact when this runs, as the climb goes through the superviews.
  auto inside = [&root](const CView* view) {
    for (const CView* v = view; v; v = v->GetSuperView())
      if (v == &root) return true;
    return false;
  };
  std::erase_if(fSelfPainting, inside);
  std::erase_if(fMnemonicViews, [&](CMnemonicView* m) { return inside(m->GetMnemonicView()); });
  // The default button is chosen again only if a button was dropped from a window on screen.
  if (std::erase_if(fButtons, [&](CWindowButton* b) { return inside(b->GetButtonView()); }) &&
      IsShown())
    UpdateDefaultButton();
}

bool CWindow::ButtonUsable(CWindowButton* button) {
  CView* view = button->GetButtonView();
  // The same test covers entries without a view, which are not usable.
  return view && view->IsVisible() && view->IsViewEnabled() && view->IsActive();
}

CWindowButton* CWindow::GetDesignatedDefaultButton() const {
  // The earliest registered button wins when several qualify.
  for (CWindowButton* b : fButtons)
    if (ButtonUsable(b) && b->IsDesignatedDefault()) return b;
  return nullptr;
}

CWindowButton* CWindow::GetCancelButton() const {
  for (CWindowButton* b : fButtons)
    if (ButtonUsable(b) && b->IsCancelButton()) return b;
  return nullptr;
}

CWindowButton* CWindow::GetDefaultButton(bool requireUsable) const {
  CWindowButton* designated = nullptr;
  for (CWindowButton* b : fButtons) {
    if (requireUsable && !ButtonUsable(b)) continue;
    CView* view = b->GetButtonView();
    // A targeted button that is not the cancel button wins at once, ahead of the designated
    // default. With the cancel button targeted the search goes on, so the designated one keeps its
    // role.
    if (view && view->IsCurrentTarget() && !b->IsCancelButton()) return b;
    if (!designated && b->IsDesignatedDefault()) designated = b;
  }
  if (designated) return designated;
  CWindowButton* fallback = GetDesignatedDefaultButton();
  return fallback && fallback->IsPushButton() ? fallback : nullptr;
}

void CWindow::SetDefaultButton(CWindowButton* button) {
  // Null means choose one by the usual rules, whether or not it is usable at the moment.
  if (!button) button = GetDefaultButton(false);
  // Telling each button, not just the new one, removes the mark from the previous holder. The
  // designation itself does not change here.
  for (CWindowButton* b : fButtons) b->ShowDefaultMark(b == button);
}

void CWindow::MarkCancelButton(CWindowButton* button) {
  // Null matches no button and so clears the cancel role throughout.
  for (CWindowButton* b : fButtons) b->SetCancelButton(b == button);
  UpdateDefaultButton();
}

void CWindow::MarkDefaultButton(CWindowButton* button) {
  // Changes which button is designated, not the mark on screen; SetDefaultButton shows that.
  for (CWindowButton* b : fButtons) b->SetDesignatedDefault(b == button);
}

void CWindow::SwapDefaultAndCancelFrames() {
  CWindowButton* def = GetDesignatedDefaultButton();
  CWindowButton* cancel = GetCancelButton();
  // Nothing moves unless both roles are filled by two different usable buttons.
  if (!def || !cancel || def == cancel) return;
  CView* a = def->GetButtonView();
  CView* b = cancel->GetButtonView();
  // Copied before the first SetFrame overwrites it; the second button needs the old value.
  const CRect frameA = a->GetFrame();
  a->SetFrame(b->GetFrame());
  b->SetFrame(frameA);
}

// ---- Keyboard cues and mnemonics ----

bool CWindow::AreAcceleratorCuesShown() const {
  if (!fHandle) return false;
  // The system reports what is hidden, so the bit is inverted to say what is shown.
  return !(platform::SendMessageW(fHandle, platform::kWmQueryUIState, 0, 0) &
           platform::kUisfHideAccel);
}

bool CWindow::AreFocusCuesShown() const {
  if (!fHandle) return false;
  return !(platform::SendMessageW(fHandle, platform::kWmQueryUIState, 0, 0) &
           platform::kUisfHideFocus);
}

void CWindow::ShowKeyboardCues(bool show) {
  // The state bit means hidden, so showing the cues clears it and hiding them sets it.
  if (fHandle)
    (void)platform::SendMessageW(
        fHandle, platform::kWmChangeUIState,
        platform::MakeWParam(show ? platform::kUisClear : platform::kUisSet,
                             platform::kUisfHideAccel),
        0);
  // Palettes do not pass the change on, so it goes one level down and stops.
  if (!IsFloating()) ShowCuesInOwnedPalettes(show);
}

void CWindow::ShowFocusCues(bool show) {
  if (fHandle)
    (void)platform::SendMessageW(
        fHandle, platform::kWmChangeUIState,
        platform::MakeWParam(show ? platform::kUisClear : platform::kUisSet,
                             platform::kUisfHideFocus),
        0);
}

bool CWindow::HandleMnemonic(CKeyboardMessage* message) {
  // While the cues are hidden the mnemonics are off as well.
  if (!message || !AreAcceleratorCuesShown()) return false;
  // Walks a copy, so the loop holds up if a call made here adds or removes entries. The first
  // match takes the key and its answer is final.
  for (CMnemonicView* m : std::vector<CMnemonicView*>(fMnemonicViews)) {
    CView* view = m->GetMnemonicView();
    if (view && view->IsVisible() && view->IsViewEnabled() && view->IsActive() &&
        m->HasMnemonicKey() && m->MatchesMnemonic(*message))
      return m->HandleMnemonicKey(message);
  }
  return false;
}

// ---- Windows of the thread ----

void CWindow::EnableOwnedPalettes(bool enable) {
  const platform::WindowHandle self = fHandle;
  ForEachThreadWindow(ThreadOf(fHandle), [&](CWindow& w) {
    // Without a handle of its own the window owns no palettes; the test on self keeps a null from
    // matching unowned ones.
    if (w.IsFloating() && self && w.GetParentHandle() == self)
      (void)platform::EnableWindow(w.GetHandle(), enable);
    return true;
  });
}

void CWindow::ShowCuesInOwnedPalettes(bool show) {
  const platform::WindowHandle self = fHandle;
  ForEachThreadWindow(ThreadOf(fHandle), [&](CWindow& w) {
    if (w.IsFloating() && self && w.GetParentHandle() == self) w.ShowKeyboardCues(show);
    return true;
  });
}

bool CWindow::HandleMnemonicInOwnedPalettes(CKeyboardMessage* message) {
  const platform::WindowHandle self = fHandle;
  bool handled = false;
  ForEachThreadWindow(ThreadOf(fHandle), [&](CWindow& w) {
    if (w.IsFloating() && self && w.GetParentHandle() == self && w.IsShown() && w.IsActive() &&
        w.IsViewEnabled() && w.HandleMnemonic(message)) {
      handled = true;
      // Returning false ends the walk, so one palette at most handles the key.
      return false;
    }
    return true;
  });
  return handled;
}

bool CWindow::HandleMnemonicInAnyPalette(CKeyboardMessage* message) {
  bool handled = false;
  ForEachThreadWindow(platform::CurrentThreadId(), [&](CWindow& w) {
    // Takes in the palettes of the current thread whoever owns them, unlike
    // HandleMnemonicInOwnedPalettes.
    if (w.IsFloating() && w.IsShown() && w.IsActive() && w.IsViewEnabled() &&
        w.HandleMnemonic(message)) {
      handled = true;
      return false;
    }
    return true;
  });
  return handled;
}

void CWindow::RefreshAllWindows() {
  (void)platform::UpdateWindow({});
  (void)platform::EnumThreadWindows(
      platform::CurrentThreadId(),
      [](platform::WindowHandle handle, platform::LParam) -> bool {
        // An exception must not travel through the system's enumeration, so it ends here and false
        // stops the walk.
        try {
          // Windows that are not the framework's own are just asked to paint what is pending.
          if (CWindow* window = FromHandle(handle))
            window->Refresh(true);
          else
            (void)platform::UpdateWindow(handle);
        } catch (...) {
          return false;
        }
        return true;
      },
      0);
}

void CWindow::SetThemeChanged(bool changed) { gThemeChanged = changed; }
bool CWindow::IsThemeChanged() { return gThemeChanged; }

void CWindow::ReloadThemeIfChanged() {
  if (!gThemeChanged) return;
  // Cleared before the reload, so a theme change noted while it runs is kept for the next call.
  gThemeChanged = false;
  CDrawTools::Reload();
  RefreshAllWindows();
}

// ---- Notifications ----

CObjID CWindow::ResizeKind() { return FrameworkIDs().fWindowResize; }
CObjID CWindow::MoveKind() { return FrameworkIDs().fWindowMove; }

void CWindow::SendChange(CObjID kind, uint32_t value) {
  // The message lives on the stack, so a receiver must not hold on to it after the call.
  CValueMessage message(this, kind, value);
  (void)CMessenger::HandleValue(&message);
}

void CWindow::NotifyResizeEnd() {
  // The end value goes out before the done value, so a listener can finish up on the first and
  // rely on the second as the last word.
  SendChange(ResizeKind(), kWindowChangeEnd);
  SendChange(ResizeKind(), kWindowChangeDone);
}

void CWindow::NotifyMoveEnd() {
  SendChange(MoveKind(), kWindowChangeEnd);
  SendChange(MoveKind(), kWindowChangeDone);
}

void CWindow::SetResizing(bool on) {
  // Repeating the current state sends nothing. The flag changes before the notice goes out, so a
  // listener that asks sees the new state.
  if (on == IsResizing()) return;
  SetWindowFlag(kWindowResizing, on);
  on ? NotifyResizeBegin() : NotifyResizeEnd();
}

void CWindow::SetMoving(bool on) {
  if (on == IsMoving()) return;
  SetWindowFlag(kWindowMoving, on);
  on ? NotifyMoveBegin() : NotifyMoveEnd();
}

}  // namespace Ormund

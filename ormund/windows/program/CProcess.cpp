/*
 * Runs the application's event loop and holds the process-wide state around it. A step weighs the
 * last event in the queue against the waiting system message, serves one of them or falls to idle
 * work. PostToCurrent lets other threads add events, with a lifetime lock keeping it apart from
 * construction and destruction; the queue has a lock of its own, which is not held while an event
 * runs. Mouse tracking, the active state, undo and quit commands, menu keys and stored preferences
 * hang on the same object.
 */
#include "ormund/windows/program/CProcess.h"

#include <algorithm>
#include <mutex>

#include "ormund/core/CReporter.h"
#include "ormund/core/OSThrow.h"
#include "ormund/drawing/language/UILanguage.h"
#include "ormund/pixmaps/raster/CPixmapPool.h"
#include "ormund/windows/events/CIdler.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/program/CPreferenceRegistry.h"
#include "ormund/windows/program/CProcessDialogHost.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "ormund/windows/program/CProcessHooks.h"
#include "ormund/windows/program/CTrackerLoop.h"
#include "ormund/windows/program/CUndoHandler.h"
#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowClass.h"
#include "platform/files.h"
#include "platform/module_file.h"
#include "platform/safe_files.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

CProcess* gCurrentProcess = nullptr;

// Guards the process object's lifetime against posts from other threads.
std::mutex& LifetimeLock() {
  static std::mutex lock;
  return lock;
}

CMouseEvent MouseEventNow() {
  return CMouseEvent(GetMousePosition(), ReadModifierKeys(true), GetTickSeconds());
}

// The position in the list is the answer in which: 0 undo, 1 redo, 2 the combined command, 3 step
// backward, 4 step forward. Undoes and DoMenu depend on this order. When the answer is false,
// which is left unset.
bool IsUndoCommand(CObjID kind, int& which) {
  const CFrameworkIDs& ids = FrameworkIDs();
  const CCommandID commands[] = {ids.fUndo, ids.fRedo, ids.fUndoRedo, ids.fStepBackward,
                                 ids.fStepForward};
  for (int i = 0; i < 5; ++i) {
    if (kind == CCommandMessage::KindOf(commands[i])) {
      which = i;
      return true;
    }
  }
  return false;
}

// Whether the handler undoes (true) or redoes (false) for the command.
bool Undoes(CUndoHandler& handler, int which) {
  switch (which) {
    case 0:
    case 3:
      return true;
    case 2:
      return handler.UndoRedoUndoes();
    default:
      return false;
  }
}

// The two parts are joined as they are, so the folder's path has to end in its separator.
std::string PreferenceFilePath(const CDirectory& folder, const CString& name) {
  return folder.GetPath().ToStdString() + name.ToStdString();
}

}  // namespace

CTrackerLoop::~CTrackerLoop() = default;
CUndoHandler::~CUndoHandler() = default;

CProcess* CProcess::Current() { return gCurrentProcess; }

bool CProcess::PostToCurrent(CProcessEvent* event) {
  // The lock is held through the post, so the destructor cannot pass its first step while an event
  // is being queued. The queue lock is taken inside this one; keep that order.
  std::lock_guard lock(LifetimeLock());
  if (!gCurrentProcess) return false;
  gCurrentProcess->PostEvent(event);
  return true;
}

CProcess::CProcess() : CExecutable(nullptr, CObjID(), true, true, false, false) {
  // The queue lock must work before gCurrentProcess is set, because another thread may post from
  // that moment on.
  fQueueLock.Initialize();
  {
    std::lock_guard lock(LifetimeLock());
    gCurrentProcess = this;
  }
  fProcessFlags |= kProcessActive;
  fWakeUpTimer.Start();
  SetProcessLink(this);
  SetLocalizationHost(this);
  SetUIProcessHost(this);
  // The new host wraps the one installed until now, so it has to be built before it takes that
  // one's place.
  fDialogHost = std::make_unique<CProcessDialogHost>(*this, GetFileDialogHost());
  SetFileDialogHost(fDialogHost.get());
  SetCurrentTarget(true);
}

CProcess::~CProcess() {
  {
    // No other thread posts from here on.
    std::lock_guard lock(LifetimeLock());
    if (gCurrentProcess == this) gCurrentProcess = nullptr;
  }
  {
    CCriticalSectionGuard lock(fQueueLock);
    // The queue owns what is left in it.
    for (CProcessEvent* event : fQueue) delete event;
    fQueue.clear();
  }
  delete fUndoHandler;
  fUndoHandler = nullptr;
  delete fMenuBar;
  fMenuBar = nullptr;
  delete fPixmapPool;
  fPixmapPool = nullptr;
  fWakeUpTimer.Stop();
  // Unhook only if this host is still the installed one; another put in place since then stays.
  // This comes before the reset below, so the global never names a deleted host.
  if (&GetFileDialogHost() == fDialogHost.get()) {
    CFileDialogHost& next = fDialogHost->Next();
    SetFileDialogHost(&next == &ScriptedFileDialogHost() ? nullptr : &next);
  }
  fDialogHost.reset();
  // Each global link is cleared only while it still names this object, so a successor's
  // registration survives.
  if (GetUIProcessHost() == this) SetUIProcessHost(nullptr);
  if (GetLocalizationHost() == this) SetLocalizationHost(nullptr);
  if (GetProcessLink() == this) SetProcessLink(nullptr);
  if (IsCurrentTarget()) SetCurrentTarget(false);
  fQueueLock.Delete();
}

void CProcess::BringToFront(void*) {
  const platform::WindowHandle window = GetOwnerHandle();
  if (!window) return;
  // A minimized window is restored first; bringing it to the foreground alone would leave it
  // minimized.
  if (platform::IsIconic(window)) platform::ShowWindow(window, platform::kSwRestore);
  if (platform::GetForegroundWindow() != window) platform::SetForegroundWindow(window);
}

bool CProcess::HasPendingEvents() {
  if (PeekEvent()) return true;
  platform::Msg msg{};
  return platform::PeekMessageW(&msg, {}, 0, 0, platform::kPmNoRemove);
}

bool CProcess::EventLoopStep(uint32_t flags) {
  // Starts true, so a step cut short by a reported exception counts as served and not as idle.
  bool served = true;
  RunReportingExceptions([&] { served = RunStep(flags); });
  return served;
}

bool CProcess::RunStep(uint32_t flags) {
  CProcessEvent* top = PeekEvent();
  // The message is only looked at here and stays queued. Its time is needed below to rank it
  // against the event.
  const bool waiting = platform::PeekMessageW(&fCurrentMessage, {}, 0, 0, platform::kPmNoRemove);
  if (!(flags & kStepNoHover)) {
    UpdateHover(waiting ? CMouseEvent(fCurrentMessage) : MouseEventNow());
  } else {
    ProcessHooks().ClearHoveredView();
  }
  if (top) {
    const int8_t priority = top->GetPriority();
    // A positive priority goes ahead of system messages, and without a waiting message an event of
    // any priority runs. At priority 0 the older one wins: an event made at 12.0 s runs before a
    // message of 12.5 s but after one of 11.5 s, and a tie goes to the event. A negative priority
    // waits until no message is queued.
    bool runIt = priority > 0 || !waiting;
    if (!runIt && priority == 0)
      runIt = !(top->GetCreationTime() > MessageTimeToSeconds(fCurrentMessage.time));
    if (runIt) {
      RunNextEvent();
      return true;
    }
  }

  // Blocking is right only when nothing else needs the thread. kStepNoWait never blocks;
  // kStepNoIdle blocks even if idlers exist, since this step would not run them; otherwise idlers
  // turn the wait into a peek so that they get their turn.
  int32_t fetched;
  if (flags & kStepNoWait)
    fetched = platform::PeekMessageW(&fCurrentMessage, {}, 0, 0, platform::kPmRemove) ? 1 : 0;
  else if (flags & kStepNoIdle)
    fetched = platform::GetMessageW(&fCurrentMessage, {}, 0, 0);
  else if (HasIdlers())
    fetched = platform::PeekMessageW(&fCurrentMessage, {}, 0, 0, platform::kPmRemove) ? 1 : 0;
  else
    fetched = platform::GetMessageW(&fCurrentMessage, {}, 0, 0);

  // An error (-1) counts as a message taken.
  if (fetched != 0) {
    // The rest of the step uses a copy, because a nested step run by a handler would overwrite
    // fCurrentMessage.
    const platform::Msg msg = fCurrentMessage;
    // Hover is updated again, since a blocking fetch may have returned a message that was not
    // there at the start of the step.
    if (!(flags & kStepNoHover)) UpdateHover(CMouseEvent(msg));
    // From here the first taker ends the step: the filter (false means taken), the MDI
    // accelerators, the application's accelerators, the menu bar's keys, and last the normal
    // dispatch.
    if (!FilterMessage(msg)) return true;
    if (const platform::WindowHandle client = GetMDIClientHandle()) {
      if (platform::TranslateMDISysAccel(client, msg)) return true;
    }
    platform::AccelTableHandle table{};
    platform::WindowHandle target = msg.hwnd;
    // The base version leaves the table empty, which skips the translation. An override may also
    // redirect the target window.
    GetAccelerators(table, target);
    if (table && platform::TranslateAcceleratorW(target, table, msg)) return true;
    if (HandleMenuKey(msg)) return true;
    platform::TranslateMessage(msg);
    platform::DispatchMessageW(msg);
    // Timer and paint messages go on to the idle step after their dispatch, so a steady run of
    // them cannot starve the idlers and polled timers.
    if (msg.message != platform::kWmTimer && msg.message != platform::kWmPaint) return true;
  }
  return IdleStep(flags);
}

bool CProcess::IdleStep(uint32_t flags) {
  // The flag holds back only the idler; the timers are polled either way.
  if (!(flags & kStepNoIdle)) RunFirstIdler();
  PollTimers(GetTickSeconds());
  return false;
}

// Makes one tracking step. True means an input message was dispatched, false that the step was
// idle; once the button is up or unknown, the answer is the tracker's Finish.
bool CProcess::TrackMouseLoop(CTrackerLoop* tracker) {
  const CMouseButtonEvent& down = tracker->GetMouseDownEvent();
  // GetAsyncKeyState reads the physical buttons, while Windows swaps the button messages itself.
  // With swapped buttons a primary press therefore polls kVkRButton but still watches for 0x202.
  const bool swapped = platform::GetSystemMetrics(platform::kSmSwapButton) != 0;
  int32_t vk;
  uint32_t release;
  const CObjID button = down.GetButton();
  if (button == PrimaryMouseButtonID()) {
    vk = swapped ? platform::kVkRButton : platform::kVkLButton;
    release = 0x202;
  } else if (button == ContextMouseButtonID()) {
    vk = swapped ? platform::kVkLButton : platform::kVkRButton;
    release = 0x205;
  } else if (button == TertiaryMouseButtonID()) {
    vk = platform::kVkMButton;
    release = 0x208;
  } else {
    return tracker->Finish();
  }
  // The high bit tells whether the button is down now; the lower bits do not count.
  if (!(static_cast<uint16_t>(platform::GetAsyncKeyState(vk)) & 0x8000)) return tracker->Finish();

  platform::Msg mouse{};
  platform::Msg key{};
  uint32_t chosenMin = 0, chosenMax = 0;
  bool chosen = false;
  const bool haveMouse = platform::PeekMessageW(&mouse, {}, platform::kWmMouseFirst,
                                                platform::kWmMouseLast, platform::kPmNoRemove);
  if (haveMouse) {
    // The release stays queued for the normal dispatch.
    if (mouse.message == release) return tracker->Finish();
    chosenMin = platform::kWmMouseFirst;
    chosenMax = platform::kWmMouseLast;
    chosen = true;
  }
  // A key message goes first only if it is strictly older than the mouse message: with key time
  // 1000 and mouse time 1040 the key is served, with equal times the mouse.
  if (platform::PeekMessageW(&key, {}, platform::kWmKeyFirst, platform::kWmKeyLast,
                             platform::kPmNoRemove) &&
      (!haveMouse || key.time < mouse.time)) {
    chosenMin = platform::kWmKeyFirst;
    chosenMax = platform::kWmKeyLast;
    chosen = true;
  }
  // Paint and then timer messages are considered only when no input waits. Messages of other kinds
  // stay queued during tracking.
  if (!chosen) {
    platform::Msg probe{};
    for (uint32_t message : {platform::kWmPaint, platform::kWmTimer}) {
      if (platform::PeekMessageW(&probe, {}, message, message, platform::kPmNoRemove)) {
        chosenMin = chosenMax = message;
        chosen = true;
        break;
      }
    }
  }
  // The tracker is given the pointer as it is now, not the position stored in the queued message,
  // so it does not lag behind.
  const CMouseEvent now(GetMousePosition(), ReadModifierKeys(false), GetTickSeconds());
  bool stepAnswer;
  bool idle = true;
  // The removing peek can still come back empty after the earlier look; the tracker then gets its
  // step without a dispatch.
  if (chosen &&
      platform::PeekMessageW(&fCurrentMessage, {}, chosenMin, chosenMax, platform::kPmRemove)) {
    stepAnswer = tracker->TrackStep(now);
    platform::TranslateMessage(fCurrentMessage);
    platform::DispatchMessageW(fCurrentMessage);
    idle = fCurrentMessage.message == platform::kWmTimer ||
           fCurrentMessage.message == platform::kWmPaint;
  } else {
    stepAnswer = tracker->TrackStep(now);
  }
  // Only steps without input reach the idle work. TrackIdle further needs a false answer from
  // TrackStep and both flag bits.
  if (!idle) return true;
  const uint32_t trackerFlags = tracker->GetTrackerFlags();
  if (!stepAnswer && (trackerFlags & kTrackerWantsIdle) && (trackerFlags & 0x1))
    tracker->TrackIdle(GetTickSeconds());
  RunFirstIdler();
  PollTimers(GetTickSeconds());
  return false;
}

void CProcess::PostEvent(CProcessEvent* event) {
  if (!event) return;
  CCriticalSectionGuard lock(fQueueLock);
  // Inserting before the first event of equal or higher priority keeps the queue ascending and, as
  // events run from the back, equal ones in posting order. Posting a new 0 to [0, 1] gives [new 0,
  // 0, 1], which runs as 1, old 0, new 0.
  auto it = std::find_if(fQueue.begin(), fQueue.end(), [event](CProcessEvent* queued) {
    return queued->GetPriority() >= event->GetPriority();
  });
  fQueue.insert(it, event);
}

// The event still belongs to the queue, and the lock is released on return, so the pointer holds
// only until the event is run or dropped.
CProcessEvent* CProcess::PeekEvent() {
  CCriticalSectionGuard lock(fQueueLock);
  return fQueue.empty() ? nullptr : fQueue.back();
}

void CProcess::RunNextEvent() {
  CProcessEvent* event;
  {
    // The event leaves the queue before it runs and the lock is let go, so Run may post or
    // broadcast, and a broadcast cannot delete the event that is running. It is deleted here
    // whether Run returns or throws.
    CCriticalSectionGuard lock(fQueueLock);
    if (fQueue.empty()) return;
    event = fQueue.back();
    fQueue.pop_back();
  }
  try {
    event->Run();
  } catch (...) {
    delete event;
    throw;
  }
  delete event;
}

void CProcess::BroadcastEvent(const void* value) {
  CCriticalSectionGuard lock(fQueueLock);
  // Walking from the back keeps the indices still to come valid when an entry is erased. For
  // example, a message event whose target is the dying messenger reports itself dead and is
  // deleted unrun.
  for (size_t i = fQueue.size(); i-- > 0;) {
    CProcessEvent* event = fQueue[i];
    event->Receive(value);
    if (!event->IsAlive()) {
      fQueue.erase(fQueue.begin() + static_cast<ptrdiff_t>(i));
      delete event;
    }
  }
}

size_t CProcess::QueuedEventCount() {
  CCriticalSectionGuard lock(fQueueLock);
  return fQueue.size();
}

// The answer is computed once and kept; the separate flag tells a computed false from one not
// asked for yet.
bool CProcess::UseDefaultTexts() {
  if (!fUseDefaultTextsComputed) {
    fUseDefaultTexts = ComputeUseDefaultTexts();
    fUseDefaultTextsComputed = true;
  }
  return fUseDefaultTexts;
}

void CProcess::ForwardToWindowHook(int32_t value, CView* view) {
  if (CWindow* window = view ? view->GetWindow() : nullptr) window->TitleHook(value, view);
}

CFile CProcess::GetModuleFile() {
  const std::string path = platform::ExecutableFile();
  if (path.empty()) OSThrowLast();
  return CFile(CString::FromUTF8(path));
}

CDirectory CProcess::GetModuleFolder() { return CDirectory(GetModuleFile()); }

CDirectory CProcess::GetPreferencesFolder() {
  return CDirectory(CDirectory::kApplicationDataFolder);
}

// True only when at least one byte was read. Missing, empty or unreadable data and exceptions
// answer false with out emptied as far as it allows.
bool CProcess::ReadPreference(const CString& keyPath, const CString& valueName,
                              const CString& fileName, CContainer& out, bool fromRegistry) {
  CString key = keyPath, value = valueName, file = fileName;
  key.Localize();
  value.Localize();
  file.Localize();
  bool ok = false;
  try {
    out.SetLength(0);
    if (fromRegistry) {
      std::vector<uint8_t> data;
      if (PreferenceRegistry().QueryValue(key.ToWideString(), value.ToWideString(), data)) {
        out.SetLength(data.size());
        if (!data.empty()) {
          out.SetWritePosition(0);
          out.Write(data.data(), static_cast<uint32_t>(data.size()));
          ok = true;
        }
      }
    } else {
      const std::string path = PreferenceFilePath(GetPreferencesFolder(), file);
      const platform::FileHandle handle = platform::OpenFile(path, platform::kOpenReadOnly);
      if (handle != platform::kNoFile) {
        uint64_t length = 0;
        std::vector<uint8_t> data;
        // The bound keeps the length within the 32-bit count that ReadFile takes; a file of
        // 2147483648 bytes or more is refused.
        if (platform::GetFileLength(handle, length) && length > 0 && length < (1u << 31)) {
          data.resize(length);
          uint32_t got = 0;
          // The bytes go to a side buffer first, so a short read puts nothing in out.
          if (platform::ReadFile(handle, data.data(), static_cast<uint32_t>(length), got) &&
              got == length) {
            out.SetLength(length);
            out.SetWritePosition(0);
            out.Write(data.data(), got);
            ok = true;
          }
        }
        platform::CloseFile(handle);
      }
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    try {
      out.SetLength(0);
    } catch (...) {
    }
  }
  try {
    // Both positions go back to the start, after a failure too, so the caller can read or write at
    // once.
    out.SetReadPosition(0);
    out.SetWritePosition(0);
  } catch (...) {
  }
  return ok;
}

bool CProcess::WritePreference(const CString& keyPath, const CString& valueName,
                               const CString& fileName, CContainer& data, bool toRegistry) {
  CString key = keyPath, value = valueName, file = fileName;
  key.Localize();
  value.Localize();
  file.Localize();
  try {
    std::vector<uint8_t> bytes(data.GetLength());
    // Reads from offset 0, wherever the container's own read position stands.
    if (!bytes.empty()) data.ReadAt(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    if (toRegistry) {
      CPreferenceRegistry& registry = PreferenceRegistry();
      if (!registry.CreateKey(key.ToWideString())) return false;
      // An empty value writes nothing; the key stays created.
      if (bytes.empty()) return false;
      return registry.SetBinaryValue(key.ToWideString(), value.ToWideString(), bytes);
    }
    // A private temporary renamed over the old file: a failure midway leaves
    // the old preferences whole, and a link at the name is never written through.
    platform::ReplacementFile replacement(PreferenceFilePath(GetPreferencesFolder(), file));
    if (!replacement.Ok()) return false;
    // Unlike the registry branch, empty data is stored here: an empty file replaces the old one
    // and the answer is true, though ReadPreference later answers false for it.
    if (!bytes.empty() && !replacement.Write(bytes.data(), bytes.size())) return false;
    if (!replacement.Commit(platform::ReplacementMode::kPrivate)) return false;
    return true;
  } catch (...) {
    return false;
  }
}

CMenuBar* CProcess::GetMenuBar() {
  // Made on first use and deleted by the destructor. While CreateMenuBar answers null, as the base
  // version does, each call asks again, so callers must allow for null.
  if (!fMenuBar) fMenuBar = CreateMenuBar();
  return fMenuBar;
}

void CProcess::UpdateMenuBar(bool keysOnly, bool skip) {
  if (CMenuBar* bar = GetMenuBar()) bar->UpdateForTarget(keysOnly, skip);
}

CString CProcess::GetUILanguage() { return DefaultUILanguage(); }

CUndoHandler* CProcess::GetUndoHandler() {
  if (!fUndoHandler) fUndoHandler = CreateUndoHandler();
  return fUndoHandler;
}

CPixmapPool* CProcess::GetPixmapPool() {
  if (!fPixmapPool) fPixmapPool = CreatePixmapPool();
  return fPixmapPool;
}

// Rows padded to 4 bytes, memory in whole pages.
CPixmapPool* CProcess::CreatePixmapPool() { return new CPixmapPool(4, 4096); }

void CProcess::ReassertCurrentTarget() {
  if (CMessenger* target = GetCurrentTarget()) target->BecameTarget();
}

double CProcess::GetCurrentMessageTime() const {
  return MessageTimeToSeconds(fCurrentMessage.time);
}

CModifierKeys CProcess::GetCurrentModifiers() const { return ReadModifierKeys(true); }

void CProcess::UpdateHover(const CMouseEvent& event) {
  if (!IsActive()) {
    ProcessHooks().ClearHoveredView();
    return;
  }
  ProcessHooks().UpdateHover(event);
}

// In seconds: 0 or 1 while active, 0.5 or 2 while inactive, the shorter for an immediate response.
double CProcess::GetResponseDelay(bool immediate) const {
  if (IsActive()) return immediate ? 0 : 1;
  return immediate ? 0.5 : 2;
}

bool CProcess::FilterMessage(const platform::Msg& msg) { return ProcessHooks().FilterMessage(msg); }

bool CProcess::HandleMenuKey(const platform::Msg& msg) {
  if (msg.message != platform::kWmKeyDown && msg.message != platform::kWmSysKeyDown) return false;
  CMenuBar* bar = GetMenuBar();
  if (!bar) return false;
  // While a modal run blocks the bar's window (disabled under its dialog,
  // alert or about box), the bar's key equivalents wait with it.
  if (const platform::WindowHandle w = bar->GetWindow(); w && !platform::IsWindowEnabled(w))
    return false;
  // The bar is refreshed for the current target just before the lookup, so the key is matched
  // against present states.
  bar->UpdateForTarget(true, false);
  CKeyboardMessage key(msg, false);
  return bar->HandleKeyCommand(&key);
}

const char* CProcess::WindowClassName(int32_t kind) { return ProcessWindowClassName(kind); }

uint32_t CProcess::WindowKindCode(int32_t kind) { return ProcessWindowKindCode(kind); }

void CProcess::SuspendTree() {
  if (IsActive()) {
    // The tree is suspended while IsActive still answers true. ResumeTree sets the flag before
    // resuming the tree, so there too the executables see an active process.
    CExecutable::SuspendTree();
    fProcessFlags &= ~kProcessActive;
    ProcessHooks().SetApplicationActive(false);
  }
  ProcessHooks().ClearHoveredView();
}

void CProcess::ResumeTree(uint32_t flag) {
  if (IsActive()) return;
  fProcessFlags |= kProcessActive;
  CExecutable::ResumeTree(flag);
  ReassertCurrentTarget();
  ProcessHooks().SetApplicationActive(true);
  UpdateMenuBar(false, true);
}

bool CProcess::DoCommand(CCommandMessage* message) {
  const CObjID kind = message->GetKind();
  if (kind == CCommandMessage::KindOf(FrameworkIDs().fQuit)) {
    // During a modal run quitting is handed to the modal executable, and the process itself is
    // marked done only when there is none.
    if (CExecutable* modal = GetCurrentModalExecutable())
      modal->SetDoneUp(true);
    else
      SetDone(true);
    return true;
  }
  int which;
  if (IsUndoCommand(kind, which)) {
    if (CUndoHandler* handler = GetUndoHandler()) {
      const bool undo = Undoes(*handler, which);
      // If the handler cannot act, the command is not swallowed but goes on to CMessenger.
      if (undo ? handler->CanUndo() : handler->CanRedo()) {
        if (undo)
          handler->Undo();
        else
          handler->Redo();
        return true;
      }
    }
  }
  return CMessenger::DoCommand(message);
}

bool CProcess::DoMenu(CMenuMessage* message) {
  int which;
  if (IsActive() && !ProcessHooks().IsDesktopModal() && IsUndoCommand(message->GetKind(), which)) {
    if (CUndoHandler* handler = GetUndoHandler()) {
      const bool undo = Undoes(*handler, which);
      if (undo ? handler->CanUndo() : handler->CanRedo()) {
        message->SetItemEnabled(true);
        // Only commands 0 to 2 take the handler's text; the two step commands keep their own.
        if (which <= 2) message->SetItemText(undo ? handler->UndoText() : handler->RedoText());
        return true;
      }
    }
  }
  return CMessenger::DoMenu(message);
}

bool CProcess::DoKey(CKeyboardMessage* message) {
  // Floating windows see the key before the normal handling does.
  if (ProcessHooks().HandleKeyInFloatingWindows(message)) return true;
  return CMessenger::DoKey(message);
}

CExecutable* GetProcessExecutable() {
  CProcess* p = CProcess::Current();
  return p ? p->GetExecutable() : nullptr;
}
CExecutable* GetProcessMainExecutable() {
  CProcess* p = CProcess::Current();
  return p ? p->GetMainExecutable() : nullptr;
}
CExecutable* GetProcessSelf() {
  CProcess* p = CProcess::Current();
  return p ? p->GetSelf() : nullptr;
}
// Goes through the virtual getter, so a derived process may answer with another object than
// Current().
CProcess* GetProcessObject() {
  CProcess* p = CProcess::Current();
  return p ? p->GetProcessObject() : nullptr;
}
CExecutable* GetProcessFrontObject() {
  CProcess* p = CProcess::Current();
  return p ? p->GetFrontObject() : nullptr;
}

}  // namespace Ormund

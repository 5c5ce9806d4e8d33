// The process object: the top executable and the owner of the event loop.
// One step of the loop serves a posted process event or one system message,
// or goes idle and runs an idler and the polled timers. It also follows a
// held mouse button for trackers, keeps the application's active state,
// owns the menu bar, and keeps a small preference store in the registry or
// in files. There is one; the application derives from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/core/CContainer.h"
#include "ormund/core/CCriticalSection.h"
#include "ormund/core/CLocalizationHost.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/drawing/language/CUIProcessHost.h"
#include "ormund/windows/events/CTimer.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/program/CExecutable.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

class CMenuBar;
class CMouseEvent;
class CPixmapPool;
class CProcessDialogHost;
class CProcessEvent;
class CTrackerLoop;
class CUndoHandler;
class CString;
class CView;

inline constexpr uint32_t kProcessActive = 0x1;

// EventLoopStep flags.
inline constexpr uint32_t kStepNoWait = 0x1;
inline constexpr uint32_t kStepNoIdle = 0x2;
inline constexpr uint32_t kStepNoHover = 0x4;

class CProcess : public CExecutable,
                 public CProcessLink,
                 public CLocalizationHost,
                 public CUIProcessHost {
 public:
  CProcess();
  // Deletes the events still queued, the undo handler, the menu bar and
  // the pixmap pool.
  ~CProcess() override;

  static CProcess* Current();
  // Any thread: posts to the process object when there is one, safe
  // against its destruction meanwhile; false (the event not taken) without.
  static bool PostToCurrent(CProcessEvent* event);

  virtual bool IsActive() const { return fProcessFlags & kProcessActive; }
  virtual void BringToFront(void* ignored = nullptr);
  virtual bool HasPendingEvents();
  // True when the step served something; false when it went idle.
  virtual bool EventLoopStep(uint32_t flags);
  virtual bool TrackMouseLoop(CTrackerLoop* tracker);
  // Any thread. The queue owns the event from here.
  virtual void PostEvent(CProcessEvent* event);
  virtual CProcessEvent* PeekEvent();
  virtual void RunNextEvent();
  virtual void BroadcastEvent(const void* value);
  virtual CString GetName() { return CString(); }
  // The native class name and kind code of a window kind (none: the
  // framework's own name).
  virtual const char* WindowClassName(int32_t kind);
  virtual uint32_t WindowKindCode(int32_t kind);
  // The text every new file dialog takes: none here.
  virtual void GetNavigatorText(CString& text) { text = CString(); }
  bool UseDefaultTexts() override;
  virtual bool KeepUnresolvedKey(const CString&) { return false; }
  // Missing keys keep their default text.
  bool TranslateText(CString&) override { return false; }
  // Hands (value, view) to the hook of the window the view lies in.
  virtual void ForwardToWindowHook(int32_t value, CView* view);
  virtual CDirectory GetPreferencesFolder();
  virtual bool ReadPreference(const CString& keyPath, const CString& valueName,
                              const CString& fileName, CContainer& out, bool fromRegistry);
  virtual bool WritePreference(const CString& keyPath, const CString& valueName,
                               const CString& fileName, CContainer& data, bool toRegistry);
  virtual CMenuBar* GetMenuBar();
  virtual void UpdateMenuBar(bool keysOnly, bool skip);
  CString GetUILanguage() override;
  int32_t GetUIFontMode() override { return 0; }
  void AdjustUIFont(int32_t, CFontSpec&) override {}
  virtual CUndoHandler* GetUndoHandler();
  // The pool of scratch rasters, made on the first call.
  virtual CPixmapPool* GetPixmapPool();
  // The running executable and its folder; the application's are the same
  // here. A path that cannot be read throws CSystemError.
  virtual CFile GetModuleFile();
  virtual CDirectory GetModuleFolder();
  virtual CFile GetApplicationFile() { return GetModuleFile(); }
  virtual CDirectory GetApplicationFolder() { return GetModuleFolder(); }
  virtual CProcess* GetProcessObject() { return this; }
  virtual CExecutable* GetFrontObject() { return GetProcessObject(); }
  virtual void ReassertCurrentTarget();
  const platform::Msg& CurrentMessage() const { return fCurrentMessage; }
  virtual double GetCurrentMessageTime() const;
  virtual CModifierKeys GetCurrentModifiers() const;
  virtual bool GetStartupShowCommand(int32_t&) { return false; }
  virtual void UpdateHover(const CMouseEvent& event);
  // Seconds to wait before responding: immediate or not, active or not.
  virtual double GetResponseDelay(bool immediate) const;
  virtual CMenuBar* CreateMenuBar() { return nullptr; }
  virtual CUndoHandler* CreateUndoHandler() { return nullptr; }
  virtual CPixmapPool* CreatePixmapPool();
  virtual bool ComputeUseDefaultTexts() { return false; }
  virtual bool FilterMessage(const platform::Msg& msg);
  // The status help for a view's help tip (empty: none); the application
  // shows it where it keeps status help.
  virtual void ShowHelpText(const CString&, CView*) {}
  virtual bool HandleMenuKey(const platform::Msg& msg);
  virtual platform::WindowHandle GetMDIClientHandle() { return {}; }
  virtual void GetAccelerators(platform::AccelTableHandle&, platform::WindowHandle&) {}

  void SuspendTree() override;
  void ResumeTree(uint32_t flag) override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;

  // CProcessLink
  CMessenger* GetProcessMessenger() override { return this; }
  void BroadcastEvent(CMessenger* dying) override {
    BroadcastEvent(static_cast<const void*>(dying));
  }

  size_t QueuedEventCount();

 private:
  bool RunStep(uint32_t flags);
  bool IdleStep(uint32_t flags);

  uint32_t fProcessFlags = 0;
  std::vector<CProcessEvent*> fQueue;  // ascending priority
  CCriticalSection fQueueLock;
  CMenuBar* fMenuBar = nullptr;
  CUndoHandler* fUndoHandler = nullptr;
  CPixmapPool* fPixmapPool = nullptr;
  platform::Msg fCurrentMessage{};
  bool fUseDefaultTexts = false;
  bool fUseDefaultTextsComputed = false;
  CTimer fWakeUpTimer{0.1, nullptr};
  std::unique_ptr<CProcessDialogHost> fDialogHost;
};

// Shortcuts over the process object; none without one.
CExecutable* GetProcessExecutable();
CExecutable* GetProcessMainExecutable();
CExecutable* GetProcessSelf();
CProcess* GetProcessObject();
CExecutable* GetProcessFrontObject();

}  // namespace Ormund

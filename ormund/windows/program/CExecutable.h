// Executables: what can be opened, run modally over the process's event
// loop, asked whether it may close, and closed, with a tree of child
// executables that open and close with it. Windows, documents and the
// process itself are executables.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CObjID.h"
#include "ormund/windows/messenger/CMessenger.h"

namespace Ormund {

inline constexpr uint32_t kExecutableOpen = 0x1;
inline constexpr uint32_t kExecutableDone = 0x2;
inline constexpr uint32_t kExecutableAutoOpen = 0x4;
inline constexpr uint32_t kExecutableAutoDelete = 0x8;

class CExecutable : public virtual CMessenger {
 public:
  CExecutable(bool autoOpen, bool autoDelete);
  CExecutable(CExecutable* parent, bool autoOpen, bool autoDelete);
  CExecutable(CExecutable* parent, CObjID id, bool enabled, bool active, bool autoOpen,
              bool autoDelete);
  // Closes (the base operation); children lose their parent and their
  // supervisor, so nothing keeps pointing here.
  ~CExecutable() override;

  virtual CExecutable* GetMainExecutable() { return GetExecutable(); }
  virtual CExecutable* GetSelf() { return this; }
  virtual bool IsOpen() const { return fFlags & kExecutableOpen; }
  virtual bool IsClosed() const { return !IsOpen(); }
  virtual bool IsDone() const {
    return (fFlags & (kExecutableOpen | kExecutableDone)) == (kExecutableOpen | kExecutableDone);
  }
  virtual bool IsAutoOpen() const { return fFlags & kExecutableAutoOpen; }
  virtual bool IsAutoDelete() const { return fFlags & kExecutableAutoDelete; }
  virtual void SetDone(bool on) { SetFlag(kExecutableDone, on); }
  virtual void SetDoneUp(bool on);
  virtual void SetAutoOpen(bool on) { SetFlag(kExecutableAutoOpen, on); }
  virtual void SetAutoDelete(bool on) { SetFlag(kExecutableAutoDelete, on); }
  virtual void Open();
  virtual void Close();
  virtual void SetOpen(bool on);
  virtual void ToggleOpen() { SetOpen(!IsOpen()); }
  virtual bool CanClose() { return true; }
  virtual void QueryChildrenClose(bool* closing);
  virtual void ChildClosed(CExecutable*) {}
  // True while the executable stays open.
  virtual bool QueryClose(bool* closing);
  virtual void SuspendTree();
  virtual void ResumeTree(uint32_t flag);
  virtual bool CanRun() { return true; }
  virtual void RunModal();
  virtual void AfterRun() {}
  virtual void Execute();
  virtual void OnOpen() {}
  virtual void OnClose() {}
  virtual void OnSuspend() {}
  virtual void OnTreeFlag(uint32_t) {}

  CMessenger* FindChildByID(CObjID id) override;
  CExecutable* GetExecutable() override { return this; }

  CExecutable* GetParent() const { return fParent; }
  const std::vector<CExecutable*>& GetChildren() const { return fChildren; }
  uint32_t GetExecutableFlags() const { return fFlags; }

 private:
  void SetFlag(uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }
  void RemoveChild(CExecutable* child);

  CExecutable* fParent = nullptr;
  std::vector<CExecutable*> fChildren;
  uint32_t fFlags = 0;
};

// The innermost executable whose RunModal runs, or none.
CExecutable* GetCurrentModalExecutable();

}  // namespace Ormund

// Asking the user for a file: navigators that run the open and save dialogs
// with a list of file types as their filter and return the chosen folder
// and name. The dialogs themselves come from the file-dialog host.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/core/CBlock.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CFileTypeList.h"
#include "ormund/core/CFlags.h"
#include "ormund/core/CString.h"
#include "ormund/core/CVolEntry.h"

namespace Ormund {

// Ask before replacing an existing file (save dialog).
inline constexpr FlagWord kNavigatorConfirmReplace = 0x20;

// Units of the file-name and file-title buffers, and the sizes the dialog
// is told (two spare units stay 0).
inline constexpr uint32_t kFileNameBufferUnits = 4098;
inline constexpr uint32_t kFileNameMaxUnits = 4096;
inline constexpr uint32_t kFileTitleBufferUnits = 1026;
inline constexpr uint32_t kFileTitleMaxUnits = 1024;

// Given the dialog window and the caller's data once the dialog is ready.
using NavigatorCallback = void (*)(WindowHandle dialog, uintptr_t userData);

class CNavigator {
 public:
  // Text 5 comes from the process object when it has one.
  CNavigator(CDialogOwner* owner, FlagWord options, TypeCode callerCode);
  virtual ~CNavigator();
  CNavigator(const CNavigator&) = delete;
  CNavigator& operator=(const CNavigator&) = delete;

  virtual void ClearFileTypes();
  // Shares the type's body.
  virtual void AddFileType(const CFileTypeList& type);
  // CSystemError 87 at or beyond the number of file types.
  virtual CFileTypeList GetFileType(uint32_t index) const;
  uint32_t CountFileTypes() const { return static_cast<uint32_t>(fileTypes_.size()); }

  // Texts are resolved when set; a text that resolves to nothing is removed.
  // Text 1 is the dialog's title; texts 2 to 5 are kept for callers.
  virtual void ClearTitle();
  virtual void ClearText2();
  virtual void ClearText3();
  virtual void ClearText4();
  virtual void ClearText5();
  virtual void SetTitle(const CString& text);
  virtual void SetText2(const CString& text);
  virtual void SetText3(const CString& text);
  virtual void SetText4(const CString& text);
  virtual void SetText5(const CString& text);
  // Null when not set.
  const CString* GetTitle() const { return texts_[0].get(); }
  const CString* GetText(int number) const;

  virtual void ClearInitialDirectory();
  // The entry's path as it is, file or directory.
  virtual void SetInitialDirectory(const CVolEntry& entry);
  const CDirectory* GetInitialDirectory() const { return initialDirectory_.get(); }

  // The filter text: for each type with a description and extensions, the
  // description, a 0 unit, the pattern ("*.a;*.b") and a 0 unit; then a 0
  // unit (two when no type gave a filter).
  virtual void BuildFilterW(CTypedBlock16& filter) const;
  // The same in the system code page.
  virtual void BuildFilterA(CTypedBlock8& filter) const;

  CDialogOwner* GetOwner() const { return owner_; }
  FlagWord GetOptions() const { return options_; }
  TypeCode GetTypeCode() const { return typeCode_; }
  TypeCode GetCallerCode() const { return callerCode_; }

 protected:
  // The owner window, the filter, the title and the start folder into the
  // record; the buffers must live as long as the record is used.
  void PrepareRecord(CFileDialogRecord& record, CTypedBlock16& filter, std::u16string& title,
                     std::u16string& initialDir) const;

  const std::vector<CFileTypeList>& FileTypes() const { return fileTypes_; }

 private:
  void ClearText(int number);
  void SetText(int number, const CString& text);

  CDialogOwner* owner_;
  FlagWord options_;
  std::vector<CFileTypeList> fileTypes_;
  TypeCode typeCode_ = kAnyTypeCode;
  TypeCode callerCode_;
  std::unique_ptr<CString> texts_[5];
  std::unique_ptr<CDirectory> initialDirectory_;
};

class CSaveFile : public CNavigator {
 public:
  CSaveFile(CDialogOwner* owner, FlagWord options, TypeCode callerCode);
  ~CSaveFile() override;

  // Shows the save dialog proposing `name` (a name or a path). True when the
  // user confirmed: `folder` then holds the chosen folder (ending in the
  // separator) and `name` the chosen name. False on cancel or failure, both
  // left as they were. A list without file types first takes `type`. The
  // callback is called when the dialog is ready, and only with a template.
  virtual bool Run(const CFileTypeList& type, CDirectory& folder, CString& name,
                   bool* flag = nullptr, NavigatorCallback callback = nullptr,
                   uintptr_t userData = 0);
  // Nothing to set on this platform.
  virtual void SetSaveOption(uint32_t value);
  // The dialog hook: the callback on the "ready" notification; always 0.
  virtual intptr_t HookProc(WindowHandle dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, bool wide);

  uint16_t GetTemplateID() const { return templateID_; }
  // A dialog template resource of the program's module, 0 for none.
  void SetTemplateID(uint16_t id) { templateID_ = id; }

  // The save dialog running now, or null.
  static CSaveFile* Current();

 private:
  NavigatorCallback callback_ = nullptr;
  uintptr_t userData_ = 0;
  uint16_t templateID_ = 0;
};

class COpenFile : public CNavigator {
 public:
  COpenFile(CDialogOwner* owner, FlagWord options, TypeCode callerCode);
  ~COpenFile() override;

  // Kept for callers; the dialog does not call it.
  virtual void SetCallback(NavigatorCallback callback, uintptr_t userData);
  // Shows the open dialog. True when the user chose an existing file, whose
  // folder and name are then in the outputs; false otherwise, outputs left
  // as they were. Throws CSystemError 2 when the file is gone by then.
  virtual bool Run(CDirectory& folder, CString& name);
  // Run; on success the entry names the chosen file. Throws CSystemError 2
  // when that is no longer a file.
  virtual bool RunForFile(CVolEntry& entry);
  virtual bool IncludeItem(const void* item);
  // 1 for the include-item notification, else 0.
  virtual intptr_t HookProc(WindowHandle dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, bool wide);

  NavigatorCallback GetCallback() const { return callback_; }
  uintptr_t GetUserData() const { return userData_; }

  // The open dialog running now, or null.
  static COpenFile* Current();

 private:
  NavigatorCallback callback_ = nullptr;
  uintptr_t userData_ = 0;
};

// A navigator for a dialog that runs outside the framework: while one
// exists, IsExternalNavigatorOpen answers true and the desktop is inside
// its external-dialog section. Its owner is the executable whose modal loop
// runs.
class CExternalNavigator : public CNavigator {
 public:
  CExternalNavigator();
  ~CExternalNavigator() override;
};

bool IsExternalNavigatorOpen();

// The hook trampolines the dialogs call; each forwards to the running
// dialog of its kind and answers 0 without one.
intptr_t SaveDialogHook(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t OpenDialogHook(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace Ormund

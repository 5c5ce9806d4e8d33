/*
 * Runs the open and save dialogs by filling a record, handing it to the file-dialog host and
 * turning the returned buffers into a folder and a name. The navigator base holds file types,
 * texts and start folder, and PrepareRecord puts them into the record as pointers to buffers the
 * running method owns. Two file-wide slots name the save and open dialogs now running, so the
 * plain hook functions can find their object. The caller's outputs are assigned last, after the
 * host has confirmed and the results are worked out.
 */
#include "ormund/core/CFileDialog.h"

#include <algorithm>
#include <string>

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "platform/codepage.h"

namespace Ormund {

namespace {

// A hook receives only window and message arguments, no navigator, so the trampolines read the
// running one from these slots. Null means no dialog of that kind is running.
CSaveFile* gCurrentSaveDialog = nullptr;
COpenFile* gCurrentOpenDialog = nullptr;
bool gExternalNavigatorOpen = false;

// Makes a dialog the current one of its kind for a scope; the previous one
// is current again afterwards, also when an exception passes.
template <class T>
class CurrentDialogScope {
 public:
  // The old value is saved by the initialiser before the body overwrites the slot. The slot is
  // held by reference so that the destructor can write it back, which lets a dialog started from
  // inside another one's hook nest properly.
  CurrentDialogScope(T*& slot, T* dialog) : slot_(slot), previous_(slot) { slot_ = dialog; }
  ~CurrentDialogScope() { slot_ = previous_; }
  CurrentDialogScope(const CurrentDialogScope&) = delete;
  CurrentDialogScope& operator=(const CurrentDialogScope&) = delete;

 private:
  T*& slot_;
  T* previous_;
};

// The type of the system's dialog template resources.
constexpr const char* kDialogResourceType = "#5";

// Adds the text and a closing 0 unit at the end of the block; an empty text still adds its 0. The
// length is counted in bytes, two for each unit.
void AppendUnits(CTypedBlock16& block, const std::u16string& units) {
  if (!units.empty())
    block.InsertBytes(block.GetSize(), units.data(), 0,
                      ElementBytes(static_cast<uint32_t>(units.size()), 2));
  block.AppendUnit(0);
}

void AppendBytes(CTypedBlock8& block, const std::string& bytes) {
  if (!bytes.empty())
    block.InsertBytes(block.GetSize(), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  block.AppendByte(0);
}

// The pattern of a type's extensions: "*.dcp", "*.dcp;*.dcpr".
CString PatternOf(const CFileTypeList& type) {
  CString pattern;
  for (uint32_t i = 0; i < type.CountExtensions(); ++i) {
    // Only the first extension finds the pattern empty and goes in without the semicolon.
    pattern.Append(pattern.IsEmpty() ? CString("*.") : CString(";*."));
    pattern.Append(TypeCodeToText(type.GetExtensionAt(i)));
  }
  return pattern;
}

// The text of a buffer up to its first 0 unit; the buffer's last unit is
// forced to 0 first, so a host that overran its limit cannot run us past it.
size_t TerminatedLength(std::u16string& buffer) {
  // The buffer must not be empty, since back() needs a last unit. With that unit set to 0 the
  // search cannot fail, so the result is a real index and not npos.
  buffer.back() = 0;
  return buffer.find(u'\0');
}

}  // namespace

// ---- CNavigator ----------------------------------------------------------------------

CNavigator::CNavigator(CDialogOwner* owner, FlagWord options, TypeCode callerCode)
    : owner_(owner), options_(options), callerCode_(callerCode) {
  CString text;
  // The slot is filled only if the text is still not empty once resolved, the same rule SetText
  // keeps. Index 4 holds text 5.
  if (GetFileDialogHost().GetNavigatorText(text)) {
    text.Localize();
    if (text.IsNotEmpty()) texts_[4] = std::make_unique<CString>(text);
  }
}

CNavigator::~CNavigator() = default;

void CNavigator::ClearFileTypes() { fileTypes_.clear(); }

void CNavigator::AddFileType(const CFileTypeList& type) { fileTypes_.push_back(type); }

CFileTypeList CNavigator::GetFileType(uint32_t index) const {
  if (index >= fileTypes_.size()) throw CSystemError(kErrorInvalidParameter);
  return fileTypes_[index];
}

const CString* CNavigator::GetText(int number) const {
  // Numbers run from 1 to 5 and map to indexes 0 to 4; a number outside that range gives null, as
  // does a text that is not set.
  return number >= 1 && number <= 5 ? texts_[number - 1].get() : nullptr;
}

// Unlike GetText this does not check the number; the callers in this class pass constants from 1
// to 5.
void CNavigator::ClearText(int number) { texts_[number - 1].reset(); }

void CNavigator::SetText(int number, const CString& text) {
  // Localize works in place, so it is run on a copy and the caller's text stays as it was. Whether
  // the slot is emptied depends on the resolved text, not on the key.
  CString resolved(text);
  resolved.Localize();
  std::unique_ptr<CString>& slot = texts_[number - 1];
  if (resolved.IsEmpty())
    slot.reset();
  else if (slot)
    *slot = resolved;
  else
    slot = std::make_unique<CString>(resolved);
}

void CNavigator::ClearTitle() { ClearText(1); }
void CNavigator::ClearText2() { ClearText(2); }
void CNavigator::ClearText3() { ClearText(3); }
void CNavigator::ClearText4() { ClearText(4); }
void CNavigator::ClearText5() { ClearText(5); }
void CNavigator::SetTitle(const CString& text) { SetText(1, text); }
void CNavigator::SetText2(const CString& text) { SetText(2, text); }
void CNavigator::SetText3(const CString& text) { SetText(3, text); }
void CNavigator::SetText4(const CString& text) { SetText(4, text); }
void CNavigator::SetText5(const CString& text) { SetText(5, text); }

void CNavigator::ClearInitialDirectory() { initialDirectory_.reset(); }

void CNavigator::SetInitialDirectory(const CVolEntry& entry) {
  // The directory object is created on first use and given a new path on later calls.
  if (!initialDirectory_) initialDirectory_ = std::make_unique<CDirectory>();
  initialDirectory_->SetPathBuffer(entry.GetPathBuffer());
}

void CNavigator::BuildFilterW(CTypedBlock16& filter) const {
  // Earlier contents are dropped, so a block can be reused. One type described as "Text" with the
  // extension "a" gives "Text", 0, "*.a", 0 and the closing 0: ten units.
  filter.SetSize(0);
  uint32_t written = 0;
  for (const CFileTypeList& type : fileTypes_) {
    CString description = type.GetDescription();
    description.Localize();
    // A type lacking either half is left out whole, because the list is read as pairs and a single
    // missing string would shift those after it.
    if (type.CountExtensions() == 0 || description.IsEmpty()) continue;
    AppendUnits(filter, description.ToWideString());
    AppendUnits(filter, PatternOf(type).ToWideString());
    ++written;
  }
  // The list ends at two adjacent 0 units. After a pair one more is enough, but an empty list has
  // no earlier terminator and needs both.
  if (written == 0) filter.AppendUnit(0);
  filter.AppendUnit(0);
}

void CNavigator::BuildFilterA(CTypedBlock8& filter) const {
  // Read once, so descriptions and patterns are converted with the same code page. Apart from the
  // conversion the steps match BuildFilterW and must be kept in line with it.
  const uint32_t codePage = platform::SystemCodePage();
  filter.SetSize(0);
  uint32_t written = 0;
  for (const CFileTypeList& type : fileTypes_) {
    CString description = type.GetDescription();
    description.Localize();
    if (type.CountExtensions() == 0 || description.IsEmpty()) continue;
    AppendBytes(filter, description.ToCodePageString(codePage));
    AppendBytes(filter, PatternOf(type).ToCodePageString(codePage));
    ++written;
  }
  if (written == 0) filter.AppendByte(0);
  filter.AppendByte(0);
}

// The record receives bare pointers into the filter block and the two strings. The caller must
// keep these alive and unchanged until the dialog has returned. Whatever is not set here, such as
// the title of a navigator without one, keeps the record's initial value.
void CNavigator::PrepareRecord(CFileDialogRecord& record, CTypedBlock16& filter,
                               std::u16string& title, std::u16string& initialDir) const {
  if (owner_) record.owner = owner_->GetOwnerHandle();
  BuildFilterW(filter);
  record.filter = filter.Units();
  if (const CString* text = GetTitle()) {
    title = text->ToWideString();
    record.title = title.c_str();
  }
  if (initialDirectory_) {
    const CPathBuffer& path = initialDirectory_->GetPathBuffer();
    // The start folder is copied by its text length, and c_str supplies the terminator.
    initialDir.assign(path.Units(), PathTextLength(path));
    record.initialDir = initialDir.c_str();
  }
}

// ---- CSaveFile -----------------------------------------------------------------------

CSaveFile::CSaveFile(CDialogOwner* owner, FlagWord options, TypeCode callerCode)
    : CNavigator(owner, options, callerCode) {}

CSaveFile::~CSaveFile() = default;

CSaveFile* CSaveFile::Current() { return gCurrentSaveDialog; }

void CSaveFile::SetSaveOption(uint32_t) {}

bool CSaveFile::Run(const CFileTypeList& type, CDirectory& folder, CString& name, bool*,
                    NavigatorCallback callback, uintptr_t userData) {
  // The slot and the callback fields are set before the host runs, because the hook reads them
  // while the dialog is open.
  CurrentDialogScope<CSaveFile> scope(gCurrentSaveDialog, this);
  callback_ = callback;
  userData_ = userData;
  // The added type stays in the list, so a later Run on the same object finds the list filled and
  // does not add its own type.
  if (FileTypes().empty()) AddFileType(type);

  CString base, extension;
  name.SplitFileName(base, extension);

  // Counted from 1: a match on the first type gives 1, and 0 means that none matched. Both the
  // type and the extension must match.
  uint32_t filterIndex = 0;
  for (size_t i = 0; i < FileTypes().size(); ++i) {
    const CFileTypeList& s = FileTypes()[i];
    if (type.MatchesType(s.FirstType()) && type.MatchesExtension(s.FirstExtension())) {
      filterIndex = static_cast<uint32_t>(i + 1);
      break;
    }
  }

  // The extension of the proposed name takes precedence; the first file type supplies one only
  // when the name has none.
  TypeCode defaultExtension = 0;
  if (extension.IsNotEmpty())
    defaultExtension = TextToTypeCode(extension, false);
  else if (!FileTypes().empty())
    defaultExtension = FileTypes().front().FirstExtension();

  // Zero-filled, so the proposal copied in below is already terminated and an empty name leaves an
  // empty text.
  std::u16string file(kFileNameBufferUnits, u'\0');
  std::u16string fileTitle(kFileTitleBufferUnits, u'\0');
  if (name.IsNotEmpty()) {
    // A proposal longer than the dialog takes is cut to fit.
    const std::u16string units = name.ToWideString();
    // At most 4095 units are copied, which keeps a 0 within the 4096 units the dialog is told of.
    std::copy_n(units.begin(), std::min<size_t>(units.size(), kFileNameMaxUnits - 1), file.begin());
  }
  CTypedBlock16 filter;
  std::u16string title, initialDir, defaultExtensionText;

  CFileDialogRecord record;
  PrepareRecord(record, filter, title, initialDir);
  record.filterIndex = filterIndex;
  record.file = file.data();
  record.maxFile = kFileNameMaxUnits;
  record.fileTitle = fileTitle.data();
  record.maxFileTitle = kFileTitleMaxUnits;
  if (defaultExtension != 0) {
    defaultExtensionText = TypeCodeToText(defaultExtension).ToWideString();
    record.defaultExtension = defaultExtensionText.c_str();
  }
  record.flags = kOFN_EnableSizing | kOFN_NoReadOnlyReturn | kOFN_PathMustExist | kOFN_HideReadOnly;
  if (TestAnyFlags(GetOptions(), kNavigatorConfirmReplace)) record.flags |= kOFN_OverwritePrompt;

  CMemoryBlock dialogTemplate;
  // The callback travels through SaveDialogHook, the current slot and HookProc. Without a template
  // no hook is set, and the callback is then not called.
  if (callback && templateID_ != 0) {
    if (CResourceFile().LoadByID(dialogTemplate, kDialogResourceType, templateID_))
      record.dialogTemplate = &dialogTemplate;
    record.hook = SaveDialogHook;
    record.flags |= kOFN_Explorer | kOFN_EnableHook | kOFN_EnableTemplateHandle;
  }

  CFileDialogHost& host = GetFileDialogHost();
  // An offset of 0 means the returned path has no folder part, and that counts as no choice.
  if (!host.RunSaveDialog(record) || record.fileOffset == 0) {
    // Cancelled or failed alike: why is not passed on.
    (void)host.ExtendedError();
    return false;
  }

  const size_t length = TerminatedLength(file);
  // The offset comes from the host, so it is limited to the text actually present. For
  // "C:\dir\a.txt" it is 7, and the first seven units, "C:\dir\", become the folder.
  const size_t folderUnits = std::min<size_t>(record.fileOffset, length);
  CPathBuffer path;
  if (folderUnits)
    path.CopyFromBytes(file.data(), 0, ElementBytes(static_cast<uint32_t>(folderUnits), 2));
  path.AppendUnit(0);
  NormalizeSeparators(path);
  AddTrailingSeparator(path);
  // The name is taken from the title buffer, not cut from the full path.
  const CString chosenName(fileTitle.substr(0, TerminatedLength(fileTitle)));

  // Nothing above writes to the outputs, so a cancel or an exception there leaves them untouched.
  folder.SetPathBuffer(path);
  name = chosenName;
  return true;
}

intptr_t CSaveFile::HookProc(WindowHandle dialog, uint32_t message, uintptr_t, intptr_t lParam,
                             bool) {
  // For a notify message lParam holds the address of the notification header, so it is read only
  // after the message and a non-null value have been checked.
  if (message == kWM_Notify && lParam) {
    const auto* header = reinterpret_cast<const CDialogNotifyHeader*>(lParam);
    if (header->code == kCDN_InitDone && callback_) callback_(dialog, userData_);
  }
  return 0;
}

// ---- COpenFile -----------------------------------------------------------------------

COpenFile::COpenFile(CDialogOwner* owner, FlagWord options, TypeCode callerCode)
    : CNavigator(owner, options, callerCode) {}

COpenFile::~COpenFile() = default;

COpenFile* COpenFile::Current() { return gCurrentOpenDialog; }

void COpenFile::SetCallback(NavigatorCallback callback, uintptr_t userData) {
  callback_ = callback;
  userData_ = userData;
}

bool COpenFile::Run(CDirectory& folder, CString& name) {
  CurrentDialogScope<COpenFile> scope(gCurrentOpenDialog, this);

  std::u16string file(kFileNameBufferUnits, u'\0');
  CTypedBlock16 filter;
  std::u16string title, initialDir;

  CFileDialogRecord record;
  PrepareRecord(record, filter, title, initialDir);
  record.filterIndex = 0;
  record.file = file.data();
  record.maxFile = kFileNameMaxUnits;
  // The hook is named but not enabled: the system never calls it.
  record.hook = OpenDialogHook;
  record.flags = kOFN_Explorer | kOFN_FileMustExist | kOFN_PathMustExist | kOFN_HideReadOnly;

  if (!GetFileDialogHost().RunOpenDialog(record)) return false;

  // Here the buffer is taken as a whole path and split through CVolEntry; the record's file offset
  // is not used as it is in the save dialog.
  const size_t length = TerminatedLength(file);
  CPathBuffer path;
  if (length) path.CopyFromBytes(file.data(), 0, ElementBytes(static_cast<uint32_t>(length), 2));
  path.AppendUnit(0);
  NormalizeSeparators(path);
  const CVolEntry entry(StringFromPath(path));
  // Both parts are worked out before either output is assigned, so an exception while splitting
  // changes neither.
  CDirectory chosenFolder = entry.GetParent();
  const CString chosenName = entry.GetName();

  folder = chosenFolder;
  name = chosenName;
  return true;
}

bool COpenFile::RunForFile(CVolEntry& entry) {
  // Local outputs keep the caller's entry unchanged on cancel, and also when building the CFile
  // throws.
  CDirectory folder;
  CString name;
  if (!Run(folder, name)) return false;
  entry = CFile(folder, name, false);
  return true;
}

// Accepts whatever it is given without looking at it. HookProc answers the include notification
// itself and does not call this.
bool COpenFile::IncludeItem(const void*) { return true; }

intptr_t COpenFile::HookProc(WindowHandle, uint32_t message, uintptr_t, intptr_t lParam, bool) {
  if (message == kWM_Notify && lParam &&
      reinterpret_cast<const CDialogNotifyHeader*>(lParam)->code == kCDN_IncludeItem)
    return 1;
  return 0;
}

// ---- CExternalNavigator ---------------------------------------------------------------

CExternalNavigator::CExternalNavigator()
    : CNavigator(GetFileDialogHost().CurrentExecutable(), 0, 0) {
  // The base constructor has already asked the host for the owner by now, so that happens before
  // the external section begins.
  gExternalNavigatorOpen = true;
  GetFileDialogHost().BeginExternalDialog();
}

// Ends the section the constructor began; each Begin is matched by one End through the object's
// lifetime.
CExternalNavigator::~CExternalNavigator() {
  gExternalNavigatorOpen = false;
  GetFileDialogHost().EndExternalDialog();
}

bool IsExternalNavigatorOpen() { return gExternalNavigatorOpen; }

// ---- Hook trampolines ----------------------------------------------------------------

intptr_t SaveDialogHook(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Both trampolines pass true for the last argument, which the HookProc versions here ignore.
  CSaveFile* current = CSaveFile::Current();
  return current ? current->HookProc(dialog, message, wParam, lParam, true) : 0;
}

intptr_t OpenDialogHook(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  COpenFile* current = COpenFile::Current();
  return current ? current->HookProc(dialog, message, wParam, lParam, true) : 0;
}

}  // namespace Ormund

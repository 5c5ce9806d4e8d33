/*
 * Supplies the host the navigators talk to: an installed one, or else a scripted host that shows
 * no window. The scripted host records each request, signals an enabled hook, then takes the next
 * queued answer and writes its path into the record's buffers as a dialog would.
 */
#include "ormund/core/CFileDialogHost.h"

#include <algorithm>

namespace Ormund {

namespace {

CFileDialogHost* gInstalledHost = nullptr;

// Keeps a null pointer apart from an empty text: null gives no value, an empty text gives an empty
// string.
std::optional<CString> TextOf(const char16_t* text) {
  if (!text) return std::nullopt;
  return CString(text);
}

std::u16string FilterOf(const char16_t* filter) {
  std::u16string units;
  if (!filter) return units;
  // Copies up to and including the second of two adjacent 0 units, so the filter must end that
  // way, as BuildFilterW ensures. A filter of just two 0 units comes back as those two.
  for (size_t i = 0;; ++i) {
    units.push_back(filter[i]);
    if (filter[i] == 0 && i > 0 && filter[i - 1] == 0) return units;
  }
}

// Copies at most `room` units including the terminator.
void CopyText(const std::u16string& text, char16_t* out, uint32_t room) {
  // Room 0 must leave here, because room - 1 would wrap around to a huge count.
  if (!out || room == 0) return;
  const size_t n = std::min<size_t>(text.size(), room - 1);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
}

}  // namespace

CDialogOwner::~CDialogOwner() = default;

CFileDialogHost::~CFileDialogHost() = default;

bool CScriptedFileDialogHost::RunSaveDialog(CFileDialogRecord& record) { return Run(record, true); }

bool CScriptedFileDialogHost::RunOpenDialog(CFileDialogRecord& record) {
  return Run(record, false);
}

bool CScriptedFileDialogHost::Run(CFileDialogRecord& record, bool save) {
  CFileDialogRequest request;
  request.save = save;
  request.owner = record.owner;
  request.filter = FilterOf(record.filter);
  request.filterIndex = record.filterIndex;
  if (record.file) request.proposedName = CString(record.file);
  request.title = TextOf(record.title);
  request.initialFolder = TextOf(record.initialDir);
  request.defaultExtension = TextOf(record.defaultExtension);
  request.flags = record.flags;
  request.hasTemplate = record.dialogTemplate != nullptr;
  request.hasHook = record.hook != nullptr;
  // Recorded before the hook and the answer, so cancelled and failed runs are listed too.
  requests_.push_back(request);

  // Like the system, the dialog tells an enabled hook when it is ready.
  if (record.hook && (record.flags & kOFN_EnableHook)) {
    CDialogNotifyHeader header;
    header.code = kCDN_InitDone;
    // With no window to name, the host passes its own address as the dialog handle. The header is
    // a local, valid only during the call.
    record.hook(this, kWM_Notify, 0, reinterpret_cast<intptr_t>(&header));
  }

  CScriptedDialogAnswer answer;
  // Each answer serves one dialog; an empty queue leaves the default-built answer in force.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  lastError_ = answer.kind == CScriptedDialogAnswer::Fail ? answer.error : 0;
  if (answer.kind != CScriptedDialogAnswer::Confirm) return false;

  const std::u16string path = answer.path.ToWideString();
  // The added 1 is the terminator: with a limit of 4096, a path of 4095 units fits and one of 4096
  // does not.
  if (!record.file || path.size() + 1 > record.maxFile) {
    lastError_ = 0x3003;  // the buffer is too small
    return false;
  }
  CopyText(path, record.file, record.maxFile);
  const size_t separator = path.find_last_of(u"/\\");
  // "C:/dir/a.txt" has its last separator at 6, so the name starts at 7. Without a separator the
  // offset is 0, which CSaveFile::Run takes as no choice.
  const size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
  record.fileOffset = static_cast<uint16_t>(std::min<size_t>(nameStart, UINT16_MAX));
  CopyText(path.substr(nameStart), record.fileTitle, record.maxFileTitle);
  return true;
}

bool CScriptedFileDialogHost::GetNavigatorText(CString& text) {
  if (!navigatorText_) return false;
  text = *navigatorText_;
  return true;
}

void CScriptedFileDialogHost::EndExternalDialog() {
  // A surplus End is ignored, so the depth does not fall below 0.
  if (externalDepth_ > 0) --externalDepth_;
}

void CScriptedFileDialogHost::Reset() {
  answers_.clear();
  requests_.clear();
  navigatorText_.reset();
  executable_ = nullptr;
  externalDepth_ = 0;
  lastError_ = 0;
}

CScriptedFileDialogHost& ScriptedFileDialogHost() {
  static CScriptedFileDialogHost host;
  return host;
}

CFileDialogHost& GetFileDialogHost() {
  return gInstalledHost ? *gInstalledHost : ScriptedFileDialogHost();
}

// The pointer is kept without taking ownership, so the host must outlive its use; null brings back
// the scripted one.
void SetFileDialogHost(CFileDialogHost* host) { gInstalledHost = host; }

}  // namespace Ormund

#include "platform/ui/dialogs/file_dialog.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/ui/dialogs/file_dialog_window.h"
#include "platform/ui/message_box.h"

namespace platform {
namespace {

// The longest text read from a caller's terminated string: a filter or a
// folder longer than this is taken as damaged and cut.
inline constexpr size_t kMaxCallerText = 0x10000;

uint32_t g_lastError = 0;

std::u16string Text(const char16_t* p, size_t max = kMaxCallerText) {
  std::u16string out;
  if (!p) return out;
  for (size_t i = 0; i < max && p[i]; ++i) out += p[i];
  return out;
}

std::vector<std::pair<std::u16string, std::u16string>> ParseFilter(const char16_t* filter) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (!filter) return out;
  size_t i = 0;
  while (i < kMaxCallerText && filter[i]) {
    std::u16string description = Text(filter + i, kMaxCallerText - i);
    i += description.size() + 1;
    if (i >= kMaxCallerText) break;
    std::u16string patterns = Text(filter + i, kMaxCallerText - i);
    i += patterns.size() + 1;
    if (patterns.empty()) break;  // a pair cut short ends the filter
    out.emplace_back(std::move(description), std::move(patterns));
  }
  return out;
}

bool Exists(const std::u16string& path, bool* folder = nullptr) {
  FileStatus status;
  if (!GetFileStatus(TextPath(path), status)) return false;
  if (folder) *folder = status.isDirectory;
  return true;
}

size_t NameStart(std::u16string_view path) {
  const size_t slash = path.find_last_of(u'/');
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

std::u16string CurrentFolder() {
  std::string cwd;
  std::u16string out;
  if (GetCurrentFolder(cwd)) out = PathText(cwd);
  return out.empty() ? std::u16string(u"/") : out;
}

// Whether the name ends in a dot and the extension, letter case aside.
bool EndsInExtension(std::u16string_view name, std::u16string_view extension) {
  if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != u'.')
    return false;
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  const std::u16string_view tail = name.substr(name.size() - extension.size());
  for (size_t i = 0; i < extension.size(); ++i)
    if (fold(tail[i]) != fold(extension[i])) return false;
  return true;
}

// An answer's path made absolute (against the start folder), with the
// default extension where the name lacks it. A save adds it to any name
// that does not end in it, dotted or not ("v1.2" becomes "v1.2.dcp"), as
// the program's save commands do, so the replace question is about the
// file they write. An open adds it only to a name without a dot.
std::u16string Resolve(std::u16string path, const FileDialogRequest& request) {
  if (path.empty() || path[0] != u'/') {
    std::u16string base = request.initialDir.empty() ? CurrentFolder() : request.initialDir;
    if (base.back() != u'/') base += u'/';
    path = base + path;
  }
  const std::u16string_view name = std::u16string_view(path).substr(NameStart(path));
  const std::u16string& extension = request.defaultExtension;
  if (!name.empty() && !extension.empty() &&
      (request.save ? !EndsInExtension(name, extension)
                    : name.find(u'.') == std::u16string_view::npos))
    path += u"." + extension;
  // A save makes no new name with bytes that are not UTF-8 (a picked name
  // with the extension added): a new file is named as the dialog showed
  // the name, with U+FFFD.
  if (request.save && !Exists(path)) {
    const size_t at = NameStart(path);
    path = path.substr(0, at) + ui_detail::ShownName(path.substr(at));
  }
  return path;
}

intptr_t Notify(OpenFileName& ofn, WindowHandle dialog, int32_t code, const char16_t* file) {
  if (!(ofn.flags & kOfnEnableHook) || !ofn.hook) return 0;
  OfNotify n;
  n.hdr = NotifyHeader{dialog, 0, code};
  n.ofn = &ofn;
  n.file = file;
  return ofn.hook(dialog, kWmNotify, 0, reinterpret_cast<LParam>(&n));
}

// The checks on a confirmed path; boxes go to the dialog, else the owner.
bool Acceptable(OpenFileName& ofn, bool save, const std::u16string& path, WindowHandle dialog,
                const std::u16string& title) {
  const WindowHandle boxOwner = dialog ? dialog : ofn.owner;
  const std::u16string name = ui_detail::ShownName(path.substr(NameStart(path)));
  const std::u16string caption = title.empty() ? (save ? u"Save As" : u"Open") : title;
  bool folder = false;
  const bool exists = Exists(path, &folder);
  if (name.empty() || folder) return false;
  if (!save && (ofn.flags & kOfnFileMustExist) && !exists) {
    MessageBoxW(boxOwner, name + u"\nFile not found.\nCheck the file name and try again.", caption,
                kMbOk | kMbIconExclamation);
    return false;
  }
  const std::u16string parent = NameStart(path) > 1 ? path.substr(0, NameStart(path) - 1) : u"/";
  bool parentIsFolder = false;
  if ((ofn.flags & kOfnPathMustExist) && !(Exists(parent, &parentIsFolder) && parentIsFolder)) {
    MessageBoxW(
        boxOwner,
        ui_detail::ShownName(parent) + u"\nPath does not exist.\nCheck the path and try again.",
        caption, kMbOk | kMbIconExclamation);
    return false;
  }
  if (save && (ofn.flags & kOfnOverwritePrompt) && exists &&
      MessageBoxW(boxOwner, name + u" already exists.\nDo you want to replace it?",
                  u"Confirm " + caption, kMbYesNo | kMbIconExclamation | kMbDefButton2) != kIdYes)
    return false;
  return Notify(ofn, dialog, kCdnFileOk, path.c_str()) == 0;
}

// Writes the chosen path into the record.
bool Store(OpenFileName& ofn, const std::u16string& path) {
  if (path.size() > 0xFFFE) {
    g_lastError = kFnerrInvalidFilename;
    return false;
  }
  const size_t nameAt = NameStart(path);
  const std::u16string name = path.substr(nameAt);
  if (path.size() + 1 > ofn.maxFile ||
      (ofn.fileTitle && ofn.maxFileTitle && name.size() + 1 > ofn.maxFileTitle)) {
    // The size needed goes in the first unit, as callers of the dialog expect.
    if (path.size() + 1 > ofn.maxFile) ofn.file[0] = char16_t(path.size() + 1);
    g_lastError = kFnerrBufferTooSmall;
    return false;
  }
  path.copy(ofn.file, path.size());
  ofn.file[path.size()] = 0;
  if (ofn.fileTitle && ofn.maxFileTitle) {
    name.copy(ofn.fileTitle, name.size());
    ofn.fileTitle[name.size()] = 0;
  }
  ofn.fileOffset = uint16_t(nameAt);
  const size_t dot = name.find_last_of(u'.');
  ofn.fileExtension = dot == std::u16string::npos ? 0 : uint16_t(nameAt + dot + 1);
  return true;
}

bool Run(OpenFileName* ofn, bool save) {
  g_lastError = 0;
  if (!ofn || !ofn->file || ofn->maxFile == 0) {
    g_lastError = kCderrInitialization;
    return false;
  }
  FileDialogRequest request;
  request.save = save;
  request.owner = ofn->owner;
  request.title = Text(ofn->title);
  request.initialDir = Text(ofn->initialDir);
  request.proposedName = Text(ofn->file, ofn->maxFile);
  request.defaultExtension = Text(ofn->defaultExtension);
  if (!request.defaultExtension.empty() && request.defaultExtension[0] == u'.')
    request.defaultExtension.erase(0, 1);
  request.filters = ParseFilter(ofn->filter);
  request.filterIndex = ofn->filterIndex;
  request.flags = ofn->flags;
  DialogResponder* responder = GetDialogResponder();
  const std::optional<FileDialogAnswer> answer =
      responder ? responder->AnswerFileDialog(request) : std::nullopt;
  if (answer) {
    if (ofn->flags & kOfnEnableHook && ofn->hook) {
      ofn->hook(WindowHandle{}, kWmInitDialog, 0, reinterpret_cast<LParam>(ofn));
      Notify(*ofn, WindowHandle{}, kCdnInitDone, nullptr);
    }
    if (!answer->confirmed) return false;
    const std::u16string path = Resolve(answer->path, request);
    return Acceptable(*ofn, save, path, WindowHandle{}, request.title) && Store(*ofn, path);
  }
  std::u16string chosen;
  ui_detail::FileDialogRun run;
  run.request = &request;
  run.ofn = ofn;
  run.accept = [&](const std::u16string& path, WindowHandle dialog) {
    const std::u16string full = Resolve(path, request);
    if (!Acceptable(*ofn, save, full, dialog, request.title)) return false;
    chosen = full;
    return true;
  };
  if (!ui_detail::RunFileDialogWindow(run)) return false;
  ofn->filterIndex = run.filterIndex;
  return Store(*ofn, chosen);
}

}  // namespace

bool GetOpenFileNameW(OpenFileName* ofn) { return Run(ofn, false); }
bool GetSaveFileNameW(OpenFileName* ofn) { return Run(ofn, true); }
uint32_t CommDlgExtendedError() { return g_lastError; }

}  // namespace platform

/*
 * Runs a modal file picker whose whole state is one DialogState on RunFileDialogWindow's stack;
 * the window holds a pointer to it from kWmNcCreate on. Commands reach OnCommand through
 * DialogProc and end in one of three ways: Navigate changes the folder and refills the list, a new
 * pattern refills it in place, or Accept hands an absolute or joined path to the caller's
 * callback. Handlers do not destroy the window; they set done, and RunFileDialogWindow destroys it
 * after the modal loop. Row numbers in the list and indexes in entries must stay in step, which
 * Fill sees to. The record's hook, when enabled, hears of each change through Notify.
 */
#include "platform/ui/dialogs/file_dialog_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ui/def_window.h"
#include "platform/ui/dialogs/modal_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/widgets/edit.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"

namespace platform {
namespace ui_detail {
namespace {

inline constexpr char16_t kFileDialogClass[] = u"TintwellFileDialog";
inline constexpr int32_t kClientWidth = 500;
inline constexpr int32_t kClientHeight = 352;

// Folds ASCII letters alone, so u'Ä' and u'ä' stay different both for sorting and for patterns.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// '*' any run, '?' any one character.
bool Glob(std::u16string_view name, std::u16string_view pattern) {
  // Greedy match with one point of return: starP is the last '*' seen, starN the first name unit
  // not yet given to it. With "*.dcp" and "x.d.dcp" the star first takes "x", the match fails at
  // the second dot, and the star is widened until ".dcp" fits the end. Going back to the last star
  // is enough, since an earlier star could gain nothing more.
  size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool IsFolder(const std::u16string& path) {
  FileStatus status;
  return GetFileStatus(TextPath(path), status) && status.isDirectory;
}

// Adds a separator only where the folder lacks one: "/" and "a" give "/a", "/x" and "a" give
// "/x/a".
std::u16string Join(const std::u16string& folder, std::u16string_view name) {
  std::u16string out = folder;
  if (out.empty() || out.back() != u'/') out += u'/';
  out += name;
  return out;
}

// Without trailing separators (the root stays "/").
std::u16string Trimmed(std::u16string path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

bool LessFolded(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

// Shared by the window procedure and the handlers. It must outlive the window, which keeps a bare
// pointer to it.
struct DialogState {
  FileDialogRun* run = nullptr;
  WindowHandle window, folderLine, list, name, types;
  std::u16string folder;
  std::vector<std::u16string> entries;  // the list's names by row, bytes kept
  // The name the name line shows, as it was picked or proposed: only while
  // the line still shows it does a name keep bytes that are not UTF-8; a
  // typed name never has them, so no save makes such a name by accident.
  std::u16string picked;
  std::u16string patterns = u"*";
  // done ends the dialog for whatever reason; accepted is set along with it only when the caller
  // took the path, so a cancel leaves it false.
  bool done = false;
  bool accepted = false;
  WindowHandle focus;  // the control to give the focus back to
};

// Null until kWmNcCreate has stored the pointer; DialogProc checks for that.
DialogState* DialogStateOf(WindowHandle h) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrW(h, 0));
}

// Does nothing without a record, the hook flag or a hook. The notification and the file text live
// only for the call, so a hook must copy what it wants to keep. The hook's answer is not used
// here.
void Notify(DialogState& s, int32_t code, const char16_t* file = nullptr) {
  OpenFileName* ofn = s.run->ofn;
  if (!ofn || !(ofn->flags & kOfnEnableHook) || !ofn->hook) return;
  OfNotify n;
  n.hdr = NotifyHeader{s.window, 0, code};
  n.ofn = ofn;
  n.file = file;
  ofn->hook(s.window, kWmNotify, 0, reinterpret_cast<LParam>(&n));
}

// Rebuilds the list from s.folder and s.patterns. Patterns apply to files alone, so folders stay
// reachable under every filter. A folder that cannot be listed leaves the list empty.
void Fill(DialogState& s) {
  std::vector<std::string> names;
  std::vector<std::u16string> folders, files;
  if (ListFolder(TextPath(s.folder), names)) {
    for (const std::string& listed : names) {
      // Names starting with a dot are left out, which also drops "." and "..".
      if (listed.empty() || listed[0] == '.') continue;
      std::u16string name = PathText(listed);
      if (IsFolder(Join(s.folder, name)))
        folders.push_back(std::move(name));
      else if (MatchesPatterns(name, s.patterns))
        files.push_back(std::move(name));
    }
  }
  std::sort(folders.begin(), folders.end(), LessFolded);
  std::sort(files.begin(), files.end(), LessFolded);
  // The list and entries are emptied together and refilled in the same order, folders first. The
  // list box is created without a sort style, so row n shows entries[n]; a sorted list would make
  // SelectedName return the wrong file.
  SendMessageW(s.list, kLbResetContent, 0, 0);
  s.entries.clear();
  for (const std::u16string& f : folders) {
    // The slash belongs to the shown text alone; entries keeps the bare name for Join.
    const std::u16string shown = ShownName(f) + u"/";
    const auto at = SendMessageW(s.list, kLbAddString, 0, reinterpret_cast<LParam>(shown.c_str()));
    SendMessageW(s.list, kLbSetItemData, WParam(at), 1);  // a folder
    s.entries.push_back(f);
  }
  for (const std::u16string& f : files) {
    const std::u16string shown = ShownName(f);
    SendMessageW(s.list, kLbAddString, 0, reinterpret_cast<LParam>(shown.c_str()));
    s.entries.push_back(f);
  }
}

// The name line's name: the picked one while the line shows it.
std::u16string NameLine(const DialogState& s) {
  const std::u16string text = GetWindowTextW(s.name);
  // Text that differs from the picked name counts as typed, and passing it through ShownName turns
  // any byte units in it into U+FFFD. A picked name with such a byte comes back unchanged as long
  // as the line still shows it.
  return text == ShownName(s.picked) ? s.picked : ShownName(text);
}

void ShowName(DialogState& s, const std::u16string& name) {
  s.picked = name;
  SetWindowTextW(s.name, ShownName(name));
}

// Changes folder, or returns false with the state untouched when the target is not a folder. The
// name line is left alone, so a proposed save name survives browsing.
bool Navigate(DialogState& s, const std::u16string& folder) {
  const std::u16string target = Trimmed(folder);
  if (!IsFolder(target)) return false;
  s.folder = target;
  SetWindowTextW(s.folderLine, s.folder);
  Fill(s);
  // Sent after the refill, so the hook finds the list and folder line already showing the new
  // folder.
  Notify(s, kCdnFolderChange);
  return true;
}

// The list's selected name; none when nothing is selected.
std::u16string SelectedName(const DialogState& s) {
  const auto at = int32_t(SendMessageW(s.list, kLbGetCurSel, 0, 0));
  return at >= 0 && size_t(at) < s.entries.size() ? s.entries[size_t(at)] : std::u16string();
}

// Relies on the item data 1 that Fill gives to folder rows. Without a selection, or on a file, it
// returns false and leaves name as it was.
bool SelectedIsFolder(const DialogState& s, std::u16string* name) {
  const auto at = int32_t(SendMessageW(s.list, kLbGetCurSel, 0, 0));
  if (at < 0 || SendMessageW(s.list, kLbGetItemData, WParam(at), 0) != 1) return false;
  *name = SelectedName(s);
  return true;
}

// A refusal by the callback changes nothing, so the dialog stays open with its name line intact.
void Accept(DialogState& s, const std::u16string& path) {
  if (s.run->accept(path, s.window)) {
    s.accepted = true;
    s.done = true;
  }
}

// The focused control decides what OK means: the folder line navigates to its text, a folder
// selected in the list is entered, and anything else is taken from the name line. A file selected
// in the list falls through too, since selecting it has already put its name there.
void OnOk(DialogState& s) {
  std::u16string folderName;
  const WindowHandle focus = GetFocus();
  if (focus == s.folderLine) {
    if (!Navigate(s, GetWindowTextW(s.folderLine))) (void)MessageBeep(0);  // no such folder
    return;
  }
  if (focus == s.list && SelectedIsFolder(s, &folderName)) {
    Navigate(s, Join(s.folder, folderName));
    return;
  }
  const std::u16string typed = NameLine(s);
  if (typed.empty()) {
    // With no name given, a selected folder is still opened even when the focus is elsewhere, for
    // example on the Open button.
    if (SelectedIsFolder(s, &folderName)) Navigate(s, Join(s.folder, folderName));
    return;
  }
  if (typed.find_first_of(u"*?") != std::u16string::npos) {
    s.patterns = typed;  // a pattern filters the list
    Fill(s);
    return;
  }
  // In "/x", typing "b.dcp" gives "/x/b.dcp", while "/y/b.dcp" is used as it stands.
  const std::u16string path = typed[0] == u'/' ? typed : Join(s.folder, typed);
  // Tested before Accept, so a folder's name is entered and not offered as a file. The line is
  // then cleared, or the next OK would look for that name inside the new folder.
  if (IsFolder(path)) {
    Navigate(s, path);
    SetWindowTextW(s.name, u"");
    return;
  }
  Accept(s, path);
}

void OnCommand(DialogState& s, int32_t id, uint16_t code) {
  switch (id) {
    case kIdOk:
      OnOk(s);
      return;
    case kIdCancel:
      s.done = true;
      return;
    case kFileDialogUp: {
      const size_t slash = s.folder.find_last_of(u'/');
      // From "/a/b" the last slash is at 2 and leaves "/a"; from "/a" it is at 0, where substr
      // would give an empty text, so the root is named outright.
      if (slash != std::u16string::npos) Navigate(s, slash == 0 ? u"/" : s.folder.substr(0, slash));
      return;
    }
    case kFileDialogList: {
      std::u16string folderName;
      const bool folder = SelectedIsFolder(s, &folderName);
      // Selecting a folder keeps the name line, so a name typed for saving is not lost while
      // looking around.
      if (code == kLbnSelChange && !folder) {
        const std::u16string name = SelectedName(s);
        ShowName(s, name);
        Notify(s, kCdnSelChange, name.c_str());
      }
      if (code == kLbnDblClk) {
        if (folder)
          Navigate(s, Join(s.folder, folderName));
        else
          Accept(s, Join(s.folder, NameLine(s)));
      }
      return;
    }
    case kFileDialogTypes:
      if (code == kLbnSelChange) {
        const auto at = int32_t(SendMessageW(s.types, kLbGetCurSel, 0, 0));
        const auto& filters = s.run->request->filters;
        // The rows follow request->filters one to one, so row 2 selects filters[2] and reports
        // filterIndex 3.
        if (at >= 0 && size_t(at) < filters.size()) {
          s.patterns = filters[size_t(at)].second;
          s.run->filterIndex = uint32_t(at) + 1;
          Fill(s);
          Notify(s, kCdnTypeChange);
        }
      }
      return;
    default:
      return;
  }
}

LResult DialogProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmNcCreate) {
    const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
    // Stored at the first message that carries the creation parameters, so the messages that
    // follow during creation already find the state.
    SetWindowLongPtrW(h, 0, reinterpret_cast<intptr_t>(cs ? cs->createParams : nullptr));
  }
  DialogState* s = DialogStateOf(h);
  if (!s) return DefWindowProcW(h, message, wParam, lParam);
  switch (message) {
    case kWmCommand:
      OnCommand(*s, LoWord(wParam), HiWord(wParam));
      return 0;
    case kWmClose:
      // Returning 0 keeps the default handling from destroying the window while the modal loop
      // still runs on it.
      s->done = true;
      return 0;
    case kWmActivate:
      if (KeepDialogFocus(h, wParam, &s->focus)) return 0;
      return DefWindowProcW(h, message, wParam, lParam);
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

bool RegisterDialogClass() {
  return widgets_detail::RegisterOnce(kFileDialogClass, DialogProc,
                                      {0, {}, GetSysColorBrush(kColorBtnFace)});
}

// Children need s.window as their parent, so it must exist first. The style bits given are added
// to child and visible.
WindowHandle Add(DialogState& s, const char16_t* cls, std::u16string_view text, uint32_t style,
                 Rect r, int32_t id, uint32_t exStyle = 0) {
  return CreateWindowExW(exStyle, cls, text, kWsChild | kWsVisible | style, r.left, r.top,
                         int32_t(r.Width()), int32_t(r.Height()), s.window, uintptr_t(id), nullptr,
                         nullptr);
}

// The folder the dialog opens in and the name it proposes.
void StartingPoint(const FileDialogRequest& request, std::u16string* folder, std::u16string* name) {
  const std::u16string& proposed = request.proposedName;
  const size_t slash = proposed.find_last_of(u'/');
  *name = slash == std::u16string::npos ? proposed : proposed.substr(slash + 1);
  // Tried in order: the requested folder, the folder of the proposed path, the current folder, the
  // root. For "/a/b.dcp" the name is "b.dcp" and the second candidate "/a". Entries that are empty
  // or not folders are passed over; if none fits, *folder keeps its value.
  std::vector<std::u16string> candidates{request.initialDir};
  if (slash != std::u16string::npos)
    candidates.push_back(slash == 0 ? u"/" : proposed.substr(0, slash));
  std::string cwd;
  if (GetCurrentFolder(cwd)) candidates.push_back(PathText(cwd));
  candidates.push_back(u"/");
  for (const std::u16string& c : candidates)
    if (!c.empty() && IsFolder(Trimmed(c))) {
      *folder = Trimmed(c);
      return;
    }
}

}  // namespace

std::u16string ShownName(std::u16string name) {
  // Replaces unit for unit, so the length stays the same. Different names can look alike
  // afterwards, hence the row-based lookup in entries.
  for (char16_t& c : name)
    if (c >= kFileNameByteUnits + 0x80 && c <= kFileNameByteUnits + 0xFF) c = u'\uFFFD';
  return name;
}

bool MatchesPatterns(std::u16string_view name, std::u16string_view patterns) {
  size_t start = 0;
  // The last part sets start to size + 1, which ends the loop; an empty pattern text is thus
  // looked at once and matches nothing.
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string_view::npos) end = patterns.size();
    std::u16string_view p = patterns.substr(start, end - start);
    while (!p.empty() && p.front() == u' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == u' ') p.remove_suffix(1);
    // "*.*" is a special case because Glob would demand a dot and miss a name such as "README".
    if (p == u"*.*" ? true : (!p.empty() && Glob(name, p))) return true;
    start = end + 1;
  }
  return false;
}

bool RunFileDialogWindow(FileDialogRun& run) {
  if (!RegisterWidgetClasses() || !RegisterDialogClass()) return false;
  const FileDialogRequest& request = *run.request;
  DialogState s;
  s.run = &run;
  const uint32_t style = kWsPopup | kWsCaption | kWsSysMenu;
  Rect frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, style, false, kWsExDlgModalFrame);
  const std::u16string title = !request.title.empty() ? request.title
                               : request.save         ? u"Save As"
                                                      : u"Open";
  const WindowHandle owner = request.owner ? GetAncestor(request.owner, kGaRoot) : WindowHandle{};
  s.window =
      CreateWindowExW(kWsExDlgModalFrame, kFileDialogClass, title, style, 0, 0,
                      int32_t(frame.Width()), int32_t(frame.Height()), owner, 0, nullptr, &s);
  // A dialog that could not be created returns false just as a cancelled one does.
  if (!s.window) return false;
  Add(s, kStaticClass, u"Folder:", 0, Rect{12, 15, 72, 31}, -1);
  s.folderLine = Add(s, kEditClass, u"", kWsTabStop | kEsAutoHScroll, Rect{76, 12, 406, 34},
                     kFileDialogFolderLine, kWsExClientEdge);
  Add(s, kButtonClass, u"&Up", kWsTabStop, Rect{414, 11, 488, 35}, kFileDialogUp);
  s.list =
      Add(s, kListBoxClass, u"", kWsTabStop | kLbsNotify, Rect{12, 44, 488, 248}, kFileDialogList);
  Add(s, kStaticClass, u"File &name:", 0, Rect{12, 259, 106, 275}, -1);
  s.name = Add(s, kEditClass, u"", kWsTabStop | kEsAutoHScroll, Rect{110, 256, 400, 278},
               kFileDialogNameLine, kWsExClientEdge);
  Add(s, kButtonClass, request.save ? u"&Save" : u"&Open", kWsTabStop | kBsDefPushButton,
      Rect{414, 255, 488, 279}, kIdOk);
  Add(s, kStaticClass, u"Files of &type:", 0, Rect{12, 291, 106, 307}, -1);
  s.types = Add(s, kListBoxClass, u"", kWsTabStop | kLbsNotify, Rect{110, 288, 400, 340},
                kFileDialogTypes);
  Add(s, kButtonClass, u"Cancel", kWsTabStop, Rect{414, 288, 488, 312}, kIdCancel);

  for (const auto& f : request.filters)
    SendMessageW(s.types, kLbAddString, 0, reinterpret_cast<LParam>(f.first.c_str()));
  if (!request.filters.empty()) {
    // An index of 0 or past the end falls back to the first type. The choice is written to run at
    // once, so it is reported even if the user never touches the list.
    const size_t index = request.filterIndex >= 1 && request.filterIndex <= request.filters.size()
                             ? request.filterIndex - 1
                             : 0;
    s.patterns = request.filters[index].second;
    run.filterIndex = uint32_t(index) + 1;
    SendMessageW(s.types, kLbSetCurSel, index, 0);
  }
  std::u16string folder, name;
  StartingPoint(request, &folder, &name);
  // The name is shown before the hook's kWmInitDialog, so the hook finds it there. The folder is
  // filled only afterwards, so the folder-change notification cannot arrive ahead of that first
  // message, and kCdnInitDone follows once the list is ready.
  ShowName(s, name);
  if (run.ofn && (run.ofn->flags & kOfnEnableHook) && run.ofn->hook)
    run.ofn->hook(s.window, kWmInitDialog, 0, reinterpret_cast<LParam>(run.ofn));
  Navigate(s, folder);
  Notify(s, kCdnInitDone);
  RunModalLoop(s.window, owner, s.name, s.done);
  // The state is a local, so the window must be gone before this function returns. It may already
  // have been destroyed while the loop ran.
  if (IsWindow(s.window)) DestroyWindow(s.window);
  return s.accepted;
}

}  // namespace ui_detail
}  // namespace platform

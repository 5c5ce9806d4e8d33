/*
 * Answers a program's dialogs from queues a test fills beforehand, so no real dialog need show.
 * Each Answer method logs its request first, then returns nullopt if real dialogs are in use, or
 * takes the front of its own queue, with a default when that is empty. Problems turns the counters
 * and leftovers into failure messages.
 */
#include "platform/ui/testing/dialog_queue.h"

#include <string>

#include "platform/ui/menus.h"

namespace platform::testing {
namespace {

// The defaulted count is what lets Report tell an empty queue from a queued answer equal to the
// fallback.
template <class T>
std::optional<T> Next(std::deque<T>& queue, uint32_t& defaulted, T fallback) {
  if (queue.empty()) {
    ++defaulted;
    return fallback;
  }
  T answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

void Report(std::vector<std::string>& out, uint32_t defaulted, bool allowed, size_t unused,
            const char* what) {
  if (defaulted > 0 && !allowed)
    out.push_back(std::to_string(defaulted) + " " + what + "(s) met an empty answer queue");
  if (unused > 0)
    out.push_back(std::to_string(unused) + " queued " + what + " answer(s) never used");
}

}  // namespace

std::optional<int32_t> DialogQueue::AnswerMessageBox(const MessageBoxRequest& request) {
  boxes_.push_back(request);
  if (real_) return std::nullopt;
  return Next(boxAnswers_, defaultedBoxes_, MessageBoxDefault(request.type));
}

std::optional<FileDialogAnswer> DialogQueue::AnswerFileDialog(const FileDialogRequest& request) {
  files_.push_back(request);
  if (real_) return std::nullopt;
  return Next(fileAnswers_, defaultedFiles_, FileDialogAnswer{});
}

std::optional<uint32_t> DialogQueue::AnswerPopupMenu(const PopupMenuRequest& request) {
  popups_.push_back(request);
  if (real_) return std::nullopt;
  // Next returns a value on both its paths, so the dereference holds; an empty queue gives id 0
  // and no label, which dismisses the menu.
  const PopupAnswer answer = *Next(popupAnswers_, defaultedPopups_, PopupAnswer{});
  if (answer.label.empty()) return answer.id;
  for (size_t i = 0; i < request.labels.size(); ++i)
    if (request.labels[i] == answer.label) return GetMenuItemID(request.menu, int32_t(i));
  std::string narrow;
  // Failure messages are narrow strings, so a UTF-16 unit outside ASCII becomes '?'.
  for (char16_t c : answer.label) narrow += c < 0x80 ? char(c) : '?';
  missingItems_.push_back("a popup menu had no item \"" + narrow + "\"");
  return 0u;
}

std::vector<std::string> DialogQueue::Problems() const {
  std::vector<std::string> out;
  Report(out, defaultedBoxes_, allowDefaultBoxes_, boxAnswers_.size(), "message box");
  Report(out, defaultedFiles_, allowDefaultFiles_, fileAnswers_.size(), "file dialog");
  Report(out, defaultedPopups_, allowDefaultPopups_, popupAnswers_.size(), "popup menu");
  out.insert(out.end(), missingItems_.begin(), missingItems_.end());
  return out;
}

}  // namespace platform::testing

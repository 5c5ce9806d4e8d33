// The test desk's answers to dialogs: message boxes take their button, open
// and save dialogs their path, popup menus their choice from queues, and
// each is logged (boxes with text, caption and type; file dialogs with
// their request; popup menus with their labels). A dialog met with an empty
// queue gets its default (the default button, a cancelled file dialog, a
// dismissed menu) and fails the test when the desk goes unless defaults
// were allowed for its kind; answers left unused fail it too. With real
// dialogs the requests are still logged, and the user (the script) answers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"

namespace platform::testing {

class DialogQueue : public DialogResponder {
 public:
  void QueueBox(int32_t answer) { boxAnswers_.push_back(answer); }
  // A path chosen in the next file dialog (absolute, or relative to its
  // start folder), or the dialog cancelled.
  void QueueFile(std::u16string path) { fileAnswers_.push_back({true, std::move(path)}); }
  void QueueFileCancel() { fileAnswers_.push_back({false, {}}); }
  // The identifier chosen in the next popup menu; 0 dismisses it.
  void QueuePopupMenu(uint32_t id) { popupAnswers_.push_back({id, {}}); }
  // The next popup menu's item with this label as shown ("Copy": '&'
  // markers and the key column left out); a menu without it is a problem.
  void QueuePopupMenuItem(std::u16string label) { popupAnswers_.push_back({0, std::move(label)}); }

  void AllowDefaultBoxes(bool allow = true) { allowDefaultBoxes_ = allow; }
  void AllowDefaultFileDialogs(bool allow = true) { allowDefaultFiles_ = allow; }
  void AllowDefaultPopupMenus(bool allow = true) { allowDefaultPopups_ = allow; }
  // Leaves the dialogs to the user: the real ones show (still logged).
  void UseRealDialogs(bool real = true) { real_ = real; }
  [[nodiscard]] bool UsesRealDialogs() const { return real_; }

  [[nodiscard]] const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }
  [[nodiscard]] const std::vector<FileDialogRequest>& FileDialogs() const { return files_; }
  [[nodiscard]] const std::vector<PopupMenuRequest>& PopupMenus() const { return popups_; }

  std::optional<int32_t> AnswerMessageBox(const MessageBoxRequest& request) override;
  std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRequest& request) override;
  std::optional<uint32_t> AnswerPopupMenu(const PopupMenuRequest& request) override;
  // The failures to report at teardown (empty when all is well).
  [[nodiscard]] std::vector<std::string> Problems() const;

 private:
  std::deque<int32_t> boxAnswers_;
  std::deque<FileDialogAnswer> fileAnswers_;
  struct PopupAnswer {
    uint32_t id = 0;
    std::u16string label;  // when not empty: the item to find
  };
  std::deque<PopupAnswer> popupAnswers_;
  std::vector<std::string> missingItems_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<FileDialogRequest> files_;
  std::vector<PopupMenuRequest> popups_;
  uint32_t defaultedBoxes_ = 0;
  uint32_t defaultedFiles_ = 0;
  uint32_t defaultedPopups_ = 0;
  bool allowDefaultBoxes_ = false;
  bool allowDefaultFiles_ = false;
  bool allowDefaultPopups_ = false;
  bool real_ = false;
};

}  // namespace platform::testing

// The test desk's answers to dialogs: message boxes take their button from
// a queue and are logged with text, caption and type. A box met with an
// empty queue gets its default button, and fails the test when the desk
// goes unless defaults were allowed; answers left unused fail it too.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/ui/message_box.h"

namespace platform::testing {

class DialogQueue : public DialogResponder {
 public:
  void QueueBox(int32_t answer) { boxAnswers_.push_back(answer); }
  void AllowDefaultBoxes(bool allow = true) { allowDefaults_ = allow; }
  // Leaves the dialogs to the user: the real ones show (still logged).
  void UseRealDialogs(bool real = true) { real_ = real; }
  [[nodiscard]] bool UsesRealDialogs() const { return real_; }
  [[nodiscard]] const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }

  std::optional<int32_t> AnswerMessageBox(const MessageBoxRequest& request) override;
  // The failures to report at teardown (empty when all is well).
  [[nodiscard]] std::vector<std::string> Problems() const;

 private:
  std::deque<int32_t> boxAnswers_;
  std::vector<MessageBoxRequest> boxes_;
  uint32_t defaultedBoxes_ = 0;
  bool allowDefaults_ = false;
  bool real_ = false;
};

}  // namespace platform::testing

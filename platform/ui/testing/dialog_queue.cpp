#include "platform/ui/testing/dialog_queue.h"

#include <string>

namespace platform::testing {

std::optional<int32_t> DialogQueue::AnswerMessageBox(const MessageBoxRequest& request) {
  boxes_.push_back(request);
  if (real_) return std::nullopt;
  if (boxAnswers_.empty()) {
    ++defaultedBoxes_;
    return MessageBoxDefault(request.type);
  }
  const int32_t answer = boxAnswers_.front();
  boxAnswers_.pop_front();
  return answer;
}

std::vector<std::string> DialogQueue::Problems() const {
  std::vector<std::string> out;
  if (defaultedBoxes_ > 0 && !allowDefaults_)
    out.push_back(std::to_string(defaultedBoxes_) + " message box(es) met an empty answer queue");
  if (!boxAnswers_.empty())
    out.push_back(std::to_string(boxAnswers_.size()) + " queued box answer(s) never used");
  return out;
}

}  // namespace platform::testing

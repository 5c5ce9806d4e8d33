/*
 * Turns a message box request into a button id. The type's low bits pick a button table, then the
 * installed responder is asked, and a box it leaves unanswered goes to the modal dialog. A
 * responder's answer is checked against that table, while the dialog's is returned as it comes.
 */
#include "platform/ui/message_box.h"

#include <atomic>

#include "platform/ui/dialogs/message_box_dialog.h"

namespace platform {
namespace {

DialogResponder* g_responder = nullptr;
std::atomic<uint64_t> g_beeps{0};

bool HasButton(const BoxButtons& b, int32_t id) {
  for (int32_t i = 0; i < b.count; ++i)
    if (b.ids[i] == id) return true;
  return false;
}

}  // namespace

// The pointer is not owned: the caller keeps the responder alive while it is installed, and can
// put the returned one back afterwards.
DialogResponder* SetDialogResponder(DialogResponder* responder) {
  DialogResponder* old = g_responder;
  g_responder = responder;
  return old;
}

DialogResponder* GetDialogResponder() { return g_responder; }

BoxButtons MessageBoxButtons(uint32_t type) {
  switch (type & kMbTypeMask) {
    case kMbOkCancel:
      return {{kIdOk, kIdCancel, 0}, 2};
    case kMbAbortRetryIgnore:
      return {{kIdAbort, kIdRetry, kIdIgnore}, 3};
    case kMbYesNoCancel:
      return {{kIdYes, kIdNo, kIdCancel}, 3};
    case kMbYesNo:
      return {{kIdYes, kIdNo, 0}, 2};
    case kMbRetryCancel:
      return {{kIdRetry, kIdCancel, 0}, 2};
    // Unlisted types land here too, so count is at least 1 and ids[0] is a real button.
    default:
      return {{kIdOk, 0, 0}, 1};
  }
}

int32_t MessageBoxDefault(uint32_t type) {
  const BoxButtons b = MessageBoxButtons(type);
  // 0x100 gives index 1. A kMbYesNo box with kMbDefButton3 gives index 2, not below its count of
  // 2, so Yes is answered.
  const int32_t index = int32_t((type & kMbDefMask) >> 8);
  return b.ids[index < b.count ? index : 0];
}

int32_t MessageBoxW(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                    uint32_t type) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = std::u16string(text);
  request.caption = caption.empty() ? std::u16string(u"Error") : std::u16string(caption);
  request.type = type;
  const BoxButtons buttons = MessageBoxButtons(type);
  const std::optional<int32_t> given =
      g_responder ? g_responder->AnswerMessageBox(request) : std::nullopt;
  if (!given) return RunMessageBoxDialog(request);
  const int32_t answer = *given;
  if (HasButton(buttons, answer)) return answer;
  return HasButton(buttons, kIdCancel) ? kIdCancel : MessageBoxDefault(type);
}

bool MessageBeep(uint32_t) {
  ++g_beeps;
  return true;
}

uint64_t MessageBeepCount() { return g_beeps.load(); }

}  // namespace platform

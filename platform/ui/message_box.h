// Message boxes and beeps. MessageBoxW asks the installed dialog responder
// (a test desk) for the button; when there is none, or it leaves the box to
// the user, our own modal box is shown (dialogs/message_box_dialog.h).
// MessageBeep only counts: there is no sound here. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/dialogs/dialog_requests.h"
#include "platform/ui/handles.h"

namespace platform {

// Buttons.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbTypeMask = 0xF;
// Icons.
inline constexpr uint32_t kMbIconHand = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconExclamation = 0x30;
inline constexpr uint32_t kMbIconAsterisk = 0x40;
inline constexpr uint32_t kMbIconMask = 0xF0;
// Default button.
inline constexpr uint32_t kMbDefButton1 = 0x000;
inline constexpr uint32_t kMbDefButton2 = 0x100;
inline constexpr uint32_t kMbDefButton3 = 0x200;
inline constexpr uint32_t kMbDefMask = 0xF00;
// Answers.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdAbort = 3;
inline constexpr int32_t kIdRetry = 4;
inline constexpr int32_t kIdIgnore = 5;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

struct MessageBoxRequest {
  WindowHandle owner;
  std::u16string text;
  std::u16string caption;
  uint32_t type = 0;
};

// Answers dialogs instead of the user. An empty answer shows the real
// dialog.
class DialogResponder {
 public:
  virtual ~DialogResponder() = default;
  // One of the box's buttons.
  virtual std::optional<int32_t> AnswerMessageBox(const MessageBoxRequest& request) = 0;
  virtual std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRequest&) {
    return std::nullopt;
  }
  // The identifier chosen, 0 for a dismissed menu.
  virtual std::optional<uint32_t> AnswerPopupMenu(const PopupMenuRequest&) { return std::nullopt; }
};

// The previous responder; null removes it.
DialogResponder* SetDialogResponder(DialogResponder* responder);
[[nodiscard]] DialogResponder* GetDialogResponder();

// The buttons of a box type in order (up to three).
struct BoxButtons {
  int32_t ids[3] = {0, 0, 0};
  int32_t count = 0;
};
[[nodiscard]] BoxButtons MessageBoxButtons(uint32_t type);
// The button MB_DEFBUTTONn names (the first when out of range).
[[nodiscard]] int32_t MessageBoxDefault(uint32_t type);

// A "(null)"-free box: a missing caption reads "Error". A responder's
// answer that is none of the box's buttons becomes Cancel when the box has
// one, else its default.
int32_t MessageBoxW(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                    uint32_t type);

bool MessageBeep(uint32_t type);
[[nodiscard]] uint64_t MessageBeepCount();

}  // namespace platform

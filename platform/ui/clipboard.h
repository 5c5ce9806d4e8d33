// The clipboard: open it for a window, empty it to take it over, put data
// in by format, read it back, ask what is there. Text is kept as
// CF_UNICODETEXT and handed out as CF_TEXT too (characters past Latin-1 as
// '?'), and the other way round. Headless the clipboard lives in the
// process; a presenter plugs in the desktop's, which then holds the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/ole/data_object.h"
#include "platform/ui/window_messages.h"

namespace platform {

// False (last error 5) while another window has it open.
bool OpenClipboard(WindowHandle owner);
bool CloseClipboard();
// Drops what is there and makes the opener the owner; false when not open.
bool EmptyClipboard();
// The clipboard takes the memory (a zero-terminated UTF-16 or 8-bit text
// for the text formats); null on failure (not open: last error 1418).
GlobalHandle SetClipboardData(uint32_t format, GlobalHandle data);
// Memory the clipboard keeps owning until it changes or closes; null when
// the format is not there or the clipboard is not open.
[[nodiscard]] GlobalHandle GetClipboardData(uint32_t format);
[[nodiscard]] bool IsClipboardFormatAvailable(uint32_t format);

// The text on the clipboard, opened and closed around the call; the
// edit controls use these.
[[nodiscard]] std::optional<std::u16string> ReadClipboardText(WindowHandle owner);
bool WriteClipboardText(WindowHandle owner, std::u16string_view text);

// The desktop's clipboard, as a presenter offers it.
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual bool SetText(std::u16string_view text) = 0;
  [[nodiscard]] virtual std::optional<std::u16string> GetText() = 0;
};
// Null goes back to the process's own clipboard.
void SetClipboardBackend(ClipboardBackend* backend);

}  // namespace platform

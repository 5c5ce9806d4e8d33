/*
 * Keeps one process-wide clipboard as byte copies by format, guarded by a mutex that each public
 * call on the board takes for itself. A writer opens, empties, sets data and closes; a reader
 * opens, gets data and closes. With a backend, text is pulled in on opening and pushed out on
 * closing if it changed, while other formats stay in the process. The backend is called with the
 * mutex held, so it must not call back into these functions.
 */
#include "platform/ui/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/syserror.h"

namespace platform {

namespace {

constexpr uint32_t kErrorClipboardNotOpen = 1418;

struct Clipboard {
  std::mutex lock;
  bool open = false;
  WindowHandle opener;
  bool emptied = false;  // by this opener: it may set data
  // Holds at most one of the two text formats, since storing either erases the other; the missing
  // one is converted on request.
  std::map<uint32_t, std::vector<uint8_t>> data;
  std::vector<GlobalHandle> handedOut;  // freed when the clipboard closes or changes
  ClipboardBackend* backend = nullptr;
  bool textChanged = false;
};

Clipboard& Board() {
  static Clipboard board;
  return board;
}

void FreeHandedOut(Clipboard& c) {
  for (GlobalHandle h : c.handedOut) (void)GlobalFree(h);
  c.handedOut.clear();
}

std::u16string TextOf(const std::vector<uint8_t>& bytes, bool wide) {
  std::u16string out;
  if (wide) {
    // Stops at the first zero or at the end of the data, so a missing terminator is harmless. An
    // odd last byte is ignored: 5 bytes give at most two characters.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t c;
      std::memcpy(&c, bytes.data() + i, 2);
      if (c == 0) break;
      out.push_back(c);
    }
  } else {
    for (uint8_t b : bytes) {
      if (b == 0) break;
      out.push_back(char16_t(b));
    }
  }
  return out;
}

std::vector<uint8_t> BytesOf(std::u16string_view text, bool wide) {
  std::vector<uint8_t> out;
  if (wide) {
    out.resize((text.size() + 1) * 2, 0);
    std::memcpy(out.data(), text.data(), text.size() * 2);
  } else {
    // Works per UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
    // "Hi" takes 3 bytes here and 6 in the wide form, terminators included.
    for (char16_t c : text) out.push_back(c < 0x100 ? uint8_t(c) : uint8_t('?'));
    out.push_back(0);
  }
  return out;
}

// The desktop's text replaces ours when it has some.
void PullText(Clipboard& c) {
  // Without a backend the process's own text stands. With one that has no text, both text formats
  // are dropped, so stale text is not offered.
  if (!c.backend) return;
  if (auto text = c.backend->GetText()) {
    c.data.erase(kCfText);
    c.data[kCfUnicodeText] = BytesOf(*text, true);
  } else {
    c.data.erase(kCfText);
    c.data.erase(kCfUnicodeText);
  }
}

}  // namespace

void SetClipboardBackend(ClipboardBackend* backend) {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  c.backend = backend;
}

bool OpenClipboard(WindowHandle owner) {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  // The window that already has it open may open it again, but that clears emptied, so it must
  // empty once more before setting data.
  if (c.open && c.opener != owner) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  c.open = true;
  c.opener = owner;
  c.emptied = false;
  c.textChanged = false;
  PullText(c);
  return true;
}

bool CloseClipboard() {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.open) {
    SetLastError(kErrorClipboardNotOpen);
    return false;
  }
  // Emptying alone also counts as a change, so the desktop then receives an empty string.
  if (c.textChanged && c.backend) {
    auto it = c.data.find(kCfUnicodeText);
    bool wide = true;
    if (it == c.data.end()) {
      it = c.data.find(kCfText);
      wide = false;
    }
    (void)c.backend->SetText(it == c.data.end() ? std::u16string() : TextOf(it->second, wide));
  }
  c.open = false;
  c.opener = {};
  c.emptied = false;
  FreeHandedOut(c);
  return true;
}

bool EmptyClipboard() {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.open) {
    SetLastError(kErrorClipboardNotOpen);
    return false;
  }
  c.data.clear();
  FreeHandedOut(c);
  c.emptied = true;
  c.textChanged = true;
  return true;
}

GlobalHandle SetClipboardData(uint32_t format, GlobalHandle memory) {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  // Being open is not enough: the opener must have called EmptyClipboard first, and both cases
  // give the same error.
  if (!c.open || !c.emptied) {
    SetLastError(kErrorClipboardNotOpen);
    return {};
  }
  const size_t size = GlobalSize(memory);
  const void* p = GlobalLock(memory);
  if (!p && size) return {};
  std::vector<uint8_t> bytes(size);
  if (size) std::memcpy(bytes.data(), p, size);
  GlobalUnlock(memory);
  (void)GlobalFree(memory);
  if (format == kCfText || format == kCfUnicodeText) {
    c.textChanged = true;
    c.data.erase(format == kCfText ? kCfUnicodeText : kCfText);
  }
  c.data[format] = std::move(bytes);
  return memory;
}

GlobalHandle GetClipboardData(uint32_t format) {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.open) {
    SetLastError(kErrorClipboardNotOpen);
    return {};
  }
  std::vector<uint8_t> bytes;
  if (auto it = c.data.find(format); it != c.data.end()) {
    bytes = it->second;
  } else if (format == kCfText || format == kCfUnicodeText) {
    const bool wantWide = format == kCfUnicodeText;
    auto other = c.data.find(wantWide ? kCfText : kCfUnicodeText);
    if (other == c.data.end()) return {};
    // The converted text goes only into the new block and is not stored, so the format that was
    // set stays the source.
    bytes = BytesOf(TextOf(other->second, !wantWide), wantWide);
  } else {
    return {};
  }
  const GlobalHandle h = GlobalAlloc(0, bytes.size());
  if (!h) return {};
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  // Each call allocates a fresh block and records it here. Closing or emptying frees it, so the
  // caller must neither free it nor use it afterwards.
  c.handedOut.push_back(h);
  return h;
}

bool IsClipboardFormatAvailable(uint32_t format) {
  Clipboard& c = Board();
  std::lock_guard<std::mutex> hold(c.lock);
  // Pulls only while closed; during an open session this would overwrite text the opener has set
  // but not yet pushed.
  if (!c.open) PullText(c);
  if (c.data.count(format)) return true;
  if (format == kCfText) return c.data.count(kCfUnicodeText) > 0;
  if (format == kCfUnicodeText) return c.data.count(kCfText) > 0;
  return false;
}

std::optional<std::u16string> ReadClipboardText(WindowHandle owner) {
  if (!OpenClipboard(owner)) return std::nullopt;
  std::optional<std::u16string> text;
  if (const GlobalHandle h = GetClipboardData(kCfUnicodeText)) {
    const size_t size = GlobalSize(h);
    if (const void* p = GlobalLock(h)) {
      std::vector<uint8_t> bytes(size);
      std::memcpy(bytes.data(), p, size);
      text = TextOf(bytes, true);
      GlobalUnlock(h);
    }
  }
  // The text must be copied out before this call, which frees the block behind h.
  CloseClipboard();
  return text;
}

bool WriteClipboardText(WindowHandle owner, std::u16string_view text) {
  if (!OpenClipboard(owner)) return false;
  bool ok = EmptyClipboard();
  const std::vector<uint8_t> bytes = BytesOf(text, true);
  const GlobalHandle h = ok ? GlobalAlloc(0, bytes.size()) : GlobalHandle{};
  if (h) {
    if (void* p = GlobalLock(h)) {
      std::memcpy(p, bytes.data(), bytes.size());
      GlobalUnlock(h);
    }
    ok = bool(SetClipboardData(kCfUnicodeText, h));
  } else {
    ok = false;
  }
  // CloseClipboard comes first in the condition so that the clipboard is released even when
  // setting the data failed.
  return CloseClipboard() && ok;
}

}  // namespace platform

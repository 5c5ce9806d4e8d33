// Edit fields: the text is the window's own text; a caret and a selection
// (anchor and caret) move with the keys (Shift extends, Control goes by
// words) and the mouse (drag, double-click a word). Typing replaces the
// selection; the clipboard keys and messages copy, cut and paste. One line
// scrolls sideways to keep the caret in sight; several lines wrap at words
// (unless ES_AUTOHSCROLL) and scroll up and down. One undo step, which a
// second undo takes back. Every change of the text sends EN_CHANGE.
#include "platform/ui/widgets/edit.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursors.h"
#include "platform/ui/def_window.h"
#include "platform/ui/fonts.h"
#include "platform/ui/frame_control.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/window_paint.h"

namespace platform::widgets_detail {
namespace {

constexpr uintptr_t kBlinkTimer = 1;
constexpr int32_t kScrollBarWidth = 16;
// Used when kEmLimitText is sent 0, so sending kEmGetLimitText afterwards returns this number and
// not 0.
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr int32_t kDefaultMargin = 1;

// One line as shown: a stretch of the text between line breaks or wraps.
struct VisualLine {
  // Positions count from the start of the whole text, not of the hard line. x holds one entry more
  // than the line has characters, so an empty line still has x = {0} and Width() can read back().
  size_t start = 0;
  size_t end = 0;          // past the last character shown (a break follows)
  std::vector<int32_t> x;  // x[k]: pixels from the line's start to start + k
  [[nodiscard]] int32_t Width() const { return x.back(); }
};

// The text itself is not kept here: it is the window's text, and anchor, caret and typingEnd are
// indexes into it. Whatever changes the text, the width the lines wrap at or the password
// character has to set dirty, or Lines hands out a layout that no longer matches. Selection
// changes leave the layout alone.
struct EditState {
  size_t anchor = 0;
  size_t caret = 0;
  int32_t scrollX = 0;  // pixels of text left of the view
  size_t topLine = 0;   // first line shown
  size_t limit = kNoLimit;
  int32_t marginLeft = kDefaultMargin, marginRight = kDefaultMargin;
  std::optional<Rect> formatRect;  // EM_SETRECT's; else the client less margins
  char16_t passwordChar = kPasswordBullet;
  bool focused = false;
  bool dragging = false;
  bool thumbDragging = false;  // the scroll bar's thumb
  int32_t thumbGrab = 0;       // where in the thumb it was taken
  bool caretShown = false;     // the blink phase
  bool modified = false;
  // One undo step: the text and selection before the last change.
  bool canUndo = false;
  // After Undo this holds the text that was just undone, which is how a second undo brings it
  // back.
  std::u16string undoText;
  size_t undoAnchor = 0, undoCaret = 0;
  // A run of typed characters shares one undo step.
  bool typing = false;
  // Where the last replacement left the caret. Replace joins a typed character to the current undo
  // step when it lands exactly here.
  size_t typingEnd = 0;
  // The layout, made again after every change of text, size or style.
  bool dirty = true;
  std::vector<VisualLine> lines;
  int32_t lineHeight = 13;
};

bool IsMultiLine(WindowHandle h) { return StyleOf(h) & kEsMultiLine; }
bool IsReadOnly(WindowHandle h) { return StyleOf(h) & kEsReadOnly; }
// The password style counts on one-line fields alone; a multi-line field with the style shows its
// text and lets it be copied.
bool IsPassword(WindowHandle h) { return !IsMultiLine(h) && (StyleOf(h) & kEsPassword); }
bool HasScrollBar(WindowHandle h) { return IsMultiLine(h) && (StyleOf(h) & kWsVScroll); }

void Beep() { (void)MessageBeep(0); }  // no sound here; the count is what tests read

// Text measured in the field's font.
class Measurer {
 public:
  Measurer() : dc_(CreateCompatibleDC(DcHandle{})), old_(SelectObject(dc_, WidgetFont())) {}
  // The old font goes back first, so the widget font is no longer selected when the DC is deleted.
  // Copying is ruled out because two objects would delete the same DC.
  ~Measurer() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;
  int32_t Width(std::u16string_view text) const {
    Size sz{};
    GetTextExtentPoint32(dc_, text, &sz);
    return sz.cx;
  }
  int32_t LineHeight() const {
    TextMetric tm;
    return GetTextMetrics(dc_, tm) && tm.height > 0 ? tm.height : 13;
  }
  // The offset of every caret position of a line. Long lines are measured
  // in pieces of 64 so a long text costs linear time, not quadratic.
  std::vector<int32_t> Offsets(std::u16string_view line) const {
    constexpr size_t kPiece = 64;
    std::vector<int32_t> out(line.size() + 1, 0);
    for (size_t from = 0; from < line.size(); from += kPiece) {
      // The previous piece has already filled out[from], so each piece builds on it. For 130
      // characters the pieces start at 0, 64 and 128, and out[64], set by the first piece's last
      // step, is the base of the second.
      const int32_t base = out[from];
      const size_t n = std::min(kPiece, line.size() - from);
      for (size_t k = 1; k <= n; ++k) out[from + k] = base + Width(line.substr(from, k));
    }
    return out;
  }

 private:
  DcHandle dc_;
  FontHandle old_;
};

// The masked text has as many characters as the real one, so positions and offsets measured on one
// are valid on the other.
std::u16string DisplayText(WindowHandle h, const EditState& s) {
  std::u16string text = GetWindowTextW(h);
  if (IsPassword(h)) text.assign(text.size(), s.passwordChar);
  return text;
}

// The scroll bar's width comes off whether or not there is anything to scroll, so the wrap width
// does not depend on how many lines the wrapping gives. Margins wider than the field leave an area
// of zero width, not a negative one. A format rectangle is taken as it is, without margins or bar.
Rect TextArea(WindowHandle h, const EditState& s) {
  if (s.formatRect) return *s.formatRect;
  Rect r;
  GetClientRect(h, &r);
  r.left += s.marginLeft;
  r.right -= s.marginRight + (HasScrollBar(h) ? kScrollBarWidth : 0);
  if (r.right < r.left) r.right = r.left;
  return r;
}

// At least 1, so the wrapping, centring and scrolling sums have a positive width even when the
// area is empty.
int32_t AreaWidth(WindowHandle h, const EditState& s) {
  return std::max<int32_t>(1, int32_t(TextArea(h, s).Width()));
}

// Splits one hard line [a, e) of the text into lines of at most width
// pixels, breaking after the last space that fits (spaces hang past the
// edge); a word wider than the field is broken where it reaches the edge.
void AddHardLine(const Measurer& m, std::u16string_view text, size_t a, size_t e, bool wrap,
                 int32_t width, std::vector<VisualLine>& out) {
  const std::u16string_view line = text.substr(a, e - a);
  const std::vector<int32_t> off = m.Offsets(line);
  auto push = [&](size_t s0, size_t s1) {
    VisualLine v{a + s0, a + s1, {}};
    v.x.reserve(s1 - s0 + 1);
    for (size_t k = s0; k <= s1; ++k) v.x.push_back(off[k] - off[s0]);
    out.push_back(std::move(v));
  };
  size_t s0 = 0;
  while (true) {
    // This also ends an empty line: it pushes one line with no characters, so a hard line yields
    // at least one VisualLine. Without wrapping, the width is not looked at.
    if (!wrap || off.back() - off[s0] <= width) {
      push(s0, line.size());
      return;
    }
    // Starting one past s0 puts at least one character on each line, so the loop moves on even
    // when a single character is wider than the field. With 10-pixel characters and a width of 50,
    // "the cat sat" first gives b = 5 ("the c"); the search back finds the space at index 3 and
    // brk becomes 4. The lines are "the ", "cat " and "sat".
    size_t b = s0 + 1;
    while (b < line.size() && off[b + 1] - off[s0] <= width) ++b;
    size_t brk = b;
    for (size_t k = b; k > s0 + 1; --k)
      if (line[k - 1] == u' ') {
        brk = k;
        break;
      }
    while (brk < line.size() && line[brk] == u' ') ++brk;
    push(s0, brk);
    s0 = brk;
    // When the hanging spaces reach the end of the text there is nothing left to show, and no
    // empty line is added after them.
    if (s0 >= line.size()) return;
  }
}

// Lays the text out when dirty is set and otherwise returns the kept result. The result has at
// least one line even for empty text, which lets callers use lines[0] and size() - 1 unchecked.
// The reference holds while the text stays the same; after Replace or Undo the vector has been
// filled anew, so positions and lines must be fetched again. lineHeight is refreshed here too.
const std::vector<VisualLine>& Lines(WindowHandle h, EditState& s) {
  if (!s.dirty) return s.lines;
  const Measurer m;
  s.lineHeight = m.LineHeight();
  const std::u16string text = DisplayText(h, s);
  s.lines.clear();
  if (!IsMultiLine(h)) {
    AddHardLine(m, text, 0, text.size(), false, 0, s.lines);
  } else {
    const bool wrap = !(StyleOf(h) & kEsAutoHScroll);
    const int32_t width = AreaWidth(h, s);
    size_t a = 0;
    while (true) {
      // A break at the very end still gives a last empty line for the caret: in "ab\r\n", e is 2,
      // a becomes 4, and the next round adds the line [4, 4) before stopping.
      size_t e = text.find_first_of(u"\r\n", a);
      if (e == std::u16string::npos) e = text.size();
      AddHardLine(m, text, a, e, wrap, width, s.lines);
      if (e == text.size()) break;
      a = e + (text[e] == u'\r' && e + 1 < text.size() && text[e + 1] == u'\n' ? 2 : 1);
    }
  }
  s.dirty = false;
  return s.lines;
}

// The line showing a position: at a wrap, the line that starts there.
size_t LineOf(WindowHandle h, EditState& s, size_t pos) {
  const std::vector<VisualLine>& lines = Lines(h, s);
  size_t i = lines.size() - 1;
  while (i > 0 && lines[i].start > pos) --i;
  return i;
}

// Positions outside the line are clamped: before its start gives 0, past its end gives its full
// width.
int32_t XIn(const VisualLine& line, size_t pos) {
  const size_t k = pos > line.start ? pos - line.start : 0;
  return line.x[std::min(k, line.x.size() - 1)];
}

// Lines runs first because it sets lineHeight, which the division needs. Whole rows are counted,
// and at least one, so a field lower than one row can still page and scroll.
size_t VisibleLines(WindowHandle h, EditState& s) {
  (void)Lines(h, s);
  return std::max<size_t>(
      1, size_t(std::max<int32_t>(0, int32_t(TextArea(h, s).Height()))) / size_t(s.lineHeight));
}

// Where a line's text starts: the area's left, scrolled and aligned.
int32_t LineLeft(WindowHandle h, EditState& s, const VisualLine& line) {
  const int32_t width = AreaWidth(h, s);
  int32_t shift = 0;
  if (line.Width() < width) {
    if (StyleOf(h) & kEsCenter)
      shift = (width - line.Width()) / 2;
    else if (StyleOf(h) & kEsRight)
      shift = width - line.Width() - 1;
  }
  return TextArea(h, s).left - s.scrollX + std::max(0, shift);
}

// One line is centred in the height: 20 pixels with rows of 13 put the text 3 pixels down. For
// several lines the result is negative or past the area when the line is scrolled out of view.
int32_t LineTop(WindowHandle h, EditState& s, size_t line) {
  const Rect area = TextArea(h, s);
  if (!IsMultiLine(h)) return area.top + std::max(0, (int32_t(area.Height()) - s.lineHeight) / 2);
  return area.top + (int32_t(line) - int32_t(s.topLine)) * s.lineHeight;
}

// The caret position nearest a client point.
size_t PositionAt(WindowHandle h, EditState& s, int32_t x, int32_t y) {
  const std::vector<VisualLine>& lines = Lines(h, s);
  size_t i = 0;
  if (IsMultiLine(h)) {
    // Division rounds toward zero, so a point above the area needs the extra -1: at 5 pixels
    // above, -5 / 13 is 0 and the row becomes -1. A drag above the field thus reaches the line
    // before topLine, and Changed then scrolls it into view.
    const int32_t row = (y - TextArea(h, s).top) / s.lineHeight - (y < TextArea(h, s).top ? 1 : 0);
    i = size_t(std::clamp<int64_t>(int64_t(s.topLine) + row, 0, int64_t(lines.size()) - 1));
  }
  const VisualLine& line = lines[i];
  const int32_t px = x - LineLeft(h, s, line);
  size_t best = 0;
  // The strict comparison keeps the earlier position when two are equally near.
  for (size_t k = 0; k < line.x.size(); ++k)
    if (std::abs(line.x[k] - px) < std::abs(line.x[best] - px)) best = k;
  return line.start + best;
}

void KeepCaretInSight(WindowHandle h, EditState& s) {
  const std::vector<VisualLine>& lines = Lines(h, s);
  const size_t li = LineOf(h, s, s.caret);
  const int32_t width = AreaWidth(h, s);
  int32_t widest = 0;
  for (const VisualLine& l : lines) widest = std::max(widest, l.Width());
  // Strictly less, because the caret takes a pixel of its own after the last character: text as
  // wide as the area would put the caret just outside it.
  if (widest < width) {
    s.scrollX = 0;
  } else {
    const int32_t x = XIn(lines[li], s.caret);
    // Past the right edge the view moves just enough to put the caret in the last pixel column.
    // Past the left edge it moves further and leaves a third of the width before the caret: x =
    // 200 in a width of 90 gives scrollX = 170, so moving back does not scroll at each step.
    if (x - s.scrollX > width - 1) s.scrollX = x - width + 1;
    if (x < s.scrollX) s.scrollX = std::max(0, x - width / 3);
  }
  if (IsMultiLine(h)) {
    const size_t visible = VisibleLines(h, s);
    if (li < s.topLine) s.topLine = li;
    if (li >= s.topLine + visible) s.topLine = li - visible + 1;
    s.topLine = std::min(s.topLine, lines.size() - 1);
  }
}

// The text input area of the desktop follows the caret while the field
// has the focus (where an input method shows what is being composed).
void PlaceTextInput(WindowHandle h, EditState& s) {
  if (!s.focused) return;
  const std::vector<VisualLine>& lines = Lines(h, s);
  const size_t li = LineOf(h, s, s.caret);
  const int32_t x = LineLeft(h, s, lines[li]) + XIn(lines[li], s.caret);
  const int32_t y = LineTop(h, s, li);
  SetTextInputArea(h, Rect{x, y, x + 1, y + s.lineHeight});
}

// After any change of text, selection or view: the caret shows solid.
void Changed(WindowHandle h, EditState& s) {
  KeepCaretInSight(h, s);
  s.caretShown = true;
  if (s.focused) SetTimer(h, kBlinkTimer, GetCaretBlinkTime(), nullptr);  // restarts the phase
  PlaceTextInput(h, s);
  InvalidateRect(h, nullptr, false);
}

// Goes straight to DefWindowProcW and not through a kWmSetText sent to the window, because this
// class's own handling of that message resets the selection, the scrolling and the undo step and
// notifies the parent. Replace and Undo need all of that kept in their own hands.
void StoreText(WindowHandle h, EditState& s, const std::u16string& text) {
  DefWindowProcW(h, kWmSetText, 0, reinterpret_cast<LParam>(text.c_str()));
  s.dirty = true;
}

// A caret position never falls between CR and LF.
size_t Tidy(const std::u16string& text, size_t pos) {
  pos = std::min(pos, text.size());
  if (pos > 0 && pos < text.size() && text[pos - 1] == u'\r' && text[pos] == u'\n') --pos;
  return pos;
}

// Previous and Next treat a CR LF pair as one step, so Backspace and Delete remove a whole line
// break and not half of it.
size_t Previous(const std::u16string& text, size_t pos) {
  if (pos >= 2 && text[pos - 2] == u'\r' && text[pos - 1] == u'\n') return pos - 2;
  return pos > 0 ? pos - 1 : 0;
}

size_t Next(const std::u16string& text, size_t pos) {
  if (pos + 1 < text.size() && text[pos] == u'\r' && text[pos + 1] == u'\n') return pos + 2;
  return std::min(pos + 1, text.size());
}

// Words: runs of letters and digits; spaces; other signs one class each.
int CharClass(char16_t c) {
  if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') return 0;
  const bool word = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
  return word ? 1 : 2;
}

// Skips spaces first, then the run before them: in "one two  ", position 9 goes to 7 and then to
// 4.
size_t WordLeft(const std::u16string& text, size_t pos) {
  while (pos > 0 && CharClass(text[pos - 1]) == 0) --pos;
  if (pos == 0) return 0;
  const int cls = CharClass(text[pos - 1]);
  while (pos > 0 && CharClass(text[pos - 1]) == cls) --pos;
  return pos;
}

// Stops at the start of the next run, not at the end of the current one: in "one two", position 0
// passes 3 and ends at 4.
size_t WordRight(const std::u16string& text, size_t pos) {
  if (pos < text.size() && CharClass(text[pos]) != 0) {
    const int cls = CharClass(text[pos]);
    while (pos < text.size() && CharClass(text[pos]) == cls) ++pos;
  }
  while (pos < text.size() && CharClass(text[pos]) == 0) ++pos;
  return pos;
}

// The caret can stand before the anchor, so the pair is put in order here. Both are clamped to the
// length given, which keeps substr and replace in range.
std::pair<size_t, size_t> SelectionOf(const EditState& s, size_t length) {
  return {std::min({s.anchor, s.caret, length}), std::min(std::max(s.anchor, s.caret), length)};
}

// Whether the text fits a field that does not scroll that way.
bool FitsView(WindowHandle h, EditState& s) {
  const std::vector<VisualLine>& lines = Lines(h, s);
  if (!IsMultiLine(h)) return (StyleOf(h) & kEsAutoHScroll) || lines[0].Width() < AreaWidth(h, s);
  if (StyleOf(h) & kEsAutoVScroll) return true;
  return lines.size() <= VisibleLines(h, s);
}

// kProgram may put in more than a field without scrolling can show; the other two may not. kTyping
// also lets neighbouring characters share an undo step, which kUser does not.
enum class Edit { kProgram, kUser, kTyping };

// Replaces the selection with text, cut to the limit (and, for the user,
// to what a field without scrolling can show). Sends EN_CHANGE when the
// text changed; false when something had to be left out.
bool Replace(WindowHandle h, EditState& s, std::u16string_view insert, Edit how,
             bool undoable = true) {
  const std::u16string text = GetWindowTextW(h);
  const auto [from, to] = SelectionOf(s, text.size());
  const size_t kept = text.size() - (to - from);
  // With a limit of 10, 8 characters and 3 of them selected, kept is 5 and room is 5, so 7
  // inserted characters are cut to 5 and the result is false. If the text is already over the
  // limit, room is 0, yet a selection is still removed.
  const size_t room = s.limit > kept ? s.limit - kept : 0;
  bool whole = insert.size() <= room;
  insert = insert.substr(0, std::min(insert.size(), room));
  // Nothing would change, so the undo step stays and no EN_CHANGE goes out. The result can still
  // be false, when there was no room, and the caller then beeps.
  if (from == to && insert.empty()) return whole;
  std::u16string next = text;
  next.replace(from, to - from, insert);
  StoreText(h, s, next);
  // The fit can be judged only on a real layout, so the new text is stored, measured and put back
  // if it is too big. Selection and undo are untouched up to this point, so there is nothing else
  // to restore.
  if (how != Edit::kProgram && !FitsView(h, s)) {
    StoreText(h, s, text);
    return false;
  }
  // While "abc" is typed, the step saved before "a" is kept, so one undo takes back all three.
  // Moving the caret, replacing a selection or pasting in between starts a new step.
  const bool continues =
      how == Edit::kTyping && s.typing && s.canUndo && from == to && from == s.typingEnd;
  // A change that is not to be undone also drops the older step, since going back to it would
  // silently take this change away as well.
  if (!undoable) {
    s.canUndo = false;
  } else if (!continues) {
    s.undoText = text;
    s.undoAnchor = s.anchor;
    s.undoCaret = s.caret;
    s.canUndo = true;
  }
  s.anchor = s.caret = from + insert.size();
  s.typing = how == Edit::kTyping;
  s.typingEnd = s.caret;
  s.modified = true;
  Changed(h, s);
  // Sent last, when text, selection and layout agree, because the parent may read or change the
  // field while it handles the notification.
  NotifyParent(h, kEnChange);
  return whole;
}

// Swaps the current text and selection with the saved ones and leaves canUndo set, so calling it
// twice ends where it began. Clearing typing makes the next typed character save a fresh step.
void Undo(WindowHandle h, EditState& s) {
  if (!s.canUndo) return;
  std::u16string was = GetWindowTextW(h);
  const size_t anchor = s.anchor, caret = s.caret;
  StoreText(h, s, s.undoText);
  const size_t length = s.undoText.size();
  s.anchor = std::min(s.undoAnchor, length);
  s.caret = std::min(s.undoCaret, length);
  s.undoText = std::move(was);
  s.undoAnchor = anchor;
  s.undoCaret = caret;
  s.typing = false;
  s.modified = true;
  Changed(h, s);
  NotifyParent(h, kEnChange);
}

// The selection onto the clipboard; false when there is none, or the
// field hides its characters.
bool Copy(WindowHandle h, const EditState& s) {
  if (IsPassword(h)) return false;
  const std::u16string text = GetWindowTextW(h);
  const auto [from, to] = SelectionOf(s, text.size());
  if (from == to) return false;
  return WriteClipboardText(h, std::u16string_view(text).substr(from, to - from));
}

void Cut(WindowHandle h, EditState& s) {
  if (IsReadOnly(h)) return;
  // Text is removed after the copy has succeeded and not otherwise, so a failed clipboard write
  // loses nothing. Since Copy refuses password fields, they cannot be cut from either.
  if (Copy(h, s)) (void)Replace(h, s, u"", Edit::kUser);
}

void Clear(WindowHandle h, EditState& s) {
  if (!IsReadOnly(h)) (void)Replace(h, s, u"", Edit::kUser);
}

void Paste(WindowHandle h, EditState& s) {
  if (IsReadOnly(h)) return;
  std::optional<std::u16string> text = ReadClipboardText(h);
  if (!text) return;
  if (!IsMultiLine(h)) {
    // One line: the clipboard's text up to its first line end.
    const size_t end = text->find_first_of(u"\r\n");
    // If the clipboard starts with a line end, the text becomes empty and the paste just removes
    // the selection.
    if (end != std::u16string::npos) text->resize(end);
  } else {
    // Lines end in CR LF in the field, whatever the clipboard had.
    std::u16string lines;
    // A lone CR, a lone LF and a CR LF pair each become one CR LF; skipping the LF after a CR
    // keeps a pair from turning into two breaks. This comes before Replace, so the added
    // characters count toward the limit.
    for (size_t i = 0; i < text->size(); ++i) {
      const char16_t c = (*text)[i];
      if (c == u'\r' || c == u'\n') {
        lines += u"\r\n";
        if (c == u'\r' && i + 1 < text->size() && (*text)[i + 1] == u'\n') ++i;
      } else {
        lines += c;
      }
    }
    *text = std::move(lines);
  }
  if (!Replace(h, s, *text, Edit::kUser)) Beep();
}

// Expects a position already tidied. Leaving the anchor in place is what extends the selection.
// Ending the typing run here means that text typed after a move gets its own undo step.
void MoveCaret(WindowHandle h, EditState& s, size_t caret, bool extend) {
  s.caret = caret;
  if (!extend) s.anchor = caret;
  s.typing = false;
  Changed(h, s);
}

// The position on another line nearest the caret's x.
size_t OnLine(WindowHandle h, EditState& s, int64_t line) {
  const std::vector<VisualLine>& lines = Lines(h, s);
  const VisualLine& from = lines[LineOf(h, s, s.caret)];
  const VisualLine& to = lines[size_t(std::clamp<int64_t>(line, 0, int64_t(lines.size()) - 1))];
  // The two lines can start at different places when centred or right-aligned, so x is carried
  // over in client pixels: 10 into a line starting at 40 is 30 into a line starting at 20. The
  // column is not remembered, so passing through a short line changes it.
  const int32_t x = XIn(from, s.caret) + LineLeft(h, s, from) - LineLeft(h, s, to);
  size_t best = 0;
  for (size_t k = 0; k < to.x.size(); ++k)
    if (std::abs(to.x[k] - x) < std::abs(to.x[best] - x)) best = k;
  return to.start + best;
}

// Ctrl+C/X/V, Ctrl+Insert, Shift+Insert, Shift+Delete; true when taken.
bool HandleClipboardKey(WindowHandle h, EditState& s, uint8_t vk, bool shift, bool control) {
  if (control && (vk == 'C' || vk == kVkInsert)) {
    (void)Copy(h, s);
  } else if ((control && vk == 'X') || (shift && !control && vk == kVkDelete)) {
    Cut(h, s);
  } else if ((control && vk == 'V') || (shift && !control && vk == kVkInsert)) {
    Paste(h, s);
  } else {
    return false;
  }
  return true;
}

bool HandleKey(WindowHandle h, EditState& s, uint8_t vk) {
  const std::u16string text = GetWindowTextW(h);
  const bool shift = GetKeyState(kVkShift) < 0;
  const bool control = GetKeyState(kVkControl) < 0;
  // Has to come before the switch, where Shift+Delete would be treated as a plain Delete, and
  // before the layout is fetched, since a cut or paste replaces it.
  if (HandleClipboardKey(h, s, vk, shift, control)) return true;
  const bool multi = IsMultiLine(h);
  const bool selection = s.anchor != s.caret;
  const std::vector<VisualLine>& lines = Lines(h, s);
  const VisualLine& line = lines[LineOf(h, s, s.caret)];
  size_t caret = s.caret;
  switch (vk) {
    case kVkUp:
    case kVkDown:
      if (multi) {
        // On the first or last line the caret stays put, but MoveCaret still runs and drops the
        // selection unless Shift is held. In a one-line field Up and Down fall through and act as
        // Left and Right.
        const int64_t li = int64_t(LineOf(h, s, s.caret)) + (vk == kVkUp ? -1 : 1);
        if (li >= 0 && li < int64_t(lines.size())) caret = OnLine(h, s, li);
        break;
      }
      [[fallthrough]];
    case kVkLeft:
    case kVkRight: {
      const bool back = vk == kVkLeft || vk == kVkUp;
      // An arrow without Shift or Control collapses a selection to the edge on that side and does
      // not step past it.
      if (control)
        caret = back ? WordLeft(text, caret) : WordRight(text, caret);
      else if (!shift && selection)
        caret = back ? std::min(s.anchor, s.caret) : std::max(s.anchor, s.caret);
      else
        caret = back ? Previous(text, caret) : Next(text, caret);
      break;
    }
    case kVkHome:
      caret = control || !multi ? 0 : line.start;
      break;
    case kVkEnd:
      caret = control || !multi ? text.size() : line.end;
      break;
    case kVkPrior:
    case kVkNext:
      if (!multi) return false;
      // Moves by as many lines as the view holds; OnLine clamps the target to the first or last
      // line.
      caret = OnLine(
          h, s,
          int64_t(LineOf(h, s, s.caret)) + (vk == kVkPrior ? -1 : 1) * int64_t(VisibleLines(h, s)));
      break;
    case kVkDelete:
      if (IsReadOnly(h)) return true;
      // Selects the following character for Replace to remove. At the end of the text Next returns
      // the same position, the selection stays empty and Replace does nothing.
      if (!selection) s.caret = Next(text, s.caret);
      (void)Replace(h, s, u"", Edit::kUser);
      return true;
    default:
      return false;
  }
  MoveCaret(h, s, Tidy(text, caret), shift);
  return true;
}

void HandleChar(WindowHandle h, EditState& s, char16_t ch) {
  const std::u16string text = GetWindowTextW(h);
  switch (ch) {
    case 1:  // Ctrl+A
      s.anchor = 0;
      MoveCaret(h, s, text.size(), true);
      return;
    case 3:
    case 22:
    case 24:  // Ctrl+C, V, X: taken as keys
      return;
    case 26:  // Ctrl+Z
      Undo(h, s);
      return;
    default:
      break;
  }
  // Enter becomes a CR LF and goes in as kUser, so it ends the typing run and is undone separately
  // from the text typed around it.
  const bool lineBreak = ch == u'\r' && IsMultiLine(h);
  // Stands before the read-only test, so Tab or Escape in a read-only field makes no beep.
  if (ch != 8 && !lineBreak && (ch < 0x20 || ch == 0x7F))
    return;  // Enter, Escape, Tab and the like belong to the dialog
  if (IsReadOnly(h)) {
    Beep();
    return;
  }
  if (ch == 8) {
    if (s.anchor == s.caret) {
      if (s.caret == 0) return;
      // Moving the anchor back selects the character to remove. Replace saves that selection, so
      // after an undo the restored character is selected.
      s.anchor = Previous(text, s.caret);
    }
    (void)Replace(h, s, u"", Edit::kUser);
    return;
  }
  const char16_t one[1] = {ch};
  const std::u16string_view typed =
      lineBreak ? std::u16string_view(u"\r\n") : std::u16string_view(one, 1);
  if (!Replace(h, s, typed, lineBreak ? Edit::kUser : Edit::kTyping)) Beep();
}

// The scroll bar's parts in client coordinates; no thumb while nothing
// scrolls.
struct BarParts {
  Rect bar, up, down;
  std::optional<Rect> thumb;
  int32_t travel = 0;  // pixels the thumb can move
  size_t range = 0;    // lines the view can move
};

BarParts BarOf(WindowHandle h, EditState& s) {
  Rect c;
  GetClientRect(h, &c);
  BarParts p;
  p.bar = Rect{c.right - kScrollBarWidth, c.top, c.right, c.bottom};
  p.up = Rect{p.bar.left, p.bar.top, p.bar.right, p.bar.top + kScrollBarWidth};
  p.down = Rect{p.bar.left, p.bar.bottom - kScrollBarWidth, p.bar.right, p.bar.bottom};
  const size_t total = Lines(h, s).size(), visible = VisibleLines(h, s);
  const int32_t track = int32_t(p.down.top - p.up.bottom);
  // Leaving thumb empty, with travel and range 0, tells the other functions that nothing scrolls;
  // the arrows are then drawn inactive.
  if (total <= visible || track < 8 || !IsWindowEnabled(h)) return p;
  // The thumb takes the share of the track that the view takes of the text. With a track of 100,
  // 40 lines and 10 visible, it is 25 long, travel is 75 and range 30; topLine 15 puts it 37
  // pixels down. The products are 64-bit so that long texts do not overflow.
  const int32_t length =
      std::max<int32_t>(8, int32_t(int64_t(track) * int64_t(visible) / int64_t(total)));
  p.range = total - visible;
  p.travel = track - length;
  const int32_t top =
      p.up.bottom +
      int32_t(int64_t(p.travel) * int64_t(std::min(s.topLine, p.range)) / int64_t(p.range));
  p.thumb = Rect{p.bar.left, top, p.bar.right, top + length};
  return p;
}

void PaintScrollBar(WindowHandle h, EditState& s, DcHandle dc) {
  BarParts p = BarOf(h, s);
  FillRect(dc, p.bar, GetSysColorBrush(kColorScrollBar));
  const uint32_t inactive = p.thumb ? 0 : kDfcsInactive;
  DrawFrameControl(dc, &p.up, kDfcScroll, kDfcsScrollUp | inactive);
  DrawFrameControl(dc, &p.down, kDfcScroll, kDfcsScrollDown | inactive);
  if (p.thumb) DrawFrameControl(dc, &*p.thumb, kDfcButton, kDfcsButtonPush);
}

void Paint(WindowHandle h, EditState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect client;
  GetClientRect(h, &client);
  const bool enabled = IsWindowEnabled(h);
  FillRect(dc, client, GetSysColorBrush(enabled && !IsReadOnly(h) ? kColorWindow : kColorBtnFace));
  if (HasScrollBar(h)) PaintScrollBar(h, s, dc);
  const std::vector<VisualLine>& lines = Lines(h, s);
  const std::u16string text = DisplayText(h, s);
  const Rect area = TextArea(h, s);
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  // Set after the background and the scroll bar are painted, so it does not cut them. It keeps
  // text that is scrolled sideways from running far out of the text area.
  const RegionHandle clip = CreateRectRgn(std::max(area.left, client.left) - 1, client.top,
                                          std::min(area.right, client.right) + 1, client.bottom);
  SelectClipRgn(dc, clip);
  const bool showSelection = s.focused || (StyleOf(h) & kEsNoHideSel);
  const auto [from, to] = SelectionOf(s, text.size());
  // One row more than fits whole, so the partly visible line at the bottom is drawn too.
  const size_t rows = IsMultiLine(h) ? VisibleLines(h, s) + 1 : 1;
  for (size_t i = s.topLine; i < lines.size() && i < s.topLine + rows; ++i) {
    const VisualLine& line = lines[i];
    const int32_t x0 = LineLeft(h, s, line), y = LineTop(h, s, i);
    SetTextColor(dc, GetSysColor(enabled ? kColorWindowText : kColorGrayText));
    TextOut(dc, x0, y, std::u16string_view(text).substr(line.start, line.end - line.start));
    // Each line is drawn plain first, then its selected stretch again over a highlight. The
    // stretch stops at line.end, so a selected line break has no mark of its own and a selected
    // empty line shows nothing.
    const size_t a = std::max(from, line.start), b = std::min(to, line.end);
    if (showSelection && a < b) {
      FillRect(dc, Rect{x0 + XIn(line, a), y, x0 + XIn(line, b), y + s.lineHeight},
               GetSysColorBrush(kColorHighlight));
      SetTextColor(dc, GetSysColor(kColorHighlightText));
      TextOut(dc, x0 + XIn(line, a), y, std::u16string_view(text).substr(a, b - a));
    }
  }
  const size_t li = LineOf(h, s, s.caret);
  // The caret is part of the painting, so a blink is a repaint. The row test matters because the
  // wheel and the scroll bar can leave the caret's line out of view.
  if (s.focused && s.caretShown && li >= s.topLine && li < s.topLine + rows) {
    const int32_t cx = LineLeft(h, s, lines[li]) + XIn(lines[li], s.caret);
    const int32_t y = LineTop(h, s, li);
    FillRect(dc, Rect{cx, y, cx + 1, y + s.lineHeight}, GetSysColorBrush(kColorWindowText));
  }
  // The clip and the font are taken out of the DC before the region is deleted and the DC is given
  // back.
  SelectClipRgn(dc, RegionHandle{});
  DeleteObject(clip);
  SelectObject(dc, old);
  EndPaint(h, ps);
}

// The client edge: a sunken frame around the client area.
void PaintClientEdge(WindowHandle h) {
  Rect w;
  if (!GetWindowRect(h, &w)) return;
  const DcHandle dc = GetWindowDC(h);
  if (!dc) return;
  // A window DC starts at the window's own corner, so the screen rectangle is used for its size
  // alone.
  DrawSunkenEdge(dc, Rect{0, 0, int32_t(w.Width()), int32_t(w.Height())});
  ReleaseDC(h, dc);
}

// Moves the view and leaves the caret where it is; the next call of Changed brings the caret back
// into sight. When all lines fit, last is zero or negative and top becomes 0.
void ScrollLines(WindowHandle h, EditState& s, int64_t by) {
  const int64_t last = int64_t(Lines(h, s).size()) - int64_t(VisibleLines(h, s));
  const int64_t top = std::clamp<int64_t>(int64_t(s.topLine) + by, 0, std::max<int64_t>(0, last));
  if (size_t(top) == s.topLine) return;
  s.topLine = size_t(top);
  InvalidateRect(h, nullptr, false);
}

// A press on the scroll bar: the arrows go a line, the track a page
// toward the press; the thumb is dragged.
bool PressScrollBar(WindowHandle h, EditState& s, int32_t x, int32_t y) {
  // Returns true for a press anywhere on the bar, even with no thumb to move, so that HandleMouse
  // does not place the caret underneath it.
  if (!HasScrollBar(h)) return false;
  const BarParts p = BarOf(h, s);
  if (x < p.bar.left) return false;
  const int64_t page = int64_t(VisibleLines(h, s));
  if (y < p.up.bottom) {
    ScrollLines(h, s, -1);
  } else if (y >= p.down.top) {
    ScrollLines(h, s, 1);
  } else if (p.thumb && y >= p.thumb->top && y < p.thumb->bottom) {
    s.thumbGrab = y - p.thumb->top;
    s.thumbDragging = true;
    SetCapture(h);
  } else if (p.thumb) {
    ScrollLines(h, s, y < p.thumb->top ? -page : page);
  }
  return true;
}

void DragThumb(WindowHandle h, EditState& s, int32_t y) {
  const BarParts p = BarOf(h, s);
  // A track of exactly 8 pixels has a thumb but no travel, and the division below would be by
  // zero.
  if (!p.thumb || p.travel <= 0) return;
  const int64_t at = std::clamp<int64_t>(y - s.thumbGrab - p.up.bottom, 0, p.travel);
  // Reverses the sum in BarOf, rounding to the nearest line. With travel 75 and range 30, a thumb
  // at 37 gives (1110 + 37) / 75 = 15, the line that put it there; without the rounding it would
  // be 14 and the view would slip as soon as the thumb was touched.
  const auto top = size_t((at * int64_t(p.range) + p.travel / 2) / p.travel);
  ScrollLines(h, s, int64_t(top) - int64_t(s.topLine));
}

void SetMargins(EditState& s, WParam which, LParam values) {
  // 0xFFFF asks for the default margin.
  const auto pick = [](uint16_t v) { return v == 0xFFFF ? kDefaultMargin : int32_t(v); };
  if (which & kEcLeftMargin) s.marginLeft = pick(LoWord(uintptr_t(values)));
  if (which & kEcRightMargin) s.marginRight = pick(HiWord(uintptr_t(values)));
  // TextArea prefers the format rectangle to the margins, so the new margins would have no effect
  // while one was set.
  s.formatRect.reset();
  s.dirty = true;
}

LResult HandleMouse(WindowHandle h, EditState& s, uint32_t message, WParam wParam, LParam lParam) {
  const int32_t x = XFromLParam(lParam), y = YFromLParam(lParam);
  switch (message) {
    case kWmLButtonDown: {
      if (GetFocus() != h) SetFocus(h);
      if (PressScrollBar(h, s, x, y)) return 0;
      const size_t at = Tidy(GetWindowTextW(h), PositionAt(h, s, x, y));
      MoveCaret(h, s, at, wParam & kMkShift);
      s.dragging = true;
      // The capture keeps the moves coming when the pointer leaves the field, so a drag can go on
      // past its edges.
      SetCapture(h);
      return 0;
    }
    case kWmLButtonDblClk: {
      if (PressScrollBar(h, s, x, y)) return 0;
      const std::u16string text = GetWindowTextW(h);
      size_t at = PositionAt(h, s, x, y);
      // Past the last character there is nothing to classify, so the last one is taken. Empty text
      // leaves before text[at] is read.
      if (at == text.size() && at > 0) --at;
      if (text.empty()) return 0;
      const int cls = CharClass(text[at]);
      size_t a = at, b = at;
      while (a > 0 && CharClass(text[a - 1]) == cls) --a;
      while (b < text.size() && CharClass(text[b]) == cls) ++b;
      s.anchor = Tidy(text, a);
      MoveCaret(h, s, Tidy(text, b), true);
      return 0;
    }
    case kWmMouseMove:
      if (s.thumbDragging) DragThumb(h, s, y);
      if (s.dragging) {
        const size_t at = Tidy(GetWindowTextW(h), PositionAt(h, s, x, y));
        // Repeated moves over the same position are ignored, which avoids needless repaints and
        // timer restarts.
        if (at != s.caret) MoveCaret(h, s, at, true);
      }
      return 0;
    case kWmLButtonUp:
      if (s.dragging || s.thumbDragging) {
        s.dragging = s.thumbDragging = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case kWmMouseWheel:
      // Three lines for each full 120 of the wheel's delta: 240 gives -6, six lines up. The
      // division comes first, so a single delta below 120 moves nothing.
      if (IsMultiLine(h)) ScrollLines(h, s, -int64_t(int16_t(HiWord(wParam))) / 120 * 3);
      return 0;
    default:
      return 0;
  }
}

LResult HandleEditMessage(WindowHandle h, EditState& s, uint32_t message, WParam wParam,
                          LParam lParam) {
  switch (message) {
    case kEmGetSel: {
      const auto [from, to] = SelectionOf(s, GetWindowTextW(h).size());
      if (wParam) *reinterpret_cast<uint32_t*>(wParam) = uint32_t(from);
      if (lParam) *reinterpret_cast<uint32_t*>(lParam) = uint32_t(to);
      // The packed result has 16 bits for each end; beyond that it is -1 and the caller has to use
      // the pointers.
      return from > 0xFFFF || to > 0xFFFF ? -1 : MakeLParam(int32_t(from), int32_t(to));
    }
    case kEmSetSel: {
      const std::u16string text = GetWindowTextW(h);
      // A negative value means the end of the text, so 0 and -1 select everything. Larger values
      // are clamped, and a position between CR and LF moves before the pair.
      const auto pick = [&](intptr_t v) { return Tidy(text, v < 0 ? text.size() : size_t(v)); };
      if (intptr_t(wParam) == -1) {
        s.anchor = s.caret;  // no selection
      } else {
        s.anchor = pick(intptr_t(wParam));
        s.caret = pick(intptr_t(lParam));
      }
      s.typing = false;
      Changed(h, s);
      return 1;
    }
    case kEmReplaceSel: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      (void)Replace(h, s, text ? std::u16string_view(text) : std::u16string_view(), Edit::kProgram,
                    wParam != 0);
      return 0;
    }
    case kEmLimitText:
      // Text already in the field is not shortened; the limit counts when Replace next inserts
      // something.
      s.limit = wParam ? size_t(wParam) : kNoLimit;
      return 0;
    case kEmGetLimitText:
      return LResult(s.limit);
    case kEmGetLineCount:
      return LResult(Lines(h, s).size());
    case kEmLineIndex: {
      const auto& lines = Lines(h, s);
      // A negative line number means the line with the caret; one past the last line gives -1.
      const size_t li = intptr_t(wParam) < 0 ? LineOf(h, s, s.caret) : size_t(wParam);
      return li < lines.size() ? LResult(lines[li].start) : -1;
    }
    case kEmLineLength: {
      if (intptr_t(wParam) < 0) return 0;
      const auto& lines = Lines(h, s);
      // wParam is a character position, not a line number. The length includes spaces hanging at a
      // wrap but not the line break.
      const VisualLine& line = lines[LineOf(h, s, size_t(wParam))];
      return LResult(line.end - line.start);
    }
    case kEmLineFromChar:
      return LResult(LineOf(h, s, intptr_t(wParam) < 0 ? s.caret : size_t(wParam)));
    case kEmGetFirstVisibleLine:  // one line: the first character in view
      if (!IsMultiLine(h)) return LResult(PositionAt(h, s, TextArea(h, s).left, 0));
      return LResult(s.topLine);
    case kEmScrollCaret:
      KeepCaretInSight(h, s);
      InvalidateRect(h, nullptr, false);
      return 1;
    case kEmSetMargins:
      SetMargins(s, wParam, lParam);
      Changed(h, s);
      return 0;
    case kEmGetMargins:
      return MakeLParam(s.marginLeft, s.marginRight);
    case kEmSetRect:
    case kEmSetRectNp:
      if (lParam)
        s.formatRect = *reinterpret_cast<const Rect*>(lParam);
      else
        s.formatRect.reset();
      // Lines wrap to the rectangle's width, so the layout has to be made again even for
      // kEmSetRectNp, which differs just in not asking for a repaint.
      s.dirty = true;
      KeepCaretInSight(h, s);
      if (message == kEmSetRect) InvalidateRect(h, nullptr, false);
      return 0;
    case kEmGetRect:
      if (lParam) *reinterpret_cast<Rect*>(lParam) = TextArea(h, s);
      return 0;
    case kEmUndo:
    case kWmUndo: {
      // Read before the call, because Undo notifies the parent and its handler may change the
      // flag.
      const bool could = s.canUndo;
      Undo(h, s);
      return could ? 1 : 0;
    }
    case kEmCanUndo:
      return s.canUndo ? 1 : 0;
    case kEmEmptyUndoBuffer:
      s.canUndo = false;
      s.typing = false;
      return 0;
    case kEmGetModify:
      return s.modified ? 1 : 0;
    case kEmSetModify:
      s.modified = wParam != 0;
      return 0;
    case kEmSetReadOnly: {
      const intptr_t style = GetWindowLongPtrW(h, kGwlStyle);
      SetWindowLongPtrW(h, kGwlStyle,
                        wParam ? style | kEsReadOnly : style & ~intptr_t(kEsReadOnly));
      InvalidateRect(h, nullptr, false);
      return 1;
    }
    case kEmSetPasswordChar: {
      // No character shows the text itself: the field stops being a password.
      const intptr_t style = GetWindowLongPtrW(h, kGwlStyle);
      if (wParam) s.passwordChar = char16_t(wParam);
      SetWindowLongPtrW(h, kGwlStyle,
                        wParam ? style | kEsPassword : style & ~intptr_t(kEsPassword));
      // The characters shown, and so their widths, change although the text does not.
      s.dirty = true;
      Changed(h, s);
      return 0;
    }
    case kEmGetPasswordChar:
      return IsPassword(h) ? LResult(s.passwordChar) : 0;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

LResult Handle(WindowHandle h, EditState& s, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmPaint:
      Paint(h, s);
      return 0;
    case kWmNcPaint:
      if (uint32_t(GetWindowLongPtrW(h, kGwlExStyle)) & kWsExClientEdge) {
        PaintClientEdge(h);
        return 0;
      }
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmSetCursor: {
      // The arrow over the scroll bar; the I-beam over the text.
      Point p{};
      GetCursorPos(&p);
      ScreenToClient(h, &p);
      Rect c;
      GetClientRect(h, &c);
      if (int16_t(LoWord(uintptr_t(lParam))) == kHtClient && HasScrollBar(h) &&
          p.x >= c.right - kScrollBarWidth) {
        SetCursor(LoadCursorW(nullptr, NumericResourceKey(kIdcArrow)));
        return 1;
      }
      return DefWindowProcW(h, message, wParam, lParam);
    }
    case kWmGetDlgCode:
      // Asking for all keys lets Enter reach a multi-line field inside a dialog.
      return kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows |
             (IsMultiLine(h) ? kDlgcWantAllKeys : 0);
    case kWmSetFocus:
      // Set before Changed, which starts the blink timer and places the text input area for a
      // focused field only.
      s.focused = true;
      Changed(h, s);
      NotifyParent(h, kEnSetFocus);
      return 0;
    case kWmKillFocus:
      s.focused = false;
      s.dragging = false;
      KillTimer(h, kBlinkTimer);
      InvalidateRect(h, nullptr, false);
      NotifyParent(h, kEnKillFocus);
      return 0;
    case kWmTimer:
      // Ignores a tick that was already waiting when the focus left.
      if (wParam == kBlinkTimer && s.focused) {
        s.caretShown = !s.caretShown;
        InvalidateRect(h, nullptr, false);
      }
      return 0;
    case kWmSize:
      // A new width can wrap the lines elsewhere, and the scroll position is then fitted to the
      // new layout.
      s.dirty = true;
      KeepCaretInSight(h, s);
      InvalidateRect(h, nullptr, false);
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmSetText: {
      // The text is stored first, so the layout made in Changed is of the new one. Text set from
      // outside starts afresh: caret at the start, nothing to undo, not modified. The limit is not
      // applied here, and kEnChange goes out even when the text is the same.
      const LResult r = DefWindowProcW(h, message, wParam, lParam);
      s.dirty = true;
      s.anchor = s.caret = 0;
      s.scrollX = 0;
      s.topLine = 0;
      s.canUndo = s.typing = s.modified = false;
      Changed(h, s);
      NotifyParent(h, kEnChange);
      return r;
    }
    case kWmKeyDown:
      if (HandleKey(h, s, uint8_t(wParam))) return 0;
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmChar:
      HandleChar(h, s, char16_t(wParam));
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk:
    case kWmMouseMove:
    case kWmLButtonUp:
    case kWmMouseWheel:
      return HandleMouse(h, s, message, wParam, lParam);
    case kWmCaptureChanged:
      // Ends a drag when the capture goes elsewhere without a button release reaching the field;
      // otherwise later moves would still extend the selection or pull the thumb.
      s.dragging = s.thumbDragging = false;
      return 0;
    case kWmCut:
      Cut(h, s);
      return 0;
    case kWmCopy:
      (void)Copy(h, s);
      return 0;
    case kWmPaste:
      Paste(h, s);
      return 0;
    case kWmClear:
      Clear(h, s);
      return 0;
    case kWmEnable:
      // The colours and the scroll bar's thumb depend on whether the window is enabled.
      InvalidateRect(h, nullptr, false);
      return 0;
    default:
      return HandleEditMessage(h, s, message, wParam, lParam);
  }
}

}  // namespace

// Without kCsDblClks the second press would arrive as another kWmLButtonDown, and selecting a word
// by double-click would not work.
bool RegisterEditClass() {
  return RegisterOnce(kEditClass, StatefulProc<EditState, Handle>,
                      {kCsDblClks, LoadCursorW(nullptr, NumericResourceKey(kIdcIBeam)), {}});
}

}  // namespace platform::widgets_detail

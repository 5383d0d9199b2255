// The editing field: insert and overwrite, the control keys with the Ctrl-Q prefix, the
// extended keys, recall, and a field that scrolls sideways by a quarter of its width.
// The view shows the line from index point - offset; it never starts after index
// 256 - width, so the field never shows positions past 255.
#include "io/line_editor.h"

#include <algorithm>
#include <cstring>

#include "eval/eval.h"
#include "memory/core/dynamic_binding.h"
#include "memory/core/kernel_symbols.h"
#include "io/console.h"
#include "memory/layout.h"

namespace seglisp {

namespace {

constexpr uint8_t kCtrlA = 0x01, kCtrlD = 0x04, kCtrlF = 0x06, kCtrlG = 0x07, kCtrlH = 0x08,
                  kTab = 0x09, kCtrlP = 0x10, kCtrlQ = 0x11, kCtrlS = 0x13, kCtrlT = 0x14,
                  kCtrlU = 0x15, kCtrlV = 0x16, kCtrlY = 0x19, kCtrlUnderscore = 0x1F,
                  kDel = 0x7F;

uint8_t* line_base() { return g_seg.psp + kLineBufferOffset; }
uint8_t* recall_chars() { return g_seg.psp + kPreviousLineOffset; }

bool double_byte_mode() { return g_seg.kernel[kvar::TWO_BYTE_CHARS] != 0; }
bool is_lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_word_char(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool insert_mode() { return value(editor_atom::INSERT_MODE) != NIL; }
void bell() { console_out(kBell); }

// The characters the console output routine acts on instead of showing.
bool moves_the_cursor(uint8_t c) { return c == '\r' || c == '\n' || c == '\b' || c == kBell; }

}  // namespace

uint8_t* line_chars() { return line_base() + 4; }
unsigned line_length() { return load16(line_base()); }
void set_line_length(unsigned n) {
  store16(line_base(), uint16_t(n));
  std::memset(line_chars() + n, ' ', kMaxLine + 1 - n);
}
uint16_t line_read_index() { return load16(line_base() + 2); }
void set_line_read_index(uint16_t i) { store16(line_base() + 2, i); }

void save_line_for_recall() {
  unsigned n = line_length();
  if (n == 0) return;
  std::memcpy(recall_chars(), line_chars(), n);
  set_sysvar(kRecallLengthWord, uint16_t(n));
}

LineEditor::LineEditor(unsigned width) {
  unsigned window = console_window_width();
  m_start = std::min(console_column(), window ? window - 1 : 0);
  unsigned room = window > m_start ? window - m_start : 1;
  m_width = std::min({width >= 1 && width <= room ? width : room, room, kMaxLine + 1});
  std::memset(m_shown, ' ', sizeof m_shown);
}

void LineEditor::place(unsigned point, unsigned offset) {
  m_point = std::min(point, line_length());
  m_offset = std::min({offset, m_point, m_width - 1});
  const unsigned last_view = kMaxLine + 1 - m_width;
  if (m_point - m_offset > last_view) m_offset = m_point - last_view;
}

// ---- Positions ----

unsigned LineEditor::char_length_at(unsigned i) const {
  if (double_byte_mode() && i + 1 < line_length() && is_lead_byte(line_chars()[i])) return 2;
  return 1;
}

unsigned LineEditor::previous_char_start(unsigned i) const {
  if (!double_byte_mode()) return i - 1;
  unsigned p = 0, last = 0;
  while (p < i) {
    last = p;
    p += char_length_at(p);
  }
  return last;
}

// Moves the cursor to index p, keeping the view where it is unless the cursor would
// leave the field: then it scrolls by a quarter of the width until the cursor is
// inside, and on the left until the cursor is off the first cell (or the line start
// is shown).
void LineEditor::set_point(unsigned p) {
  const int quarter = int(m_width + 3) / 4;
  const int last_view = int(kMaxLine + 1) - int(m_width);
  int view = int(m_point) - int(m_offset);
  int offset = int(p) - view;
  while (offset >= int(m_width)) {
    view = std::min(view + quarter, last_view);
    offset = int(p) - view;
  }
  while (m_width > 1 && view > 0 && offset <= 0) {
    view = std::max(view - quarter, 0);
    offset = int(p) - view;
  }
  m_point = p;
  m_offset = unsigned(offset);
}

void LineEditor::move_to(unsigned index) { set_point(std::min(index, line_length())); }

void LineEditor::left_one() {
  if (m_point > 0) set_point(previous_char_start(m_point));
}

void LineEditor::right_one() {
  if (m_point < line_length()) set_point(m_point + char_length_at(m_point));
}

void LineEditor::word_left() {
  const uint8_t* s = line_chars();
  unsigned p = m_point;
  while (p > 0 && s[p - 1] == ' ') --p;
  if (p > 0) {
    if (is_word_char(s[p - 1])) {
      while (p > 0 && is_word_char(s[p - 1])) --p;
    } else {
      p = previous_char_start(p);
    }
  }
  set_point(p);
}

void LineEditor::word_right() {
  const uint8_t* s = line_chars();
  unsigned n = line_length(), p = m_point;
  if (p >= n) return;
  if (is_word_char(s[p])) {
    while (p < n && is_word_char(s[p])) ++p;
  } else {
    p += char_length_at(p);
  }
  while (p < n && s[p] == ' ') ++p;
  set_point(p);
}

// ---- Changes ----

bool LineEditor::can_enter() const {
  if (!insert_mode()) return m_point < kMaxLine;
  return line_length() < kMaxLine || line_chars()[kMaxLine - 1] == ' ';
}

// Enters one byte at the cursor: stored over the character there, or inserted before
// it; a full line refuses it with the bell.
bool LineEditor::enter(uint8_t c) {
  if (!can_enter()) {
    bell();
    return false;
  }
  uint8_t* s = line_chars();
  unsigned n = line_length();
  if (insert_mode()) {
    if (n == kMaxLine) --n;  // the trailing space makes room
    std::memmove(s + m_point + 1, s + m_point, n - m_point);
    s[m_point] = c;
    set_line_length(n + 1);
  } else {
    s[m_point] = c;
    if (m_point == n) set_line_length(n + 1);
  }
  set_point(m_point + 1);
  return true;
}

// A printable key; in double-byte mode a lead byte comes with the next key.
void LineEditor::enter_typed(uint8_t c) {
  if (!double_byte_mode() || !is_lead_byte(c)) {
    enter(c);
    return;
  }
  int trail = console_read_key();
  if (trail >= kExtendedKey) return;
  if (insert_mode() && line_length() + 2 > kMaxLine) {
    bell();
    return;
  }
  if (enter(c)) enter(uint8_t(trail));
}

void LineEditor::delete_range(unsigned from, unsigned to) {
  unsigned n = line_length();
  to = std::min(to, n);
  if (from >= to) return;
  uint8_t* s = line_chars();
  std::memmove(s + from, s + to, n - to);
  set_line_length(n - (to - from));
}

void LineEditor::delete_at_cursor() { delete_range(m_point, m_point + char_length_at(m_point)); }

void LineEditor::delete_left() {
  if (m_point == 0) return;
  left_one();
  delete_at_cursor();
}

void LineEditor::delete_word_right() {
  const uint8_t* s = line_chars();
  unsigned n = line_length(), e = m_point;
  if (e >= n) return;
  if (s[e] == ' ') {
    while (e < n && s[e] == ' ') ++e;
  } else {
    if (is_word_char(s[e])) {
      while (e < n && is_word_char(s[e])) ++e;
    } else {
      e += char_length_at(e);
    }
    if (m_point == 0 || s[m_point - 1] == ' ')
      while (e < n && s[e] == ' ') ++e;
  }
  delete_range(m_point, e);
}

// TAB: to the next index that is a multiple of 8, inserting spaces, or in overwrite
// mode moving there and lengthening the line with spaces when it ends first.
void LineEditor::tab() {
  unsigned target = std::min((m_point / 8 + 1) * 8, kMaxLine);
  if (insert_mode()) {
    do {
      if (!enter(' ')) return;
    } while (m_point < target);
    return;
  }
  if (target <= m_point) {
    bell();
    return;
  }
  if (line_length() < target) set_line_length(target);
  set_point(target);
}

void LineEditor::literal() {
  int k = console_read_key();
  if (k >= kExtendedKey || moves_the_cursor(uint8_t(k))) return;
  enter(uint8_t(k));
}

// Ctrl-Q and a key, a control key counted as its letter: S and D go to the line's
// ends, DEL and Y delete to them, a space does nothing, anything else rings.
void LineEditor::quick_prefix() {
  int k = console_read_key();
  if (k >= kExtendedKey) {
    bell();
    return;
  }
  uint8_t c = uint8_t(k < 0x20 ? k + 0x40 : k);
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 0x20);
  switch (c) {
    case 'S': set_point(0); break;
    case 'D': set_point(line_length()); break;
    case kDel: {
      unsigned p = m_point;
      set_point(0);
      delete_range(0, p);
      break;
    }
    case 'Y': delete_range(m_point, line_length()); break;
    case ' ': break;
    default: bell();
  }
}

// Enters the previous line at the cursor until the line is full.
void LineEditor::recall() {
  unsigned n = sysvar(kRecallLengthWord);
  for (unsigned i = 0; i < n && i < kMaxLine && can_enter(); ++i) enter(recall_chars()[i]);
}

void LineEditor::cut_line() {
  save_line_for_recall();
  set_point(0);
  set_line_length(0);
}

void LineEditor::replace_line(const uint8_t* text, unsigned n) {
  n = std::min(n, kMaxLine);
  std::memmove(line_chars(), text, n);
  set_line_length(n);
  set_point(std::min(m_point, n));
  set_point(n);
}

// ---- Keys ----

bool LineEditor::control_key(int k) {
  switch (k) {
    case kCtrlA: word_left(); return true;
    case kCtrlD: right_one(); return true;
    case kCtrlF: word_right(); return true;
    case kCtrlG: delete_at_cursor(); return true;
    case kCtrlH: case kCtrlUnderscore: case kDel: delete_left(); return true;
    case kTab: tab(); return true;
    case kCtrlP: literal(); return true;
    case kCtrlQ: quick_prefix(); return true;
    case kCtrlS: left_one(); return true;
    case kCtrlT: delete_word_right(); return true;
    case kCtrlU: recall(); return true;
    case kCtrlV: set_value(editor_atom::INSERT_MODE, insert_mode() ? NIL : T); return true;
    case kCtrlY: cut_line(); return true;
    default: return false;
  }
}

bool LineEditor::extended_key(uint8_t scan) {
  switch (scan) {
    case 0x4B: return control_key(kCtrlS);  // Left
    case 0x4D: return control_key(kCtrlD);  // Right
    case 0x73: return control_key(kCtrlA);  // Ctrl-Left
    case 0x74: return control_key(kCtrlF);  // Ctrl-Right
    case 0x53: return control_key(kCtrlG);  // Del
    case 0x52: return control_key(kCtrlV);  // Ins
    case 0x3D: return control_key(kCtrlU);  // F3
    default: return false;
  }
}

int LineEditor::run() {
  // The field is redrawn in place, and what the printer gets is the accepted line only.
  DynamicBinding wrap(sym::AUTO_NEWLINE, NIL);
  DynamicBinding quiet(editor_atom::PRINTER_ECHO, NIL);
  for (;;) {
    redisplay();
    int k = console_read_key();
    bool acted = k >= kExtendedKey ? extended_key(uint8_t(k - kExtendedKey))
                 : (k < 0x20 || k == kDel) ? control_key(k)
                                           : (enter_typed(uint8_t(k)), true);
    if (acted) continue;
    redisplay();
    save_line_for_recall();
    return k;
  }
}

// ---- Display ----

uint8_t LineEditor::shown_at(int column) const {
  if (column < 0) return m_left_shown;
  if (column >= int(m_width)) return m_right_shown;
  return m_shown[column];
}

// Moves the screen cursor to a field column (-1: the left indicator, width: the right
// one): left by backspaces, right by writing again what the cells show.
void LineEditor::move_cursor(int column) {
  for (;;) {
    int at = int(console_column()) - int(m_start);
    if (at == column) return;
    if (at > column) {
      console_out('\b');
    } else {
      console_out(shown_at(at));
    }
    if (int(console_column()) - int(m_start) == at) return;  // the cursor cannot move
  }
}

void LineEditor::redisplay() {
  const unsigned view = m_point - m_offset, n = line_length();
  const uint8_t* s = line_chars();
  if (m_start > 0) {
    uint8_t want = view > 0 ? g_seg.kernel[kvar::EDGE_LEFT] : ' ';
    if (want != m_left_shown) {
      move_cursor(-1);
      console_out(want);
      m_left_shown = want;
    }
  }
  uint8_t want[kMaxLine + 1];
  for (unsigned i = 0; i < m_width; ++i) {
    unsigned idx = view + i;
    uint8_t c = idx < n ? s[idx] : ' ';
    want[i] = moves_the_cursor(c) ? ' ' : c;
  }
  if (double_byte_mode()) {
    // A character cut by either edge of the field shows as a space.
    unsigned p = 0;
    while (p < view) p += char_length_at(p);
    if (p > view) want[0] = ' ';
    for (; p < view + m_width && p < n; p += char_length_at(p))
      if (char_length_at(p) == 2 && p + 1 == view + m_width) want[p - view] = ' ';
  }
  int first = -1, last = -1;
  for (unsigned i = 0; i < m_width; ++i) {
    if (want[i] == m_shown[i]) continue;
    if (first < 0) first = int(i);
    last = int(i);
  }
  if (first >= 0) {
    move_cursor(first);
    for (int i = first; i <= last; ++i) {
      console_out(want[i]);
      m_shown[i] = want[i];
    }
  }
  if (m_start + m_width < console_window_width()) {
    uint8_t want_right = n > view + m_width ? g_seg.kernel[kvar::EDGE_RIGHT] : ' ';
    if (want_right != m_right_shown) {
      move_cursor(int(m_width));
      console_out(want_right);
      m_right_shown = want_right;
    }
  }
  move_cursor(int(m_offset));
}

}  // namespace seglisp

// The emulated terminals. Each machine type's console output is a small state machine
// over the bytes: characters are drawn at the cursor (the line wraps after the 80th
// column, a line feed on the last row scrolls the screen), control codes and escape
// sequences move the cursor, clear and scroll. Sequences a type does not know are
// swallowed whole, as their terminals do.
#include "pc/terminal_emulation.h"

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/bios_video.h"
#include "pc/display.h"

namespace seglisp::platform {

namespace {

// Interprets console bytes for one of several terminal types and carries them out on the emulated
// text memory. terminal_output takes one byte at a time, and g_term.state says whether it
// continues a sequence, so a sequence may be split over many calls. Escape sequences go through
// escape, control_sequence and hp_cursor_address, which share the helpers that move the cursor,
// blank cells and shift rows. The cursor itself lives in the BIOS data area, not in g_term, so a
// change made there moves the terminal's cursor too. terminal_reset picks the type and rows and
// blanks the screen.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kNormalAttribute = 0x07;

enum class State : uint8_t {
  normal, escape, csi, address_row, address_column, hp_ampersand, hp_params, skip_one,
};

struct Terminal {
  uint8_t type = 3;
  unsigned rows = 25;
  uint8_t attribute = kNormalAttribute;
  State state = State::normal;
  std::string params;     // parameters of the sequence being read
  uint8_t address_row = 0;
  uint16_t saved_cursor = 0;
};
Terminal g_term;

bool nec() { return g_term.type == 9; }
uint16_t screen_segment() { return nec() ? kNecTextSegment : 0xB800; }
// Two bytes a cell, the character first: row 1, column 0 is offset 160. Nothing is checked here,
// so callers pass a position on the screen.
uint8_t* cell(unsigned row, unsigned column) {
  return platform::at(screen_segment(), uint16_t(2 * (row * kTerminalColumns + column)));
}
unsigned cursor_row() { return bda_word(bda::CURSOR_POSITION) >> 8; }
unsigned cursor_column() { return bda_word(bda::CURSOR_POSITION) & 0xFF; }
// The values are unsigned, so a negative one would land on the last row or column; cursor_by
// raises it to 0 first. The stored word has the row in its high byte: row 2, column 5 is 0205h.
void set_cursor(unsigned row, unsigned column) {
  if (row >= g_term.rows) row = g_term.rows - 1;
  if (column >= kTerminalColumns) column = kTerminalColumns - 1;
  set_bda_word(bda::CURSOR_POSITION, uint16_t(row << 8 | column));
  display_cursor_changed();
}

// Blank cells: a space in the normal attribute (the PC-9801 text memory holds the
// character word 0x0020).
void blank_cells(unsigned row, unsigned from, unsigned to) {
  if (from < to) platform::fill_cells(cell(row, from), to - from, ' ', nec() ? 0 : kNormalAttribute);
}
void blank_rows(unsigned from, unsigned to) {
  for (unsigned r = from; r < to; ++r) blank_cells(r, 0, kTerminalColumns);
}

// Shifts rows top to bottom, both included, and blanks the rows opened up. For 0 to 24 up by 1,
// rows 1 to 24 go to 0 to 23 and row 24 is blanked. top must not be below bottom on the screen, as
// span is unsigned.
void move_rows(unsigned top, unsigned bottom, unsigned n, bool up) {
  const size_t row_bytes = kTerminalColumns * 2;
  const unsigned span = bottom - top + 1;
  if (n >= span) {
    blank_rows(top, bottom + 1);
  } else {
    // Called while the old rows are still in memory, before the memmove overwrites them.
    display_before_scroll(top, bottom, n, up);
    if (up) {
      std::memmove(cell(top, 0), cell(top + n, 0), (span - n) * row_bytes);
      blank_rows(bottom - n + 1, bottom + 1);
    } else {
      std::memmove(cell(top + n, 0), cell(top, 0), (span - n) * row_bytes);
      blank_rows(top, top + n);
    }
  }
  display_changed();
}

void line_feed() {
  if (cursor_row() + 1 < g_term.rows) {
    set_cursor(cursor_row() + 1, cursor_column());
  } else {
    move_rows(0, g_term.rows - 1, 1, true);
  }
}

// Wraps at once: a character in the last column sends the cursor to the next row, so one in the
// bottom right corner scrolls the screen.
void put_character(uint8_t c) {
  unsigned row = cursor_row(), column = cursor_column();
  uint8_t* p = cell(row, column);
  p[0] = c;
  p[1] = nec() ? 0 : g_term.attribute;
  display_changed(row, row);
  if (++column >= kTerminalColumns) {
    set_cursor(row, 0);
    line_feed();
  } else {
    set_cursor(row, column);
  }
}

void clear_screen() {
  blank_rows(0, g_term.rows);
  set_cursor(0, 0);
  display_changed();
}

void clear_to_end_of_line() {
  blank_cells(cursor_row(), cursor_column(), kTerminalColumns);
  display_changed(cursor_row(), cursor_row());
}
void clear_to_end_of_screen() {
  clear_to_end_of_line();
  blank_rows(cursor_row() + 1, g_term.rows);
  display_changed();
}

// Works as a scroll of the part from the cursor row down: inserting moves it down, deleting moves
// it up.
void insert_lines(unsigned n, bool insert) {
  move_rows(cursor_row(), g_term.rows - 1, n ? n : 1, !insert);
}

void cursor_by(int rows, int columns) {
  int r = int(cursor_row()) + rows, c = int(cursor_column()) + columns;
  set_cursor(unsigned(r < 0 ? 0 : r), unsigned(c < 0 ? 0 : c));
}

// ---- ANSI (type 3, and the ESC [ sequences of types 9 and 10) ----

unsigned param(const std::vector<unsigned>& p, size_t i, unsigned missing) {
  // A missing parameter and an explicit 0 both give the default, so ESC [ 0 B moves down one row.
  return i < p.size() && p[i] != 0 ? p[i] : missing;
}

void select_graphic_rendition(const std::vector<unsigned>& p) {
  // ANSI has red in bit 0 and blue in bit 2, the PC the reverse: 31, red, becomes 4, and 34, blue,
  // becomes 1.
  static constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (p.empty()) g_term.attribute = kNormalAttribute;
  for (unsigned v : p) {
    uint8_t& a = g_term.attribute;
    if (v == 0) a = kNormalAttribute;
    else if (v == 1) a |= 0x08;
    else if (v == 5) a |= 0x80;
    else if (v == 7) a = uint8_t((a & 0x88) | (a & 0x07) << 4 | (a & 0x70) >> 4);
    else if (v == 22) a &= 0xF7;
    else if (v == 25) a &= 0x7F;
    else if (v >= 30 && v <= 37) a = uint8_t((a & 0xF8) | kPcColour[v - 30]);
    else if (v == 39) a = uint8_t((a & 0xF8) | 7);
    else if (v >= 40 && v <= 47) a = uint8_t((a & 0x8F) | kPcColour[v - 40] << 4);
    else if (v == 49) a &= 0x8F;
  }
}

void control_sequence(uint8_t final) {
  if (!g_term.params.empty() && (g_term.params[0] == '?' || g_term.params[0] == '>' ||
                                 g_term.params[0] == '='))
    return;  // private modes: nothing to show
  std::vector<unsigned> p;
  unsigned v = 0;
  bool any = false;
  for (char ch : g_term.params) {
    if (ch >= '0' && ch <= '9') {
      v = v * 10 + unsigned(ch - '0');
      // Held at 999 after every digit, so a long number cannot overflow.
      if (v > 999) v = 999;
      any = true;
    } else if (ch == ';') {
      p.push_back(any ? v : 0);
      v = 0;
      any = false;
    }
  }
  // The last number has no ';' after it and is added here. "5;10" gives 5 and 10, "5;" gives 5 and
  // 0, and no parameters leave the list empty.
  if (any || !p.empty()) p.push_back(any ? v : 0);
  switch (final) {
    // Parameters count from 1, the screen from 0: ESC [ 5;10 H goes to row 4, column 9.
    case 'H': case 'f': set_cursor(param(p, 0, 1) - 1, param(p, 1, 1) - 1); break;
    case 'A': cursor_by(-int(param(p, 0, 1)), 0); break;
    case 'B': cursor_by(int(param(p, 0, 1)), 0); break;
    case 'C': cursor_by(0, int(param(p, 0, 1))); break;
    case 'D': cursor_by(0, -int(param(p, 0, 1))); break;
    case 'J': {
      unsigned mode = p.empty() ? 0 : p[0];
      if (mode == 2) clear_screen();  // ANSI.SYS also homes the cursor
      else if (mode == 0) clear_to_end_of_screen();
      else if (mode == 1) {
        blank_rows(0, cursor_row());
        blank_cells(cursor_row(), 0, cursor_column() + 1);
        display_changed();
      }
      break;
    }
    case 'K': {
      unsigned mode = p.empty() ? 0 : p[0];
      if (mode == 0) clear_to_end_of_line();
      else if (mode == 1) blank_cells(cursor_row(), 0, cursor_column() + 1);
      else blank_cells(cursor_row(), 0, kTerminalColumns);
      display_changed();
      break;
    }
    case 'L': insert_lines(param(p, 0, 1), true); break;
    case 'M': insert_lines(param(p, 0, 1), false); break;
    case 'm': select_graphic_rendition(p); break;
    // One slot serves every save and restore sequence. It is 0 after a reset, so a restore without
    // a save goes to the top left corner.
    case 's': g_term.saved_cursor = bda_word(bda::CURSOR_POSITION); break;
    case 'u': set_cursor(g_term.saved_cursor >> 8, g_term.saved_cursor & 0xFF); break;
    default: break;
  }
}

// ---- escape sequences per type ----

// The byte after ESC. Returns the next state.
State escape(uint8_t c) {
  const uint8_t t = g_term.type;
  // Sequences with more bytes to come are mostly recognised here, before the switch on the type;
  // the rest act on this one byte.
  if (c == '[' && (t == 3 || t == 9 || t == 10)) {
    g_term.params.clear();
    return State::csi;
  }
  if (c == '=' && (t == 8 || t == 9 || t == 10)) return State::address_row;
  if (c == 'Y' && t == 5) return State::address_row;
  if (c == '&' && (t == 6 || t == 7)) return State::hp_ampersand;
  switch (t) {
    case 3:
      if (c == '7') g_term.saved_cursor = bda_word(bda::CURSOR_POSITION);
      else if (c == '8') set_cursor(g_term.saved_cursor >> 8, g_term.saved_cursor & 0xFF);
      else if (c == 'D') line_feed();
      else if (c == 'E') { set_cursor(cursor_row(), 0); line_feed(); }
      else if (c == 'M') {
        if (cursor_row() == 0) move_rows(0, g_term.rows - 1, 1, false);
        else cursor_by(-1, 0);
      } else if (c == 'c') { g_term.attribute = kNormalAttribute; clear_screen(); }
      return State::normal;
    case 5:  // VT-52 and the Zenith Z-100
      switch (c) {
        case 'E': clear_screen(); break;
        case 'H': set_cursor(0, 0); break;
        case 'J': clear_to_end_of_screen(); break;
        case 'K': clear_to_end_of_line(); display_changed(); break;
        case 'A': cursor_by(-1, 0); break;
        case 'B': cursor_by(1, 0); break;
        case 'C': cursor_by(0, 1); break;
        case 'D': cursor_by(0, -1); break;
        case 'I':
          if (cursor_row() == 0) move_rows(0, g_term.rows - 1, 1, false);
          else cursor_by(-1, 0);
          break;
        case 'L': insert_lines(1, true); break;
        case 'M': insert_lines(1, false); break;
        case 'p': g_term.attribute = 0x70; break;
        case 'q': g_term.attribute = kNormalAttribute; break;
        case 'j': g_term.saved_cursor = bda_word(bda::CURSOR_POSITION); break;
        case 'k': set_cursor(g_term.saved_cursor >> 8, g_term.saved_cursor & 0xFF); break;
        case 'x': case 'y': return State::skip_one;  // mode set and reset: one more byte
        default: break;
      }
      return State::normal;
    case 6: case 7:  // HP
      switch (c) {
        case 'J': clear_to_end_of_screen(); break;
        case 'K': clear_to_end_of_line(); display_changed(); break;
        case 'H': set_cursor(0, 0); break;
        case 'A': cursor_by(-1, 0); break;
        case 'B': cursor_by(1, 0); break;
        case 'C': cursor_by(0, 1); break;
        case 'D': cursor_by(0, -1); break;
        case 'L': insert_lines(1, true); break;
        case 'M': insert_lines(1, false); break;
        default: break;
      }
      return State::normal;
    case 9:
      if (c == '*') clear_screen();
      return State::normal;
    default:
      return State::normal;
  }
}

// ESC & a <number><letter>...: lower-case letters go on, an upper-case one ends. The
// row of the HP-150 comes with 24 added, that of the HP-110 with 32.
void hp_cursor_address() {
  // A coordinate that is not named keeps its present value. On type 6, "26y5C" gives row 26 - 24 =
  // 2 and column 5; a row smaller than the offset is used as it is.
  unsigned row = cursor_row(), column = cursor_column();
  unsigned offset = g_term.type == 6 ? 24 : 32;
  unsigned v = 0;
  for (char ch : g_term.params) {
    if (ch >= '0' && ch <= '9') {
      v = v * 10 + unsigned(ch - '0');
      if (v > 999) v = 999;
      continue;
    }
    char lower = char(ch | 0x20);
    if (lower == 'c') column = v;
    else if (lower == 'r' || lower == 'y') row = v >= offset ? v - offset : v;
    v = 0;
  }
  set_cursor(row, column);
}

}  // namespace

void terminal_reset(uint8_t machine_type, unsigned rows) {
  // The type and the row count must be in place before clear_screen, which takes the screen
  // segment and the rows from g_term.
  g_term = Terminal{};
  g_term.type = machine_type;
  g_term.rows = rows == 0 ? 25 : rows > 25 ? 25 : rows;
  clear_screen();
}

unsigned terminal_rows() { return g_term.rows; }

void terminal_output(uint8_t c) {
  const uint8_t t = g_term.type;
  // A sequence in progress gets the byte before the control codes are looked at, so a line feed
  // right after ESC is swallowed.
  switch (g_term.state) {
    case State::escape:
      g_term.state = escape(c);
      return;
    case State::csi:
      // Bytes 40h to 7Eh close the sequence. Parameter bytes past 32 are dropped, but the sequence
      // still runs to its closing byte, so its tail is not drawn.
      if (c >= 0x40 && c <= 0x7E) {
        g_term.state = State::normal;
        control_sequence(c);
      } else if (g_term.params.size() < 32) {
        g_term.params += char(c);
      }
      return;
    case State::address_row:
      // The byte has 32 added: '%', 37, is row 5. A byte below 32 wraps to a large number, which
      // set_cursor cuts to the last row.
      g_term.address_row = uint8_t(c - 32);
      g_term.state = State::address_column;
      return;
    case State::address_column:
      g_term.state = State::normal;
      set_cursor(g_term.address_row, uint8_t(c - 32));
      return;
    case State::hp_ampersand:
      // ESC & a addresses the cursor; the other ESC & groups are read and ignored.
      g_term.params.assign(c == 'a' ? 0 : 1, '!');
      g_term.state = State::hp_params;
      return;
    case State::hp_params:
      if (g_term.params.size() < 32) g_term.params += char(c);
      // Filling all 32 places also ends the sequence, so one without a capital letter cannot
      // swallow output for ever. A leading '!' marks a group to be ignored.
      if ((c >= 'A' && c <= 'Z') || g_term.params.size() >= 32) {
        g_term.state = State::normal;
        if (g_term.params[0] != '!') hp_cursor_address();
      }
      return;
    case State::skip_one:
      g_term.state = State::normal;
      return;
    case State::normal:
      break;
  }
  switch (c) {
    case kEsc: g_term.state = State::escape; return;
    case 0x07: display_bell(); return;
    case 0x08: if (cursor_column() > 0) cursor_by(0, -1); return;
    // Goes to the next multiple of 8: column 5 to 8, column 8 to 16. From column 72 on that is 80,
    // which set_cursor cuts to 79 without a wrap.
    case 0x09: set_cursor(cursor_row(), (cursor_column() / 8 + 1) * 8); return;
    case 0x0A: line_feed(); return;
    case 0x0D: set_cursor(cursor_row(), 0); return;
    case 0x00: return;
    default: break;
  }
  // For the other types these bytes are no commands and are drawn as characters.
  if (t == 8 || t == 9 || t == 10) {
    if (c == 0x1A) { clear_screen(); return; }
    if (c == 0x1E) { set_cursor(0, 0); return; }
  }
  if (t == 8) {
    if (c == 0x0B) { cursor_by(-1, 0); return; }
    if (c == 0x0C) { cursor_by(0, 1); return; }
  }
  put_character(c);
}

void ti_video_set_cursor(uint8_t row, uint8_t column) { set_cursor(row, column); }
void ti_video_clear_screen() { clear_screen(); }

void nec_text_scroll(unsigned top, unsigned bottom, unsigned left, unsigned right, unsigned n,
                     bool up) {
  if (bottom >= g_term.rows) bottom = g_term.rows - 1;
  if (right >= kTerminalColumns) right = kTerminalColumns - 1;
  if (top > bottom || left > right || n == 0) return;
  const unsigned span = bottom - top + 1;
  if (n > span) n = span;
  const size_t row_bytes = kTerminalColumns * 2;
  // With n equal to the span no row is left to keep, so there is nothing to move.
  if (n < span) {
    display_before_scroll(top, bottom, n, up);
    if (up) std::memmove(cell(top, 0), cell(top + n, 0), (span - n) * row_bytes);
    else std::memmove(cell(top + n, 0), cell(top, 0), (span - n) * row_bytes);
  }
  unsigned first = up ? bottom - n + 1 : top;
  for (unsigned r = first; r < first + n; ++r)
    for (unsigned c = left; c <= right; ++c) {
      uint8_t* p = cell(r, c);
      p[0] = 0x20;
      p[1] = 0x00;
    }
  display_changed();
}

}  // namespace seglisp::platform

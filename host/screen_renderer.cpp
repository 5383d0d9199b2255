// The screen renderer. Invariant: m_shadow holds, for every visible cell, what the host
// terminal shows there (after m_full is cleared), as a ring of rows that starts with
// screen row 0 at m_shadow_top; m_row/m_column is where the host cursor is, or -1 when a
// write at the right edge left it unsure; m_attribute is the colour state the host draws
// with. Attribute 0x07 (light grey on black) is drawn in the terminal's own default
// colours, so that plain text looks as in any other program of the terminal.
#include "host/screen_renderer.h"

#include <cstring>

#include "host/cp437.h"
#include "host/cursor_shape.h"
#include "host/picture_encoders.h"

namespace seglisp::platform {

namespace {

// PC colour numbers (blue is 1, red 4) to the terminal's (red is 1, blue 4).
constexpr uint8_t kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kDefaultAttribute = 0x07;

bool is_blank(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// The UTF-8 text of each character's picture; the blank codes are spaces.
struct Glyphs {
  std::string text[256];
  Glyphs() {
    for (int c = 0; c < 256; ++c) {
      char32_t u = is_blank(uint8_t(c)) ? U' ' : host::cp437_to_unicode(uint8_t(c));
      std::string& s = text[c];
      if (u < 0x80) {
        s += char(u);
      } else if (u < 0x800) {
        s += char(0xC0 | u >> 6);
        s += char(0x80 | (u & 0x3F));
      } else {
        s += char(0xE0 | u >> 12);
        s += char(0x80 | (u >> 6 & 0x3F));
        s += char(0x80 | (u & 0x3F));
      }
    }
  }
};
const Glyphs& glyphs() {
  static const Glyphs g;
  return g;
}

// Decimal digits of n at the end of `to`; returns the new end.
char* put_number(char* to, unsigned n) {
  char digits[10];
  int i = 0;
  do digits[i++] = char('0' + n % 10);
  while ((n /= 10) != 0);
  while (i > 0) *to++ = digits[--i];
  return to;
}

void append_number(std::string& s, unsigned n) {
  char buf[10];
  s.append(buf, size_t(put_number(buf, n) - buf));
}

}  // namespace

void ScreenRenderer::set_host_size(unsigned rows, unsigned columns) {
  if (rows == 0 || columns == 0) return;
  if (rows == m_host_rows && columns == m_host_columns) return;
  m_host_rows = rows;
  m_host_columns = columns;
  m_full = true;
}

void ScreenRenderer::invalidate() { m_full = true; }

void ScreenRenderer::blank_shadow_rows(unsigned first, unsigned count) {
  for (unsigned r = first; r < first + count && r < m_rows; ++r) {
    uint8_t* row = shadow_row(r);
    for (unsigned c = 0; c < m_columns; ++c) {
      row[2 * c] = ' ';
      row[2 * c + 1] = kDefaultAttribute;
    }
  }
}

// A full redraw: the terminal is cleared (on the first one, the shell's lines are first
// scrolled up into the history), and the shadow becomes a blank screen.
void ScreenRenderer::start_if_needed(const TextScreenView& view) {
  if (view.rows != m_rows || view.columns != m_columns) {
    m_rows = view.rows;
    m_columns = view.columns;
    m_shadow.assign(size_t(m_rows) * m_columns * 2, 0);
    m_shadow_top = 0;
    m_full = true;
  }
  if (!m_full) return;
  end_scroll_region();
  m_origin = int(m_host_rows) - int(m_rows);
  bool clipped = m_host_rows < m_rows || m_host_columns < m_columns;
  m_out += "\x1b[0m";
  m_attribute = kDefaultAttribute;
  if (!m_started || (clipped && !m_clip_said)) {
    m_out += "\x1b[";
    append_number(m_out, m_host_rows);
    m_out += "H";
    if (clipped && !m_clip_said) {
      m_clip_said = true;
      m_out += "\r\nseglisp: the terminal (";
      append_number(m_out, m_host_columns);
      m_out += "x";
      append_number(m_out, m_host_rows);
      m_out += ") is smaller than the screen (";
      append_number(m_out, m_columns);
      m_out += "x";
      append_number(m_out, m_rows);
      m_out += "): it shows the bottom rows and the left columns.";
    }
    for (unsigned i = 0; i < m_host_rows; ++i) m_out += "\r\n";
  } else {
    m_out += "\x1b[H\x1b[2J";
  }
  m_started = true;
  m_row = m_column = -1;
  blank_shadow_rows(0, m_rows);
  m_full = false;
}

void ScreenRenderer::move_to(int row, int column) {
  if (row == m_row && column == m_column) return;
  if (row == m_row && m_column >= 0) {
    if (column == 0) {
      m_out += '\r';
    } else if (column > m_column) {
      m_out += "\x1b[";
      if (column - m_column > 1) append_number(m_out, unsigned(column - m_column));
      m_out += 'C';
    } else if (m_column - column == 1) {
      m_out += '\b';
    } else {
      m_out += "\x1b[";
      append_number(m_out, unsigned(m_column - column));
      m_out += 'D';
    }
  } else if (row == m_row + 1 && m_row >= 0 && column == 0 && row < int(m_host_rows) &&
             m_row != m_region_bottom) {
    m_out += "\r\n";
  } else {
    m_out += "\x1b[";
    if (row != 0 || column != 0) {
      append_number(m_out, unsigned(row + 1));
      if (column != 0) {
        m_out += ';';
        append_number(m_out, unsigned(column + 1));
      }
    }
    m_out += 'H';
  }
  m_row = row;
  m_column = column;
}

void ScreenRenderer::set_attribute(uint8_t a) {
  if (m_attribute == a) return;
  uint8_t fg = a & 0x0F, bg = (a >> 4) & 0x07;
  bool blink = a & 0x80;
  bool was_known = m_attribute >= 0;
  uint8_t ofg = uint8_t(m_attribute & 0x0F), obg = uint8_t((m_attribute >> 4) & 0x07);
  bool oblink = was_known && (m_attribute & 0x80);
  // From scratch when something returns to the terminal's default; else only the changes.
  bool reset = !was_known || (oblink && !blink) || (fg == 7 && ofg != 7) || (bg == 0 && obg != 0);
  char buf[16] = {'\x1b', '['};
  char* end = buf + 2;
  // A lone reset is the shorter "ESC [ m".
  auto add = [&](unsigned n) {
    if (end != buf + 2) *end++ = ';';
    end = put_number(end, n);
  };
  if (reset) *end++ = '0';
  if (fg != 7 && (reset || fg != ofg)) add(fg & 8 ? 90u + kTerminalColour[fg & 7] : 30u + kTerminalColour[fg]);
  if (bg != 0 && (reset || bg != obg)) add(40u + kTerminalColour[bg]);
  if (blink && (reset || !oblink)) add(5);
  if (end == buf + 3 && reset) end = buf + 2;
  *end++ = 'm';
  m_out.append(buf, size_t(end - buf));
  m_attribute = a;
}

void ScreenRenderer::put_glyph(uint8_t code) {
  if (code > 0x20 && code < 0x7F) m_out += char(code);
  else m_out += glyphs().text[code];
  ++m_column;
  // At the right edge the terminal's cursor is left in a state that differs between
  // terminals; the next move is absolute.
  if (m_column >= int(m_host_columns)) m_row = m_column = -1;
}

unsigned ScreenRenderer::put_run(const uint8_t* want, uint8_t* have, unsigned c, unsigned end) {
  const uint8_t attribute = want[2 * c + 1];
  const Glyphs& g = glyphs();
  char buf[256];
  size_t len = 0;
  for (;;) {
    const uint8_t code = want[2 * c];
    if (code > 0x20 && code < 0x7F) {
      buf[len++] = char(code);
    } else {
      const std::string& text = g.text[code];
      std::memcpy(buf + len, text.data(), text.size());
      len += text.size();
    }
    have[2 * c] = code;
    have[2 * c + 1] = attribute;
    ++c;
    if (++m_column >= int(m_host_columns) || c >= end || want[2 * c + 1] != attribute ||
        (want[2 * c] == have[2 * c] && have[2 * c + 1] == attribute))
      break;
    if (len > sizeof buf - 4) {
      m_out.append(buf, len);
      len = 0;
    }
  }
  m_out.append(buf, len);
  // At the right edge the terminal's cursor is left in a state that differs between
  // terminals; the next move is absolute.
  if (m_column >= int(m_host_columns)) m_row = m_column = -1;
  return c;
}

void ScreenRenderer::paint_row(const TextScreenView& view, unsigned r) {
  const unsigned cols = visible_columns();
  const uint8_t* want = view.cells + size_t(r) * view.columns * 2;
  uint8_t* have = shadow_row(r);
  if (std::memcmp(want, have, size_t(cols) * 2) == 0) return;
  const int hr = host_row(r);
  // A blank run to the row's end in one attribute is an erase to the end of the line,
  // when that does not colour the host columns beside the screen.
  unsigned blank_from = cols;
  uint8_t tail_attribute = want[2 * cols - 1];
  while (blank_from > 0 && is_blank(want[2 * (blank_from - 1)]) &&
         want[2 * (blank_from - 1) + 1] == tail_attribute)
    --blank_from;
  bool erase_tail = cols - blank_from > 3 &&
                    (cols == m_host_columns || (tail_attribute & 0x70) == 0);
  const unsigned paint_end = erase_tail ? blank_from : cols;
  for (unsigned c = 0; c < paint_end; ++c) {
    if (want[2 * c] == have[2 * c] && want[2 * c + 1] == have[2 * c + 1]) continue;
    // Short runs of unchanged cells in the current colours are rewritten rather than
    // jumped over: fewer bytes than a cursor move.
    if (m_row == hr && m_column >= 0 && unsigned(m_column) < c && c - unsigned(m_column) <= 3) {
      bool cheap = true;
      for (unsigned k = unsigned(m_column); k < c; ++k)
        if (want[2 * k + 1] != m_attribute || want[2 * k] >= 0x80 || want[2 * k] < 0x20) cheap = false;
      if (cheap)
        for (unsigned k = unsigned(m_column); k < c; ++k) put_glyph(want[2 * k]);
    }
    move_to(hr, int(c));
    set_attribute(want[2 * c + 1]);
    c = put_run(want, have, c, paint_end) - 1;
  }
  if (erase_tail) {
    unsigned differences = 0;
    for (unsigned c = blank_from; c < cols; ++c)
      differences |= unsigned(have[2 * c] ^ ' ') | unsigned(have[2 * c + 1] ^ tail_attribute);
    if (differences != 0) {
      move_to(hr, int(blank_from));
      set_attribute(tail_attribute);
      m_out += "\x1b[K";
      for (unsigned c = blank_from; c < cols; ++c) {
        have[2 * c] = ' ';
        have[2 * c + 1] = tail_attribute;
      }
    }
  }
}

void ScreenRenderer::paint_cells(const TextScreenView& view, bool all_rows) {
  const bool full = m_full || view.rows != m_rows || view.columns != m_columns;
  start_if_needed(view);
  unsigned first = 0, last = m_rows - 1;
  if (!full && !all_rows) {
    first = view.changed_first;
    if (view.changed_last < last) last = view.changed_last;
  }
  for (unsigned r = first; r <= last && r < m_rows; ++r)
    if (host_row(r) >= 0) paint_row(view, r);
}

void ScreenRenderer::place_cursor(const TextScreenView& view) {
  CursorLook look = cursor_look(view.cursor_start, view.cursor_end, view.cell_lines);
  int hr = host_row(view.cursor_row);
  // A cursor outside the part of the screen the host shows is hidden.
  if (hr < 0 || view.cursor_column >= visible_columns() || view.cursor_row >= m_rows)
    look = CursorLook::hidden;
  if (look != CursorLook::hidden) move_to(hr, int(view.cursor_column));
  if (int(look) == m_cursor_look) return;
  m_out += cursor_look_sequence(look);
  m_cursor_look = int(look);
}

void ScreenRenderer::render(const TextScreenView& view) {
  if (view.cells == nullptr || view.rows == 0 || view.columns == 0) return;
  leave_picture();
  paint_cells(view, false);
  place_cursor(view);
  m_last = view;
  m_last_cells.assign(view.cells, view.cells + size_t(view.rows) * view.columns * 2);
}

void ScreenRenderer::redraw() {
  if (m_picture_shown && !m_last_picture.empty()) {
    std::vector<uint8_t> rgb = m_last_picture;
    PictureView v = m_last_picture_view;
    v.rgb = rgb.data();
    m_full = true;
    render_picture(v);
    return;
  }
  if (!m_started || m_last_cells.empty()) return;
  std::vector<uint8_t> cells = m_last_cells;
  TextScreenView v = m_last;
  v.cells = cells.data();
  v.changed_first = 0;
  v.changed_last = 0xFFFF;
  m_full = true;
  m_cursor_look = -1;
  render(v);
}

bool ScreenRenderer::scroll(const TextScreenView& before, unsigned top, unsigned bottom,
                            unsigned n, bool up) {
  if (before.cells == nullptr || before.rows == 0) return false;
  paint_cells(before, false);
  if (bottom >= m_rows || top > bottom || n == 0 || n > bottom - top) return false;
  const bool whole = top == 0 && bottom == m_rows - 1;
  const bool full_width = m_columns <= m_host_columns;
  if (host_row(top) < 0 && !whole) return false;  // partly hidden: redrawn cell by cell
  if (!whole && !full_width) return false;
  set_attribute(kDefaultAttribute);
  if (whole && up) {
    // The screen's last row is the host's last row: line feeds there scroll the whole
    // terminal, and the rows leaving the top go into its history.
    end_scroll_region();
    move_to(int(m_host_rows) - 1, 0);
    for (unsigned i = 0; i < n; ++i) m_out += '\n';
  } else {
    // The rows scroll as the terminal's scrolling region, which stays set for the
    // scrolls that follow (a window that scrolls line after line) until something else
    // needs the whole terminal.
    const int region_top = host_row(top), region_bottom = host_row(bottom);
    if (region_top != m_region_top || region_bottom != m_region_bottom) {
      m_out += "\x1b[";
      append_number(m_out, unsigned(region_top + 1));
      m_out += ';';
      append_number(m_out, unsigned(region_bottom + 1));
      m_out += 'r';
      m_region_top = region_top;
      m_region_bottom = region_bottom;
      m_row = m_column = 0;  // setting the region homes the cursor
    }
    if (up) {
      move_to(region_bottom, 0);
      for (unsigned i = 0; i < n; ++i) m_out += '\n';
    } else {
      move_to(region_top, 0);
      for (unsigned i = 0; i < n; ++i) m_out += "\x1bM";
    }
  }
  // The whole screen turns the ring of shadow rows; a part of it moves row by row.
  const size_t row_bytes = size_t(m_columns) * 2;
  if (whole) {
    m_shadow_top = (m_shadow_top + (up ? n : m_rows - n)) % m_rows;
  } else if (up) {
    for (unsigned r = top; r + n <= bottom; ++r) std::memcpy(shadow_row(r), shadow_row(r + n), row_bytes);
  } else {
    for (unsigned r = bottom; r >= top + n; --r) std::memcpy(shadow_row(r), shadow_row(r - n), row_bytes);
  }
  blank_shadow_rows(up ? bottom - n + 1 : top, n);
  return true;
}

void ScreenRenderer::end_scroll_region() {
  if (m_region_top < 0) return;
  m_out += "\x1b[r";
  m_region_top = m_region_bottom = -1;
  m_row = m_column = 0;
}

void ScreenRenderer::finish(const TextScreenView& view) {
  end_scroll_region();
  if (m_picture_shown) {
    m_out += "\x1b[0m\x1b[?25h\x1b[0 q";
    if (m_output.protocol == PictureProtocol::blocks) {
      // After a picture of blocks: the shell's prompt goes below it.
      move_to(int(m_picture_rows < m_host_rows ? m_picture_rows : m_host_rows) - 1, 0);
      m_out += "\r\n";
    } else {
      // An image is taken away: the shell gets a clear terminal.
      if (m_kitty_shown) m_out += kitty_delete(kImageId);
      m_kitty_shown = false;
      m_sent.clear();
      m_out += "\x1b[H\x1b[2J";
    }
    m_picture_shown = false;
    m_picture.clear();
    m_row = m_column = -1;
    m_attribute = -1;
    m_started = false;
    m_full = true;
    m_cursor_look = -1;
    return;
  }
  if (!m_started) return;
  render(view);
  // The shell's prompt goes below the cursor and below any text after it.
  unsigned last = view.cursor_row < m_rows ? view.cursor_row : 0;
  for (unsigned r = last + 1; r < m_rows; ++r) {
    const uint8_t* row = view.cells + size_t(r) * view.columns * 2;
    for (unsigned c = 0; c < visible_columns(); ++c)
      if (!is_blank(row[2 * c])) last = r;
  }
  m_out += "\x1b[0m\x1b[?25h\x1b[0 q";
  m_attribute = kDefaultAttribute;
  int hr = host_row(last);
  move_to(hr < 0 ? 0 : hr, 0);
  m_out += "\r\n";
  m_row = m_column = -1;
  m_started = false;
  m_full = true;
  m_cursor_look = -1;
}

}  // namespace seglisp::platform

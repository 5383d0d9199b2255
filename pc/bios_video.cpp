// The BIOS video services on the emulated colour (B800h) and monochrome (B000h) text
// memory. A text cell is two bytes, the character and its attribute; page p of a mode
// starts at p times the page size (0040:004C). Scrolling works on the active page, whose
// offset is the word 0040:004E, as on the PC: a caller that wants another page sets that
// word for the call.
#include "pc/bios_video.h"

#include <cstring>

#include "pc/pc.h"
#include "pc/bios.h"
#include "pc/display.h"
#include "pc/vga.h"

namespace seglisp::platform {

namespace {

constexpr uint8_t kBlankAttribute = 0x07;

struct TextMode {
  uint8_t columns;
  uint16_t page_size;
};

// The text modes: 40 or 80 columns of 25 rows; eight pages each.
bool text_mode_info(uint8_t mode, TextMode& m) {
  switch (mode) {
    case 0: case 1: m = {40, 0x800}; return true;
    case 2: case 3: case 7: m = {80, 0x1000}; return true;
    default: return false;
  }
}

uint8_t* video_at(uint16_t offset) {
  return platform::at(video_segment(bda_byte(bda::VIDEO_MODE)), offset);
}

unsigned columns() {
  unsigned c = bda_word(bda::COLUMNS);
  return c ? c : 80;
}

// The cell at (row, column) of the page that starts at page_offset.
uint8_t* cell(uint16_t page_offset, unsigned row, unsigned column) {
  return video_at(uint16_t(page_offset + 2 * (row * columns() + column)));
}

uint16_t page_offset_of(uint8_t page) { return uint16_t(page * bda_word(bda::PAGE_SIZE)); }

bool page_is_displayed(uint16_t page_offset) {
  return page_offset == page_offset_of(bda_byte(bda::ACTIVE_PAGE));
}

void note_change_of_page(uint8_t page, unsigned first_row, unsigned last_row) {
  if (page == bda_byte(bda::ACTIVE_PAGE)) display_changed(first_row, last_row);
}

void blank_rows(uint16_t page_offset, unsigned top, unsigned bottom, unsigned left,
                unsigned right, uint8_t fill) {
  for (unsigned r = top; r <= bottom; ++r) {
    uint8_t* p = cell(page_offset, r, left);
    for (unsigned c = left; c <= right; ++c, p += 2) {
      p[0] = ' ';
      p[1] = fill;
    }
  }
}

}  // namespace

uint8_t bda_byte(uint16_t offset) { return *platform::at(bda::kSegment, offset); }
uint16_t bda_word(uint16_t offset) {
  const uint8_t* p = platform::at(bda::kSegment, offset);
  return uint16_t(p[0] | p[1] << 8);
}
void set_bda_byte(uint16_t offset, uint8_t v) { *platform::at(bda::kSegment, offset) = v; }
void set_bda_word(uint16_t offset, uint16_t v) {
  uint8_t* p = platform::at(bda::kSegment, offset);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint16_t video_segment(uint8_t mode) { return (mode & 0x7F) == 7 ? 0xB000 : 0xB800; }

bool is_text_mode(uint8_t mode) {
  TextMode m;
  return text_mode_info(mode & 0x7F, m);
}

unsigned text_pages(uint8_t mode) {
  if (is_text_mode(mode)) return 8;
  const GraphicsMode* g = graphics_mode(mode);
  return g ? g->pages : 1;
}

unsigned screen_rows() { return unsigned(bda_byte(bda::ROWS_MINUS_ONE)) + 1; }

void bios_set_video_mode(uint8_t requested) {
  const uint8_t mode = requested & 0x7F;
  TextMode m;
  if (!text_mode_info(mode, m)) {
    const GraphicsMode* g = graphics_mode(mode);
    if (!g) return;
    graphics_set_mode(*g, requested & 0x80);
    CursorShape s = bios_default_cursor_shape(mode);
    bios_set_cursor_shape(s.start, s.end);
    display_changed();
    return;
  }
  set_bda_byte(bda::VIDEO_MODE, mode);
  set_bda_byte(bda::PALETTE, 0x30);
  set_bda_word(bda::COLUMNS, m.columns);
  set_bda_word(bda::PAGE_SIZE, m.page_size);
  set_bda_word(bda::PAGE_OFFSET, 0);
  set_bda_byte(bda::ACTIVE_PAGE, 0);
  for (uint8_t p = 0; p < 8; ++p) bios_set_cursor_position(p, 0, 0);
  set_bda_word(bda::CRTC_PORT, mode == 7 ? 0x3B4 : 0x3D4);
  set_bda_byte(bda::ROWS_MINUS_ONE, 24);
  set_bda_word(bda::CHARACTER_HEIGHT, mode == 7 ? 14 : 8);
  vga_mode_set(mode, nullptr);
  if (!(requested & 0x80)) {
    fill_cells(platform::at(video_segment(mode), 0), 8u * m.page_size / 2, ' ', kBlankAttribute);
  }
  CursorShape s = bios_default_cursor_shape(mode);
  bios_set_cursor_shape(s.start, s.end);
  display_changed();
}

void bios_select_page(uint8_t page) {
  if (page >= text_pages(bda_byte(bda::VIDEO_MODE))) return;
  set_bda_byte(bda::ACTIVE_PAGE, page);
  set_bda_word(bda::PAGE_OFFSET, page_offset_of(page));
  display_changed();
}

void bios_scroll(bool up, uint8_t n, uint8_t fill, uint8_t top, uint8_t left, uint8_t bottom,
                 uint8_t right) {
  const unsigned rows = screen_rows(), cols = columns();
  if (!is_text_mode(bda_byte(bda::VIDEO_MODE))) {
    if (bottom >= rows) bottom = uint8_t(rows - 1);
    if (right >= cols) right = uint8_t(cols - 1);
    if (top <= bottom && left <= right) {
      if (n >= bottom - top + 1) n = 0;
      graphics_scroll(up, n, fill, top, left, bottom, right);
    }
    return;
  }
  if (bottom >= rows) bottom = uint8_t(rows - 1);
  if (right >= cols) right = uint8_t(cols - 1);
  if (top > bottom || left > right) return;
  const uint16_t page = bda_word(bda::PAGE_OFFSET);
  const bool displayed = page_is_displayed(page);
  const unsigned span = unsigned(bottom - top) + 1;
  if (n == 0 || n >= span) {
    blank_rows(page, top, bottom, left, right, fill);
    if (displayed) display_changed(top, bottom);
    return;
  }
  // When the host moved its copy of the rows along, only the vacated rows are new to it.
  const bool full_width = left == 0 && right == cols - 1;
  const bool host_moved = displayed && full_width && display_before_scroll(top, bottom, n, up);
  const size_t row_bytes = size_t(cols) * 2, width_bytes = size_t(right - left + 1) * 2;
  const unsigned kept = span - n;
  if (page + 2 * (size_t(bottom) * cols + right) + 1 <= 0xFFFF) {
    // The rectangle lies within the segment: its rows are row_bytes apart, and full rows
    // move as one block.
    uint8_t* first = cell(page, top, left);
    uint8_t* from = up ? first + n * row_bytes : first;
    uint8_t* to = up ? first : first + n * row_bytes;
    if (full_width) {
      std::memmove(to, from, kept * row_bytes);
    } else if (up) {
      for (unsigned i = 0; i < kept; ++i) std::memmove(to + i * row_bytes, from + i * row_bytes, width_bytes);
    } else {
      for (unsigned i = kept; i-- > 0;) std::memmove(to + i * row_bytes, from + i * row_bytes, width_bytes);
    }
  } else if (up) {
    // A page offset near the segment's end: offsets wrap within the segment, row by row.
    for (unsigned r = top; r + n <= bottom; ++r)
      std::memmove(cell(page, r, left), cell(page, r + n, left), width_bytes);
  } else {
    for (unsigned r = bottom; r >= top + n; --r)
      std::memmove(cell(page, r, left), cell(page, r - n, left), width_bytes);
  }
  const unsigned vacated_top = up ? unsigned(bottom - n + 1) : top;
  blank_rows(page, vacated_top, vacated_top + n - 1, left, right, fill);
  if (!displayed) return;
  if (host_moved) display_changed(vacated_top, vacated_top + n - 1);
  else display_changed(top, bottom);
}

uint16_t bios_read_cell(uint8_t page) {
  CursorPosition c = bios_cursor_position(page);
  const uint8_t* p = cell(page_offset_of(page & 7), c.row, c.column);
  return uint16_t(p[1] << 8 | p[0]);
}

namespace {
// Writes count cells from the page's cursor on, up to the end of the page; the cursor
// stays. With keep_attribute the cells keep their attributes.
void write_cells(uint8_t code, uint8_t attribute, bool keep_attribute, uint8_t page,
                 uint16_t count) {
  if (page > 7) return;
  CursorPosition c = bios_cursor_position(page);
  const unsigned rows = screen_rows(), cols = columns();
  if (c.row >= rows || c.column >= cols) return;
  if (!is_text_mode(bda_byte(bda::VIDEO_MODE))) {
    // Graphics: the glyph in the attribute's colour (function 0Ah and the teletype, which
    // bring none here, draw in the mode's brightest colour), along the row and on.
    const uint8_t colour = keep_attribute ? 0x0F : attribute;
    for (unsigned i = c.row * cols + c.column; i < rows * cols && count > 0; ++i, --count)
      graphics_draw_character(page, i / cols, i % cols, code, colour);
    return;
  }
  unsigned first = c.row * cols + c.column, end = rows * cols;
  uint8_t* p = cell(page_offset_of(page), c.row, c.column);
  unsigned i = first;
  for (; i < end && count > 0; ++i, --count, p += 2) {
    p[0] = code;
    if (!keep_attribute) p[1] = attribute;
  }
  note_change_of_page(page, c.row, (i - 1) / cols);
}
}  // namespace

void bios_write_cell(uint8_t code, uint8_t attribute, uint8_t page, uint16_t count) {
  write_cells(code, attribute, false, page, count);
}

void bios_write_character(uint8_t code, uint8_t page, uint16_t count) {
  write_cells(code, 0, true, page, count);
}

bool bios_write_cell_and_move(uint8_t code, uint8_t attribute, uint8_t page, uint8_t row,
                              uint8_t column) {
  // The path of every ordinary console character: the data area is read in place.
  const uint8_t* data = platform::at(bda::kSegment, 0);
  auto data_word = [data](uint16_t offset) { return unsigned(data[offset] | data[offset + 1] << 8); };
  const uint8_t mode = data[bda::VIDEO_MODE];
  if (!is_text_mode(mode) || page > 7) return false;
  uint8_t* cursor = platform::at(bda::kSegment, uint16_t(bda::CURSOR_POSITION + 2 * page));
  const unsigned at_row = cursor[1], at_column = cursor[0];
  const unsigned cols = data_word(bda::COLUMNS) ? data_word(bda::COLUMNS) : 80;
  const bool in_page = at_row <= data[bda::ROWS_MINUS_ONE] && at_column < cols;
  if (in_page) {
    const uint16_t offset = uint16_t(page * data_word(bda::PAGE_SIZE) + 2 * (at_row * cols + at_column));
    uint8_t* p = platform::at(video_segment(mode), offset);
    p[0] = code;
    p[1] = attribute;
  }
  cursor[0] = column;
  cursor[1] = row;
  if (page == data[bda::ACTIVE_PAGE]) {
    // One note covers the cell and the cursor.
    if (in_page) display_changed(at_row, at_row);
    else display_cursor_changed();
  }
  return true;
}

void bios_teletype(uint8_t code, uint8_t page) {
  if (page > 7) return;
  CursorPosition c = bios_cursor_position(page);
  const unsigned rows = screen_rows(), cols = columns();
  unsigned row = c.row, column = c.column;
  switch (code) {
    case 0x07: display_bell(); return;
    case 0x08: if (column > 0) --column; break;
    case 0x0D: column = 0; break;
    case 0x0A: ++row; break;
    default:
      bios_write_character(code, page, 1);
      if (++column >= cols) {
        column = 0;
        ++row;
      }
  }
  if (row >= rows) {
    row = rows - 1;
    // The new line takes the attribute of the cell at the cursor, as on the PC.
    uint8_t fill = is_text_mode(bda_byte(bda::VIDEO_MODE))
                       ? cell(page_offset_of(page), row, column < cols ? column : 0)[1]
                       : 0;
    uint16_t saved = bda_word(bda::PAGE_OFFSET);
    set_bda_word(bda::PAGE_OFFSET, page_offset_of(page));
    bios_scroll(true, 1, fill, 0, 0, uint8_t(rows - 1), uint8_t(cols - 1));
    set_bda_word(bda::PAGE_OFFSET, saved);
  }
  bios_set_cursor_position(page, uint8_t(row), uint8_t(column));
}

}  // namespace seglisp::platform

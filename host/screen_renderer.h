// Draws a text screen of character cells (a character code of the PC character set and an
// attribute byte each) on the host terminal. The renderer remembers what the terminal
// shows and writes only the cells that changed, with as few bytes as it can. The screen is
// anchored at the bottom of the host terminal, so that scrolling the whole screen is a
// line feed on the host's last row and what scrolls off stays in the terminal's history.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal_query.h"

namespace seglisp::platform {

// A text screen as the renderer reads it.
struct TextScreenView {
  const uint8_t* cells = nullptr;  // (character, attribute) pairs, row after row
  unsigned rows = 0, columns = 0;
  unsigned cursor_row = 0, cursor_column = 0;
  uint8_t cursor_start = 6, cursor_end = 7;  // scan lines; bit 5 of the start hides it
  uint8_t cell_lines = 8;                    // scan lines of a character cell
  // Rows that may differ from what was drawn (the others are not compared); the whole
  // screen when not known.
  unsigned changed_first = 0, changed_last = 0xFFFF;
};

// A picture (a graphics mode's page) as the renderer reads it: 3 bytes a pixel.
struct PictureView {
  const uint8_t* rgb = nullptr;
  unsigned width = 0, height = 0;
  unsigned aspect_width = 4, aspect_height = 3;  // the shape of the PC's screen
};

// How pictures reach the terminal.
struct PictureOutput {
  PictureProtocol protocol = PictureProtocol::blocks;  // blocks, sixel or kitty
  unsigned cell_width = 0, cell_height = 0;            // pixels of a host cell; 0 unknown
};

class ScreenRenderer {
 public:
  // Everything the renderer draws is appended to `out`, which the owner writes out.
  explicit ScreenRenderer(std::string& out) : m_out(out) {}

  // The host terminal's size; a change redraws the whole screen at the next render. A
  // host smaller than the screen shows its bottom rows and left columns and says so once.
  void set_host_size(unsigned rows, unsigned columns);
  // Makes the terminal show the view.
  void render(const TextScreenView& view);
  // Called before rows top..bottom of the screen move up (or down) by n rows: draws the
  // view as it is, then lets the host terminal do the move, so that what leaves the whole
  // screen at its top goes into the terminal's history. True when the terminal moved the
  // rows (then only the vacated rows differ from what it shows, after the move); false
  // when it cannot, and the rows are drawn cell by cell at the next render.
  bool scroll(const TextScreenView& before, unsigned top, unsigned bottom, unsigned n, bool up);
  // Makes the terminal show a picture, fitted into the terminal with the PC screen's
  // shape, at its top left; nothing is written outside the terminal and the terminal
  // does not scroll. As blocks, each character cell shows two pixels, one above the
  // other, as a half block in 24-bit colours, and only changed cells are written. As a
  // sixel image it is scaled to the terminal's pixels (when the terminal told their
  // number, else drawn at the mode's width) and only the cell rows that changed are
  // sent again; as a kitty image the terminal scales it, and each change replaces it.
  void render_picture(const PictureView& view);
  void set_picture_output(const PictureOutput& output);
  const PictureOutput& picture_output() const { return m_output; }
  // The kitty image id of the pictures.
  static constexpr unsigned kImageId = 1001;
  // Gives the terminal its whole height to scroll again, when a part of the screen was
  // scrolled last (its scrolling region stays set between such scrolls).
  void end_scroll_region();
  // Forgets what the terminal shows (another program wrote on it): the next render
  // draws everything.
  void invalidate();
  // Draws again what was drawn last (after the terminal changed its size).
  void redraw();
  void bell() { m_out += '\a'; }
  // Bytes drawn and not yet written out by the owner.
  size_t pending_output() const { return m_out.size(); }
  // Draws the view a last time and leaves the terminal as the shell expects it: default
  // colours, a visible cursor of the usual shape, on a fresh line below the text.
  void finish(const TextScreenView& view);

 private:
  void start_if_needed(const TextScreenView& view);
  void leave_picture();
  void render_blocks(const PictureView& view);
  void render_pixels(const PictureView& view);
  void clear_for_picture();
  void paint_row(const TextScreenView& view, unsigned row);
  void paint_cells(const TextScreenView& view, bool all_rows);
  void place_cursor(const TextScreenView& view);
  void move_to(int row, int column);
  void set_attribute(uint8_t attribute);
  void put_glyph(uint8_t code);
  // Writes cells c.. of a row at the host cursor, which is at c in want[c]'s colours, as
  // long as they differ from `have` and keep those colours; returns the cell after them.
  unsigned put_run(const uint8_t* want, uint8_t* have, unsigned c, unsigned end);
  void blank_shadow_rows(unsigned first, unsigned count);
  int host_row(unsigned screen_row) const { return m_origin + int(screen_row); }
  uint8_t* shadow_row(unsigned r) {
    return m_shadow.data() + size_t((m_shadow_top + r) % m_rows) * m_columns * 2;
  }
  unsigned visible_columns() const { return m_columns < m_host_columns ? m_columns : m_host_columns; }

  std::string& m_out;
  unsigned m_host_rows = 25, m_host_columns = 80;
  unsigned m_rows = 0, m_columns = 0;  // the screen the shadow holds
  int m_origin = 0;                    // host row of screen row 0 (negative: clipped)
  std::vector<uint8_t> m_shadow;       // what the host shows, as (character, attribute)
  unsigned m_shadow_top = 0;           // the ring's row that holds screen row 0
  bool m_started = false, m_full = true, m_clip_said = false, m_clip_pending = false;
  int m_row = -1, m_column = -1;       // host cursor; -1 when not known
  int m_attribute = -1;                // attribute the host draws with; -1 when not known
  int m_cursor_look = -1;              // the CursorLook shown; -1 not known
  int m_region_top = -1, m_region_bottom = -1;  // host rows of the scrolling region; -1 none
  TextScreenView m_last;               // the last view drawn, its cells in m_last_cells
  std::vector<uint8_t> m_last_cells;
  // The picture the terminal shows: one colour (0xRRGGBB) for each half cell, -1 unknown.
  std::vector<int32_t> m_picture;
  unsigned m_picture_rows = 0, m_picture_columns = 0;
  bool m_picture_shown = false;
  PictureOutput m_output;
  // The sixel or kitty picture the terminal shows: its pixels as they came, and the
  // size it is shown at (pixels for sixel, cells for both).
  std::vector<uint8_t> m_sent;
  unsigned m_sent_width = 0, m_sent_height = 0;
  unsigned m_shown_width = 0, m_shown_height = 0;
  bool m_kitty_shown = false;
  // The last picture drawn, for a redraw after the terminal changed its size.
  std::vector<uint8_t> m_last_picture;
  PictureView m_last_picture_view;
};

}  // namespace seglisp::platform

// Pictures on a terminal. As half blocks in 24-bit colours the picture is scaled down
// to fit the terminal: a cell's upper and lower halves each stand for a box of pixels;
// a box shows the commonest colour in it other than the picture's background, so that
// thin lines and single dots stay visible when the picture shrinks. As sixel or kitty
// images the terminal shows its pixels.
#include <algorithm>
#include <unordered_map>

#include "host/picture_encoders.h"
#include "host/png_writer.h"
#include "host/screen_renderer.h"

namespace seglisp::platform {

namespace {

int32_t colour_at(const PictureView& v, unsigned x, unsigned y) {
  const uint8_t* p = v.rgb + (size_t(y) * v.width + x) * 3;
  return int32_t(p[0] << 16 | p[1] << 8 | p[2]);
}

int32_t background_of(const PictureView& v) {
  std::unordered_map<int32_t, unsigned> count;
  for (unsigned y = 0; y < v.height; y += 2)
    for (unsigned x = 0; x < v.width; x += 2) ++count[colour_at(v, x, y)];
  return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })
      ->first;
}

int32_t box_colour(const PictureView& v, unsigned x0, unsigned x1, unsigned y0, unsigned y1,
                   int32_t background) {
  struct Entry {
    int32_t colour;
    unsigned n;
  };
  Entry seen[8];
  unsigned kinds = 0;
  for (unsigned y = y0; y < y1; ++y)
    for (unsigned x = x0; x < x1; ++x) {
      const int32_t c = colour_at(v, x, y);
      if (c == background) continue;
      unsigned k = 0;
      while (k < kinds && seen[k].colour != c) ++k;
      if (k == kinds) {
        if (kinds == 8) continue;
        seen[kinds++] = {c, 0};
      }
      ++seen[k].n;
    }
  if (kinds == 0) return background;
  return std::max_element(seen, seen + kinds, [](auto& a, auto& b) { return a.n < b.n; })->colour;
}

void append_colour(std::string& out, int32_t c) {
  out += std::to_string(c >> 16 & 0xFF);
  out += ';';
  out += std::to_string(c >> 8 & 0xFF);
  out += ';';
  out += std::to_string(c & 0xFF);
}

}  // namespace

void ScreenRenderer::set_picture_output(const PictureOutput& output) {
  PictureOutput o = output;
  if (o.protocol == PictureProtocol::automatic) o.protocol = PictureProtocol::blocks;
  if (o.protocol != m_output.protocol) {
    leave_picture();
  } else if (o.cell_width != m_output.cell_width || o.cell_height != m_output.cell_height) {
    m_full = true;  // the picture again at its new size
  }
  m_output = o;
}

void ScreenRenderer::leave_picture() {
  if (!m_picture_shown) return;
  if (m_kitty_shown) m_out += kitty_delete(kImageId);
  m_kitty_shown = false;
  m_sent.clear();
  m_last_picture.clear();
  m_picture_shown = false;
  m_picture.clear();
  m_full = true;
  m_attribute = -1;
}

// The terminal cleared for a picture (the first time, the shell's lines go up into the
// history first, as before a text screen), the cursor hidden.
void ScreenRenderer::clear_for_picture() {
  if (!m_started) {
    m_out += "\x1b[";
    m_out += std::to_string(m_host_rows);
    m_out += "H";
    for (unsigned i = 0; i < m_host_rows; ++i) m_out += "\r\n";
    m_started = true;
  }
  // An image of ours may remain from before (the console was opened again).
  if (m_output.protocol == PictureProtocol::kitty) m_out += kitty_delete(kImageId);
  m_kitty_shown = false;
  m_out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  m_picture_shown = true;
  m_full = false;
  m_row = m_column = -1;
  m_attribute = -1;
  m_cursor_look = -1;
}

void ScreenRenderer::render_picture(const PictureView& v) {
  if (v.rgb == nullptr || v.width == 0 || v.height == 0) return;
  end_scroll_region();
  if (v.rgb != m_last_picture.data()) m_last_picture.assign(v.rgb, v.rgb + size_t(v.width) * v.height * 3);
  m_last_picture_view = v;
  if (m_output.protocol == PictureProtocol::sixel || m_output.protocol == PictureProtocol::kitty)
    render_pixels(v);
  else
    render_blocks(v);
}

void ScreenRenderer::render_pixels(const PictureView& v) {
  // The size shown: as large as the terminal allows with the screen's shape, leaving
  // the last row free so that the terminal never scrolls; at most 1280 pixels wide.
  const unsigned aw = v.aspect_width, ah = v.aspect_height;
  const unsigned cw = m_output.cell_width, ch = m_output.cell_height;
  const bool known = cw > 0 && ch > 0;
  const unsigned usable_rows = m_host_rows > 1 ? m_host_rows - 1 : 1;
  unsigned tw, th;
  if (known) {
    tw = std::min(m_host_columns * cw, std::max(v.width, 1280u));
    th = tw * ah / aw;
    if (th > usable_rows * ch) {
      th = usable_rows * ch;
      tw = th * aw / ah;
    }
  } else {
    tw = v.width;  // its own width, the rows stretched to the screen's shape
    th = tw * ah / aw;
  }
  if (tw == 0 || th == 0) return;
  // Cells covered; without the cell size, those of an 8 by 16 cell.
  const unsigned cell_w = known ? cw : 8, cell_h = known ? ch : 16;
  const unsigned columns = std::min(m_host_columns, (tw + cell_w - 1) / cell_w);
  const unsigned rows = std::min(usable_rows, (th + cell_h - 1) / cell_h);
  const size_t bytes = size_t(v.width) * v.height * 3;
  const bool same_shape = m_picture_shown && !m_full && m_sent_width == v.width &&
                          m_sent_height == v.height && m_shown_width == tw && m_shown_height == th &&
                          m_picture_columns == columns && m_picture_rows == rows;
  if (!same_shape) {
    clear_for_picture();
    m_sent.clear();
  } else if (std::equal(v.rgb, v.rgb + bytes, m_sent.begin())) {
    return;  // nothing changed
  }
  // The source rows that changed (all after a clear).
  unsigned first = 0, last = v.height - 1;
  if (!m_sent.empty()) {
    const size_t row = size_t(v.width) * 3;
    while (std::equal(v.rgb + first * row, v.rgb + (first + 1) * row, m_sent.begin() + long(first * row))) ++first;
    while (std::equal(v.rgb + last * row, v.rgb + (last + 1) * row, m_sent.begin() + long(last * row))) --last;
  }
  if (m_output.protocol == PictureProtocol::kitty) {
    m_out += "\x1b[H";
    m_out += kitty_image(encode_png(v.width, v.height, v.rgb), kImageId, columns, rows);
    m_kitty_shown = true;
  } else {
    const IndexedPicture shown = scale_picture(index_picture(v.rgb, v.width, v.height), tw, th);
    // Whole cell rows from the first to the last that show a changed source row; the
    // image's top is the top of its first cell row. Without the cell size, all of it.
    unsigned y0 = 0, y1 = th;
    if (known) {
      const unsigned ty0 = unsigned(uint64_t(first) * th / v.height);
      const unsigned ty1 = std::min<unsigned>(th, unsigned((uint64_t(last + 1) * th + v.height - 1) / v.height));
      y0 = ty0 / ch * ch;
      y1 = std::min(th, (ty1 + ch - 1) / ch * ch);
    }
    move_to(int(y0 / cell_h), 0);
    m_out += sixel_image(shown, y0, y1 - y0);
  }
  m_sent.assign(v.rgb, v.rgb + bytes);
  m_sent_width = v.width;
  m_sent_height = v.height;
  m_shown_width = tw;
  m_shown_height = th;
  m_picture_columns = columns;
  m_picture_rows = rows;
  // Where the terminal leaves its cursor after an image differs between terminals.
  m_row = m_column = -1;
}

void ScreenRenderer::render_blocks(const PictureView& v) {
  // The size in half blocks: as wide as the terminal allows with the screen's shape.
  unsigned w = std::min(m_host_columns, v.width);
  unsigned h = w * v.aspect_height / v.aspect_width;
  if (h > 2 * m_host_rows) {
    h = 2 * m_host_rows;
    w = std::min(w, h * v.aspect_width / v.aspect_height);
  }
  h = std::min(h, v.height);
  if (w == 0 || h < 2) return;
  const unsigned rows = h / 2, columns = w;
  if (!m_picture_shown || m_full || rows != m_picture_rows || columns != m_picture_columns) {
    clear_for_picture();
    m_picture.assign(size_t(rows) * columns * 2, -1);
    m_picture_rows = rows;
    m_picture_columns = columns;
  }
  const int32_t background = background_of(v);
  auto span = [](unsigned i, unsigned n, unsigned size, unsigned& a, unsigned& b) {
    a = unsigned(uint64_t(i) * size / n);
    b = std::max(a + 1, unsigned(uint64_t(i + 1) * size / n));
  };
  int32_t fg = -1, bg = -1;
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < columns; ++c) {
      unsigned x0, x1, y0, y1, y2, y3;
      span(c, columns, v.width, x0, x1);
      span(2 * r, h, v.height, y0, y1);
      span(2 * r + 1, h, v.height, y2, y3);
      const int32_t top = box_colour(v, x0, x1, y0, y1, background);
      const int32_t bottom = box_colour(v, x0, x1, y2, y3, background);
      int32_t* shown = &m_picture[(size_t(r) * columns + c) * 2];
      if (shown[0] == top && shown[1] == bottom) continue;
      shown[0] = top;
      shown[1] = bottom;
      move_to(int(r), int(c));
      if (top != fg) {
        m_out += "\x1b[38;2;";
        append_colour(m_out, top);
        m_out += 'm';
        fg = top;
      }
      if (bottom != bg) {
        m_out += "\x1b[48;2;";
        append_colour(m_out, bottom);
        m_out += 'm';
        bg = bottom;
      }
      m_out += "\xe2\x96\x80";  // the upper half block
      // At the last column the terminal's cursor stays put (or waits to wrap): not known.
      m_column = c + 1 < m_host_columns ? int(c + 1) : -1;
      if (m_column < 0) m_row = -1;
    }
  m_attribute = -1;
  m_out += "\x1b[0m";
}

}  // namespace seglisp::platform

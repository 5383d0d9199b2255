// Pictures on a text terminal: half blocks in 24-bit colours, the picture scaled down to
// fit the terminal. A cell's upper and lower halves each stand for a box of pixels; a box
// shows the commonest colour in it other than the picture's background, so that thin
// lines and single dots stay visible when the picture shrinks.
#include <algorithm>
#include <unordered_map>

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

void ScreenRenderer::leave_picture() {
  if (!m_picture_shown) return;
  m_picture_shown = false;
  m_picture.clear();
  m_full = true;
  m_attribute = -1;
}

void ScreenRenderer::render_picture(const PictureView& v) {
  if (v.rgb == nullptr || v.width == 0 || v.height == 0) return;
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
    if (!m_started) {
      // The shell's lines go up into the history first, as before a text screen.
      m_out += "\x1b[";
      m_out += std::to_string(m_host_rows);
      m_out += "H";
      for (unsigned i = 0; i < m_host_rows; ++i) m_out += "\r\n";
      m_started = true;
    }
    m_out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    m_picture.assign(size_t(rows) * columns * 2, -1);
    m_picture_rows = rows;
    m_picture_columns = columns;
    m_picture_shown = true;
    m_full = false;
    m_row = m_column = -1;
    m_attribute = -1;
    m_cursor_look = -1;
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

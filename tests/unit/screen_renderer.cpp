// The host renderer: what it writes for a screen, a change and a scroll.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/screen_renderer.h"

namespace seglisp::platform {
namespace {

class RendererTest : public ::testing::Test {
 protected:
  static constexpr unsigned kRows = 25, kColumns = 80;
  RendererTest() : m_cells(kRows * kColumns * 2), m_renderer(m_out) {
    clear();
    m_renderer.set_host_size(kRows, kColumns);
  }
  void clear() {
    for (size_t i = 0; i < m_cells.size(); i += 2) {
      m_cells[i] = ' ';
      m_cells[i + 1] = 0x07;
    }
  }
  void put(unsigned row, unsigned column, const std::string& text, uint8_t attribute = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
      m_cells[2 * (row * kColumns + column + i)] = uint8_t(text[i]);
      m_cells[2 * (row * kColumns + column + i) + 1] = attribute;
    }
  }
  TextScreenView view() {
    TextScreenView v;
    v.cells = m_cells.data();
    v.rows = kRows;
    v.columns = kColumns;
    v.cursor_row = m_cursor_row;
    v.cursor_column = m_cursor_column;
    return v;
  }
  // What one render writes.
  std::string render() {
    m_out.clear();
    m_renderer.render(view());
    return m_out;
  }
  void scroll_up() {
    m_out.clear();
    m_renderer.scroll(view(), 0, kRows - 1, 1, true);
    std::memmove(m_cells.data(), m_cells.data() + kColumns * 2, (kRows - 1) * kColumns * 2);
    for (unsigned c = 0; c < kColumns; ++c) put(kRows - 1, c, " ");
  }

  std::vector<uint8_t> m_cells;
  std::string m_out;
  ScreenRenderer m_renderer;
  unsigned m_cursor_row = 0, m_cursor_column = 0;
};

TEST_F(RendererTest, draws_only_what_changed) {
  put(3, 5, "hello");
  std::string first = render();
  EXPECT_NE(first.find("hello"), std::string::npos);
  EXPECT_EQ(render(), "");  // nothing changed: nothing written
  put(3, 6, "a");
  m_cursor_row = 3;
  m_cursor_column = 10;
  std::string change = render();
  EXPECT_LE(change.size(), 16u) << change;
  EXPECT_NE(change.find('a'), std::string::npos);
  // The next character of a line written in order needs no cursor movement at all.
  put(3, 10, "!");
  m_cursor_column = 11;
  EXPECT_EQ(render(), "!");
}

TEST_F(RendererTest, attributes_become_the_terminals_sixteen_colours) {
  render();
  struct Case {
    uint8_t attribute;
    const char* sequence;
  };
  // PC colour order (1 blue, 4 red, 6 brown) differs from the terminal's; bit 3 is the
  // bright foreground, bit 7 blink; light grey on black is the terminal's default.
  const Case cases[] = {
      {0x1E, "\x1b[93;44m"}, {0x4F, "\x1b[97;41m"}, {0x06, "\x1b[33m"},
      {0x87, "\x1b[5m"},     {0x70, "\x1b[30;47m"},
  };
  for (const Case& c : cases) {
    put(0, 0, "X", c.attribute);
    std::string s = render();
    EXPECT_NE(s.find(c.sequence), std::string::npos) << int(c.attribute) << ": " << s;
    // Back to light grey on black: the terminal's own colours again.
    put(0, 0, " ", 0x07);
    EXPECT_NE(render().find("\x1b[m"), std::string::npos);
  }
}

TEST_F(RendererTest, characters_are_their_code_page_437_pictures) {
  render();
  put(1, 0, std::string("\xC9\xCD\xBB\x01\x1B\xE1\xFF\0.", 9));
  EXPECT_NE(render().find("╔═╗☺←ß  ."), std::string::npos);
}

TEST_F(RendererTest, a_scroll_of_the_whole_screen_is_a_line_feed_on_the_hosts_last_row) {
  for (unsigned r = 0; r < kRows; ++r) put(r, 0, "line " + std::to_string(r));
  render();
  scroll_up();
  EXPECT_EQ(m_out.back(), '\n');
  EXPECT_NE(m_out.find("\x1b[25H"), std::string::npos) << m_out;
  // After the host scrolled, only the new bottom line is drawn.
  put(kRows - 1, 0, "new");
  std::string after = render();
  EXPECT_NE(after.find("new"), std::string::npos);
  EXPECT_EQ(after.find("line"), std::string::npos) << after;
}

TEST_F(RendererTest, a_window_scrolling_line_after_line_keeps_the_scrolling_region) {
  render();
  // A 10-line window at the top, full width: the region is set once, and each further
  // line costs the line feed and its text only.
  std::string first, later;
  for (int i = 0; i < 3; ++i) {
    put(9, 0, "line " + std::to_string(i));
    m_out.clear();
    m_renderer.scroll(view(), 0, 9, 1, true);
    (i == 0 ? first : later) += m_out;
    std::memmove(m_cells.data(), m_cells.data() + kColumns * 2, 9 * kColumns * 2);
    put(9, 0, std::string(kColumns, ' '));
  }
  EXPECT_NE(first.find("\x1b[1;10r"), std::string::npos) << first;
  EXPECT_EQ(later.find('r'), std::string::npos) << later;
  EXPECT_NE(later.find("line 1"), std::string::npos);
  EXPECT_EQ(later.find("\x1b["), std::string::npos) << later;  // no cursor moves either
  // Below the region the cursor moves down without "\r\n", which would scroll it.
  put(9, 0, "end");
  put(10, 0, "below");
  std::string s = render();
  EXPECT_NE(s.find("\x1b[11H"), std::string::npos) << s;
  // A scroll of the whole screen, and the end, give the terminal all its rows again.
  scroll_up();
  EXPECT_NE(m_out.find("\x1b[r"), std::string::npos) << m_out;
  EXPECT_LT(m_out.find("\x1b[r"), m_out.rfind('\n'));
  m_out.clear();
  m_renderer.scroll(view(), 0, 9, 1, true);
  m_out.clear();
  m_renderer.finish(view());
  EXPECT_NE(m_out.find("\x1b[r"), std::string::npos) << m_out;
}

TEST_F(RendererTest, a_smaller_host_shows_the_bottom_rows_and_says_so_once) {
  put(0, 0, "top");
  put(24, 0, "bottom");
  m_renderer.set_host_size(24, 80);
  std::string s = render();
  EXPECT_NE(s.find("smaller than the screen"), std::string::npos);
  EXPECT_NE(s.find("bottom"), std::string::npos);
  EXPECT_EQ(s.find("top"), std::string::npos);
  m_renderer.set_host_size(23, 80);
  EXPECT_EQ(render().find("smaller"), std::string::npos);
  // Back to a host that fits: everything is drawn again.
  m_renderer.set_host_size(25, 80);
  EXPECT_NE(render().find("top"), std::string::npos);
}

TEST_F(RendererTest, redraw_after_a_resize_repeats_the_last_picture) {
  put(10, 10, "kept");
  render();
  m_renderer.set_host_size(30, 100);
  m_out.clear();
  m_renderer.redraw();
  EXPECT_NE(m_out.find("kept"), std::string::npos);
}

TEST_F(RendererTest, finish_leaves_default_colours_a_visible_cursor_and_a_fresh_line) {
  put(2, 0, "text", 0x1F);
  render();
  m_out.clear();
  m_renderer.finish(view());
  EXPECT_NE(m_out.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(m_out.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(m_out.substr(m_out.size() - 2), "\r\n");
}

}  // namespace
}  // namespace seglisp::platform

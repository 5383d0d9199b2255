// The console output routine and the window primitives on every machine type, checked
// on the emulated screen: the cells and attributes read back from video memory, the
// cursor from the BIOS data area.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "host/printer.h"
#include "io/console.h"
#include "pc/pc.h"
#include "memory/layout.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "memory/startup.h"
#include "numbers/number.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/terminal_emulation.h"
#include "tests/unit/primitive_call.h"

namespace seglisp {
namespace {

// Runs the console output routine and the window primitives against an emulated screen and
// compares what they leave in text memory with the expected cells. A test normally calls machine()
// first, which sets the type, the screen size and the display, then sends text with out() and
// calls primitives with prim(). Results come back by two routes: ch(), attr() and row_text() read
// video memory, while console_row(), console_column() and window() read the console's own state.
// Kernel words, settings, ROM bytes and symbol values are shared by the whole process, so tests
// that change defaults, colours or the reset vector put them back.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
  void TearDown() override { platform::display_configure(1, 24, platform::HostDisplay::stream); }

  // The machine as the loader leaves it for a type, on a screen that is only emulated.
  void machine(uint8_t type) {
    // Type 7 has 16 rows, types 2, 3, 4 and 9 upwards have 25, and the others, such as 1, 5, 6 and
    // 8, have 24.
    const unsigned rows = type == 7 ? 16 : (type == 2 || type == 3 || type == 4 || type >= 9) ? 25 : 24;
    g_seg.kernel[kvar::MACHINE_TYPE] = type;
    set_kernel_word(kvar::SCREEN_ROWS, uint16_t(rows));
    set_kernel_word(kvar::SCREEN_COLUMNS, type == 2 ? 80 : 79);
    platform::bios_set_video_mode(3);
    platform::display_configure(type, rows, platform::HostDisplay::emulated);
    console_start();
    // Wrapping is switched on again here, so a second machine() call inside one test also undoes
    // an earlier NIL.
    set_value(sym::AUTO_NEWLINE, T);
  }

  void out(const std::string& s) {
    for (char c : s) console_out(uint8_t(c));
  }
  // The cell at an absolute screen position: character and attribute.
  static uint8_t ch(unsigned row, unsigned column, uint16_t segment = 0xB800) {
    // Rows lie 80 cells apart even on types whose console is 79 columns wide, and a cell is two
    // bytes with the character first: row 1, column 0 is at offset 160.
    return *platform::at(segment, uint16_t(2 * (row * 80 + column)));
  }
  static uint8_t attr(unsigned row, unsigned column) {
    return *platform::at(0xB800, uint16_t(2 * (row * 80 + column) + 1));
  }
  static std::string row_text(unsigned row, unsigned from, unsigned n, uint16_t segment = 0xB800) {
    std::string s;
    for (unsigned c = from; c < from + n; ++c) s += char(ch(row, c, segment));
    return s;
  }
  // This position counts from the corner of the screen, whereas console_row() and the ROW
  // primitive count from the corner of the window.
  static platform::ScreenPosition cursor() { return platform::screen_cursor(0); }

  // Arguments: a number, or kNil, or kSymbol (the symbol X).
  static constexpr int kNil = test::kNilArg, kSymbol = test::kSymbolArg;
  template <class... P>
  Ptr prim(const char* name, P... args) {
    return test::call_primitive(name, args...);
  }
  static std::vector<int64_t> window() {
    // The order matches the arguments of MAKE-WINDOW: top, left, height, width.
    return {sysvar(win::TOP), sysvar(win::LEFT), sysvar(win::HEIGHT), sysvar(win::WIDTH)};
  }
  static unsigned num(Ptr p) { return fcell(p); }
};

TEST_F(ScreenTest, eighty_characters_wrap_under_auto_newline_and_overwrite_the_last_cell_without) {
  machine(2);
  // The eightieth character itself moves the cursor to row 1; the wrap does not wait for an
  // eighty-first.
  out(std::string(80, 'x'));
  EXPECT_EQ(console_row(), 1u);
  EXPECT_EQ(console_column(), 0u);
  EXPECT_EQ(row_text(0, 0, 80), std::string(80, 'x'));
  EXPECT_EQ(cursor().row, 1u);
  EXPECT_EQ(cursor().column, 0u);

  machine(2);
  set_value(sym::AUTO_NEWLINE, NIL);
  // The a's fill columns 0 to 78 and b lands in column 79, where the cursor stays, so c replaces b
  // and row 1 remains blank.
  out(std::string(79, 'a') + "bc");
  EXPECT_EQ(console_row(), 0u);
  EXPECT_EQ(console_column(), 79u);
  EXPECT_EQ(ch(0, 79), 'c');
  EXPECT_EQ(ch(1, 0), ' ');
  EXPECT_EQ(cursor().column, 79u);
}

TEST_F(ScreenTest, cr_backspace_and_the_text_attribute_on_the_pc) {
  machine(2);
  set_sysbyte(win::FOREGROUND, 14);
  set_sysbyte(win::BACKGROUND, 1);
  out("ab");
  set_value(find_atom("*HIGH-INTENSITY*"), T);
  set_value(find_atom("*BLINK*"), T);
  set_sysbyte(win::FOREGROUND, 2);
  // From column 2 the backspace steps to column 1, where Z replaces b; the carriage return then
  // lets Y replace a. Both cells take the new attribute.
  out("\bZ\rY");
  EXPECT_EQ(row_text(0, 0, 3), "YZ ");
  // Blink, background 1 shifted into bits 4 to 6, high intensity and foreground 2 add up to 0x9A.
  EXPECT_EQ(attr(0, 0), 0x80 | 0x10 | 0x08 | 0x02);
  EXPECT_EQ(attr(0, 1), 0x80 | 0x10 | 0x08 | 0x02);
  EXPECT_EQ(console_column(), 1u);
  out("\b\b\b");  // stops at column 0
  EXPECT_EQ(console_column(), 0u);
  set_sysbyte(win::FOREGROUND, 7);
  set_sysbyte(win::BACKGROUND, 0);
  set_value(find_atom("*HIGH-INTENSITY*"), NIL);
  set_value(find_atom("*BLINK*"), NIL);
}

TEST_F(ScreenTest, a_line_feed_on_the_last_row_of_a_pc_window_scrolls_only_that_window) {
  machine(2);
  // With wrapping on, the eightieth character of row 24 would scroll the screen and shift the
  // letters that the later checks rely on: K on row 10, N on row 13.
  set_value(sym::AUTO_NEWLINE, NIL);
  for (int r = 0; r < 25; ++r) {
    prim("SET-CURSOR", r, 0);
    out(std::string(80, char('A' + r)));
  }
  set_value(sym::AUTO_NEWLINE, T);
  ASSERT_EQ(prim("MAKE-WINDOW", 10, 20, 3, 10), T);
  ASSERT_EQ(prim("CLEAR-SCREEN"), T);
  // The window has three rows, so the third line feed comes on its last row and pushes "one" out
  // at the top.
  out("one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(row_text(10, 20, 10), "two       ");
  EXPECT_EQ(row_text(11, 20, 10), "three     ");
  EXPECT_EQ(row_text(12, 20, 10), "four      ");
  EXPECT_EQ(row_text(13, 18, 14), std::string(14, 'N'));  // below the window
  EXPECT_EQ(row_text(10, 18, 2), "KK");                    // left of it
  EXPECT_EQ(row_text(10, 30, 2), "KK");                    // right of it
  EXPECT_EQ(console_row(), 2u);
  EXPECT_EQ(console_column(), 4u);
}

TEST_F(ScreenTest, a_half_screen_window_on_an_ansi_terminal_wraps_to_its_blanked_first_row) {
  machine(3);
  ASSERT_EQ(prim("MAKE-WINDOW", 0, 0, 12), T);
  // Each line feed moves down one row until the window's last row, 11, so rows 1 to 11 still hold
  // "lineb" to "linel" after the wrap.
  for (int r = 0; r < 12; ++r) out(std::string("line") + char('a' + r) + "\r\n");
  // The twelfth line feed wrapped to row 0, which was blanked; the cursor is there.
  EXPECT_EQ(console_row(), 0u);
  EXPECT_EQ(row_text(0, 0, 6), "      ");
  EXPECT_EQ(row_text(1, 0, 5), "lineb");
  EXPECT_EQ(row_text(11, 0, 5), "linel");
  EXPECT_EQ(cursor().row, 0u);
  EXPECT_EQ(cursor().column, 0u);
  out("next");
  EXPECT_EQ(row_text(0, 0, 5), "next ");
  EXPECT_EQ(row_text(12, 0, 5), "     ");  // nothing went below the window
}

TEST_F(ScreenTest, make_window_clamps_its_arguments_and_reports_the_window) {
  machine(2);
  struct Case {
    int row, column, rows, columns;
    std::vector<int64_t> want;
  };
  // A size that is left out or too large runs to the screen's edge: from row 5 and column 70 that
  // gives 25 - 5 = 20 rows and 80 - 70 = 10 columns.
  const Case cases[] = {
      {30, kNil, kNil, kNil, {0, 0, 25, 80}},  // a top past the screen: 0
      {5, 70, 100, kNil, {5, 70, 20, 10}},     // rows 100: to the bottom
      {2, 3, 4, 5, {2, 3, 4, 5}},
      {24, 79, 1, 1, {24, 79, 1, 1}},
      {kSymbol, -3, kNil, kNil, {0, 0, 25, 80}},  // unusable arguments
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prim("MAKE-WINDOW", c.row, c.column, c.rows, c.columns), T);
    EXPECT_EQ(window(), c.want);
    EXPECT_EQ(console_row(), 0u);
    EXPECT_EQ(console_column(), 0u);
  }
  prim("MAKE-WINDOW", 2, 3, 4, 5);
  // Without arguments the primitive changes nothing and returns the current window as a list of
  // four numbers.
  Ptr list = prim("MAKE-WINDOW");  // nothing allocates while it is walked
  std::vector<int64_t> got;
  for (Ptr p = list; p != NIL; p = cdr(p)) got.push_back(num(car(p)));
  EXPECT_EQ(got, (std::vector<int64_t>{2, 3, 4, 5}));
  // A window of no rows cannot take the cursor.
  EXPECT_EQ(prim("MAKE-WINDOW", 3, 0, 0), NIL);
  // The zero height is stored although the call returned NIL, and output sent afterwards must
  // leave row 3 blank.
  EXPECT_EQ(window()[2], 0);
  out("nothing shows\r\n");
  EXPECT_EQ(row_text(3, 0, 7), "       ");
}

TEST_F(ScreenTest, window_defaults_move_and_size_new_windows) {
  machine(2);
  set_kernel_word(win::BASE_ROW, 2);
  set_kernel_word(win::BASE_COLUMN, 10);
  set_kernel_word(win::DEFAULT_HEIGHT, 5);
  set_kernel_word(win::DEFAULT_WIDTH, 0);
  // The base is added to the position, giving row 1 + 2 = 3 and column 1 + 10 = 11. The missing
  // height becomes the default 5, and a default width of 0 means the rest of the row, 80 - 11 =
  // 69.
  prim("MAKE-WINDOW", 1, 1);
  EXPECT_EQ(window(), (std::vector<int64_t>{3, 11, 5, 69}));
  // Positions off the screen count as 0 before the base is added, giving 2 and 10. The 40 rows do
  // not fit, so the height falls back to the default 5, not to the 23 rows left.
  prim("MAKE-WINDOW", 30, 100, 40);
  EXPECT_EQ(window(), (std::vector<int64_t>{2, 10, 5, 70}));
  // Other tests expect windows without an offset and sizes that reach the screen's edge, which
  // needs all four words at 0.
  for (uint16_t w : {win::BASE_ROW, win::BASE_COLUMN, win::DEFAULT_HEIGHT, win::DEFAULT_WIDTH})
    set_kernel_word(w, 0);
}

TEST_F(ScreenTest, set_cursor_refuses_positions_outside_the_window_and_keeps_the_cursor) {
  machine(2);
  prim("MAKE-WINDOW", 4, 4, 6, 20);
  EXPECT_EQ(prim("SET-CURSOR", 2, 3), T);
  EXPECT_EQ(cursor().row, 6u);
  EXPECT_EQ(cursor().column, 7u);
  // Valid rows are 0 to 5 and valid columns 0 to 19, so the first two pairs are each just one past
  // the end.
  for (auto [r, c] : {std::pair<int, int>{6, 0}, {0, 20}, {kSymbol, 1}, {-1, 1}}) {
    EXPECT_EQ(prim("SET-CURSOR", r, c), NIL);
    EXPECT_EQ(num(prim("ROW")), 2u);
    EXPECT_EQ(num(prim("COLUMN")), 3u);
  }
}

TEST_F(ScreenTest, the_generic_machine_cannot_position_but_tracks_the_cursor) {
  machine(1);
  EXPECT_EQ(prim("CLEAR-SCREEN"), NIL);
  EXPECT_EQ(prim("SET-CURSOR", 0, 0), NIL);
  EXPECT_EQ(prim("MAKE-WINDOW", 1, 1, 5, 5), NIL);
  prim("MAKE-WINDOW", 0, 0, 24, 79);
  // Row and column follow from the characters sent: the line feed gives row 1, and "de" gives
  // column 2.
  out("abc\r\nde");
  EXPECT_EQ(num(prim("ROW")), 1u);
  EXPECT_EQ(num(prim("COLUMN")), 2u);
  EXPECT_EQ(prim("INSERT-LINES"), NIL);
}

TEST_F(ScreenTest, insert_and_delete_lines_move_the_rows_from_the_cursor_on) {
  machine(2);
  prim("MAKE-WINDOW", 0, 0, 4, 10);
  out("r0\r\nr1\r\nr2\r\nr3");
  prim("SET-CURSOR", 1, 0);
  // Two blank rows open at row 1, so r1 moves to row 3 while r2 and r3 fall off the window's end.
  EXPECT_EQ(prim("INSERT-LINES", 2), T);
  EXPECT_EQ(row_text(0, 0, 2) + row_text(1, 0, 2) + row_text(2, 0, 2) + row_text(3, 0, 2),
            "r0    r1");
  EXPECT_EQ(prim("DELETE-LINES"), T);  // default 1
  EXPECT_EQ(row_text(1, 0, 2) + row_text(2, 0, 2) + row_text(3, 0, 2), "  r1  ");
  EXPECT_EQ(prim("DELETE-LINES", 9), T);  // more than the rows left: blanks them
  EXPECT_EQ(row_text(0, 0, 2) + row_text(1, 0, 2) + row_text(2, 0, 2), "r0    ");
  // An ANSI terminal cannot scroll part of its screen.
  machine(3);
  EXPECT_EQ(prim("DELETE-LINES"), NIL);
  EXPECT_EQ(prim("INSERT-LINES", 0), T);  // nothing to move
}

TEST_F(ScreenTest, clear_screen_blanks_the_window_and_homes_the_cursor_on_every_type) {
  // Type 1 is left out because its CLEAR-SCREEN returns NIL.
  for (uint8_t type = 2; type <= 10; ++type) {
    SCOPED_TRACE(int(type));
    machine(type);
    const uint16_t seg = type == 9 ? platform::kNecTextSegment : 0xB800;
    out("first\r\nsecond\r\nthird");
    EXPECT_EQ(prim("CLEAR-SCREEN"), T);
    EXPECT_EQ(row_text(0, 0, 6, seg), "      ");
    EXPECT_EQ(row_text(1, 0, 6, seg), "      ");
    EXPECT_EQ(cursor().row, 0u);
    EXPECT_EQ(cursor().column, 0u);
    // A smaller window: only it is blanked.
    out("outside");
    prim("MAKE-WINDOW", 0, 2, 1, 3);
    EXPECT_EQ(prim("CLEAR-SCREEN"), T);
    // The window covers columns 2 to 4, so only the letters "tsi" of "outside" are blanked.
    EXPECT_EQ(row_text(0, 0, 7, seg), "ou   de");
  }
}

TEST_F(ScreenTest, every_type_moves_its_screen_cursor_where_set_cursor_asks) {
  for (uint8_t type = 2; type <= 10; ++type) {
    SCOPED_TRACE(int(type));
    machine(type);
    for (auto [r, c] : {std::pair<int, int>{0, 0}, {5, 7}, {9, 10}, {12, 40}, {15, 78}, {20, 0},
                        {23, 9}}) {
      // Type 7 has only 16 rows, so the last two positions do not exist there.
      if (type == 7 && r >= 16) continue;
      ASSERT_EQ(prim("SET-CURSOR", r, c), T);
      EXPECT_EQ(cursor().row, unsigned(r));
      EXPECT_EQ(cursor().column, unsigned(c));
    }
    prim("MAKE-WINDOW", 3, 4, 5, 6);
    prim("SET-CURSOR", 2, 1);
    out("Q");
    const uint16_t seg = type == 9 ? platform::kNecTextSegment : 0xB800;
    // Window position 2, 1 plus the window's corner 3, 4 is screen cell 5, 5.
    EXPECT_EQ(ch(5, 5, seg), 'Q');
  }
}

TEST_F(ScreenTest, a_full_screen_terminal_scrolls_by_line_feeds_at_its_bottom) {
  for (uint8_t type : {3, 5, 8, 9}) {
    SCOPED_TRACE(int(type));
    machine(type);
    const unsigned rows = sysvar(win::HEIGHT);
    const uint16_t seg = type == 9 ? platform::kNecTextSegment : 0xB800;
    // This sends rows + 1 line feeds. The first rows - 1 reach the bottom and the last two scroll,
    // so L2 is on top; with 24 rows, L24 ends on row 22 above a blank row.
    for (unsigned i = 0; i <= rows; ++i) out("L" + std::to_string(i) + "\r\n");
    EXPECT_EQ(console_row(), rows - 1);
    EXPECT_EQ(row_text(0, 0, 3, seg), "L2 ");
    EXPECT_EQ(row_text(rows - 2, 0, 3, seg), "L" + std::to_string(rows) + (rows >= 10 ? "" : " "));
  }
}

TEST_F(ScreenTest, the_pc9801_scrolls_a_window_in_its_text_memory) {
  machine(9);
  prim("MAKE-WINDOW", 2, 0, 2, 10);
  out("aa\r\nbb\r\ncc");
  EXPECT_EQ(row_text(2, 0, 2, platform::kNecTextSegment), "bb");
  EXPECT_EQ(row_text(3, 0, 2, platform::kNecTextSegment), "cc");
  EXPECT_EQ(*platform::at(platform::kNecTextSegment, 2 * (3 * 80 + 5) + 1), 0);  // word 0x0020
}

}  // namespace
}  // namespace seglisp

namespace seglisp {
namespace {

// The loader on a ROM whose reset vector is set for each case: the type it detects, and
// the two-byte-character flag that two of the signatures set.
TEST_F(ScreenTest, the_loader_tells_the_machine_from_the_reset_vector) {
  struct Case {
    uint16_t segment, offset;
    uint8_t type;
    bool two_byte;
  };
  // The segment alone does not decide: FC00 gives type 2 or 10 and F800 gives 6 or 2, depending on
  // the offset. Nor does the type settle the flag, since type 2 appears both with and without it.
  const Case cases[] = {
      {0xF000, 0xE05B, 2, false}, {0xFC00, 0x0052, 2, true}, {0xFC00, 0x0050, 10, true},
      {0xFE01, 0x1234, 5, false}, {0xFD80, 0x0000, 9, true}, {0xF800, 0x6538, 6, false},
      {0xF800, 0x60D7, 6, false}, {0xF800, 0x012D, 2, true}, {0xFFE0, 0x0001, 7, false},
      {0xFE00, 0x11E4, 8, false},
  };
  platform::Settings& s = platform::settings();
  const platform::Settings saved = s;
  s.ask_machine = true;  // the loader's own byte is 0: detect
  s.show_banner = false;
  // The vector is written straight into the memory array, because bus writes to the ROM are
  // ignored.
  uint8_t* rom = platform::memory() + 0xFFFF0;
  uint8_t saved_rom[5], saved_vector[4];
  std::memcpy(saved_rom, rom, 5);
  std::memcpy(saved_vector, platform::memory() + 0x1F * 4, 4);  // the loader points it at its font
  // The first buffer stands for kernel offsets from 0x100 on, hence the subtraction in each index
  // below.
  std::vector<uint8_t> vars(0x300), psp(0x2100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A far jump: the opcode, then offset and segment, low byte first. F000:E05B becomes EA 5B E0
    // 00 F0.
    const uint8_t vector[5] = {0xEA, uint8_t(c.offset), uint8_t(c.offset >> 8),
                               uint8_t(c.segment), uint8_t(c.segment >> 8)};
    std::memcpy(rom, vector, 5);
    LoaderDefaults d = run_loader(vars.data(), psp.data());
    EXPECT_EQ(d.machine_type, 0);  // a saved program detects again
    EXPECT_EQ(vars[kvar::MACHINE_TYPE - 0x100], c.type);
    EXPECT_EQ(vars[kvar::TWO_BYTE_CHARS - 0x100] != 0, c.two_byte);
    const unsigned rows = c.type == 7 ? 16 : (c.type == 2 || c.type >= 9) ? 25 : 24;
    EXPECT_EQ(load16(&vars[kvar::SCREEN_ROWS - 0x100]), rows);
    EXPECT_EQ(load16(&vars[kvar::SCREEN_COLUMNS - 0x100]), c.type == 2 ? 80 : 79);
    EXPECT_NE(load16(&vars[kvar::CALIBRATION - 0x100]), 0);
    EXPECT_EQ(psp[0xA5C], 0xFF);  // the first-run flag
  }
  // A fixed type skips detection and never sets the flag by itself.
  s.ask_machine = false;
  s.machine_type = 8;
  run_loader(vars.data(), psp.data());
  EXPECT_EQ(vars[kvar::MACHINE_TYPE - 0x100], 8);
  EXPECT_EQ(vars[kvar::TWO_BYTE_CHARS - 0x100], 0);
  std::memcpy(rom, saved_rom, 5);
  std::memcpy(platform::memory() + 0x1F * 4, saved_vector, 4);
  s = saved;
}

TEST_F(ScreenTest, printer_echo_sends_every_console_character_to_the_printer) {
  machine(2);
  char path[] = "/tmp/seglisp-printer-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the printer gets the path, not this descriptor.
  close(fd);
  platform::printer_configure(path);
  const Ptr echo = find_atom("*PRINTER-ECHO*");
  set_value(echo, T);
  out("ab\r\nc");
  set_value(echo, NIL);
  out("not printed");
  platform::printer_close();
  std::FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  char buf[32] = {};
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  std::remove(path);
  platform::printer_configure("");
  EXPECT_EQ(std::string(buf, n), "ab\r\nc");
  EXPECT_EQ(row_text(0, 0, 2), "ab");  // and the screen shows it too
}

}  // namespace
}  // namespace seglisp

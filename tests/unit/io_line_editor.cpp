// The line editor driven by scripted keys: every key of the control and extended tables
// over a table of cases (line and cursor afterwards), the full line, the sideways
// scroll with its indicators, redisplay of only what changed, LINE-EDIT, and the
// type-ahead ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "io/console.h"
#include "io/line_editor.h"
#include "memory/arg_stack.h"
#include "memory/layout.h"
#include "memory/startup.h"
#include "numbers/number.h"
#include "scripted_console.h"

namespace seglisp {
namespace {

// Feeds scripted keys to the line editor, to LINE-EDIT and to the type-ahead ring, then checks the
// resulting line, the cursor, the view offset and the bytes written to the console. For the editor
// tests the fixture's edit() empties the shared line buffer, queues the keys, runs an editor until
// a key ends it and hands back the line, with the cursor and view left in fixture fields. Console
// output, the recalled line and the insert mode carry over from one edit to the next, so the order
// of edits within a test matters. The ring tests work without an editor: they poll the keyboard
// and read keys back directly.
constexpr int kF1 = kExtendedKey + 0x3B;
// Gives the code run() and console_read_key() use for an extended key: the scan code on top of
// kExtendedKey, so X(0x3B) equals kF1.
int X(uint8_t scan) { return kExtendedKey + scan; }

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_start();
    console = &install_scripted_console();
    console_out('\r');  // the field starts at column 0
  }
  void TearDown() override { platform::install_console(platform::make_stream_console()); }

  // Queues keys without running anything. Codes from kExtendedKey up have the offset taken off and
  // go in as extended keys; the rest are queued as they are.
  void script(const std::vector<int>& keys) {
    for (int k : keys) {
      if (k >= kExtendedKey) console->type_extended(uint8_t(k - kExtendedKey));
      else console->keys.push_back(k);
    }
  }
  // Edits from an empty line until F1 (or the given end key) and returns the line.
  std::string edit(const std::vector<int>& keys, unsigned width = 0, int* ended = nullptr) {
    console_out('\r');
    // The filler moves the console cursor, so the editor's field begins at start_column with
    // visible characters before it.
    for (unsigned i = 0; i < start_column; ++i) console_out('$');
    set_line_length(0);
    script(keys);
    // Without `ended`, F1 is added as the end key. A caller that passes `ended` must put an end
    // key in its own script, since nothing is added then.
    if (ended == nullptr) console->type_extended(0x3B);
    LineEditor editor(width);
    editor.place(0, 0);
    int k = editor.run();
    if (ended) *ended = k;
    else EXPECT_EQ(k, kF1);
    // The editor is local to this call, so its cursor and view start are copied out for the checks
    // that follow.
    point = editor.point();
    offset = editor.offset();
    // Built from a pointer and a length, so control characters entered through Ctrl-P are compared
    // like any others.
    return std::string(reinterpret_cast<const char*>(line_chars()), line_length());
  }
  // Counts every bell since `written` was last cleared, not just those of the latest edit, so
  // expected counts add up over a test.
  size_t bells() const { return std::count(console->written.begin(), console->written.end(), '\a'); }

  ScriptedConsole* console = nullptr;
  unsigned start_column = 0;  // where each edit's field begins
  unsigned point = 0, offset = 0;
};

// The cursor row as the written bytes leave it (CR, backspace and plain characters).
std::string screen_row(const std::string& written) {
  // Replays the bytes on an 80-column row. A backspace only moves and stops at column 0, a bell
  // takes no column, and characters past the row's end are dropped.
  std::string row(80, ' ');
  unsigned col = 0;
  for (char c : written) {
    if (c == '\r') col = 0;
    else if (c == '\b') col = col ? col - 1 : 0;
    else if (c != '\a' && col < row.size()) row[col++] = c;
  }
  return row;
}

std::vector<int> keys_of(const std::string& s) {
  std::vector<int> k;
  // The cast keeps bytes above 0x7F positive: \x82 becomes 130 rather than a negative key code
  // where char is signed.
  for (char c : s) k.push_back(uint8_t(c));
  return k;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LineEditorTest, every_key_of_both_tables_changes_line_and_cursor_as_given) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string line;
    unsigned point;
  };
  const std::string abc = "abc";
  // Each script starts on an empty line. Some literals are split because a hex escape takes in
  // every hex digit after it: "\x11" "D" is two keys, while "\x11D" would be a single escape. As
  // an example, "foo bar  " leaves the cursor at 9, and Ctrl-A goes back over two spaces and "bar"
  // to 4.
  const Case cases[] = {
      {"typing inserts", keys_of("abc"), "abc", 3},
      {"Ctrl-S one left", keys_of("abc\x13\x13"), "abc", 1},
      {"Left as Ctrl-S", keys_of("abc") + std::vector<int>{X(0x4B)}, "abc", 2},
      {"Ctrl-D one right", keys_of("abc\x13\x13\x13\x04"), "abc", 1},
      {"Ctrl-D at the end", keys_of("abc\x04"), "abc", 3},
      {"Right as Ctrl-D", keys_of("abc\x13\x13") + std::vector<int>{X(0x4D)}, "abc", 2},
      {"Ctrl-A over spaces and a word", keys_of("foo bar  \x01"), "foo bar  ", 4},
      {"Ctrl-A over one other character", keys_of("(car x)\x01"), "(car x)", 6},
      {"Ctrl-Left as Ctrl-A", keys_of("ab cd") + std::vector<int>{X(0x73)}, "ab cd", 3},
      {"Ctrl-F over a word and its spaces", keys_of("foo  bar\x11S\x06"), "foo  bar", 5},
      {"Ctrl-F over one other character", keys_of("(a b\x11S\x06"), "(a b", 1},
      {"Ctrl-Right as Ctrl-F", keys_of("ab cd\x11S") + std::vector<int>{X(0x74)}, "ab cd", 3},
      {"Ctrl-G deletes at the cursor", keys_of("abc\x13\x13\x07"), "ac", 1},
      {"Del as Ctrl-G", keys_of("abc\x13\x13") + std::vector<int>{X(0x53)}, "ac", 1},
      {"Ctrl-H deletes left", keys_of("abc\x08"), "ab", 2},
      {"Ctrl-_ deletes left", keys_of("abc\x13\x1f"), "ac", 1},
      {"DEL deletes left", keys_of("abc\x7f\x7f"), "a", 1},
      {"Ctrl-H at index 0", keys_of("ab\x11S\x08"), "ab", 0},
      {"TAB inserts spaces to a multiple of 8", keys_of("ab\t"), "ab      ", 8},
      {"TAB at a multiple of 8 inserts 8", keys_of("abcdefgh\t"), "abcdefgh        ", 16},
      {"TAB in the middle", keys_of("abcd\x13\x13\t"), "ab      cd", 8},
      {"Ctrl-P enters a control key", keys_of("a\x10\x01" "b"), "a\x01" "b", 3},
      {"Ctrl-P leaves CR, LF, BEL and BS out", keys_of("a\x10\r\x10\n\x10\a\x10\b"), "a", 1},
      {"Ctrl-Q S to the start", keys_of("abc\x11s"), "abc", 0},
      {"Ctrl-Q Ctrl-S is Ctrl-Q S", keys_of("abc\x11\x13"), "abc", 0},
      {"Ctrl-Q D to the end", keys_of("abc\x11S\x11" "D"), "abc", 3},
      {"Ctrl-Q DEL deletes to the start", keys_of("abcd\x13\x11\x7f"), "d", 0},
      {"Ctrl-Q Y deletes to the end", keys_of("abcdef\x11S\x04\x04\x04\x04\x11y"), "abcd", 4},
      {"Ctrl-Q space does nothing", keys_of("ab\x11 "), "ab", 2},
      {"Ctrl-T deletes a word and its spaces", keys_of("foo bar\x11S\x14"), "bar", 0},
      {"Ctrl-T inside keeps the spaces", keys_of("xfoo bar\x11S\x04\x14"), "x bar", 1},
      {"Ctrl-T at spaces deletes them", keys_of("foo  bar\x11S\x04\x04\x04\x14"), "foobar", 3},
      {"Ctrl-T one other character", keys_of("a+b\x13\x13\x14"), "ab", 1},
      {"Ctrl-V overwrites", keys_of("abc\x11S\x16XY"), "XYc", 2},
      {"Ins as Ctrl-V", keys_of("abc\x11S") + std::vector<int>{X(0x52)} + keys_of("Z"), "Zbc", 1},
      {"overwrite extends at the end", keys_of("ab\x16" "cd"), "abcd", 4},
      {"Ctrl-Y deletes the line", keys_of("abc\x19"), "", 0},
      {"Ctrl-Y then Ctrl-U restores it", keys_of("abc\x19\x15"), "abc", 3},
      {"F3 as Ctrl-U", keys_of("xy\x19") + std::vector<int>{X(0x3D)} + keys_of("!"), "xy!", 3},
      {"other extended keys with no action end", keys_of("q"), "q", 1},
  };
  for (const Case& c : cases) {
    // Set again for each case, because cases with Ctrl-V or Ins switch to overwriting and the next
    // one expects inserting.
    set_value(editor_atom::INSERT_MODE, T);
    EXPECT_EQ(edit(c.keys), c.line) << c.what;
    EXPECT_EQ(point, c.point) << c.what;
  }
}

TEST_F(LineEditorTest, tab_in_overwrite_mode_moves_or_appends_spaces) {
  set_value(editor_atom::INSERT_MODE, NIL);
  // The cursor goes to the start and three right, to index 3; the TAB then moves it to 8 over
  // existing characters, leaving the line as it was.
  EXPECT_EQ(edit(keys_of("0123456789\x11S\x04\x04\x04\t")), "0123456789");
  EXPECT_EQ(point, 8u);
  // Here the cursor is at the end, index 5, so reaching 8 takes three new spaces.
  EXPECT_EQ(edit(keys_of("01234\t")), "01234   ");
  EXPECT_EQ(point, 8u);
}

TEST_F(LineEditorTest, recall_keeps_the_last_non_empty_line) {
  edit(keys_of("first"));
  edit({});  // an empty line does not replace it
  // Ctrl-U puts the recalled text in at the cursor, between the two brackets, so it adds to the
  // line instead of replacing it.
  EXPECT_EQ(edit(keys_of("[\x15]")), "[first]");
}

TEST_F(LineEditorTest, ctrl_q_with_another_key_and_ctrl_c_ring_or_end) {
  // The key after Ctrl-Q is used up even when it means nothing there: the x rings the bell and is
  // not inserted.
  EXPECT_EQ(edit(keys_of("ab\x11x")), "ab");
  EXPECT_EQ(bells(), 1u);
  int ended = 0;
  // Ctrl-C ends the edit by itself and comes back as its own code, 3; ESC below does the same with
  // 27.
  EXPECT_EQ(edit(keys_of("ab\x03"), 0, &ended), "ab");
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(edit(keys_of("ab\x1b"), 0, &ended), "ab");
  EXPECT_EQ(ended, 27);
}

TEST_F(LineEditorTest, a_full_line_refuses_with_the_bell_or_drops_a_trailing_space) {
  std::string full(kMaxLine, 'x');
  EXPECT_EQ(edit(keys_of(full + "y")), full);
  EXPECT_EQ(bells(), 1u);
  std::string spaced = std::string(kMaxLine - 1, 'x') + " ";
  // The line is full but ends in a space, so typing y at index 0 shifts the x's right and pushes
  // the space out. No bell sounds, which the total of 2 further down confirms.
  EXPECT_EQ(edit(keys_of(spaced + "\x11Sy")), "y" + std::string(kMaxLine - 1, 'x'));
  set_value(editor_atom::INSERT_MODE, NIL);
  // Overwriting at the end of a full line would lengthen it, so it is refused just as inserting
  // is.
  EXPECT_EQ(edit(keys_of(full + "y")), full);
  EXPECT_EQ(bells(), 2u);
  set_value(editor_atom::INSERT_MODE, T);
  // Recall stops when the line is full.
  EXPECT_EQ(edit(keys_of(std::string(250, 'a') + "\x15")), std::string(250, 'a') + std::string(5, 'x'));
}

TEST_F(LineEditorTest, the_view_scrolls_by_a_quarter_and_shows_the_indicators) {
  start_column = 2;
  // A quarter of the width rounded up: (20 + 3) / 4 = 5.
  const unsigned width = 20, quarter = (width + 3) / 4;
  // These are bytes the editor writes as indicators; the same values used as keys are Ctrl-Q and
  // Ctrl-P.
  const char left = '\x11', right = '\x10';
  std::string typed(width, 'a');
  console->written.clear();
  edit(keys_of(typed), width);
  // After 20 characters the cursor is at index 20 and the view starts at 15, which puts the cursor
  // 5 columns into the field.
  EXPECT_EQ(point - offset, quarter);  // scrolled once
  EXPECT_NE(console->written.find(left), std::string::npos);
  EXPECT_EQ(console->written.find(right), std::string::npos);
  // Back at index 0 the left indicator goes, and the right one shows that the line
  // continues past the field.
  console->written.clear();
  // Ctrl-Q S takes the cursor from index 25 to 0, so the view shows the 20 a's and the five b's
  // lie past its right edge.
  edit(keys_of(typed + "bbbbb\x11S"), width);
  EXPECT_EQ(point, 0u);
  EXPECT_EQ(offset, 0u);
  size_t last_left = console->written.rfind(left), last_right = console->written.rfind(right);
  ASSERT_NE(last_right, std::string::npos);
  // Both indicators appear while the line is typed and left again, so only the order of their last
  // writes shows which one came last.
  EXPECT_LT(last_left, last_right);
  std::string row = screen_row(console->written);
  // Column 1 holds the left indicator's place, now blank, columns 2 to 21 the field, and column 22
  // the right indicator.
  EXPECT_EQ(row.substr(1, 2 + width), " " + std::string(width, 'a') + right);
  // The view never starts past 256 - width.
  edit(keys_of(std::string(kMaxLine, 'z')), width);
  EXPECT_EQ(point - offset, kMaxLine + 1 - width);
}

TEST_F(LineEditorTest, redisplay_writes_only_what_changed) {
  const std::string text(40, 'a');
  // Returns the bytes one whole edit writes, its starting CR included. The checks compare two such
  // counts, so output common to both edits cancels out.
  auto bytes_for = [&](const std::vector<int>& keys) {
    console->written.clear();
    edit(keys);
    return console->written.size();
  };
  size_t typed = bytes_for(keys_of(text));
  EXPECT_EQ(bytes_for(keys_of(text + "b")), typed + 1) << "a key at the end";
  // In the middle: the changed tail, then backspaces back to the cursor.
  size_t moved = bytes_for(keys_of(text + "\x13\x13\x13"));
  // The b goes in before the last three a's: four bytes redraw "baaa" and three backspaces bring
  // the cursor back to just after the b.
  EXPECT_EQ(bytes_for(keys_of(text + "\x13\x13\x13" "b")), moved + 4 + 3);
}

// The print name of an object, read at once (nothing allocates while it is held).
std::string name_of(Ptr p) {
  return std::string(reinterpret_cast<const char*>(pname_bytes(p)), pname_length(p));
}
// The cell holds the magnitude and the sign is kept apart, so this suits only numbers whose
// magnitude fits in the cell.
int small_value(Ptr p) { return is_negative_number(p) ? -int(fcell(p)) : int(fcell(p)); }

TEST_F(LineEditorTest, line_edit_sets_its_variables_and_returns_the_line) {
  script(keys_of("XY"));
  console->type_extended(0x3B);
  {
    // Protect keeps the arguments reachable while later calls allocate, and they are read back
    // through args[] at the call in case a collection has moved them.
    Protect args(intern("ABC"), NIL);
    args.set(1, small_int(1, false));
    // The same number serves as point and column. Inserting XY at index 1 of ABC gives AXYBC and
    // moves both from 1 to 3.
    EXPECT_EQ(name_of(call(editor_atom::LINE_EDIT, args[0], args[1], args[1])), "AXYBC");
  }
  // An extended end key is reported as its negated scan code: F1 is 0x3B, so -59. Ordinary end
  // keys give their positive code.
  EXPECT_EQ(small_value(value(editor_atom::LINE_TERMINATOR)), -59);
  EXPECT_EQ(small_value(value(editor_atom::LINE_POINT)), 3);
  EXPECT_EQ(small_value(value(editor_atom::LINE_COLUMN)), 3);
  EXPECT_EQ(line_length(), 0u) << "the reader does not get the line";
  // NIL is an atom; a number gives its digits; ESC ends with 27.
  script(keys_of("\x1b"));
  EXPECT_EQ(name_of(call(editor_atom::LINE_EDIT, NIL)), "NIL");
  EXPECT_EQ(small_value(value(editor_atom::LINE_TERMINATOR)), 27);
  script(keys_of("\r"));
  {
    Protect args(small_int(42, false), NIL);
    args.set(1, small_int(9, false));
    // The point 9 lies beyond the two digits of 42, so editing starts at 0.
    EXPECT_EQ(name_of(call(editor_atom::LINE_EDIT, args[0], args[1])), "42");
  }
  EXPECT_EQ(small_value(value(editor_atom::LINE_POINT)), 0) << "a point past the end is 0";
  // The column given is the cursor's offset in the field, even 0 in a scrolled view.
  script(keys_of("\r"));
  {
    Protect args(intern("ABCDEFGHIJ"), NIL, NIL);
    args.set(1, small_int(8, false));
    // Point 8 at column 0 means the view must start at index 8, with the first eight characters
    // scrolled off to the left.
    args.set(2, small_int(0, false));
    call(editor_atom::LINE_EDIT, args[0], args[1], args[2]);
  }
  EXPECT_EQ(small_value(value(editor_atom::LINE_POINT)), 8);
  EXPECT_EQ(small_value(value(editor_atom::LINE_COLUMN)), 0);
  script(keys_of("\r"));
  EXPECT_EQ(name_of(call(editor_atom::LINE_EDIT)), "");
}

TEST_F(LineEditorTest, the_257th_key_typed_ahead_rings_and_waits_at_the_keyboard) {
  console->type(std::string(300, 'k'));
  console_poll_keyboard();
  // The ring takes 256 of the 300 keys, which leaves 44 in the console's own queue.
  EXPECT_EQ(sysvar(sv::RING_COUNT), 256u);
  EXPECT_EQ(bells(), 1u);
  EXPECT_EQ(console->keys.size(), 44u) << "the rest waits, none is lost";
  console_poll_keyboard();
  EXPECT_EQ(bells(), 1u) << "one bell while the keys wait";
  // An interrupt character behind the full ring still interrupts.
  console->type("\x1b");
  console_poll_keyboard();
  EXPECT_EQ(sysbyte(sv::CONSOLE_BREAK_REQ), 1u);
  // The interrupt character was taken out of the queue, not left behind the waiting k's, so the
  // count is still 44.
  EXPECT_EQ(console->keys.size(), 44u);
  // More keys are read than the ring can hold, so the 44 waiting ones must come in as reading
  // makes room.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(console_read_key(), 'k');
}

TEST_F(LineEditorTest, the_ring_keeps_extended_keys_as_the_prefix_and_the_scan_code) {
  console->type_extended(0x3B);
  console->type_extended(0x03);  // the NUL key: one 0 byte
  console->type("a");
  console_poll_keyboard();
  // F1 takes two entries, the NUL key one and the letter one.
  EXPECT_EQ(sysvar(sv::RING_COUNT), 4u);
  EXPECT_EQ(console_read_key(), kF1);
  EXPECT_EQ(console_read_key(), 0);
  EXPECT_EQ(console_read_key(), 'a');
  // With *INTERRUPT-HOOK* NIL the interrupt character is an ordinary key.
  set_value(sym::INTERRUPT_HOOK, NIL);
  console->type("\x1b");
  console_poll_keyboard();
  EXPECT_EQ(sysbyte(sv::CONSOLE_BREAK_REQ), 0u);
  EXPECT_EQ(console_read_key(), 0x1B);
}

TEST_F(LineEditorTest, double_byte_characters_are_kept_whole) {
  g_seg.kernel[kvar::TWO_BYTE_CHARS] = 0xFF;
  const std::string kanji = "\x82\xa0";
  EXPECT_EQ(edit(keys_of("a" + kanji + "b")), "a" + kanji + "b");
  EXPECT_EQ(point, 4u);
  EXPECT_EQ(edit(keys_of("a" + kanji + "b\x13\x13")), "a" + kanji + "b");
  // The first step left passes b, from 4 to 3; the second passes the pair, from 3 to 1, and never
  // stops at 2 between its bytes.
  EXPECT_EQ(point, 1u) << "one step left passes both bytes";
  EXPECT_EQ(edit(keys_of("a" + kanji + "b\x13\x13\x07")), "ab") << "Ctrl-G deletes both";
  EXPECT_EQ(edit(keys_of("a" + kanji + "\x08")), "a") << "so does Ctrl-H";
  // A lead byte cut by the field's right edge shows as a space.
  console->written.clear();
  // The field is three columns wide and the pair begins in the third, so only its lead byte would
  // fit.
  edit(keys_of("ab" + kanji + "\x11S"), 3);
  EXPECT_EQ(screen_row(console->written).substr(0, 3), "ab ");
}

TEST_F(LineEditorTest, listen_sees_typed_keys_and_clear_input_drops_them_all) {
  Ptr listen = intern("LISTEN"), clear = intern("CLEAR-INPUT");
  EXPECT_EQ(call(listen), NIL);
  // More keys than the ring holds, so CLEAR-INPUT has to empty both the ring and the keyboard
  // queue behind it.
  console->type(std::string(300, 'k'));
  EXPECT_EQ(call(listen), T);
  EXPECT_EQ(call(clear), NIL);
  EXPECT_EQ(sysvar(sv::RING_COUNT), 0u);
  EXPECT_TRUE(console->keys.empty()) << "the keys still at the keyboard go too";
  EXPECT_EQ(call(listen), NIL);
}

}  // namespace
}  // namespace seglisp

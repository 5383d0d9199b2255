// The console as the kernel sees it: the type-ahead ring, key reading, the console line
// that the reader consumes, and console output of one character.
#pragma once
#include <cstdint>
#include <string>

#include "memory/memory.h"

namespace seglisp {

// Keys: an ordinary key is its character code; an extended key is 0x100 + scan code.
constexpr int kExtendedKey = 0x100;
constexpr uint8_t kEscape = 0x1B, kBell = 0x07;

// When the host has asked the program to end (a termination signal), leaves the kernel
// by HostExit, as SYSTEM leaves it: files flushed and closed. Called at the poll points
// and around every key wait, never inside a collection.
void console_check_termination();
// Moves every key the keyboard has into the type-ahead ring; an interrupt character
// sets the console-break request instead when *INTERRUPT-HOOK* is not NIL.
void console_poll_keyboard();
// Waits for a key (type-ahead first). At the end of input the program ends.
int console_read_key();
// The same, but the end of input is returned as -1 (the next wait ends the program).
int console_read_key_or_end();
// True when a key is waiting in the type-ahead ring or at the keyboard.
bool console_key_waiting();
// Empties the type-ahead ring and clears the console-break request.
void console_discard_typeahead();
// The same, and drops the keys that still wait at the keyboard too.
void console_discard_all_typed_keys();

// While one exists, console output goes into the string instead (with the column kept
// as usual): the batch mode's break header is made this way for standard error.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(std::string* into);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

 private:
  std::string* m_outer;
};
// Writes text to standard error (DOS handle 2), each CR LF as one LF, after the
// console's own output so far.
void console_error_text(const std::string& text);
// The string console output goes into, or nullptr.
std::string* console_capture();

// ---- Console output and the window (console_output.cpp, windows.cpp) ----
// The console window and the screen attributes live in the system-variable block, so
// that they are saved in images; the window defaults are kernel option words.
namespace win {
constexpr uint16_t SCREEN_ROWS = 0x6C, SCREEN_COLUMNS = 0x6E, TOP = 0x70, LEFT = 0x72,
                   HEIGHT = 0x74, WIDTH = 0x76, ROW = 0x78, COLUMN = 0x7A, PIXEL_LEFT = 0x7C,
                   PIXEL_TOP = 0x7E, PIXEL_WIDTH = 0x80, PIXEL_HEIGHT = 0x82;
// Bytes of the screen attribute state.
constexpr uint16_t FOREGROUND = 0xB7, BACKGROUND = 0xB8, OUTPUT_PAGE = 0xB9, SCROLL_DOWN = 0xBA;
// Kernel option words: added to MAKE-WINDOW's position, used for its missing size.
constexpr uint16_t BASE_ROW = 0x380, BASE_COLUMN = 0x382, DEFAULT_HEIGHT = 0x384,
                   DEFAULT_WIDTH = 0x386;
}  // namespace win

// The video mode's row of the mode table: screen columns and rows, and the character
// cell in pixels (a cell width of 1 is a text mode, where a cell is a dot).
struct VideoGeometry {
  uint16_t columns, rows, cell_width, cell_height;
};
VideoGeometry video_geometry();
// Drawing in the current window (graphics.cpp): each dot clipped to the window.
void draw_line(long x1, long y1, long x2, long y2, uint8_t colour);
void draw_circle(long cx, long cy, long r, uint8_t colour);

// Console output of one character through the current window: CR, LF, backspace and BEL
// act, every other byte is drawn and moves the cursor (wrapping under *AUTO-NEWLINE*).
void console_out(uint8_t b);
// CR then LF through console output.
void console_newline();
// The host showed a typed line and its end itself: the cursor is at the start of the
// next row, and nothing is written.
void console_line_shown();
// The cursor in the current window.
unsigned console_row();
unsigned console_column();
// Columns and rows of the current window.
unsigned console_window_width();
unsigned console_height();
// Moves the cursor to a window position; false (nothing moved) outside the window or
// when the machine type cannot position the cursor.
bool console_position(unsigned row, unsigned column);
// Moves the window's rows from `row` to its bottom by n lines, up or down, blank lines
// coming in; false when the machine type cannot.
bool console_scroll(unsigned row, unsigned n, bool up);
// Device-level DOS console output (a character of a type other than the IBM PC, an
// escape sequence): on a plain stream it reaches only the emulated screen.
void console_send(uint8_t c);
// Writes n spaces with DOS output, not moving the window cursor.
void console_write_spaces(unsigned n);
// True when the window is the whole screen.
bool window_is_full_screen();
// Sets the window from MAKE-WINDOW's arguments (each used only when it is a small
// non-negative integer) and homes its cursor; false when the cursor cannot be positioned.
bool window_set(Ptr row, Ptr column, Ptr rows, Ptr columns);
// CLEAR-SCREEN: clears the window and homes its cursor; false when the cursor cannot be
// positioned.
bool window_clear();
// The window is the whole screen again, the cursor at its top left.
void window_reset_full_screen();
// The window's cursor from the screen's (the BIOS cursor of the output page on the IBM
// PC), clamped into the window.
void window_take_screen_cursor();
// The screen set up at start-up: its size from the loader's variables, the machine's
// display, the whole screen as the window.
void console_start();
// The colours and page of a fresh heap.
void console_initial_state();
// The text attribute of console output on the IBM PC.
uint8_t console_attribute();
// Draws what the screen holds on the host and writes out what is buffered.
void console_flush();

// The console line: the reader's characters come from the line buffer, and a new line
// is edited when it is exhausted. The end of a line reads as CR. ESC ends console input
// with a RETURN throw.
int console_read_char();
int console_peek_char();
void console_unread_char();
void console_discard_line();
// True while the current console line still has characters to deliver, its closing CR
// included (READ-BYTE and LISTEN take those before any key).
bool console_line_pending();

// Takes the next console line into the line buffer: typed in the line editor at a
// terminal, as it comes from a plain stream. CR or LF ends it; ESC throws to RETURN.
void edit_console_line();

}  // namespace seglisp

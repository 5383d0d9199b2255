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

// Console output of one byte (no translation) and the cursor column.
void console_out(uint8_t b);
unsigned console_column();
// Columns of the current window.
unsigned console_window_width();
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

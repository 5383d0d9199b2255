// The one-line editor shared by the console reader and LINE-EDIT. Included only inside
// io/ and by its unit tests.
//
// The line lives in the program-prefix segment: its length word at 0x1F00, the reader's
// read index word at 0x1F02 and up to 255 characters from 0x1F04, every position past
// the length holding a space. The recall copy of the previous line is at 0x1E00, its
// length in system word 0xA8.
#pragma once
#include <cstdint>

#include "memory/initial_atoms.h"
#include "memory/memory.h"

namespace seglisp {

// Built-in atoms of the editor.
namespace editor_atom {
inline constexpr Ptr LINE_EDIT = builtin_atom("LINE-EDIT");
inline constexpr Ptr INSERT_MODE = builtin_atom("*INSERT-MODE*");
inline constexpr Ptr LINE_TERMINATOR = builtin_atom("*LINE-TERMINATOR*");
inline constexpr Ptr LINE_POINT = builtin_atom("*LINE-POINT*");
inline constexpr Ptr LINE_COLUMN = builtin_atom("*LINE-COLUMN*");
inline constexpr Ptr PRINTER_ECHO = builtin_atom("*PRINTER-ECHO*");
}

constexpr unsigned kMaxLine = 255;
constexpr uint16_t kRecallLengthWord = 0xA8;

uint8_t* line_chars();
unsigned line_length();
void set_line_length(unsigned n);  // also blanks the positions past it
uint16_t line_read_index();
void set_line_read_index(uint16_t i);

// The editing field is the part of the current window's cursor row from the console
// cursor's column, `width` columns wide (0 or too large: up to the window's right edge).
// The editor draws only the differences between what the field shows and what it
// should show, moving the cursor with backspaces and by rewriting what it passes.
class LineEditor {
 public:
  explicit LineEditor(unsigned width = 0);
  // Sets the cursor index and its offset in the field (each clamped to what fits).
  void place(unsigned point, unsigned offset);
  // Edits until a key without an action comes, and returns that key: a character code,
  // or kExtendedKey + the scan code. A non-empty line is kept for recall first.
  int run();
  // Replaces the whole line and puts the cursor at its end.
  void replace_line(const uint8_t* text, unsigned n);
  void move_to(unsigned index);
  // Brings the screen up to date with the line.
  void redisplay();

  unsigned point() const { return m_point; }
  unsigned offset() const { return m_offset; }

 private:
  bool control_key(int k);
  bool extended_key(uint8_t scan);
  bool enter(uint8_t c);
  bool can_enter() const;
  void enter_typed(uint8_t c);
  void set_point(unsigned p);
  void left_one();
  void right_one();
  void word_left();
  void word_right();
  void delete_range(unsigned from, unsigned to);
  void delete_at_cursor();
  void delete_left();
  void delete_word_right();
  void tab();
  void literal();
  void quick_prefix();
  void recall();
  void cut_line();
  unsigned char_length_at(unsigned i) const;
  unsigned previous_char_start(unsigned i) const;
  void move_cursor(int column);
  uint8_t shown_at(int column) const;

  unsigned m_start;   // screen column of the field's first cell (window-relative)
  unsigned m_width;   // cells in the field
  unsigned m_point = 0;
  unsigned m_offset = 0;
  uint8_t m_shown[kMaxLine + 1];  // what each field cell shows
  uint8_t m_left_shown = ' ', m_right_shown = ' ';
};

// Copies a non-empty line into the recall buffer.
void save_line_for_recall();

}  // namespace seglisp

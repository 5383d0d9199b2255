// Reading and printing as the other subsystems call them.
#pragma once
#include <string>
#include <string_view>

#include "memory/held_record.h"
#include "memory/memory.h"

namespace seglisp {

// ---- Output (printer.cpp) ----
// Every character goes through the output routine of the current destination.
void out_char(uint8_t c);
void out_text(std::string_view s);
void out_newline();                 // CR LF
void out_fresh_line();              // a new line unless at the start of one
unsigned out_column();              // column of the current destination
// Writes an object; escape = PRIN1 style (reads back), else PRINC style.
void print_object(Ptr obj, bool escape);
// A printing primitive's destination: the current output record and *OUTPUT-FILE* are
// saved, the destination applied, and both restored on every way out. With T it puts
// the console in front for its lifetime (the prompts and the break dialogue).
class OutputSelection {
 public:
  explicit OutputSelection(Ptr destination);
  ~OutputSelection();
  OutputSelection(const OutputSelection&) = delete;
  OutputSelection& operator=(const OutputSelection&) = delete;

 private:
  HeldRecord m_record;
  bool m_had_record;  // a record was selected: when it goes, *OUTPUT-FILE* becomes NIL
  Protect m_saved;
};
// Drops what is left of the console line (the break loop's Abort and Top-level):
// its characters and a character given back. Typed keys are kept.
void discard_console_line_rest();

// The text of an atom: a symbol's print name, a number's digits in the print base
// False for a cons. May allocate.
bool atom_text(Ptr x, std::string& out);

// ---- Input (reader.cpp) ----
// Installs the standard character attribute and macro tables (cold start).
void init_reader_tables();
// True when the character attribute table gives c the interrupt bit.
bool is_interrupt_character(uint8_t c);
// The internal READ on the current input source. Returns eof_value at the end of input
// outside an object.
Ptr read_object(Ptr eof_value);

}  // namespace seglisp

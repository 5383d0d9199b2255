// Reading and printing as the other subsystems call them.
#pragma once
#include <string>
#include <string_view>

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

// Shared pieces of the text subsystem: argument conventions for characters and strings,
// the reader tables, the input sources and the character output routine. Included only
// inside text/ and by its unit tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "io/files.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/primitive.h"
#include "memory/core/throw.h"
#include "memory/held_record.h"
#include "memory/memory.h"

namespace seglisp::text {

// Built-in atoms the text subsystem names (built-in atoms never move).
namespace atom {
constexpr Ptr COMMENT = 0x140, SLASH = 0x2C8, OUTPUT_ECHO = 0x398, READ_STRINGS = 0x3BA,
              STRING_INDEX = 0x3BC;
}

// ---- Characters and strings (strings.cpp) ----
inline bool is_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(uint8_t c) { return is_lower(c) || is_upper(c); }
inline uint8_t upcase(uint8_t c) { return is_lower(c) ? uint8_t(c - 0x20) : c; }
inline uint8_t downcase(uint8_t c) { return is_upper(c) ? uint8_t(c + 0x20) : c; }
// The value of c as a digit (0-9, A-Z or a-z as 10..35), or 99.
inline unsigned digit_value(uint8_t c) {
  if (is_digit(c)) return c - '0';
  if (is_upper(c)) return c - 'A' + 10u;
  if (is_lower(c)) return c - 'a' + 10u;
  return 99;
}

// A character argument of the predicates: the first byte of a non-empty symbol name, or -1.
int char_code(Ptr x);
// A character argument of the reader primitives: the byte of a one-character symbol, or -1.
int exact_char(Ptr x);
// The one-character symbol of a code. Allocates.
Ptr char_symbol(uint8_t c);
// A small non-negative integer (single word, not negative) and its value.
bool small_index(Ptr p, unsigned& v);
// A radix variable or argument: its value when an integer from 2 to 36, else 10.
unsigned radix_of(Ptr v);
// A string argument: a symbol's print name, or a number's printed text (whose symbol is
// interned). False, with nothing appended, for a cons. Allocates for numbers.
bool string_arg(Ptr x, std::string& out);
// The text of a number as the printer writes it (*PRINT-BASE*, *PRINT-POINT*).
std::string number_string(Ptr n);
void append_number_text(Ptr n, std::string& out);
// Interns a byte string exactly. Allocates.
Ptr intern_bytes(std::string_view s);
// Copies a symbol's print name.
std::string name_of(Ptr sym);

// ---- Reader tables (reader_tables.cpp) ----
namespace attr {
constexpr uint8_t WHITE = 0x01, SINGLE = 0x02, MULTIPLE = 0x04, BREAK = 0x08,
                  INTERRUPT = 0x10, TERMINATING = 0x20, NONTERMINATING = 0x40,
                  COMMENT = 0x80, MACRO_BITS = 0xE0;
}
// The standard attribute byte of a code.
uint8_t standard_attribute(uint8_t c);
inline uint8_t attribute(uint8_t c) { return g_seg.cdr[c]; }
inline void set_attribute(uint8_t c, uint8_t a) { g_seg.cdr[c] = a; }
// Macro entries: codes 0..127 in the function-cell segment, 128..255 in the print-name
// segment, one word each.
inline uint8_t* macro_slot(uint8_t c) {
  return c < 128 ? g_seg.fcell + 2 * c : g_seg.pname + 2 * (c - 128);
}
inline uint16_t macro_entry(uint8_t c) { return load16(macro_slot(c)); }
inline void set_macro_entry(uint8_t c, uint16_t e) { store16(macro_slot(c), e); }
// Built-in handlers are stored as odd words 2n + 1 (never a code offset, which is even);
// n is also the entry number that GET-MACRO-CHAR reports and SET-MACRO-CHAR accepts.
enum Handler : uint16_t { kDefaultHandler = 0, kListHandler = 1, kQuoteHandler = 2,
                          kStringHandler = 3, kCommentHandler = 4 };
inline uint16_t handler_word(unsigned n) { return uint16_t(2 * n + 1); }
uint16_t standard_macro_entry(uint8_t c);

// ---- Input sources (input.cpp) ----
// Delivers the next character of the current input (a file, the strings of
// READ-FROM-STRING, or the console line), or -1 at the end of input. ESC at the console
// ends the input with the RETURN throw.
int next_char();
// Gives back the last delivered character; giving back twice repeats it once.
void give_back();
bool in_string_mode();
// The inside-expression flag: set where an object has begun, so that the end of input
// there is an error and not the end of the data.
void set_inside(bool on);
bool inside();
// The end of input: the End-Of-File throw, which the reading primitive turns into its
// eof-value or the error.
[[noreturn]] void end_of_input();
// CLEAR-INPUT at the console: typed keys, the rest of the line and a character given
// back are dropped.
void clear_console_input();
// Signals an error of the reader (Syntax Error, End-Of-File) through BREAK, whose value
// it returns; the break loop reads the console even inside READ-FROM-STRING.
Ptr reader_error(Ptr error_atom, Ptr object);
// The next character, or the end-of-input throw (setting the inside flag first when an
// object has begun).
uint8_t need_char(bool in_object);

// A reading primitive's frame: saves and restores the input selection, applies the
// source argument in slot `source_slot`, and turns the End-Of-File throw into the
// eof-value of slots eof_slot, eof_slot + 1 or into the error.
using ReadBody = Ptr (*)(Args a);
Ptr run_reading(Args a, unsigned source_slot, unsigned eof_slot, ReadBody body,
                bool eof_handling = true);

// ---- Reader (reader.cpp) ----
// Reads one object (READ) or atom (READ-ATOM) from the current input.
Ptr read_object_here(bool read_atom);
// While one of these lives, an end of input that read_object_here meets before an object
// has begun (only white space and comments read) makes it return NIL and sets met()
// instead of throwing End-Of-File: for a caller that would catch that throw at once.
// Macro characters read their objects without it.
class EndOfInputReturns {
 public:
  EndOfInputReturns();
  ~EndOfInputReturns();
  EndOfInputReturns(const EndOfInputReturns&) = delete;
  EndOfInputReturns& operator=(const EndOfInputReturns&) = delete;
  bool met() const;

 private:
  bool m_outer_on, m_outer_met;
};

// ---- Output (printer.cpp) ----
// The character output routine for one character of the current output.
void put_char(uint8_t c);
unsigned output_column();
unsigned output_width();
// The text of an atom as the printer writes it (symbols escaped when `escape`).
void atom_print_text(Ptr x, bool escape, std::string& out);

}  // namespace seglisp::text

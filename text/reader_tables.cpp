// The reader tables: the character attribute table in the lowest 256 bytes of the CDR
// segment and the macro function table in the lowest 256 bytes of the function-cell
// (codes 0..127) and print-name (codes 128..255) segments, so that images carry them.
// A macro entry is an odd word 2n + 1 for built-in handler n, or the code offset of a
// condensed definition.
#include <iterator>

#include "eval/condensed.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace seglisp::text {

// Gives each of the 256 byte values a set of attribute bits, which class it for the reader, and a
// macro entry, which says what to run for it. Cold start fills both tables from two pure functions
// of the character, and COPY-CHAR-TYPE uses the same two to bring back standard behaviour. The
// primitives read and change the tables for Lisp code; their macro entry changes pass through
// replace_entry, which reclaims a condensed definition that is overwritten.
uint8_t standard_attribute(uint8_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20: return attr::WHITE;
    case 0x1B: return attr::INTERRUPT;
    case '"': case '\'': case '(': case ')': case ',': case ']':
      return attr::BREAK | attr::TERMINATING;
    case ';': return attr::COMMENT;
    case '\\': return attr::BREAK | attr::SINGLE;
    case '|': return attr::BREAK | attr::MULTIPLE;
    case '!': case '#': case '$': case '%': case '&': case '*': case '+': case '-':
    case '.': case '/': case ':': case '<': case '=': case '>': case '?': case '@':
    case '[': case '^': case '_': case '`': case '{': case '}': case '~':
      return attr::BREAK;
    default: return 0;
  }
}

uint16_t standard_macro_entry(uint8_t c) {
  switch (c) {
    case '(': return handler_word(kListHandler);
    case '\'': return handler_word(kQuoteHandler);
    case '"': return handler_word(kStringHandler);
    case ';': return handler_word(kCommentHandler);
    default: return handler_word(kDefaultHandler);
  }
}

namespace {

bool is_code_entry(uint16_t e) { return !(e & 1) && e >= cons_boundary(); }

// The new word is stored before the old definition is reclaimed, so the table does not point at a
// reclaimed one. Storing the same word again, as when a character's type is copied onto itself,
// reclaims nothing.
void replace_entry(uint8_t c, uint16_t e) {
  uint16_t old = macro_entry(c);
  set_macro_entry(c, e);
  if (old != e && is_code_entry(old)) reclaim_definition(old);
}

Ptr prim_get_break_chars(Args) {
  Protect r(NIL);
  // Counting down from 255 while consing at the front leaves the list in ascending code order.
  for (unsigned c = 256; c-- > 0;) {
    if (!(attribute(uint8_t(c)) & attr::BREAK)) continue;
    Ptr ch = char_symbol(uint8_t(c));
    r.set(0, cons(ch, r[0]));
  }
  return r[0];
}

Ptr prim_set_break_chars(Args a) {
  // A NIL second argument clears every break bit first, so the list replaces the set; otherwise it
  // adds to it.
  if (a[1] == NIL)
    for (unsigned c = 0; c < 256; ++c)
      set_attribute(uint8_t(c), attribute(uint8_t(c)) & uint8_t(~attr::BREAK));
  for (Ptr l = a[0]; is_cons(l); l = cdr(l)) {
    int c = exact_char(car(l));
    if (c >= 0) set_attribute(uint8_t(c), attribute(uint8_t(c)) | attr::BREAK);
  }
  return NIL;
}

Ptr prim_set_macro_char(Args a) {
  int c = exact_char(a[0]);
  if (c < 0) return NIL;
  uint16_t entry;
  unsigned n;
  if (is_cons(a[1])) {
    // A lambda expression; the reader calls it with no arguments.
    if (car(a[1]) != LAMBDA && car(a[1]) != NLAMBDA) return NIL;
    entry = condense_definition(a[1]);
    if (entry == 0) return NIL;
  } else if (small_index(a[1], n) && n < 0x8000) {
    // The limit on n keeps 2n + 1 within 16 bits: 0x7FFF gives 0xFFFF.
    entry = handler_word(n);
  } else {
    return NIL;
  }
  uint8_t kind = a[2] == NIL ? attr::TERMINATING
                 : a[2] == atom::COMMENT ? attr::COMMENT : attr::NONTERMINATING;
  c = exact_char(a[0]);  // condensing may have moved the character's symbol
  // Only the break and interrupt bits survive. A white-space bit left behind would make the reader
  // skip the character before looking at its macro.
  set_attribute(uint8_t(c), uint8_t((attribute(uint8_t(c)) & (attr::BREAK | attr::INTERRUPT)) | kind));
  replace_entry(uint8_t(c), entry);
  return T;
}

Ptr prim_get_macro_char(Args a) {
  int c = char_code(a[0]);
  if (c < 0) return NIL;
  uint16_t e = macro_entry(uint8_t(c));
  bool code = is_code_entry(e) && definition_type(e) != 0;
  if (a[1] != NIL) {
    if (!code) return LAMBDA;
    switch (definition_type(e)) {
      case kTypeNlambda: return NLAMBDA;
      case kTypeMacro: return MACRO;
      default: return LAMBDA;
    }
  }
  if (code) return definition_as_list(e);
  // Undoes the handler encoding, so entry 7 reports 3; an even word without a definition reports
  // the default handler.
  return small_int(uint16_t((e & 1) ? e >> 1 : kDefaultHandler), false);
}

Ptr prim_copy_char_type(Args a) {
  int to = exact_char(a[0]), from = exact_char(a[1]);
  if (to < 0 || from < 0) return NIL;
  // A third argument copies the source's present type; without one its standard type is used, so
  // copying a character to itself resets it.
  if (a[2] != NIL) {
    set_attribute(uint8_t(to), attribute(uint8_t(from)));
    replace_entry(uint8_t(to), macro_entry(uint8_t(from)));
  } else {
    set_attribute(uint8_t(to), standard_attribute(uint8_t(from)));
    replace_entry(uint8_t(to), standard_macro_entry(uint8_t(from)));
  }
  return T;
}

}  // namespace

constexpr Primitive kTable[] = {
    {"GET-BREAK-CHARS", prim_get_break_chars},
    {"SET-BREAK-CHARS", prim_set_break_chars},
    {"SET-MACRO-CHAR", prim_set_macro_char},
    {"GET-MACRO-CHAR", prim_get_macro_char},
    {"COPY-CHAR-TYPE", prim_copy_char_type},
};
}  // namespace seglisp::text

namespace seglisp {
const std::span<const Primitive> kReaderTablePrimitives{text::kTable};
}  // namespace seglisp

namespace seglisp {

void init_reader_tables() {
  for (unsigned c = 0; c < 256; ++c) {
    text::set_attribute(uint8_t(c), text::standard_attribute(uint8_t(c)));
    // Stored directly, since the old contents are not yet entries to reclaim.
    text::set_macro_entry(uint8_t(c), text::standard_macro_entry(uint8_t(c)));
  }
}

// Follows the table, so COPY-CHAR-TYPE can give or remove this role.
bool is_interrupt_character(uint8_t c) { return text::attribute(c) & text::attr::INTERRUPT; }

}  // namespace seglisp

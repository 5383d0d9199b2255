// The reader: characters from the current input become objects. Every character is
// classified by one lookup in the attribute table; macro characters run their entry in
// the macro function table. Tokens are built in place in the token buffer at the free end
// of the string space (nothing else allocates while a token grows: delivering a
// character, giving one back and echoing input do not), so interning a new symbol adopts
// them without a copy. Numbers are scanned here character by character, so that the
// character after a number is given back and starts the next object.
#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace seglisp::text {

namespace {

constexpr bool kKeepDelimiter = true;

unsigned read_base() { return radix_of(value(sym::READ_BASE)); }
bool read_upcase() { return value(sym::READ_UPCASE) != NIL; }
bool double_byte_mode() { return g_seg.kernel[kvar::TWO_BYTE_CHARS] != 0; }

uint8_t convert(uint8_t c) { return read_upcase() ? upcase(c) : c; }

// A digit of the number syntax: 0-9 or A-Z (after conversion) with a value below R.
bool is_base_digit(uint8_t c, unsigned r) {
  if (is_digit(c)) return unsigned(c - '0') < r;
  if (is_upper(c)) return unsigned(c - 'A' + 10) < r;
  return false;
}
bool starts_number(uint8_t c, unsigned r) { return is_digit(c) && unsigned(c - '0') < r; }

// The end of input in a place where an object has begun.
[[noreturn]] void end_inside() {
  set_inside(true);
  end_of_input();
}

uint8_t char_inside() {
  int c = next_char();
  if (c < 0) end_inside();
  return uint8_t(c);
}

// ---- Numbers ----

// Reads digits by the rule of the digit run into `out`; gives back the first non-digit
// and returns it (or -1 at the end of input).
int read_digits(std::string& out, unsigned r) {
  for (;;) {
    int c = next_char();
    if (c < 0) return -1;
    uint8_t u = convert(uint8_t(c));
    if (!is_base_digit(u, r)) {
      give_back();
      return u;
    }
    out += char(u);
  }
}

// The point and the digits after it, when the next character is a point.
void read_fraction(std::string& text, int next, unsigned r) {
  if (next != '.') return;
  text += char(next_char());
  read_digits(text, r);
}

// A number whose first digit (and sign) have been taken. Its characters are taken by the
// digit rules (a ratio's slash and denominator only when one follows; a slash without one
// is dropped), and the number syntax reads the number from them.
Ptr read_number(bool negative, uint8_t first, bool allow_ratio) {
  const unsigned r = read_base();
  std::string text = negative ? "-" : "";
  text += char(first);
  int next = read_digits(text, r);
  if (next == '.') {
    read_fraction(text, next, r);
  } else if (next == '/' && allow_ratio) {
    next_char();  // the slash
    int c = next_char();
    uint8_t u = c < 0 ? 0 : convert(uint8_t(c));
    std::string den;
    if (c >= 0 && u == '-') {
      den = "-";
      c = next_char();
      u = c < 0 ? 0 : convert(uint8_t(c));
    }
    if (c >= 0 && starts_number(u, r)) {
      text += '/';
      text += den;
      text += char(u);
      read_fraction(text, read_digits(text, r), r);
    } else if (c >= 0) {
      give_back();
    }
  }
  Ptr n = 0;
  read_number_prefix(reinterpret_cast<const uint8_t*>(text.data()), text.size(), r, allow_ratio, &n);
  return n;
}

// ---- Tokens ----

bool is_lead_byte(uint8_t c) {
  return double_byte_mode() && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
}

// Adds c and, in double-byte mode, the byte after a lead byte, unclassified; `in_object`
// when the end of input there is inside an object.
void add_char(uint8_t c, bool in_object = false) {
  token_add(c);
  if (!is_lead_byte(c)) return;
  int t = next_char();
  if (t >= 0) token_add(uint8_t(t));
  else if (in_object) end_inside();
}

// The characters up to the closing multiple escape.
void add_multiple_escaped() {
  for (;;) {
    uint8_t c = char_inside();
    uint8_t a = attribute(c);
    if (a & attr::MULTIPLE) return;
    if (a & attr::SINGLE) c = char_inside();
    add_char(c, true);
  }
}

Ptr read_token(uint8_t c, bool atom_mode) {
  token_begin();
  uint8_t a = attribute(c);
  if (a & attr::SINGLE) {
    add_char(char_inside(), true);
  } else if (a & attr::MULTIPLE) {
    add_multiple_escaped();
  } else {
    uint8_t u = convert(c);
    unsigned r = read_base();
    if (starts_number(u, r)) return read_number(false, u, !atom_mode);
    if (u == '-') {
      int n = next_char();
      if (n >= 0) {
        uint8_t v = convert(uint8_t(n));
        if (starts_number(v, r)) return read_number(true, v, !atom_mode);
        give_back();
      }
    }
    add_char(u);
  }
  for (;;) {
    int n = next_char();
    if (n < 0) break;
    c = uint8_t(n);
    a = attribute(c);
    uint8_t enders = atom_mode ? attr::BREAK | attr::COMMENT : attr::TERMINATING | attr::COMMENT;
    if (a & enders) {
      give_back();
      break;
    }
    if (a & attr::SINGLE) {
      add_char(char_inside(), true);
    } else if (a & attr::MULTIPLE) {
      add_multiple_escaped();
    } else if (a & attr::WHITE) {
      if (kKeepDelimiter) give_back();
      break;
    } else {
      add_char(convert(c));
    }
  }
  return token_intern(true);
}

// ---- Macro characters ----

Ptr read_list();
Ptr read_from(uint8_t c, bool atom_mode);

Ptr syntax_error(uint8_t c) { return reader_error(ERR_SYNTAX, char_symbol(c)); }

// The string syntax ends at the double quote 0x22, whichever character started it.
Ptr read_string() {
  token_begin();
  for (;;) {
    uint8_t c = char_inside();
    if (c == '"') break;
    if (attribute(c) & attr::SINGLE) {
      token_add(char_inside());
      continue;
    }
    add_char(c, true);
  }
  return token_intern(false);
}

// A comment ends at CR or LF; after a CR from a file a following LF is taken too.
void skip_comment() {
  for (;;) {
    int c = next_char();
    if (c < 0 || c == 0x0A) return;
    if (c == 0x0D) {
      if (reading_record() != 0) {
        int d = next_char();
        if (d >= 0 && d != 0x0A) give_back();
      }
      return;
    }
  }
}

Ptr run_handler(unsigned n, uint8_t c) {
  switch (n) {
    case kListHandler: return read_list();
    case kQuoteHandler: {
      Ptr x = read_object_here(false);
      return call(sym::LIST, QUOTE, x);
    }
    case kStringHandler: return read_string();
    case kCommentHandler: skip_comment(); return NIL;
    default: return syntax_error(c);
  }
}

// EndOfInputReturns: whether one is in force at this level of reading, and whether the
// end was met under it.
struct EndReturns {
  bool on = false, met = false;
};
EndReturns g_end;

// The end of the input before an object has begun: NIL with the end noted, or the throw.
Ptr end_before_object() {
  if (!g_end.on) end_of_input();
  g_end.met = true;
  return NIL;
}

Ptr run_macro(uint8_t c) {
  // What the macro reads is part of the object (or a comment): the end of the input
  // there is thrown.
  struct Nested {
    EndReturns outer = g_end;
    Nested() { g_end.on = false; }
    ~Nested() { g_end = outer; }
  } nested;
  uint16_t e = macro_entry(c);
  if (e & 1) return run_handler(e >> 1, c);
  if (e < cons_boundary() || definition_type(e) == 0) return syntax_error(c);
  Protect fn(NIL);
  Ptr v = condensed_call_from_apply(e, fn.base(), 0);
  raise_pending_throw();
  Protect keep(v);
  poll_now();
  return keep[0];
}

// ---- Lists ----

// Skips white space and comments inside a list; returns the next other character.
uint8_t next_in_list() {
  for (;;) {
    uint8_t c = char_inside();
    uint8_t a = attribute(c);
    if (a & attr::WHITE) continue;
    if (a & attr::COMMENT) {
      run_macro(c);
      continue;
    }
    return c;
  }
}

// After the dotted-pair dot: one object, then the closing parenthesis.
Ptr read_dotted_tail(bool& ok) {
  Ptr x = read_object_here(false);
  Protect p(x);
  uint8_t c = next_in_list();
  ok = true;
  if (c == ']') give_back();
  else if (c != ')') {
    ok = false;
    return syntax_error('.');
  }
  return p[0];
}

Ptr read_list() {
  set_inside(true);
  Protect l(NIL, NIL);  // head, last cell
  for (;;) {
    stack_check();
    uint8_t c = next_in_list();
    if (c == ')') return l[0];
    if (c == ']') {
      give_back();
      return l[0];
    }
    if (c == '.') {
      uint8_t n = char_inside();
      if (n == '.' || n == ')') return syntax_error(n);
      if (attribute(n) & attr::WHITE) {
        bool ok;
        Ptr x = read_dotted_tail(ok);
        if (!ok) return x;
        if (l[0] == NIL) return x;
        set_cdr(l[1], x);
        return l[0];
      }
      give_back();
    }
    Ptr x = read_from(c, false);
    Ptr cell = cons(x, NIL);
    if (l[0] == NIL) l.set(0, cell);
    else set_cdr(l[1], cell);
    l.set(1, cell);
  }
}

// Step A from its white-space skip, with c the character in hand.
Ptr read_from(uint8_t c, bool atom_mode) {
  for (;;) {
    uint8_t a = attribute(c);
    if (a & attr::WHITE) {
      // READ-FROM-STRING of a circular list of blank strings would skip for ever: between
      // objects, where macro characters run Lisp code too, the skip is a poll point.
      if (in_string_mode()) poll_point();
    } else if (a & attr::COMMENT) {
      run_macro(c);
    } else if (atom_mode) {
      if (a & attr::BREAK) return char_symbol(c);
      return read_token(c, true);
    } else if (a & (attr::TERMINATING | attr::NONTERMINATING)) {
      return run_macro(c);
    } else {
      return read_token(c, false);
    }
    int n = next_char();
    if (n < 0) return end_before_object();
    c = uint8_t(n);
  }
}

}  // namespace

Ptr read_object_here(bool atom_mode) {
  int c = next_char();
  if (c < 0) return end_before_object();
  if (!atom_mode && c == ']' && (attribute(']') & attr::TERMINATING)) {
    c = next_char();
    if (c < 0) return end_before_object();
  }
  return read_from(uint8_t(c), atom_mode);
}

EndOfInputReturns::EndOfInputReturns() : m_outer_on(g_end.on), m_outer_met(g_end.met) {
  g_end = EndReturns{true, false};
}
EndOfInputReturns::~EndOfInputReturns() { g_end = EndReturns{m_outer_on, m_outer_met}; }
bool EndOfInputReturns::met() const { return g_end.met; }

}  // namespace seglisp::text

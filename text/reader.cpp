// The reader: objects from the console line. Tokens are built in the token buffer at the
// string free pointer and interned there; lists keep their head and tail in slots.
#include "eval/eval.h"
#include "io/console.h"
#include "numbers/number.h"
#include "text/text.h"

namespace seglisp {

void init_reader_tables() {}

namespace {

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0x1A; }
bool is_terminating(int c) {
  return is_white(c) || c == '(' || c == ')' || c == '[' || c == ']' || c == '\'' || c == ';' ||
         c == '"';
}

int next_significant() {
  for (;;) {
    int c = console_read_char();
    if (is_white(c)) continue;
    if (c == ';') {
      while (c != '\r' && c != '\n') c = console_read_char();
      continue;
    }
    return c;
  }
}

unsigned read_base() {
  std::optional<int64_t> b = int_value(value(sym::READ_BASE));
  return (b && *b >= 2 && *b <= 36) ? unsigned(*b) : 10;
}

Ptr read_token(int c) {
  token_begin();
  bool escaped = false;
  bool upcase = value(sym::READ_UPCASE) != NIL;
  for (;;) {
    if (c == '\\') {
      escaped = true;
      token_add(uint8_t(console_read_char()));
    } else if (c == '|') {
      escaped = true;
      for (;;) {
        int d = console_read_char();
        if (d == '|') break;
        if (d == '\\') d = console_read_char();
        token_add(uint8_t(d));
      }
    } else {
      token_add(uint8_t(upcase && c >= 'a' && c <= 'z' ? c - 0x20 : c));
    }
    c = console_peek_char();
    if (is_terminating(c)) break;
    console_read_char();
  }
  if (!escaped) {
    if (Ptr n = parse_number_token(token_bytes(), token_length(), read_base())) return n;
  }
  return token_intern(true);
}

Ptr read_string() {
  token_begin();
  for (;;) {
    int c = console_read_char();
    if (c == '"') break;
    if (c == '\\') c = console_read_char();
    token_add(uint8_t(c));
  }
  return token_intern(false);
}

Ptr read_from(int c);

Ptr read_list() {
  stack_check();
  Protect p(NIL, NIL);  // head, last cons
  for (;;) {
    int c = next_significant();
    if (c == ')' || c == ']') return p[0];
    if (c == '.' && is_terminating(console_peek_char()) && p[1] != NIL) {
      Ptr tail = read_from(next_significant());
      set_cdr(p[1], tail);
      for (;;) {
        int d = next_significant();
        if (d == ')' || d == ']') return p[0];
      }
    }
    Ptr obj = read_from(c);
    Ptr cell = cons(obj, NIL);
    if (p[1] == NIL)
      p.set(0, cell);
    else
      set_cdr(p[1], cell);
    p.set(1, cell);
  }
}

Ptr read_from(int c) {
  switch (c) {
    case '(': return read_list();
    case '\'': {
      Ptr obj = read_from(next_significant());
      obj = cons(obj, NIL);
      return cons(QUOTE, obj);
    }
    case '"': return read_string();
    case ')': case ']': return read_from(next_significant());
    default: return read_token(c);
  }
}

}  // namespace

Ptr read_object(Ptr eof_value) {
  (void)eof_value;
  return read_from(next_significant());
}

}  // namespace seglisp

// The printer: the character output routine of the current destination, and the text
// of objects with or without escapes.
#include <string>
#include <vector>

#include "eval/eval.h"
#include "io/console.h"
#include "numbers/number.h"
#include "text/text.h"

namespace seglisp {

void out_char(uint8_t c) { console_out(c); }
void out_text(std::string_view s) {
  for (char c : s) out_char(uint8_t(c));
}
void out_newline() {
  out_char('\r');
  out_char('\n');
}
unsigned out_column() { return console_column(); }
void out_fresh_line() {
  if (out_column() != 0) out_newline();
}

namespace {

bool is_delimiter_or_special(uint8_t c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\f': case '(': case ')': case '[':
    case ']': case '\'': case ';': case '"': case '|': case '\\': case '`': case ',':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

bool symbol_needs_escape(Ptr s) {
  uint16_t len = pname_length(s);
  const uint8_t* b = pname_bytes(s);
  if (len == 0) return true;
  bool upcase = value(sym::READ_UPCASE) != NIL;
  bool all_dots = true;
  for (uint16_t i = 0; i < len; ++i) {
    if (is_delimiter_or_special(b[i])) return true;
    if (upcase && b[i] >= 'a' && b[i] <= 'z') return true;
    if (b[i] != '.') all_dots = false;
  }
  if (all_dots) return true;
  // A name that would read as a number.
  std::optional<int64_t> base = int_value(value(sym::READ_BASE));
  unsigned rb = (base && *base >= 2 && *base <= 36) ? unsigned(*base) : 10;
  bool digits_only = true;
  size_t i = (b[0] == '+' || b[0] == '-') ? 1 : 0;
  if (i == len) return false;
  for (; i < len; ++i) {
    unsigned d = (b[i] >= '0' && b[i] <= '9') ? unsigned(b[i] - '0')
                 : (b[i] >= 'A' && b[i] <= 'Z') ? unsigned(b[i] - 'A' + 10)
                 : (b[i] >= 'a' && b[i] <= 'z') ? unsigned(b[i] - 'a' + 10) : 99;
    if (d >= rb && b[i] != '/' && b[i] != '.') { digits_only = false; break; }
  }
  return digits_only;
}

void print_symbol(Ptr s, bool escape) {
  uint16_t len = pname_length(s);
  const uint8_t* b = pname_bytes(s);
  if (!escape || !symbol_needs_escape(s)) {
    for (uint16_t i = 0; i < len; ++i) out_char(b[i]);
    return;
  }
  out_char('|');
  for (uint16_t i = 0; i < len; ++i) {
    if (b[i] == '|' || b[i] == '\\') out_char('\\');
    out_char(b[i]);
  }
  out_char('|');
}

void print_atom(Ptr p, bool escape) {
  if (is_symbol(p)) {
    print_symbol(p, escape);
    return;
  }
  std::optional<int64_t> base = int_value(value(sym::PRINT_BASE));
  unsigned pb = (base && *base >= 2 && *base <= 36) ? unsigned(*base) : 10;
  std::string text;
  number_text(p, pb, text);
  out_text(text);
}

}  // namespace

// Lists are walked with an explicit stack: printing runs no Lisp code and allocates
// nothing, so the pointers stay valid for the whole walk.
void print_object(Ptr obj, bool escape) {
  struct Pending {
    Ptr rest;  // the rest of a list being printed, 0 for a single object
    bool first;
  };
  std::vector<Pending> stack;
  Ptr cur = obj;
  for (;;) {
    if (is_atom(cur)) {
      print_atom(cur, escape);
    } else {
      out_char('(');
      stack.push_back({cur, true});
    }
    // Continue with the innermost unfinished list.
    for (;;) {
      if (stack.empty()) return;
      Pending& top = stack.back();
      if (top.first) {
        top.first = false;
        cur = car(top.rest);
        top.rest = cdr(top.rest);
        break;
      }
      if (is_cons(top.rest)) {
        out_char(' ');
        cur = car(top.rest);
        top.rest = cdr(top.rest);
        break;
      }
      if (top.rest != NIL) {
        out_text(" . ");
        print_atom(top.rest, escape);
      }
      out_char(')');
      stack.pop_back();
    }
  }
}

}  // namespace seglisp

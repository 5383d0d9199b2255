// Characters and strings. There is no string type: a string is a symbol and its
// characters are the bytes of its print name; a character is a one-character symbol.
// Every string result is interned, so equal strings are EQ. A number given as a string
// stands for its printed text. Results are computed in C++ strings (no Lisp pointer is
// held while they are built) and interned once at the end.
#include <algorithm>
#include <iterator>

#include "eval/eval.h"
#include "numbers/number.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace seglisp::text {

int char_code(Ptr x) {
  if (!is_symbol(x) || pname_length(x) == 0) return -1;
  return pname_bytes(x)[0];
}

int exact_char(Ptr x) {
  if (!is_symbol(x) || pname_length(x) != 1) return -1;
  return pname_bytes(x)[0];
}

Ptr intern_bytes(std::string_view s) { return intern(s); }

Ptr char_symbol(uint8_t c) { return intern_char(c); }

bool small_index(Ptr p, unsigned& v) {
  if (!is_number(p) || number_tag(p) != tag::BASE) return false;
  v = fcell(p);
  return true;
}

unsigned radix_of(Ptr r) {
  unsigned v;
  return small_index(r, v) && v >= 2 && v <= 36 ? v : 10;
}

std::string name_of(Ptr sym) {
  return std::string(reinterpret_cast<const char*>(pname_bytes(sym)), pname_length(sym));
}

namespace {
// The text of a one-word integer as the printer writes it: the digits of its magnitude,
// a 0 before a leading letter digit, a - for a negative one.
// Written into `to` (room for kSmallIntText bytes); returns its length.
constexpr size_t kSmallIntText = 18;
size_t small_int_text(uint16_t magnitude, bool negative, unsigned radix, char* to) {
  if (radix == 10) {
    // The length known first, the digits go straight to their places.
    unsigned m = magnitude;
    const size_t n = (m < 10 ? 1 : m < 100 ? 2 : m < 1000 ? 3 : m < 10000 ? 4 : 5) + negative;
    if (negative) to[0] = '-';
    char* p = to + n;
    do {
      *--p = char('0' + m % 10);
      m /= 10;
    } while (m != 0);
    return n;
  }
  char buf[kSmallIntText];
  char* p = buf + sizeof buf;
  do {
    unsigned d = magnitude % radix;
    *--p = char(d < 10 ? '0' + d : 'A' + (d - 10));
    magnitude = uint16_t(magnitude / radix);
  } while (magnitude != 0);
  if (*p > '9') *--p = '0';
  if (negative) *--p = '-';
  const size_t n = size_t(buf + sizeof buf - p);
  std::memcpy(to, p, n);
  return n;
}
void small_int_text(uint16_t magnitude, bool negative, unsigned radix, std::string& out) {
  char buf[kSmallIntText];
  out.append(buf, small_int_text(magnitude, negative, radix, buf));
}
// Multi-word integers and ratios, kept out of line so that the one-word case stays small.
[[gnu::noinline]] void general_number_text(Ptr n, unsigned radix, std::string& out) {
  number_text(n, radix, out);
}
}  // namespace

void append_number_text(Ptr n, std::string& out) {
  unsigned radix = radix_of(value(sym::PRINT_BASE));
  if (is_small_int(n)) small_int_text(fcell(n), is_negative_number(n), radix, out);
  else general_number_text(n, radix, out);
}

std::string number_string(Ptr n) {
  std::string s;
  append_number_text(n, s);
  return s;
}

bool string_arg(Ptr x, std::string& out) {
  if (is_symbol(x)) {
    out.append(reinterpret_cast<const char*>(pname_bytes(x)), pname_length(x));
    return true;
  }
  if (!is_number(x)) return false;
  const size_t at = out.size();
  append_number_text(x, out);
  intern(std::string_view(out).substr(at));
  return true;
}

}  // namespace seglisp::text

namespace seglisp {
bool atom_text(Ptr x, std::string& out) { return text::string_arg(x, out); }
}  // namespace seglisp

namespace seglisp::text {

namespace {

Ptr truth(bool b) { return b ? T : NIL; }
Ptr index_int(size_t i) { return small_int(uint16_t(i), false); }

// ---- Character predicates and conversions ----

template <bool (*Test)(uint8_t)>
Ptr char_predicate(Args a) {
  int c = char_code(a[0]);
  return truth(c >= 0 && Test(uint8_t(c)));
}
bool alnum(uint8_t c) { return is_alpha(c) || is_digit(c); }

Ptr prim_digit_char_p(Args a) {
  int c = char_code(a[0]);
  if (c < 0) return NIL;
  uint8_t u = upcase(uint8_t(c));
  if (!is_digit(u) && !is_upper(u)) return NIL;
  unsigned v = digit_value(u);
  return v < radix_of(a[1]) ? index_int(v) : NIL;
}

// The six relations on adjacent pairs, exactly or after upper-casing.
enum class Rel { EQ, LT, GT, LE, GE, NE };
bool holds(Rel r, int x, int y) {
  switch (r) {
    case Rel::EQ: return x == y;
    case Rel::LT: return x < y;
    case Rel::GT: return x > y;
    case Rel::LE: return x <= y;
    case Rel::GE: return x >= y;
    case Rel::NE: return x != y;
  }
  return false;
}

template <Rel R, bool Fold>
Ptr char_compare(Args a) {
  if (a.count == 0) return T;
  int prev = char_code(a[0]);
  if (prev < 0) return NIL;
  if (Fold) prev = upcase(uint8_t(prev));
  for (unsigned i = 1; i < a.count; ++i) {
    int c = char_code(a[i]);
    if (c < 0) return NIL;
    if (Fold) c = upcase(uint8_t(c));
    if (!holds(R, prev, c)) return NIL;
    prev = c;
  }
  return T;
}

Ptr prim_ascii(Args a) {
  Ptr x = a[0];
  if (is_symbol(x)) return pname_length(x) ? index_int(pname_bytes(x)[0]) : NIL;
  unsigned v;
  if (small_index(x, v) && v <= 255) return char_symbol(uint8_t(v));
  return NIL;
}

template <uint8_t (*Conv)(uint8_t)>
Ptr char_convert(Args a) {
  int c = char_code(a[0]);
  return c < 0 ? NIL : char_symbol(Conv(uint8_t(c)));
}

// ---- Building strings ----

// The list of the characters of a text in one go, when every character's atom exists
// already and all the conses take the bump: then nothing but those conses allocates, and
// they are made in the order and at the places the character-by-character build gives.
// 0 when that cannot be known.
Ptr char_list_at_once(const uint8_t* bytes, size_t n) {
  constexpr size_t kMax = 64;
  if (n > kMax || !conses_bump(unsigned(n))) return 0;
  Ptr chars[kMax];
  if (!known_char_atoms(bytes, n, chars)) return 0;
  // The cells cons_bump would give, last character first, the free pointer written once.
  Ptr top = sysvar(sv::CONS_TOP), r = NIL;
  for (size_t i = n; i-- > 0; top = Ptr(top + 2)) {
    set_car(top, chars[i]);
    set_cdr(top, r);
    r = top;
  }
  set_sysvar(sv::CONS_TOP, top);
  return r;
}

Ptr prim_unpack(Args a) {
  // A symbol's print name is tried in place; other atoms once their text is made.
  const bool symbol = is_symbol(a[0]);
  if (symbol) {
    if (pname_length(a[0]) == 0) return NIL;
    if (Ptr r = char_list_at_once(pname_bytes(a[0]), pname_length(a[0]))) return r;
  }
  std::string s;
  if (!string_arg(a[0], s) || s.empty()) return NIL;
  if (!symbol)
    if (Ptr r = char_list_at_once(reinterpret_cast<const uint8_t*>(s.data()), s.size())) return r;
  Protect r(NIL);
  for (size_t i = s.size(); i-- > 0;) {
    Ptr ch = char_symbol(uint8_t(s[i]));
    r.set(0, cons(ch, r[0]));
  }
  return r[0];
}

// Appends the print names of the atoms of a list; the list is held on the stack since a
// number's text interns a symbol. No print name can be longer than 64 KB, so a longer
// text (a circular list) is "Memory Full"; the walk polls, so ESC stops it too.
// The walk from the cons in the cursor's slot on.
void append_rest_atoms(Protect& cur, std::string& out) {
  for (; is_cons(cur[0]); cur.set(0, cdr(cur[0]))) {
    if (is_atom(car(cur[0]))) string_arg(car(cur[0]), out);
    if (out.size() > 0xFFFF) error_throw(ERR_MEMORY_FULL);
    poll_point();
  }
}
void append_list_atoms(Ptr list, std::string& out) {
  Protect cur(list);
  append_rest_atoms(cur, out);
}

Ptr prim_pack(Args a) {
  // The usual short text of symbols and one-word integers is built on the host stack;
  // from the first atom that does not fit it (or is another number) on, in a string.
  // Either way each number's text is interned where the walk meets it.
  char text[256];
  size_t n = 0;
  Protect cur(a[0]);
  for (; is_cons(cur[0]); cur.set(0, cdr(cur[0]))) {
    const Ptr x = car(cur[0]);
    if (is_symbol(x)) {
      const size_t len = pname_length(x);
      if (n + len > sizeof text) break;
      std::memcpy(text + n, pname_bytes(x), len);
      n += len;
    } else if (is_small_int(x)) {
      if (n + kSmallIntText > sizeof text) break;
      const size_t len = small_int_text(fcell(x), is_negative_number(x),
                                        radix_of(value(sym::PRINT_BASE)), text + n);
      intern(std::string_view(text + n, len));
      n += len;
    } else if (is_atom(x)) {
      break;
    }
    poll_point();
  }
  if (!is_cons(cur[0])) return intern(std::string_view(text, n));
  std::string s(text, n);
  append_rest_atoms(cur, s);
  return intern(s);
}

Ptr prim_pack_star(Args a) {
  std::string s;
  for (unsigned i = 0; i < a.count; ++i)
    if (is_atom(a[i])) string_arg(a[i], s);
  return intern(s);
}

Ptr prim_char(Args a) {
  std::string s;
  unsigned i;
  if (!small_index(a[1], i) || !string_arg(a[0], s) || i >= s.size()) return NIL;
  return char_symbol(uint8_t(s[i]));
}

Ptr prim_substring(Args a) {
  if (is_cons(a[0]) || !is_small_int(a[1])) return NIL;
  std::string s;
  if (!string_arg(a[0], s)) return NIL;
  long start = is_negative_number(a[1]) ? 0 : long(fcell(a[1]));
  unsigned e;
  long last = long(s.size()) - 1;
  if (small_index(a[2], e)) last = std::min(last, long(e));
  if (start > last) return intern("");
  return intern(std::string_view(s).substr(size_t(start), size_t(last - start + 1)));
}

Ptr prim_findstring(Args a) {
  std::string pat, s;
  if (!string_arg(a[0], pat) || !string_arg(a[1], s)) return NIL;
  unsigned start;
  if (!small_index(a[2], start)) start = 0;
  if (pat.empty()) return start <= s.size() ? index_int(start) : NIL;
  if (pat.size() > s.size()) return NIL;
  for (size_t i = start; i + pat.size() <= s.size(); ++i)
    if (s[i] == pat[0] && s.compare(i, pat.size(), pat) == 0) return index_int(i);
  return NIL;
}

// ---- Comparisons ----

// Mismatch index and the sign of the comparison of the two texts.
struct Compared {
  size_t index;
  int order;
};
Compared compare_texts(const std::string& x, const std::string& y, bool fold) {
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = uint8_t(x[i]), d = uint8_t(y[i]);
    if (fold) c = upcase(c), d = upcase(d);
    if (c != d) return {i, c < d ? -1 : 1};
  }
  return {n, x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0};
}

template <Rel R>
Ptr string_compare(Args a) {
  std::string x, y;
  if (!string_arg(a[0], x) || !string_arg(a[1], y)) return NIL;
  Compared c = compare_texts(x, y, a[2] != NIL);
  if (R == Rel::EQ) return truth(c.order == 0);
  return holds(R, c.order, 0) ? index_int(c.index) : NIL;
}

// ---- Trimming and case ----

// The characters of a bag: a symbol's name, a list's atoms packed, or none for NIL.
bool bag_text(Ptr bag, std::string& out) {
  if (bag == NIL) return true;
  if (is_number(bag)) return false;
  if (is_symbol(bag)) return string_arg(bag, out);
  append_list_atoms(bag, out);
  return true;
}

template <bool Left, bool Right>
Ptr string_trim(Args a) {
  std::string bag, s;
  if (is_cons(a[1]) || !bag_text(a[0], bag) || !string_arg(a[1], s)) return NIL;
  auto in_bag = [&](char c) { return bag.find(c) != std::string::npos; };
  size_t b = 0, e = s.size();
  if (Right) while (e > 0 && in_bag(s[e - 1])) --e;
  if (Left) while (b < e && in_bag(s[b])) ++b;
  return intern(std::string_view(s).substr(b, e - b));
}

template <uint8_t (*Conv)(uint8_t)>
Ptr string_convert(Args a) {
  std::string s;
  if (!string_arg(a[0], s)) return NIL;
  for (char& c : s) c = char(Conv(uint8_t(c)));
  return intern(s);
}

Ptr prim_string_capitalize(Args a) {
  std::string s;
  if (!string_arg(a[0], s)) return NIL;
  bool in_word = false;
  for (char& ch : s) {
    uint8_t c = uint8_t(ch);
    if (!alnum(c)) {
      in_word = false;
      continue;
    }
    ch = char(in_word ? downcase(c) : upcase(c));
    in_word = true;
  }
  return intern(s);
}

}  // namespace

constexpr Primitive kTable[] = {
    {"UPPER-CASE-P", char_predicate<is_upper>},
    {"LOWER-CASE-P", char_predicate<is_lower>},
    {"ALPHA-CHAR-P", char_predicate<is_alpha>},
    {"NUMERIC-CHAR-P", char_predicate<is_digit>},
    {"ALPHANUMERICP", char_predicate<alnum>},
    {"DIGIT-CHAR-P", prim_digit_char_p},
    {"CHAR=", char_compare<Rel::EQ, false>},
    {"CHAR<", char_compare<Rel::LT, false>},
    {"CHAR>", char_compare<Rel::GT, false>},
    {"CHAR<=", char_compare<Rel::LE, false>},
    {"CHAR>=", char_compare<Rel::GE, false>},
    {"CHAR/=", char_compare<Rel::NE, false>},
    {"CHAR-EQUAL", char_compare<Rel::EQ, true>},
    {"CHAR-LESSP", char_compare<Rel::LT, true>},
    {"CHAR-GREATERP", char_compare<Rel::GT, true>},
    {"CHAR-NOT-GREATERP", char_compare<Rel::LE, true>},
    {"CHAR-NOT-LESSP", char_compare<Rel::GE, true>},
    {"CHAR-NOT-EQUAL", char_compare<Rel::NE, true>},
    {"ASCII", prim_ascii},
    {"CHAR-UPCASE", char_convert<upcase>},
    {"CHAR-DOWNCASE", char_convert<downcase>},
    {"UNPACK", prim_unpack},
    {"PACK", prim_pack},
    {"PACK*", prim_pack_star},
    {"CHAR", prim_char},
    {"SUBSTRING", prim_substring},
    {"FINDSTRING", prim_findstring},
    {"STRING=", string_compare<Rel::EQ>},
    {"STRING/=", string_compare<Rel::NE>},
    {"STRING<", string_compare<Rel::LT>},
    {"STRING>", string_compare<Rel::GT>},
    {"STRING<=", string_compare<Rel::LE>},
    {"STRING>=", string_compare<Rel::GE>},
    {"STRING-LEFT-TRIM", string_trim<true, false>},
    {"STRING-RIGHT-TRIM", string_trim<false, true>},
    {"STRING-TRIM", string_trim<true, true>},
    {"STRING-UPCASE", string_convert<upcase>},
    {"STRING-DOWNCASE", string_convert<downcase>},
    {"STRING-CAPITALIZE", prim_string_capitalize},
};
}  // namespace seglisp::text

namespace seglisp {
const std::span<const Primitive> kStringPrimitives{text::kTable};
}  // namespace seglisp

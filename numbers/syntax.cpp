// The text of numbers: the reader's number syntax (digits in *READ-BASE*, a decimal
// point, a ratio slash) and the printer's digits in *PRINT-BASE*, with ratios written in
// positional notation when *PRINT-POINT* is a small non-negative integer.
#include <string>

#include "memory/memory.h"
#include "numbers/numbers_internal.h"
#include "numbers/wide.h"

namespace seglisp::numbers {
namespace {

// The radix held by a variable: a small integer 2..36, else 10.
unsigned radix_of(Ptr var) {
  Ptr v = value(var);
  if (is_small_int(v) && !is_negative_number(v) && fcell(v) >= 2 && fcell(v) <= 36) return fcell(v);
  return 10;
}
unsigned resolve_radix(unsigned base, Ptr var) {
  return base >= 2 && base <= 36 ? base : radix_of(var);
}

class NumberScanner {
 public:
  NumberScanner(std::string text, unsigned radix) : m_s(std::move(text)), m_r(radix) {}

  int digit(size_t i) const {
    if (i >= m_s.size()) return -1;
    unsigned char c = static_cast<unsigned char>(m_s[i]);
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
    return d >= 0 && unsigned(d) < m_r ? d : -1;
  }
  // A decimal digit below the radix, or `-` directly followed by one.
  bool begins_number(size_t i) const {
    auto decimal = [&](size_t k) { return digit(k) >= 0 && digit(k) <= 9; };
    if (decimal(i)) return true;
    return i < m_s.size() && m_s[i] == '-' && decimal(i + 1);
  }

  // Reads a number starting at i (which begins one); sets i past it. Allocates.
  Ptr read(size_t& i, bool ratios) {
    bool neg = m_s[i] == '-';
    if (neg) ++i;
    Mag v;
    for (int d; (d = digit(i)) >= 0; ++i) accumulate(v, d);
    if (i < m_s.size() && m_s[i] == '.') {
      ++i;
      Mag n = v, den{1};
      for (int d; (d = digit(i)) >= 0; ++i) {
        accumulate(n, d);
        mag_mul_word(den, uint16_t(m_r));
      }
      if (n.empty()) return zero();
      Protect keep(make_integer(Int(neg, std::move(n))));
      Ptr d = make_integer(Int(false, std::move(den)));
      return divide_step(keep[0], d);
    }
    Ptr num = make_integer(Int(neg, std::move(v)));
    if (!ratios || i >= m_s.size() || m_s[i] != '/') return num;
    ++i;  // the slash
    if (!begins_number(i)) {
      if (i < m_s.size() && m_s[i] == '-') ++i;  // dropped with the slash
      return num;
    }
    Protect keep(num);
    Ptr den = read(i, false);
    return divide_step(keep[0], den);
  }

 private:
  void accumulate(Mag& v, int d) {
    mag_mul_word(v, uint16_t(m_r));
    mag_add_word(v, uint16_t(d));
    strip(v);
  }
  std::string m_s;  // a copy: the token buffer moves when a collection runs
  unsigned m_r;
};

// F2: sign, integer part, point, at most `places` digits cut off (not rounded).
std::string positional_text(const Q& q, unsigned radix, unsigned places) {
  Mag ip, r;
  mag_divmod(q.n.mag, q.d.mag, ip, r);
  std::string s = q.n.neg ? "-" : "";
  s += int_text(Int(false, ip), radix);
  s += '.';
  for (unsigned k = 0; k < places && !r.empty(); ++k) {
    mag_mul_word(r, uint16_t(radix));
    Mag dg, rest;
    mag_divmod(r, q.d.mag, dg, rest);
    unsigned d = dg.empty() ? 0 : dg[0];
    s += char(d < 10 ? '0' + d : 'A' + d - 10);
    r = std::move(rest);
  }
  return s;
}

}  // namespace
}  // namespace seglisp::numbers

namespace seglisp {

size_t read_number_prefix(const uint8_t* bytes, size_t len, unsigned base, bool ratios, Ptr* out) {
  using namespace numbers;
  NumberScanner scan(std::string(reinterpret_cast<const char*>(bytes), len),
                     resolve_radix(base, number_symbols().read_base));
  if (!scan.begins_number(0)) return 0;
  size_t i = 0;
  Ptr n = scan.read(i, ratios);
  if (out) *out = n;
  return i;
}

Ptr parse_number_token(const uint8_t* bytes, size_t len, unsigned base) {
  Ptr n = 0;
  size_t used = read_number_prefix(bytes, len, base, true, &n);
  return used != 0 && used == len ? n : 0;
}

void number_text(Ptr n, unsigned base, std::string& out) {
  using namespace numbers;
  const NumberSymbols& s = number_symbols();
  unsigned radix = resolve_radix(base, s.print_base);
  if (!is_ratio(n)) {
    out += integer_object_text(n, radix);
    return;
  }
  Q q = read_number(n);
  Ptr point = value(s.print_point);
  if (is_small_int(point) && !is_negative_number(point)) {
    out += positional_text(q, radix, fcell(point));
    return;
  }
  out += int_text(q.n, radix);
  out += '/';
  out += int_text(q.d, radix);
}

}  // namespace seglisp

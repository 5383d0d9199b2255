// Single-word integers: unique objects through the small-integer table.
#include "eval/eval.h"
#include "numbers/number.h"

namespace seglisp {

Ptr zero() { return find_small_int(0, false); }
Ptr one() { return find_small_int(1, false); }

// Splits the value into a sign and a 16-bit magnitude, so -65535 to 65535 fit, and 65536 raises
// the memory-full error.
Ptr make_int(int64_t v) {
  bool neg = v < 0;
  uint64_t m = neg ? uint64_t(-v) : uint64_t(v);
  if (m > 0xFFFF) error_throw(ERR_MEMORY_FULL);  // multi-word integers: numbers/bignum
  return small_int(uint16_t(m), neg);
}

std::optional<int64_t> int_value(Ptr p) {
  if (!is_small_int(p)) return std::nullopt;
  int64_t m = fcell(p);
  return is_negative_number(p) ? -m : m;
}

// Accumulates digits after an optional sign; 0 means the token is not a number, as for an empty
// token or a lone sign.
Ptr parse_number_token(const uint8_t* b, size_t len, unsigned base) {
  size_t i = 0;
  bool neg = false;
  if (len > 0 && (b[0] == '+' || b[0] == '-')) { neg = b[0] == '-'; i = 1; }
  if (i == len) return 0;
  uint64_t m = 0;
  for (; i < len; ++i) {
    unsigned d;
    if (b[i] >= '0' && b[i] <= '9') d = b[i] - '0';
    else if (b[i] >= 'A' && b[i] <= 'Z') d = b[i] - 'A' + 10;
    else if (b[i] >= 'a' && b[i] <= 'z') d = b[i] - 'a' + 10;
    else return 0;
    if (d >= base) return 0;
    m = m * base + d;
    // Testing after each digit keeps m within 16 bits before the next multiplication, so the
    // 64-bit product cannot wrap.
    if (m > 0xFFFF) return 0;
  }
  return small_int(uint16_t(m), neg);
}

void number_text(Ptr n, unsigned base, std::string& out) {
  int64_t v = int_value(n).value_or(0);
  if (v < 0) out.push_back('-');
  uint64_t m = v < 0 ? uint64_t(-v) : uint64_t(v);
  char buf[24];
  int k = 0;
  // Digits come out lowest first and are reversed below: 26 in base 16 stores A, then 1, and
  // prints 1A. Testing at the end lets zero print one digit.
  do {
    unsigned d = unsigned(m % base);
    buf[k++] = char(d < 10 ? '0' + d : 'A' + d - 10);
    m /= base;
  } while (m);
  while (k) out.push_back(buf[--k]);
}

namespace {
Ptr add_or_sub(Ptr a, Ptr b, bool sub, Ptr name) {
  auto x = int_value(a), y = int_value(b);
  // A failed operand makes the error form's result the answer, with both original operands passed
  // along.
  if (!x || !y) return error_form(ERR_NONNUMERIC, name, a, b);
  return make_int(sub ? *x - *y : *x + *y);
}
}  // namespace

Ptr arith_add(Ptr a, Ptr b) { return add_or_sub(a, b, false, sym::PLUS); }
Ptr arith_sub(Ptr a, Ptr b) { return add_or_sub(a, b, true, sym::MINUS); }

namespace {
Ptr prim_plus(Args a) {
  if (a.count == 0) return zero();
  // The running sum replaces argument 0.
  for (unsigned i = 1; i < a.count; ++i) a.set(0, arith_add(a[0], a[i]));
  return a[0];
}
Ptr prim_minus(Args a) {
  if (a.count == 0) return zero();
  // One argument is negated by subtracting it from zero; more fold leftwards, so 10, 3, 2 gives 7,
  // then 5.
  if (a.count == 1) return arith_sub(zero(), a[0]);
  for (unsigned i = 1; i < a.count; ++i) a.set(0, arith_sub(a[0], a[i]));
  return a[0];
}
constexpr Primitive kTable[] = {{"+", prim_plus}, {"-", prim_minus}};
}  // namespace

const std::span<const Primitive> kNumberPrimitives{kTable};

}  // namespace seglisp

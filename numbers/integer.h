// Signed integers as a sign and a magnitude (no negative zero), with the integer
// operations of the numeric primitives: the sign rules, the rounding modes of division,
// gcd and lcm, two's-complement logic of unlimited width, shifts. Plain values: nothing
// here allocates Lisp objects.
#pragma once
#include <cstdint>
#include <string>

#include "numbers/magnitude.h"

namespace seglisp::numbers {

struct Int {
  bool neg = false;
  Mag mag;

  Int() = default;
  Int(bool n, Mag m) : neg(n), mag(std::move(m)) { if (mag.empty()) neg = false; }
  static Int from_i64(int64_t v);
  bool is_zero() const { return mag.empty(); }
  bool is_one() const { return !neg && mag.size() == 1 && mag[0] == 1; }
  // Digit-word count, at least 1 (the size of a single-word integer, zero included).
  size_t size() const { return mag.empty() ? 1 : mag.size(); }
  bool fits_i64(int64_t& out) const;
};

enum class Round { Truncate, Floor, Ceiling, Nearest };

Int int_negate(Int a);
Int int_abs(Int a);
Int int_add(const Int& a, const Int& b);
Int int_sub(const Int& a, const Int& b);
Int int_mul(const Int& a, const Int& b);
int int_compare(const Int& a, const Int& b);
// Quotient by the rounding mode; b non-zero.
Int int_quotient(const Int& a, const Int& b, Round mode);
// Truncated quotient and remainder (remainder with the dividend's sign).
void int_divide(const Int& a, const Int& b, Int& q, Int& r);
// Remainder with the divisor's sign (floor) and with the dividend's sign (truncate).
Int int_mod(const Int& a, const Int& b);
Int int_rem(const Int& a, const Int& b);
Int int_gcd(const Int& a, const Int& b);  // non-negative
Int int_lcm(const Int& a, const Int& b);  // non-negative

enum class Logic { And, Ior, Xor };
Int int_logic(const Int& a, const Int& b, Logic op);
Int int_lognot(const Int& a);
// Multiplies the magnitude by 2^count, or divides it by 2^-count toward zero.
Int int_shift(const Int& a, int32_t count);
Int int_integer_length(const Int& a);
int int_signum(const Int& a);

// Text of the value in radix 2..36, with a 0 in front when the first digit is a letter.
std::string int_text(const Int& a, unsigned radix);

}  // namespace seglisp::numbers

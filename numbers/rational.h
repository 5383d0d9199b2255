// Exact rationals as plain values: a numerator carrying the sign over a positive
// denominator, in lowest terms (an integer has the denominator 1). The arithmetic here
// cancels across before multiplying, as the ratio layer requires; `shape_ratio` applies
// the underflow rule and the approximate mode to a result. Nothing here allocates Lisp
// objects.
#pragma once
#include "numbers/integer.h"

namespace seglisp::numbers {

struct Q {
  Int n;
  Int d;  // positive; 1 for an integer
  Q() : d(Int::from_i64(1)) {}
  Q(Int num) : n(std::move(num)), d(Int::from_i64(1)) {}
  Q(Int num, Int den) : n(std::move(num)), d(std::move(den)) {}
  bool is_integer() const { return d.is_one(); }
};

// The controls read at every ratio result.
struct RatioMode {
  unsigned precision = 1;  // P, in digit words; 0 means exact
  unsigned underflow = 0;  // U; 0 turns the rule off
  bool exact = false;      // *EXACT-MODE* not NIL
};

// a/g and b/g with g = gcd(a, b), both negated when b is negative. b non-zero.
void reduce(Int& a, Int& b);

// The number n/d (n any sign, d positive, no common factor) after the underflow rule and
// the approximate mode.
Q shape_ratio(Int n, Int d, const RatioMode& mode);

// Exact results, in lowest terms, before shaping.
Q q_add(const Q& x, const Q& y);
Q q_sub(const Q& x, const Q& y);
Q q_mul(const Q& x, const Q& y);
Q q_div(const Q& x, const Q& y);  // y non-zero
int q_compare(const Q& x, const Q& y);
Q q_negate(Q x);
Q q_abs(Q x);
// Integer quotient by a rounding mode (y non-zero).
Int q_quotient(const Q& x, const Q& y, Round mode);
// x - y q with q by the floor rule (mod) or the truncate rule (rem).
Q q_remainder(const Q& x, const Q& y, Round mode);
Q q_gcd(const Q& x, const Q& y);
Q q_lcm(const Q& x, const Q& y);

}  // namespace seglisp::numbers

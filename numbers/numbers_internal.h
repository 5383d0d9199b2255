// Inside the numbers folder: number objects as plain values and back, and the symbols
// the numeric primitives name. Included only by numbers/*.cpp and their unit tests.
#pragma once
#include "numbers/number.h"
#include "numbers/rational.h"

namespace seglisp::numbers {

// The value of an integer object, of any number object. No allocation.
Int read_int(Ptr p);
Q read_number(Ptr p);

// The integer object for v: the unique single-word object, or a new multi-word object
// whose digit words are claimed from the number space. Allocates.
Ptr make_integer(const Int& v);
// A number result: an integer as it is, a ratio n/d (lowest terms, d > 1) after the
// underflow rule and the approximate mode. Allocates.
Ptr make_number(const Q& v);
// The exact ratio object for n/d, d > 1, with no shaping. Allocates.
Ptr make_ratio_object(const Int& n, const Int& d);

// The controls read at every ratio result (PRECISION, UNDERFLOW, *EXACT-MODE*).
RatioMode current_ratio_mode();

inline bool is_ratio(Ptr p) { return number_tag(p) & tag::RATIO; }
inline Ptr ratio_numerator(Ptr p) { return fcell(p); }
inline Ptr ratio_denominator(Ptr p) { return pname_offset(p); }

// Built-in atoms named by the numeric primitives, found once by name (built-in atoms
// never move).
struct NumberSymbols {
  Ptr plus, minus, times, divide, min, max, gcd, lcm, logior, logxor, logand, floor,
      ceiling, truncate, round, mod, rem, dividef, shift, abs, add1, sub1, signum, lognot,
      integer_length, numerator, denominator, eq, ne, lt, gt, le, ge, plus_trap,
      minus_trap, times_trap, divide_trap, abs_trap, gcd_trap, lcm_trap, num_trap,
      den_trap, exact_mode, read_base, print_base, print_point;
};
const NumberSymbols& number_symbols();

// The `/` step on two numbers (traps included); used by the reader for ratios and
// decimals. Allocates; may run Lisp code.
Ptr divide_step(Ptr x, Ptr y);

}  // namespace seglisp::numbers

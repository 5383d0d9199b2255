// Inside the numbers folder: number objects as plain values and back, and the symbols
// the numeric primitives name. Included only by numbers/*.cpp and their unit tests.
#pragma once
#include "memory/initial_atoms.h"
#include "numbers/number.h"
#include "numbers/rational.h"

namespace seglisp::numbers {

// The value of an integer object, of any number object. No allocation.
Int read_int(Ptr p);
Q read_number(Ptr p);

// The integer object for v: the unique single-word object, or a new multi-word object
// whose digit words are claimed from the number space. Allocates.
Ptr make_integer(const Int& v);
// The number-space offset at which the n digit words of a new multi-word integer are to
// be written (word i at the offset - 2i), once room for them is made. Allocates (may
// collect): nothing may be written there before the call.
uint16_t digit_words_at(size_t n);
// The multi-word integer object that takes over the n words written at `at`. Allocates.
Ptr claim_digit_words(uint16_t at, size_t n, bool neg);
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

struct NumberSymbols {
  Ptr plus, minus, times, divide, min, max, gcd, lcm, logior, logxor, logand, floor,
      ceiling, truncate, round, mod, rem, dividef, shift, abs, add1, sub1, signum, lognot,
      integer_length, numerator, denominator, eq, ne, lt, gt, le, ge, plus_trap,
      minus_trap, times_trap, divide_trap, abs_trap, gcd_trap, lcm_trap, num_trap,
      den_trap, exact_mode, read_base, print_base, print_point;
};
// The built-in atoms the numeric primitives name, from the initial-atom table.
inline constexpr NumberSymbols kNumberSymbols{
    .plus = builtin_atom("+"),
    .minus = builtin_atom("-"),
    .times = builtin_atom("*"),
    .divide = builtin_atom("/"),
    .min = builtin_atom("MIN"),
    .max = builtin_atom("MAX"),
    .gcd = builtin_atom("GCD"),
    .lcm = builtin_atom("LCM"),
    .logior = builtin_atom("LOGIOR"),
    .logxor = builtin_atom("LOGXOR"),
    .logand = builtin_atom("LOGAND"),
    .floor = builtin_atom("FLOOR"),
    .ceiling = builtin_atom("CEILING"),
    .truncate = builtin_atom("TRUNCATE"),
    .round = builtin_atom("ROUND"),
    .mod = builtin_atom("MOD"),
    .rem = builtin_atom("REM"),
    .dividef = builtin_atom("DIVIDE"),
    .shift = builtin_atom("SHIFT"),
    .abs = builtin_atom("ABS"),
    .add1 = builtin_atom("ADD1"),
    .sub1 = builtin_atom("SUB1"),
    .signum = builtin_atom("SIGNUM"),
    .lognot = builtin_atom("LOGNOT"),
    .integer_length = builtin_atom("INTEGER-LENGTH"),
    .numerator = builtin_atom("NUMERATOR"),
    .denominator = builtin_atom("DENOMINATOR"),
    .eq = builtin_atom("="),
    .ne = builtin_atom("/="),
    .lt = builtin_atom("<"),
    .gt = builtin_atom(">"),
    .le = builtin_atom("<="),
    .ge = builtin_atom(">="),
    .plus_trap = builtin_atom("+TRAP"),
    .minus_trap = builtin_atom("-TRAP"),
    .times_trap = builtin_atom("*TRAP"),
    .divide_trap = builtin_atom("/TRAP"),
    .abs_trap = builtin_atom("ABSTRAP"),
    .gcd_trap = builtin_atom("GCDTRAP"),
    .lcm_trap = builtin_atom("LCMTRAP"),
    .num_trap = builtin_atom("NUMTRAP"),
    .den_trap = builtin_atom("DENTRAP"),
    .exact_mode = builtin_atom("*EXACT-MODE*"),
    .read_base = builtin_atom("*READ-BASE*"),
    .print_base = builtin_atom("*PRINT-BASE*"),
    .print_point = builtin_atom("*PRINT-POINT*")};
inline const NumberSymbols& number_symbols() { return kNumberSymbols; }

// The `/` step on two numbers (traps included); used by the reader for ratios and
// decimals. Allocates; may run Lisp code.
Ptr divide_step(Ptr x, Ptr y);

}  // namespace seglisp::numbers

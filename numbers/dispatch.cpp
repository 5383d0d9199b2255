// The numeric primitives: each entry selects an operation record and hands its
// arguments to one of three dispatchers (one operand, a fold, a dividend and divisor).
// The dispatcher checks the operands, answers zero operands and missing arguments, picks
// the handler for the operand kinds and sends bad operands to an error or to a trap
// function. Handlers read their operands into values before anything allocates, so the
// operand pointers they receive need no protection.
#include "memory/core/primitive.h"
#include "memory/core/throw.h"
#include "memory/memory.h"
#include "numbers/numbers_internal.h"
#include "numbers/wide.h"

namespace seglisp::numbers {
namespace {

using H1 = Ptr (*)(Ptr x);
using H2 = Ptr (*)(Ptr x, Ptr y);
using SymField = Ptr NumberSymbols::*;

struct Op2;
using H0 = Ptr (*)(const Op2& op);
using HOne = Ptr (*)(const Op2& op, Ptr x);

// A two-operand record. Zero handlers left empty go on to the kind dispatch.
struct Op2 {
  H2 ii;
  SymField name;
  Ptr error;  // 0: a bad operand calls the trap function named by `name`
  H2 ir, ri, rr;
  H2 second_zero, first_zero;
  H0 none;
  HOne one;
};

// A one-operand record.
struct Op1 {
  H1 integer;
  SymField name;
  Ptr error;
  H1 ratio;
};

Ptr sym_of(SymField f) { return number_symbols().*f; }

// Set by the bad-operand rule, so that a caller can tell a trap value from a result.
bool g_step_trapped = false;

Ptr bad_operands(Ptr error, SymField name, Ptr x, Ptr y) {
  g_step_trapped = true;
  return error_form(error, sym_of(name), x, y);
}
Ptr bad_operand(Ptr error, SymField name, Ptr x) {
  g_step_trapped = true;
  return error_form(error, sym_of(name), x);
}
Ptr insufficient(SymField name) { return error_form(ERR_INSUFFICIENT_ARGS, sym_of(name)); }

// ---- Values and results ----

// A single-word integer and its value. The tag word of a number is 0x100 or 0x102 exactly
// when it is single-word; two tags or-ed together say the same of both operands at once.
inline int32_t small_value(Ptr x, uint16_t t) {
  return t & tag::NEGATIVE ? -int32_t(fcell(x)) : int32_t(fcell(x));
}
inline bool small_one(Ptr x, int32_t& a) {
  if (!is_number(x)) return false;
  const uint16_t t = number_tag(x);
  if ((t & ~tag::NEGATIVE) != tag::BASE) return false;
  a = small_value(x, t);
  return true;
}
inline bool small_pair(Ptr x, Ptr y, int32_t& a, int32_t& b) {
  const Ptr lo = atom_end(), hi = cons_boundary();
  if (x < lo || x >= hi || y < lo || y >= hi) return false;
  const uint16_t tx = number_tag(x), ty = number_tag(y);
  if (((tx | ty) & ~tag::NEGATIVE) != tag::BASE) return false;
  a = small_value(x, tx);
  b = small_value(y, ty);
  return true;
}
// The two arguments of a call when there are exactly two and both are single-word.
inline bool small_args(Args args, int32_t& a, int32_t& b) {
  return args.count == 2 && small_pair(args[0], args[1], a, b);
}

// Two integers of at most four digit words each, with their magnitudes.
[[gnu::always_inline]] inline bool integers64(Ptr x, Ptr y, uint64_t& a, uint64_t& b) {
  const Ptr lo = atom_end(), hi = cons_boundary();
  if (x < lo || x >= hi || y < lo || y >= hi) return false;
  return magnitude64(x, a) && magnitude64(y, b);
}

// store_magnitude without a collection: 0 where the object would need one.
[[gnu::always_inline]] inline Ptr magnitude_now(uint64_t m, bool neg) {
  if (m < 0x10000) return small_int_now(uint16_t(m), neg);
  const unsigned n = digit_words_of(m);
  return store_digits_now(m, n, n, neg);
}
[[gnu::always_inline]] inline Ptr small_result_now(int64_t v) {
  return magnitude_now(v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v), v < 0);
}

// x + y, or x - y when `subtract`, of two integers whose magnitudes a and b fit in 64 bits,
// with the general path's result: a zero operand gives the other operand itself (negated
// for a zero minuend), everything else a new object of the exact size. 0 when the sum
// needs more than 64 bits (or, with Now, an allocation that could collect).
template <bool Now = false>
[[gnu::always_inline]] inline Ptr sum64(Ptr x, Ptr y, uint64_t a, uint64_t b, bool subtract) {
  const auto object = [](uint64_t m, bool neg) { return Now ? magnitude_now(m, neg) : store_magnitude(m, neg); };
  if (b == 0) return x;
  const bool xneg = is_negative_number(x), yneg = is_negative_number(y) != subtract;
  if (a == 0 && !subtract) return y;
  if (xneg == yneg) {
    uint64_t s;
    if (__builtin_add_overflow(a, b, &s)) return 0;
    return object(s, xneg);
  }
  return a >= b ? object(a - b, xneg) : object(b - a, yneg);
}

// An integer result of single-word operands: found in the small-integer table when it
// fits in one word, so that nothing is allocated for a value that already exists.
[[gnu::always_inline]] inline Ptr small_result(int64_t v) {
  if (v > -65536 && v < 65536) return small_int(uint16_t(v < 0 ? -v : v), v < 0);
  return store_magnitude(uint64_t(v < 0 ? -v : v), v < 0);
}

Ptr negate_number(Ptr x) {
  if (is_small_int(x)) return small_int(fcell(x), !is_negative_number(x));
  if (!is_ratio(x)) {  // a multi-word integer: its words with the other sign
    Wide w;
    load_wide(x, w);
    w.neg = !w.neg;
    return store_wide(w);
  }
  return make_number(q_negate(read_number(x)));
}

Ptr abs_number(Ptr x) {
  if (is_ratio(x)) return make_number(q_abs(read_number(x)));  // remade, as negation is
  return is_negative_number(x) ? negate_number(x) : x;
}

Ptr minus_one() { return small_int(1, true); }

// ---- Arithmetic handlers ----

// Two integers of any size are added, subtracted and multiplied in host limbs, read from
// and written to their digit words; ratios go through the rational layer.
Ptr integer_sum(Ptr x, Ptr y, bool subtract) {
  // Magnitudes below 2^62 (up to four digit words) are added in one host word; the
  // result is stored as the limb path would store it.
  if (uint64_t mx, my; magnitude64(x, mx) && magnitude64(y, my) && (mx | my) < (uint64_t(1) << 62)) {
    const int64_t u = is_negative_number(x) ? -int64_t(mx) : int64_t(mx);
    const int64_t v = is_negative_number(y) ? -int64_t(my) : int64_t(my);
    return small_result(subtract ? u - v : u + v);
  }
  Wide a, b, r;
  load_wide(x, a);
  load_wide(y, b);
  wide_add(a, b, subtract, r);
  return store_wide(r);
}

Ptr h_add(Ptr x, Ptr y) {
  int32_t a, b;
  if (small_pair(x, y, a, b)) return small_result(int64_t(a) + b);
  if (!is_ratio(x) && !is_ratio(y)) return integer_sum(x, y, false);
  return make_number(q_add(read_number(x), read_number(y)));
}
Ptr h_sub(Ptr x, Ptr y) {
  int32_t a, b;
  if (small_pair(x, y, a, b)) return small_result(int64_t(a) - b);
  if (!is_ratio(x) && !is_ratio(y)) return integer_sum(x, y, true);
  return make_number(q_sub(read_number(x), read_number(y)));
}
Ptr h_mul(Ptr x, Ptr y) {
  int32_t a, b;
  if (small_pair(x, y, a, b)) return small_result(int64_t(a) * b);
  if (x == one()) return y;
  if (y == one()) return x;
  if (!is_ratio(x) && !is_ratio(y)) {
    const bool neg = is_negative_number(x) != is_negative_number(y);
    if (is_small_int(y)) return multiply_by_word(x, fcell(y), neg);  // zero was answered
    if (is_small_int(x)) return multiply_by_word(y, fcell(x), neg);
    Wide u, v, r;
    load_wide(x, u);
    load_wide(y, v);
    wide_mul(u, v, r);
    return store_wide(r);
  }
  return make_number(q_mul(read_number(x), read_number(y)));
}
Ptr h_div(Ptr x, Ptr y) {
  if (y == one()) return x;
  return make_number(q_div(read_number(x), read_number(y)));
}

Ptr first_of(Ptr x, Ptr) { return x; }
Ptr second_of(Ptr, Ptr y) { return y; }
Ptr zero_of(Ptr, Ptr) { return zero(); }
Ptr negated_second(Ptr, Ptr y) { return negate_number(y); }
Ptr abs_first(Ptr x, Ptr) { return abs_number(x); }
Ptr abs_second(Ptr, Ptr y) { return abs_number(y); }

// ---- Integer-only handlers ----

Ptr h_logand(Ptr x, Ptr y) { return make_integer(int_logic(read_int(x), read_int(y), Logic::And)); }
Ptr h_logior(Ptr x, Ptr y) { return make_integer(int_logic(read_int(x), read_int(y), Logic::Ior)); }
Ptr h_logxor(Ptr x, Ptr y) { return make_integer(int_logic(read_int(x), read_int(y), Logic::Xor)); }

template <SymField Name>
Ptr noninteger2(Ptr x, Ptr y) { return bad_operands(ERR_NONINTEGER, Name, x, y); }
template <SymField Name>
Ptr noninteger1(Ptr x) { return bad_operand(ERR_NONINTEGER, Name, x); }

// A count that is not a single-word integer gives NIL.
Ptr h_shift(Ptr x, Ptr y) {
  if (!is_small_int(y)) return NIL;
  int32_t c = is_negative_number(y) ? -int32_t(fcell(y)) : int32_t(fcell(y));
  if (is_small_int(x) && c < 0) {
    uint16_t m = c <= -16 ? 0 : uint16_t(fcell(x) >> -c);
    return small_int(m, is_negative_number(x));
  }
  return make_integer(int_shift(read_int(x), c));
}

// ---- Division handlers ----

// Integer operands whose magnitudes fit in 64 bits are divided in host words, with the
// rounding rules of the general path; larger ones and ratios go through it.
struct Division64 {
  uint64_t q, r, divisor;
  bool qneg, dividend_neg, divisor_neg;
};
bool divide64(Ptr x, Ptr y, Division64& d) {
  uint64_t a, b;
  if (!magnitude64(x, a) || !magnitude64(y, b) || b == 0) return false;
  d.q = a / b;
  d.r = a % b;
  d.divisor = b;
  d.dividend_neg = is_negative_number(x);
  d.divisor_neg = is_negative_number(y);
  d.qneg = d.dividend_neg != d.divisor_neg;
  return true;
}
uint64_t rounded(const Division64& d, Round mode) {
  bool up = false;
  if (d.r != 0) {
    switch (mode) {
      case Round::Truncate: break;
      case Round::Floor: up = d.qneg; break;
      case Round::Ceiling: up = !d.qneg; break;
      case Round::Nearest: {
        const uint64_t rest = d.divisor - d.r;  // 2r against the divisor, without overflow
        up = d.r > rest || (d.r == rest && (d.q & 1));
        break;
      }
    }
  }
  return d.q + up;  // q + 1 cannot overflow: r != 0 means a divisor of 2 or more
}
// mod takes the divisor's sign (and divisor - r when the signs differ), rem the dividend's.
[[gnu::always_inline]] inline Ptr remainder64(const Division64& d, Round mode) {
  if (mode == Round::Truncate) return store_magnitude(d.r, d.dividend_neg);
  if (d.r == 0) return zero();
  return store_magnitude(d.qneg ? d.divisor - d.r : d.r, d.divisor_neg);
}

template <Round Mode>
Ptr h_quotient(Ptr x, Ptr y) {
  Division64 d;
  if (divide64(x, y, d)) return store_magnitude(rounded(d, Mode), d.qneg);
  return make_integer(q_quotient(read_number(x), read_number(y), Mode));
}
template <Round Mode>
Ptr h_remainder(Ptr x, Ptr y) {
  Division64 d;
  if (divide64(x, y, d)) return remainder64(d, Mode);
  return make_number(q_remainder(read_number(x), read_number(y), Mode));
}
Ptr h_divide(Ptr x, Ptr y) {
  Division64 d;
  if (divide64(x, y, d)) {
    Protect keep(store_magnitude(d.q, d.qneg));
    Ptr rem = remainder64(d, Round::Truncate);
    return cons(keep[0], rem);
  }
  Q a = read_number(x), b = read_number(y);
  Int q = q_quotient(a, b, Round::Truncate);
  Q r = q_remainder(a, b, Round::Truncate);
  Protect keep(make_integer(q));
  Ptr rem = make_number(r);
  return cons(keep[0], rem);
}
Ptr divide_zero_pair(Ptr, Ptr) { return cons(zero(), zero()); }

template <SymField Name>
Ptr zero_divide(Ptr x, Ptr y) { return bad_operands(ERR_ZERO_DIVIDE, Name, x, y); }
// x / 0 goes to the trap of `/`, as a bad operand does.
Ptr divide_by_zero(Ptr x, Ptr y) { return bad_operands(0, &NumberSymbols::divide_trap, x, y); }

// ---- Comparison ----

int compare(Ptr x, Ptr y) {
  int32_t a, b;
  if (small_pair(x, y, a, b)) return a < b ? -1 : a > b;
  if (!is_ratio(x) && !is_ratio(y)) return compare_integer_objects(x, y);
  return q_compare(read_number(x), read_number(y));
}
Ptr h_min(Ptr x, Ptr y) { return compare(y, x) < 0 ? y : x; }  // a tie keeps the earlier
Ptr h_max(Ptr x, Ptr y) { return compare(y, x) > 0 ? y : x; }

Ptr h_gcd(Ptr x, Ptr y) { return make_number(q_gcd(read_number(x), read_number(y))); }
Ptr h_lcm(Ptr x, Ptr y) { return make_number(q_lcm(read_number(x), read_number(y))); }

// ---- Fold handlers for no and one argument ----

Ptr none_zero(const Op2&) { return zero(); }
Ptr none_one(const Op2&) { return one(); }
Ptr none_minus_one(const Op2&) { return minus_one(); }
Ptr none_insufficient(const Op2& op) { return insufficient(op.name); }
Ptr one_unexamined(const Op2&, Ptr x) { return x; }
Ptr one_negate(const Op2& op, Ptr x) {
  if (!is_number(x)) return bad_operand(op.error, op.name, x);
  return negate_number(x);
}
Ptr one_reciprocal(const Op2& op, Ptr x) {
  if (!is_number(x) || x == zero()) return bad_operand(op.error, op.name, x);
  return make_number(q_div(Q(Int::from_i64(1)), read_number(x)));
}
Ptr one_abs(const Op2& op, Ptr x) {
  if (!is_number(x)) return bad_operand(op.error, op.name, x);
  return abs_number(x);
}

// ---- The records ----

using S = NumberSymbols;
const Op2 kPlus{h_add, &S::plus_trap, 0, h_add, h_add, h_add, first_of, second_of, none_zero, one_unexamined};
const Op2 kMinus{h_sub, &S::minus_trap, 0, h_sub, h_sub, h_sub, first_of, negated_second, none_insufficient, one_negate};
const Op2 kTimes{h_mul, &S::times_trap, 0, h_mul, h_mul, h_mul, zero_of, zero_of, none_one, one_unexamined};
const Op2 kDivide{h_div, &S::divide_trap, 0, h_div, h_div, h_div, divide_by_zero, zero_of, none_insufficient, one_reciprocal};
const Op2 kMin{h_min, &S::min, ERR_NONNUMERIC, h_min, h_min, h_min, nullptr, nullptr, none_insufficient, one_unexamined};
const Op2 kMax{h_max, &S::max, ERR_NONNUMERIC, h_max, h_max, h_max, nullptr, nullptr, none_insufficient, one_unexamined};
const Op2 kGcd{h_gcd, &S::gcd_trap, 0, h_gcd, h_gcd, h_gcd, abs_first, abs_second, none_zero, one_abs};
const Op2 kLcm{h_lcm, &S::lcm_trap, 0, h_lcm, h_lcm, h_lcm, zero_of, zero_of, none_insufficient, one_abs};
const Op2 kLogior{h_logior, &S::logior, ERR_NONINTEGER, noninteger2<&S::logior>, noninteger2<&S::logior>,
                  noninteger2<&S::logior>, first_of, second_of, none_zero, one_unexamined};
const Op2 kLogxor{h_logxor, &S::logxor, ERR_NONINTEGER, noninteger2<&S::logxor>, noninteger2<&S::logxor>,
                  noninteger2<&S::logxor>, first_of, second_of, none_zero, one_unexamined};
const Op2 kLogand{h_logand, &S::logand, ERR_NONINTEGER, noninteger2<&S::logand>, noninteger2<&S::logand>,
                  noninteger2<&S::logand>, zero_of, zero_of, none_minus_one, one_unexamined};
const Op2 kShift{h_shift, &S::shift, ERR_NONINTEGER, noninteger2<&S::shift>, noninteger2<&S::shift>,
                 noninteger2<&S::shift>, first_of, zero_of, none_insufficient, nullptr};

template <SymField Name, Round Mode>
constexpr Op2 quotient_record() {
  return Op2{h_quotient<Mode>, Name, ERR_NONNUMERIC, h_quotient<Mode>, h_quotient<Mode>, h_quotient<Mode>,
             zero_divide<Name>, zero_of, none_insufficient, nullptr};
}
const Op2 kFloor = quotient_record<&S::floor, Round::Floor>();
const Op2 kCeiling = quotient_record<&S::ceiling, Round::Ceiling>();
const Op2 kTruncate = quotient_record<&S::truncate, Round::Truncate>();
const Op2 kRound = quotient_record<&S::round, Round::Nearest>();
const Op2 kMod{h_remainder<Round::Floor>, &S::mod, ERR_NONNUMERIC, h_remainder<Round::Floor>, h_remainder<Round::Floor>,
               h_remainder<Round::Floor>, zero_divide<&S::mod>, zero_of, none_insufficient, nullptr};
const Op2 kRem{h_remainder<Round::Truncate>, &S::rem, ERR_NONNUMERIC, h_remainder<Round::Truncate>,
               h_remainder<Round::Truncate>, h_remainder<Round::Truncate>, zero_divide<&S::rem>, zero_of,
               none_insufficient, nullptr};
const Op2 kDivideF{h_divide, &S::dividef, ERR_NONNUMERIC, h_divide, h_divide, h_divide, zero_divide<&S::dividef>,
                   divide_zero_pair, none_insufficient, nullptr};

// ---- Dispatchers ----

Ptr by_kinds(const Op2& op, Ptr x, Ptr y) {
  bool rx = is_ratio(x), ry = is_ratio(y);
  H2 h = rx ? (ry ? op.rr : op.ri) : (ry ? op.ir : op.ii);
  return h(x, y);
}

Ptr step(const Op2& op, Ptr x, Ptr y) {
  g_step_trapped = false;
  if (!is_number(x) || !is_number(y)) return bad_operands(op.error, op.name, x, y);
  Ptr z = zero();
  if (y == z && op.second_zero) return op.second_zero(x, y);
  if (x == z && op.first_zero) return op.first_zero(x, y);
  return by_kinds(op, x, y);
}

Ptr fold(const Op2& op, Args a) {
  if (a.count == 0) return op.none(op);
  if (a.count == 1) return op.one(op, a[0]);
  Ptr acc = step(op, a[0], a[1]);
  for (unsigned i = 2; i < a.count; ++i) {
    if (throw_in_progress()) break;
    acc = step(op, acc, a[i]);
  }
  return acc;
}

Ptr dividend_divisor(const Op2& op, Args a) {
  if (a.count == 0) return insufficient(op.name);
  return step(op, a[0], a.count >= 2 ? a[1] : one());
}

Ptr unary(const Op1& op, Args a) {
  if (a.count == 0) return insufficient(op.name);
  Ptr x = a[0];
  if (!is_number(x)) return bad_operand(op.error, op.name, x);
  return is_ratio(x) ? op.ratio(x) : op.integer(x);
}

// The comparisons share one record whose name each of them sets before use.
Op2 g_compare{nullptr, &S::eq, ERR_NONNUMERIC, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

enum Rel { EQ, NE, LT, GT, LE, GE };
bool holds(Rel rel, int c) {
  switch (rel) {
    case EQ: return c == 0;
    case NE: return c != 0;
    case LT: return c < 0;
    case GT: return c > 0;
    case LE: return c <= 0;
    case GE: return c >= 0;
  }
  return false;
}

// Each adjacent pair must satisfy the relation. A bad pair's error value is the result
// of a two-argument call; in a longer call NIL ends the loop and anything else goes on.
Ptr comparison(SymField name, Rel rel, Args a) {
  if (a.count < 2) return T;
  g_compare.name = name;
  for (unsigned i = 0; i + 1 < a.count; ++i) {
    if (throw_in_progress()) return NIL;
    Ptr x = a[i], y = a[i + 1];
    if (!is_number(x) || !is_number(y)) {
      Ptr v = bad_operands(g_compare.error, name, x, y);
      if (a.count == 2) return v;
      if (v == NIL) return NIL;
      continue;
    }
    if (!holds(rel, compare(x, y))) return NIL;
  }
  return T;
}

// ---- One-operand handlers ----

Ptr u_abs(Ptr x) { return abs_number(x); }
Ptr u_add1_int(Ptr x) { return h_add(x, one()); }
Ptr u_sub1_int(Ptr x) { return h_sub(x, one()); }
Ptr u_add1_ratio(Ptr x) { return make_number(q_add(read_number(x), Q(Int::from_i64(1)))); }
Ptr u_sub1_ratio(Ptr x) { return make_number(q_sub(read_number(x), Q(Int::from_i64(1)))); }
Ptr u_signum_int(Ptr x) {
  if (x == zero()) return zero();
  return is_negative_number(x) ? minus_one() : one();
}
Ptr u_signum_ratio(Ptr x) { return u_signum_int(ratio_numerator(x)); }
Ptr u_lognot(Ptr x) { return make_integer(int_lognot(read_int(x))); }
Ptr u_integer_length(Ptr x) { return make_integer(int_integer_length(read_int(x))); }
Ptr u_identity(Ptr x) { return x; }
Ptr u_one(Ptr) { return one(); }
Ptr u_numerator(Ptr x) { return ratio_numerator(x); }
Ptr u_denominator(Ptr x) { return ratio_denominator(x); }

const Op1 kAbs{u_abs, &S::abs_trap, 0, u_abs};
const Op1 kAdd1{u_add1_int, &S::add1, ERR_NONNUMERIC, u_add1_ratio};
const Op1 kSub1{u_sub1_int, &S::sub1, ERR_NONNUMERIC, u_sub1_ratio};
const Op1 kSignum{u_signum_int, &S::signum, ERR_NONNUMERIC, u_signum_ratio};
const Op1 kLognot{u_lognot, &S::lognot, ERR_NONINTEGER, noninteger1<&S::lognot>};
const Op1 kIntegerLength{u_integer_length, &S::integer_length, ERR_NONINTEGER, noninteger1<&S::integer_length>};
const Op1 kNumerator{u_identity, &S::num_trap, 0, u_numerator};
const Op1 kDenominator{u_one, &S::den_trap, 0, u_denominator};

// ---- The built-in trap functions ----

// (BREAK (op . args) error): the operation's symbol consed onto the trap's arguments.
Ptr trap_break(Ptr op_symbol, Ptr error, Args a) {
  Protect form(NIL);
  for (unsigned i = a.count; i-- > 0;) form.set(0, cons(a[i], form[0]));
  form.set(0, cons(op_symbol, form[0]));
  return signal_error(error, form[0]);
}

template <SymField Op>
Ptr prim_trap(Args a) { return trap_break(sym_of(Op), ERR_NONNUMERIC, a); }

// A zero divisor is reported as "Zero Divide": the second operand of a step, or the only
// operand when the trap comes from the reciprocal (/ 0).
Ptr prim_divide_trap(Args a) {
  bool zero_divisor = a.count >= 2 ? a[1] == zero() : a.count == 1 && a[0] == zero();
  return trap_break(number_symbols().divide, zero_divisor ? ERR_ZERO_DIVIDE : ERR_NONNUMERIC, a);
}

// ---- PRECISION and UNDERFLOW ----

Ptr set_control(uint16_t offset, Ptr n, unsigned low) {
  uint16_t old = sysvar(offset);
  if (is_small_int(n) && !is_negative_number(n) && fcell(n) >= low) set_sysvar(offset, fcell(n));
  return small_int(old, false);
}

// ---- Answers without a collection ----

// The answers of the two-operand integer primitives to integers of at most four digit
// words, with the objects the dispatch would give (the same found or new objects, the
// digit words asked for as it asks), when no allocation on the way could collect. 0 for
// other operands, a result beyond 64 bits, a zero divisor or an allocation that would
// need a collection: the caller then takes the general path, which gives the same answer
// (or the error) and collects where it must.

// + and - (prim_plus, prim_minus with two arguments).
[[gnu::always_inline]] inline Ptr sum_now(Ptr x, Ptr y, bool subtract) {
  if (int32_t a, b; small_pair(x, y, a, b)) return small_result_now(subtract ? int64_t(a) - b : int64_t(a) + b);
  uint64_t a, b;
  return integers64(x, y, a, b) ? sum64<true>(x, y, a, b, subtract) : 0;
}

// * of two arguments: a zero operand gives zero, the object 1 the other operand; a
// single-word factor multiplies the other's digit words, asking room for one word more.
[[gnu::always_inline]] inline Ptr product_now(Ptr x, Ptr y) {
  if (int32_t a, b; small_pair(x, y, a, b)) return small_result_now(int64_t(a) * b);
  uint64_t u, v;
  if (!integers64(x, y, u, v)) return 0;
  if (u == 0 || v == 0) return zero();
  if (x == one()) return y;
  if (y == one()) return x;
  uint64_t m;
  if (__builtin_mul_overflow(u, v, &m)) return 0;
  const bool neg = is_negative_number(x) != is_negative_number(y);
  const unsigned n = digit_words_of(m);  // m >= 2^16: one factor has two words or more
  const unsigned asked = is_small_int(y) ? fcell(x) + 1u : is_small_int(x) ? fcell(y) + 1u : n;
  return store_digits_now(m, n, asked, neg);
}

// The division primitives' answers (remainder or rounded quotient) on a divisor other
// than zero.
template <Round Mode>
[[gnu::always_inline]] inline Ptr remainder_now(Ptr x, Ptr y) {
  uint64_t u, v;
  if (!integers64(x, y, u, v) || v == 0) return 0;
  const uint64_t r = u % v;
  if constexpr (Mode == Round::Truncate) {
    return magnitude_now(r, is_negative_number(x));
  } else {
    if (r == 0) return zero();
    const bool qneg = is_negative_number(x) != is_negative_number(y);
    return magnitude_now(qneg ? v - r : r, is_negative_number(y));
  }
}
template <Round Mode>
[[gnu::always_inline]] inline Ptr quotient_now(Ptr x, Ptr y) {
  Division64 d;
  if (!divide64(x, y, d)) return 0;
  return magnitude_now(rounded(d, Mode), d.qneg);
}

// ---- Primitive entries ----

// The value of an integer whose magnitude is below 2^62, for the fold below.
inline bool value62(Ptr x, int64_t& v) {
  if (!is_number(x)) return false;
  const uint16_t t = number_tag(x);
  uint64_t m;
  if ((t & ~tag::NEGATIVE) == tag::BASE) {
    m = fcell(x);
  } else if (!magnitude64(x, m) || m >= (uint64_t(1) << 62)) {
    return false;
  }
  v = t & tag::NEGATIVE ? -int64_t(m) : int64_t(m);
  return true;
}

// The fold of + over three or more arguments. While the running sum and the next operand
// are integers below 2^62 the step is taken in host words, the sum kept as a host value,
// with the general step's result: the other operand itself when one is zero, else the
// object of the sum (so the same objects are made). The rest goes through the general step.
Ptr plus_fold(Args a) {
  Ptr acc = a[0];
  int64_t sum;
  if (!value62(acc, sum)) return fold(kPlus, a);
  unsigned i = 1;
  for (; i < a.count; ++i) {
    int64_t y;
    if (sum <= -(int64_t(1) << 62) || sum >= (int64_t(1) << 62) || !value62(a[i], y)) break;
    if (y == 0) continue;
    if (sum == 0) {
      acc = a[i];
    } else {
      acc = small_result(sum + y);
    }
    sum += y;
  }
  if (i == 1) return fold(kPlus, a);
  for (; i < a.count; ++i) {
    if (throw_in_progress()) break;
    acc = step(kPlus, acc, a[i]);
  }
  return acc;
}

// The commonest calls, on two single-word integers, are answered at the entry in a few
// instructions, with the result the full dispatch gives; everything else goes through it.
Ptr prim_plus(Args a) {
  if (a.count == 2)
    if (Ptr r = sum_now(a[0], a[1], false)) return r;
  int32_t x, y;
  if (small_args(a, x, y)) return small_result(int64_t(x) + y);
  uint64_t u, v;
  if (a.count == 2 && integers64(a[0], a[1], u, v))
    if (Ptr r = sum64(a[0], a[1], u, v, false)) return r;
  if (a.count > 2) return plus_fold(a);
  return fold(kPlus, a);
}
Ptr prim_minus(Args a) {
  if (a.count == 2)
    if (Ptr r = sum_now(a[0], a[1], true)) return r;
  int32_t x, y;
  if (small_args(a, x, y)) return small_result(int64_t(x) - y);
  if (a.count == 1 && small_one(a[0], x)) return small_result(-int64_t(x));
  uint64_t u, v;
  if (a.count == 2 && integers64(a[0], a[1], u, v))
    if (Ptr r = sum64(a[0], a[1], u, v, true)) return r;
  return fold(kMinus, a);
}
Ptr prim_times(Args a) {
  if (a.count == 2)
    if (Ptr r = product_now(a[0], a[1])) return r;
  int32_t x, y;
  if (small_args(a, x, y)) return small_result(int64_t(x) * y);
  return fold(kTimes, a);
}
Ptr prim_divide(Args a) { return fold(kDivide, a); }
Ptr prim_min(Args a) { return fold(kMin, a); }
Ptr prim_max(Args a) { return fold(kMax, a); }
Ptr prim_gcd(Args a) { return fold(kGcd, a); }
Ptr prim_lcm(Args a) { return fold(kLcm, a); }
Ptr prim_logior(Args a) { return fold(kLogior, a); }
Ptr prim_logxor(Args a) { return fold(kLogxor, a); }
Ptr prim_logand(Args a) { return fold(kLogand, a); }
template <Round Mode>
Ptr quotient_entry(const Op2& op, Args a) {
  if (a.count >= 2)
    if (Ptr r = quotient_now<Mode>(a[0], a[1])) return r;
  return dividend_divisor(op, a);
}
Ptr prim_floor(Args a) { return quotient_entry<Round::Floor>(kFloor, a); }
Ptr prim_ceiling(Args a) { return quotient_entry<Round::Ceiling>(kCeiling, a); }
Ptr prim_truncate(Args a) { return quotient_entry<Round::Truncate>(kTruncate, a); }
Ptr prim_round(Args a) { return quotient_entry<Round::Nearest>(kRound, a); }
// REM and MOD of integers of at most four digit words are answered at the entry, as the
// division handlers answer them.
template <Round Mode>
Ptr remainder_entry(const Op2& op, Args a) {
  if (a.count >= 2)
    if (Ptr r = remainder_now<Mode>(a[0], a[1])) return r;
  uint64_t u, v;
  if (a.count >= 2 && integers64(a[0], a[1], u, v) && v != 0) {
    Division64 d{u / v, u % v, v, is_negative_number(a[0]) != is_negative_number(a[1]),
                 is_negative_number(a[0]), is_negative_number(a[1])};
    return remainder64(d, Mode);
  }
  return dividend_divisor(op, a);
}
Ptr prim_rem(Args a) { return remainder_entry<Round::Truncate>(kRem, a); }
Ptr prim_mod(Args a) { return remainder_entry<Round::Floor>(kMod, a); }
Ptr prim_divide_pair(Args a) { return dividend_divisor(kDivideF, a); }
Ptr prim_shift(Args a) {
  if (a.count == 0) return insufficient(kShift.name);
  return step(kShift, a[0], a.count >= 2 ? a[1] : one());
}
Ptr prim_abs(Args a) { return unary(kAbs, a); }
Ptr prim_add1(Args a) {
  int32_t x;
  if (a.count != 0 && small_one(a[0], x)) return small_result(int64_t(x) + 1);
  return unary(kAdd1, a);
}
Ptr prim_sub1(Args a) {
  int32_t x;
  if (a.count != 0 && small_one(a[0], x)) return small_result(int64_t(x) - 1);
  return unary(kSub1, a);
}
Ptr prim_signum(Args a) { return unary(kSignum, a); }
Ptr prim_lognot(Args a) { return unary(kLognot, a); }
Ptr prim_integer_length(Args a) { return unary(kIntegerLength, a); }
Ptr prim_numerator(Args a) { return unary(kNumerator, a); }
Ptr prim_denominator(Args a) { return unary(kDenominator, a); }
Ptr prim_eq(Args a) {
  int32_t x, y;
  if (small_args(a, x, y) && !throw_in_progress()) return x == y ? T : NIL;
  return comparison(&S::eq, EQ, a);
}
Ptr prim_ne(Args a) {
  int32_t x, y;
  if (small_args(a, x, y) && !throw_in_progress()) return x != y ? T : NIL;
  return comparison(&S::ne, NE, a);
}
Ptr prim_lt(Args a) {
  int32_t x, y;
  if (small_args(a, x, y) && !throw_in_progress()) return x < y ? T : NIL;
  return comparison(&S::lt, LT, a);
}
Ptr prim_gt(Args a) {
  int32_t x, y;
  if (small_args(a, x, y) && !throw_in_progress()) return x > y ? T : NIL;
  return comparison(&S::gt, GT, a);
}
Ptr prim_le(Args a) {
  int32_t x, y;
  if (small_args(a, x, y) && !throw_in_progress()) return x <= y ? T : NIL;
  return comparison(&S::le, LE, a);
}
Ptr prim_ge(Args a) {
  int32_t x, y;
  if (small_args(a, x, y) && !throw_in_progress()) return x >= y ? T : NIL;
  return comparison(&S::ge, GE, a);
}
Ptr prim_precision(Args a) { return set_control(sv::PRECISION, a[0], 1); }
Ptr prim_underflow(Args a) { return set_control(sv::UNDERFLOW, a[0], 0); }

constexpr Primitive kTable[] = {
    {"PRECISION", prim_precision},
    {"UNDERFLOW", prim_underflow},
    {"NUMERATOR", prim_numerator},
    {"DENOMINATOR", prim_denominator},
    {"+", prim_plus},
    {"-", prim_minus},
    {"*", prim_times},
    {"/", prim_divide},
    {"MIN", prim_min},
    {"MAX", prim_max},
    {"GCD", prim_gcd},
    {"LCM", prim_lcm},
    {"LOGIOR", prim_logior},
    {"LOGXOR", prim_logxor},
    {"LOGAND", prim_logand},
    {"FLOOR", prim_floor},
    {"CEILING", prim_ceiling},
    {"TRUNCATE", prim_truncate},
    {"ROUND", prim_round},
    {"MOD", prim_mod},
    {"REM", prim_rem},
    {"DIVIDE", prim_divide_pair},
    {"SHIFT", prim_shift},
    {"ABS", prim_abs},
    {"ADD1", prim_add1},
    {"SUB1", prim_sub1},
    {"SIGNUM", prim_signum},
    {"LOGNOT", prim_lognot},
    {"INTEGER-LENGTH", prim_integer_length},
    {"=", prim_eq},
    {"/=", prim_ne},
    {"<", prim_lt},
    {">", prim_gt},
    {"<=", prim_le},
    {">=", prim_ge},
    {"+TRAP", prim_trap<&S::plus>},
    {"-TRAP", prim_trap<&S::minus>},
    {"*TRAP", prim_trap<&S::times>},
    {"/TRAP", prim_divide_trap},
    {"ABSTRAP", prim_trap<&S::abs>},
    {"GCDTRAP", prim_trap<&S::gcd>},
    {"LCMTRAP", prim_trap<&S::lcm>},
    {"NUMTRAP", prim_trap<&S::numerator>},
    {"DENTRAP", prim_trap<&S::denominator>},
};

}  // namespace

Ptr divide_step(Ptr x, Ptr y) { return step(kDivide, x, y); }

Ptr quick_answer(Quick op, Ptr x, Ptr y) {
  int32_t v;
  switch (op) {
    case Quick::Plus: return sum_now(x, y, false);
    case Quick::Minus: return sum_now(x, y, true);
    case Quick::Times: return product_now(x, y);
    case Quick::Rem: return remainder_now<Round::Truncate>(x, y);
    case Quick::Truncate: return quotient_now<Round::Truncate>(x, y);
    case Quick::Add1: return small_one(x, v) ? small_result_now(int64_t(v) + 1) : 0;
    case Quick::Sub1: return small_one(x, v) ? small_result_now(int64_t(v) - 1) : 0;
  }
  return 0;
}

Ptr quick_primitive(Quick op, Args a) {
  switch (op) {
    case Quick::Plus: return prim_plus(a);
    case Quick::Minus: return prim_minus(a);
    case Quick::Times: return prim_times(a);
    case Quick::Rem: return prim_rem(a);
    case Quick::Truncate: return prim_truncate(a);
    case Quick::Add1: return prim_add1(a);
    case Quick::Sub1: return prim_sub1(a);
  }
  return NIL;
}

}  // namespace seglisp::numbers

namespace seglisp {

const std::span<const Primitive> kNumberPrimitives{numbers::kTable};

Ptr arith_add(Ptr a, Ptr b) { return numbers::step(numbers::kPlus, a, b); }
Ptr arith_sub(Ptr a, Ptr b) { return numbers::step(numbers::kMinus, a, b); }

int compare_numbers(Ptr a, Ptr b) { return numbers::compare(a, b); }

bool numbers_eql(Ptr a, Ptr b) {
  if (a == b) return true;
  if (!is_number(a) || !is_number(b) || number_tag(a) != number_tag(b)) return false;
  if (is_small_int(a)) return false;  // single-word integers are unique
  return numbers::compare(a, b) == 0;
}

}  // namespace seglisp

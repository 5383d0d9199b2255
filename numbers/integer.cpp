// Integer operations on sign and magnitude (see integer.h).
#include "numbers/integer.h"

#include <algorithm>

namespace seglisp::numbers {

Int Int::from_i64(int64_t v) {
  // Negating after the conversion to unsigned keeps INT64_MIN defined: it yields 2^63, where a
  // signed negation would overflow.
  uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return Int(v < 0, mag_from_u64(m));
}

bool Int::fits_i64(int64_t& out) const {
  uint64_t m;
  // Values are accepted only from -(2^63-1) to 2^63-1, so the negation below cannot overflow;
  // -2^63 is refused too. On refusal out is left unwritten.
  if (!mag_to_u64(mag, m) || m > uint64_t(INT64_MAX)) return false;
  out = neg ? -int64_t(m) : int64_t(m);
  return true;
}

Int int_negate(Int a) {
  // The sign is set directly here, past the constructor that clears it for an empty magnitude, so
  // zero has to be skipped.
  if (!a.is_zero()) a.neg = !a.neg;
  return a;
}

Int int_abs(Int a) {
  a.neg = false;
  return a;
}

// Equal signs add magnitudes, different signs subtract the smaller from the larger; the
// sign flips when the second magnitude was the larger.
static Int signed_sum(bool an, const Mag& am, bool bn, const Mag& bm) {
  if (an == bn) return Int(an, mag_add(am, bm));
  int c = mag_compare(am, bm);
  if (c == 0) return Int();
  if (c > 0) return Int(an, mag_sub(am, bm));
  return Int(bn, mag_sub(bm, am));
}

Int int_add(const Int& a, const Int& b) { return signed_sum(a.neg, a.mag, b.neg, b.mag); }
Int int_sub(const Int& a, const Int& b) {
  // Subtraction adds b with its sign flipped: 5 - 7 becomes 5 + -7, the second magnitude is
  // larger, and the result is -2.
  return signed_sum(a.neg, a.mag, !b.neg && !b.is_zero(), b.mag);
}

Int int_mul(const Int& a, const Int& b) {
  if (a.is_one()) return b;
  if (b.is_one()) return a;
  if (a.mag.size() == 1 && b.mag.size() >= 1) {
    Mag m = b.mag;
    mag_mul_word(m, a.mag[0]);
    return Int(a.neg != b.neg, std::move(m));
  }
  if (b.mag.size() == 1) {
    Mag m = a.mag;
    mag_mul_word(m, b.mag[0]);
    return Int(a.neg != b.neg, std::move(m));
  }
  return Int(a.neg != b.neg, mag_mul(a.mag, b.mag));
}

int int_compare(const Int& a, const Int& b) {
  if (a.neg != b.neg) return a.neg ? -1 : 1;
  int c = mag_compare(a.mag, b.mag);
  return a.neg ? -c : c;
}

Int int_quotient(const Int& a, const Int& b, Round mode) {
  Mag q, r;
  mag_divmod(a.mag, b.mag, q, r);
  // Taken from the operands because a truncated quotient of zero carries no sign: -1 / 2 with
  // Floor has an empty q, yet must become -1.
  bool qneg = a.neg != b.neg;
  bool up = false;
  if (!r.empty()) {
    switch (mode) {
      case Round::Truncate: break;
      // Rounding acts on the magnitude, so going down means growing a negative quotient: -7 / 2
      // truncates to 3 and becomes -4.
      case Round::Floor: up = qneg; break;
      case Round::Ceiling: up = !qneg; break;
      case Round::Nearest: {
        int c = mag_compare(mag_shift_left(r, 1), b.mag);
        // An exact half goes to the even quotient: 5 / 2 stays 2, 7 / 2 becomes 4, and an empty q
        // counts as even, so 1 / 2 gives 0.
        up = c > 0 || (c == 0 && !q.empty() && (q[0] & 1));
        break;
      }
    }
  }
  if (up) mag_add_word(q, 1);
  return Int(qneg, std::move(q));
}

void int_divide(const Int& a, const Int& b, Int& q, Int& r) {
  Mag qm, rm;
  mag_divmod(a.mag, b.mag, qm, rm);
  q = Int(a.neg != b.neg, std::move(qm));
  // The sign of a is read after q has been written, so q must not be the same object as a.
  r = Int(a.neg, std::move(rm));
}

Int int_rem(const Int& a, const Int& b) {
  Mag q, r;
  mag_divmod(a.mag, b.mag, q, r);
  return Int(a.neg, std::move(r));
}

Int int_mod(const Int& a, const Int& b) {
  Mag q, r;
  mag_divmod(a.mag, b.mag, q, r);
  if (r.empty()) return Int();
  // With r between 1 and |b| - 1 the difference is never zero: -7 mod 3 has r = 1 and gives 2, 7
  // mod -3 gives -2.
  if (a.neg != b.neg) r = mag_sub(b.mag, r);
  return Int(b.neg, std::move(r));
}

Int int_gcd(const Int& a, const Int& b) { return Int(false, mag_gcd(a.mag, b.mag)); }

Int int_lcm(const Int& a, const Int& b) {
  if (a.is_zero() || b.is_zero()) return Int();
  Int g = int_gcd(a, b);
  // The gcd divides a exactly, and dividing before multiplying keeps the intermediate small: for 4
  // and 6, 4 / 2 * 6 = 12.
  return int_abs(int_mul(int_quotient(a, g, Round::Truncate), b));
}

// Two's complement words of a over `len` words (len covers the magnitude plus one word,
// so the sign extension is visible).
static Mag twos(const Int& a, size_t len) {
  Mag w = a.mag;
  w.resize(len, 0);
  if (a.neg) {
    uint32_t carry = 1;
    for (auto& d : w) {
      uint32_t s = uint32_t(uint16_t(~d)) + carry;
      d = uint16_t(s);
      carry = s >> 16;
    }
  }
  return w;
}

Int int_logic(const Int& a, const Int& b, Logic op) {
  size_t len = std::max(a.mag.size(), b.mag.size()) + 1;
  Mag x = twos(a, len), y = twos(b, len);
  auto apply = [op](uint16_t p, uint16_t q) -> uint16_t {
    switch (op) {
      case Logic::And: return p & q;
      case Logic::Ior: return p | q;
      case Logic::Xor: return p ^ q;
    }
    return 0;
  };
  // The operator applied to the sign bits gives the result's sign, which decides whether the words
  // are converted back.
  bool neg = apply(a.neg ? 1 : 0, b.neg ? 1 : 0) & 1;
  Mag r(len);
  for (size_t i = 0; i < len; ++i) r[i] = apply(x[i], y[i]);
  if (neg) {
    // Back to a magnitude: complement and add one, with a carry word when it carries out.
    uint32_t carry = 1;
    for (auto& d : r) {
      uint32_t s = uint32_t(uint16_t(~d)) + carry;
      d = uint16_t(s);
      carry = s >> 16;
    }
    if (carry) r.push_back(1);
  }
  strip(r);
  return Int(neg, std::move(r));
}

// -1 is all ones at whatever width is used, so the exclusive or flips each bit: 5 gives -6.
Int int_lognot(const Int& a) { return int_logic(a, Int::from_i64(-1), Logic::Xor); }

Int int_shift(const Int& a, int32_t count) {
  if (count >= 0) return Int(a.neg, mag_shift_left(a.mag, unsigned(count)));
  // Widened before negation, since -2^31 has no positive counterpart in 32 bits.
  return Int(a.neg, mag_shift_right(a.mag, unsigned(-int64_t(count))));
}

Int int_integer_length(const Int& a) { return Int(false, mag_from_u64(mag_bit_length(a.mag))); }

int int_signum(const Int& a) { return a.is_zero() ? 0 : a.neg ? -1 : 1; }

std::string int_text(const Int& a, unsigned radix) {
  std::string digits = mag_text(a.mag, radix);
  // Zero arrives as "0", so there is a first character to test; 255 in radix 16 gives 0FF, and
  // -255 gives -0FF.
  if (digits[0] > '9') digits.insert(digits.begin(), '0');
  return a.neg ? "-" + digits : digits;
}

}  // namespace seglisp::numbers

// Rational values: cancelling arithmetic, underflow and the approximate mode.
#include <gtest/gtest.h>

#include "numbers/rational.h"

using namespace seglisp::numbers;

namespace {

Int I(int64_t v) { return Int::from_i64(v); }
// An integer prints without its denominator, so an expected "2" also checks that is_integer holds
// for the result.
std::string text(const Q& q) {
  return q.is_integer() ? int_text(q.n, 10) : int_text(q.n, 10) + "/" + int_text(q.d, 10);
}
// reduce works in place on a and b, so R(2, 4) holds 1/2.
Q R(int64_t n, int64_t d) {
  Int a = I(n), b = I(d);
  reduce(a, b);
  return Q(a, b);
}
// n/d shaped under the given controls (n/d reduced first, as division does).
std::string shaped(const Int& n, const Int& d, RatioMode mode) {
  // Copies, because reduce changes its arguments and n and d are const.
  Int a = n, b = d;
  reduce(a, b);
  return text(shape_ratio(a, b, mode));
}
std::string shaped(int64_t n, int64_t d, RatioMode mode) { return shaped(I(n), I(d), mode); }

// The fields are the precision in words, the underflow limit (0 turns it off) and the exact flag,
// which overrides the precision: kExact leaves 1/100000 alone despite its precision of 1.
const RatioMode kExact{1, 0, true};
RatioMode approx(unsigned p) { return RatioMode{p, 0, false}; }

}  // namespace

TEST(NumbersRational, arithmetic_gives_lowest_terms_and_integers_where_exact) {
  EXPECT_EQ(text(q_div(Q(I(6)), Q(I(3)))), "2");
  EXPECT_EQ(text(q_div(Q(I(6)), Q(I(4)))), "3/2");
  // The sign moves to the numerator and the denominator stays positive.
  EXPECT_EQ(text(q_div(Q(I(3)), Q(I(-6)))), "-1/2");
  EXPECT_EQ(text(q_add(R(1, 3), R(2, 3))), "1");
  EXPECT_EQ(text(q_add(R(1, 6), R(1, 3))), "1/2");
  EXPECT_EQ(text(q_add(R(5, 12), R(1, 12))), "1/2");    // the second gcd step
  EXPECT_EQ(text(q_add(R(7, 30), R(-1, 15))), "1/6");
  EXPECT_EQ(text(q_sub(R(1, 2), R(1, 2))), "0");
  EXPECT_EQ(text(q_mul(R(2, 3), R(3, 2))), "1");
  EXPECT_EQ(text(q_mul(Q(I(-4)), R(3, 10))), "-6/5");
  EXPECT_EQ(text(q_div(Q(I(4)), R(-6, 5))), "-10/3");
  EXPECT_EQ(text(q_div(R(9, 4), R(3, 8))), "6");
  EXPECT_EQ(text(q_div(R(9, 4), Q(I(-6)))), "-3/8");
}

TEST(NumbersRational, quotients_remainders_gcd_and_order_of_ratios) {
  EXPECT_EQ(int_text(q_quotient(R(7, 2), Q(I(1)), Round::Floor), 10), "3");
  EXPECT_EQ(int_text(q_quotient(R(-7, 2), Q(I(1)), Round::Floor), 10), "-4");
  EXPECT_EQ(int_text(q_quotient(R(5, 2), Q(I(1)), Round::Nearest), 10), "2");
  EXPECT_EQ(int_text(q_quotient(R(7, 2), Q(I(1)), Round::Nearest), 10), "4");
  EXPECT_EQ(text(q_remainder(R(7, 2), Q(I(1)), Round::Floor)), "1/2");
  // The remainder follows the rounding of the quotient: Floor gives -7/2 + 4 = 1/2, Truncate gives
  // -7/2 + 3 = -1/2.
  EXPECT_EQ(text(q_remainder(R(-7, 2), Q(I(1)), Round::Floor)), "1/2");
  EXPECT_EQ(text(q_remainder(R(-7, 2), Q(I(1)), Round::Truncate)), "-1/2");
  // Over the common denominator 6 these are 3/6 and 2/6, so the gcd is 1/6 and the lcm 6/6 = 1.
  EXPECT_EQ(text(q_gcd(R(1, 2), R(1, 3))), "1/6");
  EXPECT_EQ(text(q_lcm(R(1, 2), R(1, 3))), "1");
  EXPECT_EQ(text(q_gcd(Q(I(4)), R(2, 3))), "2/3");
  EXPECT_EQ(text(q_lcm(Q(I(4)), R(2, 3))), "4");
  EXPECT_EQ(q_compare(R(1, 2), R(2, 4)), 0);
  EXPECT_LT(q_compare(R(1, 3), R(1, 2)), 0);
  EXPECT_LT(q_compare(R(-1, 2), R(-1, 3)), 0);
  EXPECT_GT(q_compare(Q(I(1)), R(-1, 3)), 0);
}

TEST(NumbersRational, approximate_mode_keeps_the_last_convergent_that_fits) {
  EXPECT_EQ(shaped(1, 100000, kExact), "1/100000");
  // 100000 takes two words, so 3/100000 needs three where precision 1 allows two. Its convergents
  // are 0, 1/33333 and 3/100000, and the middle one is the last to fit.
  EXPECT_EQ(shaped(3, 100000, approx(1)), "1/33333");
  // Only 0 comes before 1/100000 in its expansion, so the ratio is kept although it takes three
  // words, rather than becoming zero.
  EXPECT_EQ(shaped(1, 100000, approx(1)), "1/100000");   // fallback 1/q
  // The convergents run 1/21845, 1/21846, 3/65537; 65537 needs a second word, so the search stops
  // at 1/21846.
  EXPECT_EQ(shaped(3, 65537, approx(1)), "1/21846");
  EXPECT_EQ(shaped(-3, 65537, approx(1)), "-1/21846");
  // Even the first convergent, 123456/1, takes three words, so the integer part is returned
  // whatever its size.
  EXPECT_EQ(shaped(123456789, 1000, approx(1)), "123456");   // integer part, truncated
  EXPECT_EQ(shaped(-123456789, 1000, approx(1)), "-123456");
  EXPECT_EQ(shaped(100000, 3, approx(1)), "33333");
  EXPECT_EQ(shaped(0, 7, approx(1)), "0");
  EXPECT_EQ(shaped(9, 7, RatioMode{0, 0, false}), "9/7");   // precision 0: exact
}

TEST(NumbersRational, approximate_mode_bounds_the_size_at_precision_plus_one_words) {
  // pi to 40 digits over 10^40: every result takes at most P + 1 words and is the best
  // convergent, so it is close to the exact value.
  Int n = I(1), d = I(1);
  // n starts at 1, so the 41 digits leave it at 10^41 plus the digits. d grows for each digit but
  // the last and ends at 10^40, so ten times d is the leading 1 to remove.
  for (const char* s = "31415926535897932384626433832795028841971"; *s; ++s) {
    n = int_add(int_mul(n, I(10)), I(*s - '0'));
    if (s[1]) d = int_mul(d, I(10));
  }
  n = int_sub(n, int_mul(d, I(10)));  // drop the leading 1
  for (unsigned p = 1; p <= 6; ++p) {
    // Fresh copies on each pass, since reduce would otherwise change the n and d that the later
    // precisions start from.
    Int a = n, b = d;
    reduce(a, b);
    Q q = shape_ratio(a, b, approx(p));
    EXPECT_LE(q.n.size() + q.d.size(), p + 1) << p;
    // |n/d - q| < 1/q.d^2 for a convergent.
    Q err = q_abs(q_sub(Q(a, b), q));
    EXPECT_LT(q_compare(err, Q(I(1), int_mul(q.d, q.d))), 0) << p;
  }
  EXPECT_EQ(shaped(355, 113, approx(1)), "355/113");
  Int a = I(65535), b = int_sub(int_mul(I(65536), I(65536)), I(3));
  EXPECT_EQ(shaped(a, b, approx(2)), int_text(a, 10) + "/" + int_text(b, 10));  // 3 words fit
}

TEST(NumbersRational, underflow_makes_tiny_ratios_zero) {
  RatioMode u1{1, 1, true};
  EXPECT_EQ(shaped(1, 65536, u1), "0");
  EXPECT_EQ(shaped(3, 65537, u1), "3/65537");
  // Reduction comes first: 1/32768 is what gets tested, and 1 * 65536 > 32768 keeps it.
  EXPECT_EQ(shaped(2, 65536, u1), "1/32768");
  EXPECT_EQ(shaped(-1, 65536, u1), "0");
  EXPECT_EQ(shaped(1, int64_t(1) << 33, u1), "0");
  EXPECT_EQ(shaped(65536, int64_t(1) << 32, u1), "0");          // 65536 * 65536 <= 2^32
  // Just above the limit: 65537 * 65536 = 4295032832 is more than the denominator 4294967297.
  EXPECT_EQ(shaped(65537, (int64_t(1) << 32) + 1, u1), "65537/4294967297");
  // The same ratio that a limit of 1 turned into zero above survives a limit of 3, so a larger
  // limit lets smaller ratios through.
  EXPECT_EQ(shaped(1, int64_t(1) << 33, RatioMode{1, 3, true}), "1/8589934592");
}

// Magnitude kernels and integer operations, as plain values.
#include <gtest/gtest.h>

#include <random>

#include "numbers/integer.h"
#include "numbers/magnitude.h"

using namespace seglisp::numbers;

namespace {

using u128 = unsigned __int128;

// Words go in low first, as the kernels store them, and the loop stops once nothing is left. So
// the top word is nonzero and zero becomes an empty Mag: 65536 gives {0, 1}.
Mag mag128(u128 v) {
  Mag m;
  while (v) { m.push_back(uint16_t(v)); v >>= 16; }
  return m;
}
// Reads from the top word down, undoing mag128. A magnitude longer than eight words would lose its
// high words in the shift, so operands here stay within 128 bits.
u128 val128(const Mag& m) {
  u128 v = 0;
  for (size_t i = m.size(); i-- > 0;) v = (v << 16) | m[i];
  return v;
}
Int I(int64_t v) { return Int::from_i64(v); }
Int pow2(unsigned k) { return Int(false, mag_shift_left(Mag{1}, k)); }
std::string dec(const Int& a) { return int_text(a, 10); }

void expect_divides(u128 a, u128 b, u128 q, u128 r) {
  Mag qm, rm;
  mag_divmod(mag128(a), mag128(b), qm, rm);
  EXPECT_EQ(val128(qm), q);
  EXPECT_EQ(val128(rm), r);
  // val128 reads {5, 0} and {5} as the same number, so a stray zero top word has to be checked for
  // separately.
  EXPECT_TRUE(qm.empty() || qm.back() != 0);
  EXPECT_TRUE(rm.empty() || rm.back() != 0);
}

}  // namespace

TEST(NumbersMagnitude, carries_into_a_new_top_word_and_strips_it_again) {
  Mag m = mag_add(Mag{0xFFFF}, Mag{1});
  EXPECT_EQ(m, (Mag{0, 1}));
  EXPECT_EQ(mag_sub(m, Mag{1}), Mag{0xFFFF});
  EXPECT_TRUE(mag_sub(Mag{5}, Mag{5}).empty());
  EXPECT_EQ(mag_mul(Mag{0xFFFF, 0xFFFF}, Mag{0xFFFF, 0xFFFF}), mag128(u128(0xFFFFFFFFu) * 0xFFFFFFFFu));
}

TEST(NumbersMagnitude, long_division_matches_its_worked_cases) {
  const u128 p32 = u128(1) << 32, p48 = u128(1) << 48;
  expect_divides(p32, 65537, 65535, 1);
  // The arithmetic decides: 2^48 - 1 = 65536 (2^32 - 1) + 65535.
  expect_divides(p48 - 1, p32 - 1, 65536, 65535);
  // A dividend below the divisor gives an empty quotient and comes back whole as the remainder.
  expect_divides(12345, u128(1) << 40, 0, 12345);
  // Divisor top words that need the add-back step and the 0xFFFF estimate.
  expect_divides((u128(1) << 96) - 1, (u128(0x8000) << 32) | 1, ((u128(1) << 96) - 1) / ((u128(0x8000) << 32) | 1),
                 ((u128(1) << 96) - 1) % ((u128(0x8000) << 32) | 1));
}

TEST(NumbersMagnitude, long_division_agrees_with_machine_arithmetic_on_random_operands) {
  // The fixed seed draws the same operands on every run, so a failing pair can be reproduced.
  std::mt19937_64 rng(5);
  // Words drawn from a few extreme values exercise the correction paths.
  const uint16_t pick[] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
  for (int i = 0; i < 20000; ++i) {
    // About two words in three come from pick, the rest are uniform; the word drawn first ends up
    // on top.
    auto gen = [&](int words) {
      u128 v = 0;
      for (int k = 0; k < words; ++k)
        v = (v << 16) | (rng() % 3 ? pick[rng() % 6] : uint16_t(rng()));
      return v;
    };
    u128 a = gen(1 + int(rng() % 8)), b = gen(2 + int(rng() % 6));
    // The upper words drawn may all be zero. Adding 65536 keeps the divisor at two words or more
    // and also keeps the machine division below from dividing by zero.
    if (b < 65536) b += 65536;
    expect_divides(a, b, a / b, a % b);
  }
}

TEST(NumbersInteger, rounding_modes_and_remainders_follow_the_sign_rules) {
  // Nearest sends ties to the even neighbour: 5/2 = 2.5 gives 2, while 7/2 = 3.5 gives 4.
  struct Case { int64_t a, b; Round mode; int64_t q; } cases[] = {
      {-7, 2, Round::Truncate, -3}, {-7, 2, Round::Floor, -4}, {7, 2, Round::Ceiling, 4},
      {5, 2, Round::Nearest, 2},    {7, 2, Round::Nearest, 4}, {-5, 2, Round::Nearest, -2},
      {7, -2, Round::Floor, -4},    {-7, -2, Round::Ceiling, 4}, {6, 4, Round::Nearest, 2},
  };
  for (auto& c : cases) EXPECT_EQ(dec(int_quotient(I(c.a), I(c.b), c.mode)), std::to_string(c.q)) << c.a << "/" << c.b;
  // int_mod pairs with the floored quotient and int_rem with the truncated one: -7 = -4 * 2 + 1,
  // but -7 = -3 * 2 - 1.
  EXPECT_EQ(dec(int_mod(I(-7), I(2))), "1");
  EXPECT_EQ(dec(int_rem(I(-7), I(2))), "-1");
  EXPECT_EQ(dec(int_mod(I(7), I(-2))), "-1");
  Int q, r;
  int_divide(I(-7), I(2), q, r);
  EXPECT_EQ(dec(q) + " " + dec(r), "-3 -1");
  // A dividend shorter than the divisor still rounds away from zero where asked.
  EXPECT_EQ(dec(int_quotient(I(-1), pow2(40), Round::Floor)), "-1");
  EXPECT_EQ(dec(int_quotient(I(1), pow2(40), Round::Ceiling)), "1");
  // An exact half goes to the even 0; one unit more in the dividend, as in the next check, tips it
  // to 1.
  EXPECT_EQ(dec(int_quotient(pow2(40), pow2(41), Round::Nearest)), "0");
  EXPECT_EQ(dec(int_quotient(int_add(pow2(40), I(1)), pow2(41), Round::Nearest)), "1");
  // The exact quotient lies just above -2^20, so truncation would give -1048575 and Floor must
  // step one further down.
  EXPECT_EQ(dec(int_quotient(int_negate(pow2(70)), int_add(pow2(50), I(3)), Round::Floor)), "-1048576");
}

TEST(NumbersInteger, gcd_lcm_logic_shift_and_length) {
  EXPECT_EQ(dec(int_gcd(I(12), I(-18))), "6");
  EXPECT_EQ(dec(int_lcm(I(4), I(-6))), "12");
  EXPECT_EQ(dec(int_gcd(pow2(40), int_mul(pow2(20), I(3)))), dec(pow2(20)));
  EXPECT_EQ(dec(int_gcd(int_mul(pow2(33), I(3 * 7)), int_mul(pow2(35), I(7 * 11)))), dec(int_mul(pow2(33), I(7))));
  EXPECT_EQ(dec(int_gcd(I(0), I(-5))), "5");
  // Negative operands act as two's complement with endless sign bits: -1 Xor 65535 clears the low
  // 16 bits and leaves -65536.
  struct L { int64_t a, b; Logic op; int64_t r; } logic[] = {
      {-2, 7, Logic::And, 6}, {-4, 1, Logic::Ior, -3}, {-1, 65535, Logic::Xor, -65536},
      {-1, -1, Logic::Xor, 0}, {-65536, -1, Logic::And, -65536}, {-65536, 65535, Logic::Ior, -1},
  };
  for (auto& c : logic) EXPECT_EQ(dec(int_logic(I(c.a), I(c.b), c.op)), std::to_string(c.r));
  EXPECT_EQ(dec(int_logic(I(-1), pow2(80), Logic::And)), dec(pow2(80)));
  EXPECT_EQ(dec(int_lognot(I(0))), "-1");
  EXPECT_EQ(dec(int_shift(I(1), 16)), "65536");
  // A right shift drops bits of the magnitude and keeps the sign, so 5 >> 1 = 2 gives -2, where a
  // two's complement shift would give -3.
  EXPECT_EQ(dec(int_shift(I(-5), -1)), "-2");
  EXPECT_EQ(dec(int_shift(I(1), -1)), "0");
  EXPECT_EQ(dec(int_shift(pow2(40), -41)), "0");
  // The length counts bits of the magnitude, hence 9 for -256.
  for (auto [v, n] : {std::pair<int64_t, int>{0, 0}, {255, 8}, {-256, 9}, {65536, 17}})
    EXPECT_EQ(dec(int_integer_length(I(v))), std::to_string(n));
}

TEST(NumbersInteger, text_in_bases_puts_a_zero_before_a_leading_letter) {
  EXPECT_EQ(int_text(I(255), 16), "0FF");
  EXPECT_EQ(int_text(I(-255), 16), "-0FF");
  EXPECT_EQ(int_text(I(16), 16), "10");
  EXPECT_EQ(int_text(I(0), 2), "0");
  EXPECT_EQ(int_text(int_sub(pow2(64), I(1)), 10), "18446744073709551615");
  EXPECT_EQ(int_text(pow2(64), 2), "1" + std::string(64, '0'));
  EXPECT_EQ(int_text(I(35), 36), "0Z");
}

// Number objects in the heap: layout of multi-word integers, uniqueness of single-word
// integers, no allocation by single-word arithmetic, and the number syntax.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "memory/core/primitive.h"
#include "numbers/numbers_internal.h"

using namespace seglisp;

namespace {

class NumberObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { cold_start(); }
  // The entries of non-negative magnitude m in its chain (bucket m mod 512).
  static std::vector<Ptr> chained(uint16_t m) {
    std::vector<Ptr> found;
    for (Ptr n = code_word(uint16_t(2 * (m % 512))); n > 1; n = Ptr(pname_offset(n) - 1))
      if (fcell(n) == m && number_tag(n) == tag::BASE) found.push_back(n);
    return found;
  }
  static uint16_t digit(Ptr n, unsigned i) {
    return load16(g_seg.digits + uint16_t(pname_offset(n) - 2 * i));
  }
  static std::string text(Ptr n) {
    std::string s;
    number_text(n, 10, s);
    return s;
  }
  // The bytes a number prefix takes and the number's text.
  static std::pair<size_t, std::string> prefix(const char* s, unsigned base, bool ratios = true) {
    Ptr n = 0;
    size_t used = read_number_prefix(reinterpret_cast<const uint8_t*>(s), std::strlen(s), base, ratios, &n);
    return {used, used ? text(n) : ""};
  }
};

TEST_F(NumberObjectsTest, a_multi_word_integer_claims_its_digit_words_below_the_number_space_pointer) {
  uint16_t before = sysvar(sv::NUM_SPACE_PTR);
  Protect keep(make_int(65535));
  keep.set(0, arith_add(keep[0], one()));
  Ptr big = keep[0];
  EXPECT_EQ(number_tag(big), 0x104);
  EXPECT_EQ(car(big), big);
  EXPECT_EQ(fcell(big), 2);
  EXPECT_EQ(pname_offset(big), before);
  EXPECT_EQ(digit(big, 0), 0);
  EXPECT_EQ(digit(big, 1), 1);
  EXPECT_EQ(sysvar(sv::NUM_SPACE_PTR), before - 4);
  // Back below 65536 the result is the unique single-word object again.
  Protect small(arith_sub(keep[0], one()));
  EXPECT_EQ(small[0], make_int(65535));
  EXPECT_EQ(arith_sub(keep[0], keep[0]), zero());
  Ptr neg = make_int(-(int64_t(1) << 40));
  EXPECT_EQ(number_tag(neg), 0x106);
  EXPECT_EQ(fcell(neg), 3);
  EXPECT_EQ(text(neg), "-1099511627776");
}

TEST_F(NumberObjectsTest, single_word_integers_are_unique_and_chained_by_bucket) {
  EXPECT_EQ(code_word(0), zero());
  EXPECT_EQ(code_word(2), one());
  EXPECT_EQ(fcell(zero()), 0);
  EXPECT_EQ(number_tag(zero()), 0x100);
  // Kept on the argument stack: any allocation may collect and move numbers.
  Protect n(NIL, NIL, NIL);
  n.set(0, make_int(-1));
  n.set(1, make_int(-10));
  n.set(2, make_int(512));
  EXPECT_EQ(code_word(2 * 510), n[0]);
  EXPECT_EQ(code_word(2 * 501), n[1]);
  EXPECT_EQ(pname_offset(zero()), n[2] + 1);  // appended after 0 in bucket 0
  EXPECT_EQ(pname_offset(n[2]), 1);
  EXPECT_EQ(make_int(512), n[2]);
  EXPECT_EQ(make_int(-1), n[0]);
  EXPECT_EQ(arith_sub(zero(), n[0]), one());
}

// Sums, differences and products around the 16-, 64- and 128-bit boundaries have exactly
// the digit words of their value: the word count of the magnitude, no zero word on top,
// and the unique single-word object when the value fits in one word.
TEST_F(NumberObjectsTest, results_across_word_and_limb_boundaries_have_exact_digit_words) {
  using u128 = unsigned __int128;
  auto make = [](u128 v, bool neg) {
    numbers::Mag m;
    for (; v != 0; v >>= 16) m.push_back(uint16_t(v));
    return numbers::make_integer(numbers::Int(neg, m));
  };
  const u128 k64 = u128(1) << 64;
  struct Case { u128 a; bool an; char op; u128 b; bool bn; u128 r; bool rn; } cases[] = {
      {k64 - 1, false, '+', 1, false, k64, false},
      {k64, false, '-', 1, false, k64 - 1, false},
      {k64, true, '+', 1, false, k64 - 1, true},
      {k64 + 5, false, '-', k64, false, 5, false},
      {65536, false, '-', 1, false, 65535, false},
      {k64 + 1, false, '-', k64 + 1, false, 0, false},
      {3, false, '-', k64, false, k64 - 3, true},
      {u128(1) << 48, false, '*', 65535, false, (u128(1) << 48) * 65535, false},
      {(u128(1) << 112) - 1, false, '*', 65535, true, ((u128(1) << 112) - 1) * 65535, true},
      {(u128(1) << 80) + 3, true, '*', 2, true, (u128(1) << 81) + 6, false},
      {k64 - 1, false, '*', k64 - 1, false, (k64 - 1) * (k64 - 1), false},
      {(u128(1) << 100) + 7, true, '*', (u128(1) << 20) + 1, false,
       ((u128(1) << 100) + 7) * ((u128(1) << 20) + 1), true},
  };
  for (const Case& c : cases) {
    const char name[2] = {c.op, 0};
    PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
    const uint16_t base = g_stk.top;
    push(make(c.a, c.an));  // on the stack before the next one is made
    push(make(c.b, c.bn));
    Ptr r = fn(Args{base, 2});
    g_stk.top = base;
    unsigned words = 0;
    for (u128 v = c.r; v != 0; v >>= 16) ++words;
    SCOPED_TRACE(text(r));
    if (words <= 1) {
      EXPECT_EQ(r, small_int(uint16_t(c.r), c.rn));
      continue;
    }
    EXPECT_EQ(number_tag(r), c.rn ? 0x106 : 0x104);
    ASSERT_EQ(fcell(r), words);
    for (unsigned i = 0; i < words; ++i) EXPECT_EQ(digit(r, i), uint16_t(c.r >> (16 * i))) << i;
  }
}

TEST_F(NumberObjectsTest, single_word_arithmetic_allocates_nothing_when_the_result_exists) {
  Protect n(NIL, NIL, NIL, NIL);
  const int64_t values[] = {1234, -99, 1135, 1333};
  for (unsigned i = 0; i < 4; ++i) n.set(i, make_int(values[i]));
  Ptr bottom = number_bottom();
  uint16_t space = sysvar(sv::NUM_SPACE_PTR);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(arith_add(n[0], n[1]), n[2]);
    ASSERT_EQ(arith_sub(n[0], n[1]), n[3]);
    ASSERT_EQ(arith_sub(n[2], n[0]), n[1]);
  }
  EXPECT_EQ(number_bottom(), bottom);
  EXPECT_EQ(sysvar(sv::NUM_SPACE_PTR), space);
}

TEST_F(NumberObjectsTest, number_prefixes_end_where_the_syntax_ends) {
  struct Case { const char* in; unsigned base; bool ratios; size_t used; const char* value; } cases[] = {
      {"123", 10, true, 3, "123"},        {"-5X", 10, true, 2, "-5"},
      {"1/X", 10, true, 2, "1"},          {"1/-X", 10, true, 3, "1"},
      {"1/2", 10, false, 1, "1"},         {"1.5/2", 10, true, 3, "3/2"},
      {"0ff", 16, true, 1, "0"},          {"0FF", 16, true, 3, "255"},
      {"7.", 10, true, 2, "7"},           {"-0.0", 10, true, 4, "0"},
      {"1/2.5", 10, true, 5, "2/5"},      {"8", 8, true, 0, ""},
      {"-X", 10, true, 0, ""},            {"+1", 10, true, 0, ""},
      {"FF", 16, true, 0, ""},            {"99999999999999999999", 10, true, 20, "99999999999999999999"},
  };
  set_value(numbers::number_symbols().print_point, NIL);
  for (auto& c : cases) {
    auto [used, value] = prefix(c.in, c.base, c.ratios);
    EXPECT_EQ(used, c.used) << c.in;
    EXPECT_EQ(value, c.value) << c.in;
  }
  EXPECT_EQ(parse_number_token(reinterpret_cast<const uint8_t*>("1/X"), 3, 10), 0);
}

}  // namespace

namespace {

TEST_F(NumberObjectsTest, kept_numbers_survive_a_collection_that_compacts_the_number_space) {
  Protect keep(NIL, NIL, NIL);
  for (int round = 0; round < 3; ++round) {
    make_int(int64_t(1) << 50);  // garbage between the kept numbers
    keep.set(unsigned(round), make_int(-(int64_t(123456789) << (10 * round + 20))));
    make_int(int64_t(77) << 40);
  }
  Ptr r = numbers::make_ratio_object(numbers::Int::from_i64(-(int64_t(1) << 40)),
                                     numbers::Int::from_i64((int64_t(1) << 41) + 1));
  Protect kr(r);
  uint16_t space = sysvar(sv::NUM_SPACE_PTR);
  collect("test");
  if (!std::getenv("SEGLISP_GC_TORTURE")) {  // (torture has reclaimed the garbage already)
    EXPECT_GT(sysvar(sv::NUM_SPACE_PTR), space);  // the garbage digit words were reclaimed
  }
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(text(keep[unsigned(round)]), std::to_string(-(int64_t(123456789) << (10 * round + 20))));
  set_value(numbers::number_symbols().print_point, NIL);
  EXPECT_EQ(text(kr[0]), "-1099511627776/2199023255553");
  EXPECT_EQ(text(arith_add(keep[0], keep[1])),
            std::to_string(-(int64_t(123456789) << 20) - (int64_t(123456789) << 30)));
}

// The host-side index of the small-integer table is only a shortcut to the chains: after a
// collection reclaims a value and its slot holds another number, and after a fresh start,
// every value is still one object, the one its chain holds.
TEST_F(NumberObjectsTest, single_word_integers_stay_unique_across_collections_and_fresh_starts) {
  Protect keep(make_int(2000));
  collect("test");  // the first collection after the start resizes the spaces
  const Ptr slot = make_int(1001);  // garbage, named by the index
  collect("test");
  ASSERT_EQ(find_small_int(1001, false), 0);
  // New values until one of them takes the freed slot (a collection in between, as in
  // torture mode, may leave it elsewhere).
  bool reused = false;
  for (uint16_t v = 3000; v < 9000 && !reused; ++v) {
    make_int(v);
    reused = slot >= number_bottom() && slot < cons_boundary() && car(slot) == slot && fcell(slot) != 1001;
  }
  if (!std::getenv("SEGLISP_GC_TORTURE")) {
    EXPECT_TRUE(reused);
  }
  const Ptr n = make_int(1001);
  EXPECT_EQ(fcell(n), 1001);
  EXPECT_EQ(chained(1001), std::vector<Ptr>{n});
  EXPECT_EQ(make_int(2000), keep[0]);
  EXPECT_EQ(chained(2000), std::vector<Ptr>{keep[0]});
  cold_start();
  EXPECT_EQ(find_small_int(1001, false), 0);
  const Ptr again = make_int(1001);
  EXPECT_EQ(chained(1001), std::vector<Ptr>{again});
}

// A lookup that misses indexes its whole chain and lets later misses in that bucket answer
// "absent" without a walk, until a collection or a resize: values made, moved and
// dropped in between are each still one object, and one that is gone is not found.
TEST_F(NumberObjectsTest, a_complete_chain_answers_absent_values_until_numbers_move) {
  // Values of one bucket (7): positive ones and a negative one (511 - 1016 mod 512 = 7).
  Protect keep(NIL, NIL, NIL);
  keep.set(0, make_int(7 + 512));
  keep.set(1, make_int(7 + 1024));
  keep.set(2, make_int(-1016));
  collect("test");
  ASSERT_EQ(find_small_int(7 + 1536, false), 0);  // walks and completes bucket 7
  EXPECT_EQ(find_small_int(7 + 512, false), keep[0]);
  EXPECT_EQ(find_small_int(1016, true), keep[2]);
  const Ptr fresh = make_int(7 + 1536);  // added to the complete chain
  EXPECT_EQ(find_small_int(7 + 1536, false), fresh);
  EXPECT_EQ(chained(7 + 1536), std::vector<Ptr>{fresh});
  keep.set(1, fresh);
  make_int(7 + 2048);  // garbage
  for (int round = 0; round < 3; ++round) {
    collect("test");  // moves the kept ones, drops 7 + 2048 (and the old 7 + 1024)
    EXPECT_EQ(find_small_int(7 + 2048, false), 0);
    EXPECT_EQ(find_small_int(7 + 1024, false), 0);
    EXPECT_EQ(find_small_int(7 + 1536, false), keep[1]);
    EXPECT_EQ(make_int(7 + 512), keep[0]);
    EXPECT_EQ(make_int(-1016), keep[2]);
    EXPECT_EQ(chained(7 + 512), std::vector<Ptr>{keep[0]});
    const Ptr again = make_int(7 + 2048);
    EXPECT_EQ(make_int(7 + 2048), again);
    EXPECT_EQ(chained(7 + 2048), std::vector<Ptr>{again});
  }
  squeeze();
  expand();
  EXPECT_EQ(make_int(7 + 1536), keep[1]);
  EXPECT_EQ(chained(7 + 1536), std::vector<Ptr>{keep[1]});
}

}  // namespace

// Squeeze, sizing and expansion: code offsets and heap pointers held in condensed code, in
// function cells, in the macro table and on the machine stack follow every move.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "eval/eval.h"
#include "memory/collect_internal.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

// Builds small heaps, moves them by collection, resizing or kernel growth, and checks that the
// words referring to moved objects still lead to them. Each test starts from a cold start and one
// collection, and TearDown checks the heap once more. Objects needed after a move are held in
// Protect slots or looked up again by name, because a Ptr in a plain local does not follow a move.
// The sizing test instead sets limits and fractions in kernel words and checks the sizes that the
// calculation returns.
class ResizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Torture mode resizes at every allocation, which would move the heap between the steps these
    // tests choose.
    set_gc_torture(false);
    cold_start();
    collect("settle");
  }
  void TearDown() override { EXPECT_EQ(verify_heap(), ""); }

  // A definition-like run of code words at the code top:
  //   [0x105] [number | 1] [0x039B] [cons] [reference to its own start] [1]
  struct FakeCode {
    uint16_t start;
  };
  static FakeCode write_code(Ptr number, Ptr datum) {
    uint16_t at = sysvar(sv::CODE_TOP);
    const uint16_t words[] = {0x105, uint16_t(number | 1), kQuoteWord, datum, at, 1};
    for (unsigned i = 0; i < 6; ++i) set_code_word(uint16_t(at + 2 * i), words[i]);
    // The top stays on the closing word 1 at offset 10, not past it, so the next definition starts
    // by overwriting that word.
    set_sysvar(sv::CODE_TOP, uint16_t(at + 10));
    return {at};
  }
  static std::string text(Ptr n) {
    std::string s;
    number_text(n, 10, s);
    return s;
  }
};

TEST_F(ResizeTest, code_words_function_cells_and_machine_stack_follow_a_collection_and_resizes) {
  Ptr f = intern("CODED");
  Protect keep(f);
  uint16_t start;
  {
    // Protection ends with this block. From then on only the code words name the number and the
    // list, so the text checks below also show that a collection marks through code.
    Protect parts(make_int(123456), cons(make_int(42), NIL));
    start = write_code(parts[0], parts[1]).start;
  }
  set_fcell(keep[0], start);
  store16(g_seg.fcell + 0xFE, start);  // macro entry of character 0x7F
  mpush(uint16_t(start + 4));           // a running position inside the code
  for (int round = 0; round < 3; ++round) {
    // Garbage below the coded objects, so the collection moves them.
    make_int(999999);
    cons(T, T);
    collect("test");
    squeeze();
    expand();
    // Read afresh in each round, as start goes stale once the code moves; the other holders must
    // agree with this offset.
    uint16_t at = fcell(keep[0]);
    EXPECT_EQ(load16(g_seg.fcell + 0xFE), at);
    EXPECT_EQ(code_word(at), 0x105);
    EXPECT_EQ(code_word(uint16_t(at + 8)), at);
    EXPECT_EQ(load16(g_seg.code + g_stk.msp), uint16_t(at + 4));
    uint16_t num = code_word(uint16_t(at + 2));
    ASSERT_EQ(num & 1, 1);
    // Bit 0 is a flag in the code word and has to be cleared before the word serves as a pointer.
    EXPECT_EQ(text(uint16_t(num & ~1u)), "123456");
    Ptr datum = code_word(uint16_t(at + 6));
    ASSERT_TRUE(is_cons(datum));
    EXPECT_EQ(text(car(datum)), "42");
    EXPECT_GE(at, cons_boundary());
    EXPECT_EQ(verify_heap(), "");
  }
  mpop();
  store16(g_seg.fcell + 0xFE, 0);
}

TEST_F(ResizeTest, the_stack_reorganisation_leaves_the_full_stack_reserve) {
  EXPECT_TRUE(reorganize_for_stack());
  EXPECT_GE(stack_free_bytes(), int(kStackReserve));
  EXPECT_GE(sysvar(sv::CODE_START), cons_boundary());
}

TEST_F(ResizeTest, sizing_keeps_every_segment_in_memory_and_the_code_start_above_the_conses) {
  const gc::HeapSizes live = gc::squeezed_sizes_of_live_heap();
  struct Case {
    uint16_t fraction_gap, fraction_string;
    unsigned memory_kb;
  } cases[] = {{0x4000, 0x2000, 640}, {0xFFFF, 0, 640}, {0, 0xFFFF, 640},
               {0x8000, 0x7FFF, 640}, {0x4000, 0x2000, 200}, {0x1000, 0x1000, 128}};
  for (const Case& c : cases) {
    set_kernel_word(gc::kword::FRACTION_GAP, c.fraction_gap);
    set_kernel_word(gc::kword::FRACTION_STRING, c.fraction_string);
    // Limits count 16-byte paragraphs, 64 to the KB: 640 KB is 40960 paragraphs above the PSP.
    set_kernel_word(gc::kword::MEMORY_LIMIT, uint16_t(psp_paragraph() + c.memory_kb * 64));
    gc::SizingResult r;
    SCOPED_TRACE(c.memory_kb);
    if (!gc::compute_sizes(live, r)) {
      EXPECT_LT(c.memory_kb, 200u) << "only a small memory may refuse the heap";
      continue;
    }
    const gc::HeapSizes& s = r.sizes;
    int64_t total = int64_t(s.string_paras) + 2 * s.atom_paras + 2 * s.cons_paras;
    for (unsigned i = 0; i < s.code_spaces; ++i) total += s.code_paras[i];
    EXPECT_LE(int64_t(kernel_paragraph()) + s.kernel_paras + total, int64_t(gc::memory_top_paragraph()));
    EXPECT_LE(s.cons_paras, 0x1000);
    EXPECT_LE(s.string_paras, 0x2000);
    EXPECT_GE(s.atom_paras, live.atom_paras);
    EXPECT_GE(s.cons_paras - live.cons_paras, s.atom_paras - live.atom_paras);  // the CAR segment holds the wider gap too
    EXPECT_GE(r.code_gap_bytes, kStackReserve);
    // Condensed code starts at or above the new cons boundary.
    int64_t cb_sq = 16 * int64_t(live.atom_paras), cs_sq = cb_sq - 2 * int64_t(live.cons_boundary_words);
    // Put differently, the gap must cover the boundary's rise plus twice cons_boundary_words: atom
    // space growing by 10 paragraphs needs 160 bytes more.
    EXPECT_GE(cs_sq + r.code_gap_bytes, 16 * int64_t(s.atom_paras));
  }
  set_kernel_word(gc::kword::MEMORY_LIMIT, uint16_t(psp_paragraph() + 0x300));
  gc::SizingResult r;
  EXPECT_FALSE(gc::compute_sizes(live, r)) << "the heap cannot fit in 48 KB";
  set_kernel_word(gc::kword::MEMORY_LIMIT, 0);
}

TEST_F(ResizeTest, kernel_growth_moves_the_print_names_and_keeps_their_offsets) {
  Ptr a = intern("AFTER-GROWTH");
  Protect keep(a);
  set_value(a, T);
  uint16_t end = sysvar(sv::FILE_AREA_TOP), off = pname_offset(a);
  ASSERT_TRUE(grow_kernel(100, 0x480));
  // Growth is rounded up to whole paragraphs: 100 bytes become 7 * 16 = 112.
  EXPECT_EQ(sysvar(sv::FILE_AREA_TOP), end + 112);
  EXPECT_EQ(pname_offset(keep[0]), off);
  EXPECT_EQ(find_atom("AFTER-GROWTH"), keep[0]);
  EXPECT_FALSE(grow_kernel(0x10000 - end, 0));
  collect("test");
  EXPECT_EQ(find_atom("AFTER-GROWTH"), keep[0]);
}

TEST_F(ResizeTest, kernel_growth_past_a_full_string_space_moves_the_whole_heap_up) {
  // Long kept names fill most of the 64 KB that print names can use.
  std::string tail(240, 'x');
  for (int i = 0; i < 210; ++i) {
    Ptr a = intern("NAME-" + std::to_string(i) + tail);
    // The value keeps the atom, and so its name, through the collection; the names alone come to
    // 51970 bytes.
    set_value(a, T);
  }
  collect("test");
  uint32_t gap = gc::free_print_name_bytes();
  uint16_t reallocations = sysvar(sv::REALLOC_COUNT);
  uint16_t end = sysvar(sv::FILE_AREA_TOP);
  // A multiple of 16, so that no rounding is added and the new end is exactly end + bytes.
  unsigned bytes = std::min<unsigned>(0x4000, (0x10000 - end - 0x480 - 16) & ~15u);
  ASSERT_GT(bytes + 16, gap) << "the string space should be too full for the fast path";
  ASSERT_TRUE(grow_kernel(bytes, 0x480));
  EXPECT_GT(sysvar(sv::REALLOC_COUNT), reallocations);
  EXPECT_EQ(sysvar(sv::FILE_AREA_TOP), end + bytes);
  for (int i = 0; i < 210; i += 13) {
    Ptr a = find_atom("NAME-" + std::to_string(i) + tail);
    ASSERT_NE(a, 0) << i;
    EXPECT_EQ(value(a), T);
  }
}

}  // namespace

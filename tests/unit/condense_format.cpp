// The condensed-code format as the compiler writes it: exact words, sharing within a
// definition, the layout the extent rule relies on, malformed input, reclamation of
// replaced definitions and calls across code spaces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "eval/condensed.h"
#include "eval/eval.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

// These tests pin code offsets and compare words, so every collection must leave the
// code where it was: the torture mode (which resizes at every allocation) is held off
// here. The same definitions run under torture in the end-to-end tests.
class CondenseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_gc_torture(false);
    fresh_start();
  }
  void TearDown() override {
    const char* e = std::getenv("SEGLISP_GC_TORTURE");
    set_gc_torture(e && *e && std::string(e) != "0");
  }

  template <class... P>
  Ptr prim(const char* name, P... args) {
    PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
    EXPECT_NE(fn, nullptr) << name;
    uint16_t base = g_stk.top;
    (push(args), ...);
    Ptr r = fn(Args{base, uint16_t(sizeof...(P))});
    g_stk.top = base;
    return r;
  }
  Ptr read(const std::string& text) { return prim("READ-FROM-STRING", intern(text)); }
  Ptr eval_text(const std::string& text) { return eval(read(text)); }
  // EQUAL to the object the text reads as (x is kept across the reading).
  bool equal(Ptr x, const std::string& text) {
    Protect keep(x);
    Ptr y = read(text);
    return prim("EQUAL", keep[0], y) != NIL;
  }
  // Defines NAME by PUTD from the text of a lambda expression; returns the code offset.
  uint16_t define(const char* name, const std::string& lambda) {
    Ptr s = intern(name);
    Protect keep(s);
    Ptr def = read(lambda);
    EXPECT_EQ(putd(keep[0], def), keep[0]) << lambda;
    return fcell(keep[0]);
  }
  Ptr putd(Ptr s, Ptr def) { return prim("PUTD", s, def); }
  static uint16_t code_top() { return sysvar(sv::CODE_TOP); }
  static std::vector<uint16_t> words(uint16_t from, uint16_t to) {
    std::vector<uint16_t> w;
    for (uint32_t o = from; o < to; o += 2) w.push_back(code_word(uint16_t(o)));
    return w;
  }
  Ptr sym(const char* name) { return intern(name); }
};

TEST_F(CondenseTest, writes_the_definition_list_first_and_its_elements_last_to_first) {
  uint16_t v = define("ROUND/", "(LAMBDA (NMB1 NMB2 *EXACT-MODE*) (/ NMB1 NMB2))");
  uint16_t a = uint16_t(v + 12), b = uint16_t(v + 6);
  std::vector<uint16_t> expected = {
      kTypeLambda, a, b,                                        // the definition
      uint16_t(sym("/") + 1), sym("NMB1"), sym("NMB2"),         // b: (/ NMB1 NMB2)
      uint16_t(sym("NMB1") + 1), sym("NMB2"), sym("*EXACT-MODE*"),  // a: the lambda list
      1};
  EXPECT_EQ(words(v, uint16_t(v + 20)), expected);
  EXPECT_EQ(code_top(), uint16_t(v + 18));
  EXPECT_EQ(definition_end(0, v), code_top());
  EXPECT_TRUE(equal(prim("GETD", sym("ROUND/")), "(LAMBDA (NMB1 NMB2 *EXACT-MODE*) (/ NMB1 NMB2))"));
  EXPECT_EQ(prim("GETD", sym("ROUND/"), T), LAMBDA);
}

TEST_F(CondenseTest, quote_lists_hold_one_datum_and_equal_lists_are_shared) {
  uint16_t v = define("F", "(LAMBDA (X) (F (G X) 'D) (H (G X) 'D) '(A) '(A))");
  // Definition: 6 words + (F ..) 3 + (H ..) 3 + (G X) 2 + 'D 2 + two '(A) 2 + 2 + (X) 1.
  EXPECT_EQ(code_top(), uint16_t(v + 2 * 21));
  EXPECT_EQ(definition_end(0, v), code_top());
  // Every QUOTE list is the word 0x39B and the datum itself.
  unsigned quotes = 0;
  for (uint32_t o = v; o < code_top(); o += 2)
    if (code_word(uint16_t(o)) == kQuoteWord) ++quotes, o += 2;
  EXPECT_EQ(quotes, 3u);  // 'D once, '(A) twice: equal data are not the same datum
  EXPECT_TRUE(equal(prim("GETD", sym("F")), "(LAMBDA (X) (F (G X) 'D) (H (G X) 'D) '(A) '(A))"));
}

TEST_F(CondenseTest, the_extent_rule_finds_the_end_when_a_shared_list_comes_first) {
  // The first element of the body form is (G X), which the compiler meets first inside
  // the later element (K (G X)).
  const char* text = "(LAMBDA NIL ((G X) (K (G X)) (M (G X))) (N (P (Q R)) (Q R)))";
  uint16_t v = define("S", text);
  EXPECT_EQ(definition_end(0, v), code_top());
  EXPECT_TRUE(equal(prim("GETD", sym("S")), text));
  uint16_t w = define("S2", "(LAMBDA (Y) Y)");
  EXPECT_EQ(w, definition_end(0, v));
  EXPECT_EQ(definition_end(0, w), code_top());
}

// Lists longer than the rebuild reads at once, alone and inside others, come back whole.
TEST_F(CondenseTest, long_lists_round_trip) {
  for (unsigned n : {63u, 64u, 65u, 200u}) {
    std::string inner = "(F";
    for (unsigned i = 0; i < n; ++i) inner += " A" + std::to_string(i % 7) + (i % 5 == 0 ? " (G X)" : "");
    inner += ")";
    const std::string text = "(LAMBDA (X) " + inner + " (H " + inner + " '(1 2)))";
    define("LONG", text.c_str());
    EXPECT_TRUE(equal(prim("GETD", sym("LONG")), text.c_str())) << n;
  }
}

// Random bodies built from a few atoms and a pool of earlier lists, so that equal and
// identical sub-lists recur at every depth: each must come back EQUAL from GETD, end
// where the extent rule says, and be reclaimed when replaced.
TEST_F(CondenseTest, random_definitions_round_trip_and_keep_the_extent_rule) {
  std::mt19937 rng(4);
  const char* atoms[] = {"A", "B", "7", "NIL", "QUOTE", "LAMBDA"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> pool;
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    for (int k = 0; k < 12; ++k) {
      std::string l = "(";
      unsigned len = 1 + pick(4);
      for (unsigned i = 0; i < len; ++i) {
        if (i) l += " ";
        if (!pool.empty() && pick(4) < (i == 0 ? 3u : 2u)) l += pool[pick(unsigned(pool.size()))];
        else if (pick(6) == 0) l += "'(Q " + std::to_string(pick(3)) + ")";
        else l += atoms[pick(i == 0 ? 3 : 6)];  // QUOTE heads only the '(Q n) lists
      }
      pool.push_back(l + ")");
    }
    // With an atom as lambda list the extent rule follows the body's lists.
    std::string text = round % 2 ? "(LAMBDA (X)" : "(LAMBDA NIL";
    for (int k = 0; k < 3; ++k) text += " " + pool[pool.size() - 1 - pick(6)];
    text += ")";
    uint16_t top = code_top();
    uint16_t v = define("R", text);
    ASSERT_EQ(definition_end(0, v), code_top()) << text;
    ASSERT_TRUE(equal(prim("GETD", sym("R")), text)) << text;
    if (round > 0) {
      ASSERT_LE(code_top(), uint32_t(top) + (code_top() - v)) << text;
    }
  }
}

TEST_F(CondenseTest, malformed_definitions_are_refused_or_condensed_soundly) {
  Ptr f = sym("F");
  uint16_t before = define("F", "(LAMBDA (X) X)");
  uint16_t top = code_top();
  // Refused, nothing changed.
  const char* refused[] = {"(FOO X)", "NIL", "BAR", "70000", "-1", "(NLAMBDDA)"};
  for (const char* t : refused) {
    EXPECT_EQ(putd(f, read(t)), NIL) << t;
    EXPECT_EQ(fcell(f), before) << t;
    EXPECT_EQ(code_top(), top) << t;
  }
  // Circular structure outside quoted data.
  Ptr cdr_loop = eval_text("(PROGN (SETQ L (LIST 'LAMBDA NIL 1 2)) (RPLACD (CDR (CDR (CDR L))) (CDR L)) L)");
  EXPECT_EQ(putd(f, cdr_loop), NIL);
  Ptr car_loop = eval_text("(PROGN (SETQ B (LIST 'G)) (RPLACA B B) (LIST 'LAMBDA NIL B))");
  EXPECT_EQ(putd(f, car_loop), NIL);
  EXPECT_EQ(fcell(f), before);
  EXPECT_EQ(code_top(), top);
  // Circular data under QUOTE are data.
  Ptr quoted = eval_text("(LIST 'LAMBDA NIL (LIST 'QUOTE B))");
  EXPECT_EQ(putd(f, quoted), f);
  EXPECT_EQ(eval_text("(EQ (F) B)"), T);
  // Dotted tails are dropped, (QUOTE) has the datum NIL, surplus data are dropped.
  define("F", "(LAMBDA (X . Y) (LIST X . Z) (QUOTE) (QUOTE A B) . 5)");
  EXPECT_TRUE(equal(prim("GETD", f), "(LAMBDA (X) (LIST X) (QUOTE NIL) (QUOTE A))"));
  EXPECT_EQ(eval_text("(F 1)"), sym("A"));
  define("F", "(LAMBDA)");
  EXPECT_TRUE(equal(prim("GETD", f), "(LAMBDA)"));
  EXPECT_EQ(eval_text("(F 1 2)"), NIL);
}

TEST_F(CondenseTest, integers_are_stored_as_raw_function_cells) {
  Ptr f = sym("F");
  Ptr car_cell = prim("GETD", sym("CAR"));
  EXPECT_EQ(putd(f, car_cell), f);
  EXPECT_EQ(fcell(f), fcell(sym("CAR")));
  EXPECT_EQ(eval_text("(F '(1 2))"), make_int(1));
  EXPECT_EQ(int_value(prim("GETD", sym("IF"))), 452);
  EXPECT_EQ(putd(f, make_int(0x1A8)), f);
  EXPECT_EQ(prim("GETD", f), NIL);
}

TEST_F(CondenseTest, replacing_a_definition_reclaims_it_and_lowers_what_lay_above) {
  uint16_t f1 = define("F", "(LAMBDA (X) (LIST X 'ONE))");
  uint16_t g = define("G", "(LAMBDA (Y) (CONS (F Y) Y))");
  uint16_t top = code_top();
  uint16_t f2 = define("F", "(LAMBDA (X) (LIST X 'TWO))");
  EXPECT_EQ(fcell(sym("G")), f1);  // lowered by the size of the old F
  EXPECT_EQ(f2, g);                // written at the top, then lowered the same way
  EXPECT_EQ(code_top(), top);              // one definition's growth
  EXPECT_EQ(definition_end(0, fcell(sym("G"))), fcell(sym("F")));
  EXPECT_EQ(definition_end(0, fcell(sym("F"))), code_top());
  EXPECT_TRUE(equal(eval_text("(G 3)"), "((3 TWO) . 3)"));
  define("F", "(LAMBDA (X) (LIST X 'ONE))");
  EXPECT_EQ(code_top(), top);
  // REMD reclaims too; a shared definition is kept.
  prim("MOVD", sym("G"), sym("H"));
  prim("REMD", sym("G"));
  EXPECT_EQ(code_top(), top);
  EXPECT_TRUE(equal(eval_text("(H 3)"), "((3 ONE) . 3)"));
  prim("REMD", sym("H"));
  EXPECT_EQ(code_top(), g);  // G's definition is gone, F moved down to where it stood
  EXPECT_EQ(fcell(sym("F")), f1);
  EXPECT_TRUE(equal(eval_text("(F 7)"), "(7 ONE)"));
}

TEST_F(CondenseTest, memory_full_leaves_the_code_top_and_the_cell_unchanged) {
  // Definitions of 4000 words each until memory is full: code spaces are added while
  // memory lasts, and the definition that finds no room changes nothing.
  char name[16];
  for (int i = 0;; ++i) {
    ASSERT_LT(i, 100);
    std::snprintf(name, sizeof name, "D%d", i);
    Protect def(NIL, intern(name));
    for (int k = 0; k < 4000; ++k) def.set(0, cons(NIL, def[0]));
    def.set(0, cons(LAMBDA, cons(NIL, def[0])));
    uint16_t top = code_top();
    try {
      putd(def[1], def[0]);
    } catch (ThrowSignal&) {
      EXPECT_EQ(throw_tag(), ERR_MEMORY_FULL);
      take_throw();
      EXPECT_EQ(code_top(), top);
      EXPECT_EQ(fcell(def[1]), kUndefinedDescriptor);
      break;
    }
    const int space = locate_definition(fcell(def[1]));
    ASSERT_EQ(space, int(code_space_count()) - 1);
    EXPECT_EQ(definition_end(unsigned(space), fcell(def[1])), code_top());
  }
  EXPECT_GT(code_space_count(), 1u);
  EXPECT_EQ(eval_text("(D0)"), NIL);
}

TEST_F(CondenseTest, a_full_code_space_grows_by_0x200_bytes_out_of_the_cons_space) {
  define("F", "(LAMBDA (X) (LIST X 'F))");
  // Let the code space end just above its top, as a resize may leave it.
  const uint16_t size = uint16_t((code_top() + 0x40 + 15) & ~15u);
  set_sysvar(sv::LAST_CODE_SIZE, size);
  set_kernel_word(uint16_t(kpos::SIZE_TABLE + 12), uint16_t(size / 16));
  const uint16_t para = sysvar(sv::CODE_SPACE_PARA), cdr_para = kernel_word(kpos::CDR);
  const uint32_t cons_limit = sysvar(sv::CONS_LIMIT) ? sysvar(sv::CONS_LIMIT) : 0x10000u;
  Protect list(eval_text("(PROGN (SETQ L (LIST 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18)) L)"));
  // 60 distinct elements: 0x7A bytes with the definition's words.
  define("G", "(LAMBDA NIL (LIST 'A 'B 'C 'D 'E 'F 'G 'H 'I 'J 'K 'L 'M 'N 'O 'P 'Q 'R 'S 'T))");
  EXPECT_EQ(sysvar(sv::LAST_CODE_SIZE), uint16_t(size + 0x200));
  EXPECT_EQ(sysvar(sv::CONS_LIMIT), uint16_t(cons_limit - 0x100));
  EXPECT_EQ(sysvar(sv::CODE_SPACE_PARA), uint16_t(para - 0x20));
  EXPECT_EQ(kernel_word(kpos::CDR), uint16_t(cdr_para - 0x10));
  EXPECT_EQ(definition_end(0, fcell(sym("G"))), code_top());
  EXPECT_TRUE(equal(eval_text("(F 1)"), "(1 F)"));
  EXPECT_EQ(int_value(eval_text("(LENGTH (G))")), 20);
  EXPECT_EQ(eval_text("L"), list[0]);
  EXPECT_EQ(int_value(eval_text("(CAR (LAST L))")), 18);
}

TEST_F(CondenseTest, definitions_in_a_new_code_space_are_called_across_spaces) {
  define("OLD", "(LAMBDA (X) (CONS 'OLD X))");
  uint16_t top0 = code_top();
  EXPECT_EQ(prim("NEW-CODE-SPACE"), T);
  EXPECT_EQ(code_space_count(), 2u);
  EXPECT_EQ(code_top(), sysvar(sv::CODE_START));
  uint16_t v = define("NEW", "(LAMBDA (X) (LIST (OLD X) (CATCH 'T (BACK X))))");
  // Not where space 0 holds a definition, so the offset names one definition only.
  EXPECT_NE(v, fcell(sym("OLD")));
  EXPECT_EQ(code_word(uint16_t(sysvar(sv::CODE_START))), kTypeLambda);
  define("BACK", "(LAMBDA (X) (THROW 'T (OLD (RETURN X))))");
  EXPECT_EQ(sysvar(uint16_t(sv::CODE_SPACE_TOP)), top0);
  EXPECT_EQ(locate_definition(fcell(sym("OLD"))), 0);
  EXPECT_EQ(locate_definition(fcell(sym("NEW"))), 1);
  EXPECT_TRUE(equal(eval_text("(NEW 5)"), "((OLD . 5) 5)"));
  EXPECT_EQ(current_code_space(), 0u);
  uint16_t top = g_stk.top;
  EXPECT_TRUE(equal(eval_text("(APPLY 'NEW '(6))"), "((OLD . 6) 6)"));
  EXPECT_EQ(g_stk.top, top);
  EXPECT_EQ(prim("GETD", sym("NEW"), T), LAMBDA);
  // Redefining no longer reclaims.
  uint16_t top1 = code_top();
  define("BACK", "(LAMBDA (X) X)");
  EXPECT_GT(code_top(), top1);
}

}  // namespace

// The searches with a built-in test compare by themselves, but must pass the poll points
// the test would: one per comparison for EQUAL, none for EQ and EQL. The countdown left
// behind shows how many were passed, and where the poll ran when one fell due.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "lists/lists.h"
#include "memory/layout.h"
#include "memory/memory.h"

using namespace seglisp;

namespace {

class SearchPollsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cold_start();
    // X's property list: (E . 5) DONE (D . 4) (C . 3) (B . 2) (A . 1), a flag among them.
    eval_text("(PROGN (PUT 'X 'A 1) (PUT 'X 'B 2) (PUT 'X 'C 3) (PUT 'X 'D 4) (FLAG 'X 'DONE) (PUT 'X 'E 5))");
    eval_text("(SETQ L '(P Q 7 R))");
  }

  static Ptr prim_on_stack(const char* name, uint16_t base) {
    PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
    EXPECT_NE(fn, nullptr) << name;
    Ptr r = fn(Args{base, uint16_t((g_stk.top - base) / 2)});
    g_stk.top = base;
    return r;
  }
  static Ptr eval_text(const std::string& text) {
    const uint16_t base = g_stk.top;
    push(intern(text));
    return eval(prim_on_stack("READ-FROM-STRING", base));
  }
  // Calls the primitive on the values of the argument texts, with the countdown at
  // `countdown`; returns the countdown afterwards.
  static unsigned countdown_after(const char* name, std::initializer_list<const char*> args,
                                  uint8_t countdown, Ptr* result = nullptr) {
    const uint16_t base = g_stk.top;
    for (const char* a : args) {
      Ptr v = eval_text(a);
      push(v);
    }
    set_sysbyte(sv::POLL_COUNTDOWN, countdown);
    Ptr r = prim_on_stack(name, base);
    if (result) *result = r;
    return sysbyte(sv::POLL_COUNTDOWN);
  }
};

TEST_F(SearchPollsTest, each_comparison_passes_the_poll_points_of_its_test) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> args;
    unsigned polls;
  };
  const Case cases[] = {
      {"GET", {"'X", "'E"}, 1},               // the first entry
      {"GET", {"'X", "'A"}, 5},               // the flag is not compared
      {"GET", {"'X", "'NONE"}, 5},            // every entry, no hit
      {"FLAGP", {"'X", "'DONE"}, 2},          // the flag search compares every element
      {"PUT", {"'X", "'C", "33"}, 3},
      {"REMPROP", {"'X", "'D"}, 2},
      {"MEMBER", {"'R", "L", "'EQUAL"}, 4},
      {"MEMBER", {"7", "L", "'EQUAL"}, 3},
      {"MEMBER", {"'R", "L", "'EQL"}, 0},
      {"MEMBER", {"'R", "L", "'EQ"}, 0},
      {"MEMBER", {"'R", "L"}, 0},             // EQL by default
      {"POSITION", {"'Q", "L", "'EQUAL"}, 2},
      {"ASSOC", {"'C", "(CDR 'X)", "'EQUAL"}, 2},  // after the REMPROP of D
  };
  for (const Case& c : cases)
    EXPECT_EQ(countdown_after(c.name, c.args, 50), 50 - c.polls) << c.name << " " << *c.args.begin();
  Protect got(eval_text("(LIST (GET 'X 'C) (GET 'X 'D) (MEMBER 7 L 'EQUAL) (POSITION 'Q L 'EQUAL))"));
  EXPECT_EQ(lists::equal(got[0], eval_text("'(33 NIL (7 R) 1)"), NIL), T);
}

TEST_F(SearchPollsTest, a_poll_that_falls_due_inside_the_search_runs_at_its_comparison) {
  // (A . 1) is the fifth entry: with the countdown at 3 the poll runs at the third
  // comparison, which starts the countdown again, and two more follow.
  Ptr r;
  EXPECT_EQ(countdown_after("GET", {"'X", "'A"}, 3, &r), kPollInterval - 2u);
  EXPECT_EQ(r, eval_text("1"));
  // A countdown of the comparisons plus one runs no poll; one less runs it at the last.
  EXPECT_EQ(countdown_after("GET", {"'X", "'A"}, 6, &r), 1u);
  EXPECT_EQ(r, eval_text("1"));
  EXPECT_EQ(countdown_after("GET", {"'X", "'A"}, 5), kPollInterval);
}

}  // namespace

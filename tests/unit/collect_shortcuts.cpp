// The collector's shortcuts (the remembered pointer words of condensed code, the index of
// the small-integer chains) against the full walks: from the same heap, a collection each
// way must leave every byte of the emulated memory the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "memory/collect_internal.h"
#include "memory/core/primitive.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_gc_torture(false);
    gc::set_collector_shortcuts(true);
    fresh_start();
    gc::forget_quiet_record();
  }
  void TearDown() override {
    gc::set_collector_shortcuts(true);
    EXPECT_EQ(verify_heap(), "");
    const char* e = std::getenv("SEGLISP_GC_TORTURE");
    set_gc_torture(e && *e && std::string(e) != "0");
  }

  // Reads the text with READ-FROM-STRING and evaluates what it read.
  static Ptr run(const std::string& text) {
    PrimitiveFn read = primitive_for_cell(fcell(find_atom("READ-FROM-STRING")));
    const uint16_t base = g_stk.top;
    push(intern(text));
    const Ptr form = read(Args{base, 1});
    g_stk.top = base;
    return eval(form);
  }

  struct State {
    std::vector<uint8_t> memory;
    StackRegisters stacks;
  };
  static State save() {
    return {std::vector<uint8_t>(platform::memory(), platform::memory() + platform::kMemoryBytes),
            g_stk};
  }
  static void restore(const State& s) {
    std::memcpy(platform::memory(), s.memory.data(), s.memory.size());
    g_stk = s.stacks;
    refresh_bases();
  }

  // One collection without the shortcuts, then the same one with them from the same
  // memory; the heap goes on from the second (checked unless it was damaged on purpose).
  void expect_same_collection(const char* what, bool sound = true) {
    const State before = save();
    gc::set_collector_shortcuts(false);
    collect("full");
    const State full = save();
    restore(before);
    gc::set_collector_shortcuts(true);
    collect("shortcut");
    const State fast = save();
    ASSERT_EQ(full.memory.size(), fast.memory.size());
    size_t differ = 0;
    while (differ < full.memory.size() && full.memory[differ] == fast.memory[differ]) ++differ;
    EXPECT_EQ(differ, full.memory.size()) << what << ": first difference at absolute address 0x"
                                          << std::hex << differ;
    EXPECT_EQ(full.stacks.top, fast.stacks.top) << what;
    EXPECT_EQ(full.stacks.msp, fast.stacks.msp) << what;
    if (sound) {
      EXPECT_EQ(verify_heap(), "") << what;
    }
  }

  // expect_same_collection, saying whether the shortcut one set the recorded quiet marks.
  bool same_collection_used_record(const char* what, bool sound = true) {
    const unsigned before = gc::quiet_marks_applied();
    expect_same_collection(what, sound);
    return gc::quiet_marks_applied() != before;
  }

  // Collections, with a form read and evaluated before each (forms of two lengths, so
  // that the record learns which atoms reading and evaluating change), until one after
  // the first two sets the recorded marks.
  bool settle_record() {
    for (int i = 0; i < 40; ++i) {
      run(i % 2 ? "(LENGTH (LIST 'SETTLING))" : "(LENGTH (LIST 'SETTLING 'AGAIN 'AND 'AGAIN))");
      if (same_collection_used_record("settling") && i >= 2) return true;
    }
    return false;
  }

  // The offsets in F's code whose word names atom a (flag bit aside).
  static std::vector<uint16_t> words_naming(uint16_t from, Ptr a) {
    std::vector<uint16_t> at;
    for (uint32_t off = from; off < sysvar(sv::CODE_TOP); off += 2)
      if ((code_word(uint16_t(off)) & ~1u) == a) at.push_back(uint16_t(off));
    return at;
  }
};

TEST_F(ShortcutTest, collections_from_remembered_code_words_match_the_full_walk) {
  // Objects made before the definition and dropped after the first collection leave holes
  // below what the definition names, so its atoms, numbers and quoted conses move.
  run("(SETQ EARLY-ATOM 1)");
  run("(SETQ EARLY-NUMBER 987654321)");
  run("(SETQ EARLY-LIST (LIST 1 2 3 4 5 6 7 8 'A 'B (LIST 70000 80000)))");
  run("(PUTD 'SHORTCUT-F '(LAMBDA (X) (LIST X 'LATE-ATOM 123456789 (/ 1 3)"
      " '(LATE-Q 99999 (NESTED . 77777)) (CONS 'OTHER-ATOM X))))");
  Protect churn(NIL);
  // Live and dropped small integers in the same chains, enough for the chain index.
  for (int i = 0; i < 3000; ++i) churn.set(0, cons(make_int(1000 + i), churn[0]));
  for (int i = 0; i < 3000; ++i) make_int(10000 + i);
  expect_same_collection("first (the code words are taken)");

  run("(SETQ EARLY-ATOM 'EARLY-ATOM)");  // empty again: freed
  run("(SETQ EARLY-NUMBER NIL EARLY-LIST NIL)");
  for (int i = 0; i < 300; ++i) make_int(int64_t(i) * 1000003 + 70000);  // garbage numbers
  for (int i = 0; i < 40; ++i) make_int(-3000 - i);
  expect_same_collection("atoms, numbers and conses under the code move");
  EXPECT_EQ(run("(SHORTCUT-F 5)") != NIL, true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pname_bytes(car(cdr(run("(SHORTCUT-F 5)"))))),
                        9),
            "LATE-ATOM");

  // A new definition (the code top moves) and then a word of the old one rewritten in
  // place, as the memory primitives may: the code is taken again.
  run("(PUTD 'SHORTCUT-G '(LAMBDA () '(G-ONLY 31415926)))");
  expect_same_collection("after a new definition");
  expect_same_collection("with no garbage");
  const uint16_t f = fcell(find_atom("SHORTCUT-F"));
  std::vector<uint16_t> other = words_naming(f, find_atom("OTHER-ATOM"));
  ASSERT_FALSE(other.empty());
  for (uint16_t off : other)
    set_code_word(off, uint16_t(find_atom("LATE-ATOM") | (code_word(off) & 1)));
  expect_same_collection("after a code word was rewritten (OTHER-ATOM is named no more)");
  EXPECT_EQ(find_atom("OTHER-ATOM"), 0);
}

TEST_F(ShortcutTest, cons_compaction_passing_runs_eight_at_a_time_matches_the_full_walk) {
  // Runs of conses in use and free runs of every length around eight, both ways round,
  // with the conses in use linked into one list.
  Protect live(NIL);
  const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 24, 33, 3, 64, 5};
  for (int used : lengths)
    for (int free_ : lengths) {
      for (int i = 0; i < used; ++i) live.set(0, cons(T, live[0]));
      for (int i = 0; i < free_; ++i) cons(NIL, NIL);
    }
  for (int i = 0; i < 200; ++i) cons(NIL, NIL);  // a long free run below the top
  expect_same_collection("mixed runs of conses");
  unsigned n = 0;
  for (Ptr p = live[0]; p != NIL; p = cdr(p)) ++n;
  EXPECT_EQ(n, 13u * 204u);
  expect_same_collection("nothing to move");
}

TEST_F(ShortcutTest, atoms_passed_over_eight_at_a_time_keep_what_they_name) {
  // Among fresh atoms that hold nothing, one with only a property list and one with only
  // a value: what they name is reachable through them alone.
  run("(LIST 'PLAIN-0 'PLAIN-1 'PLAIN-2 'PLAIN-3 'PLAIN-4 'PLAIN-5 'PLAIN-6 'PLAIN-7 'PLAIN-8)");
  run("(PUT 'PLIST-ONLY 'KEY (LIST 'A 'B 1234567))");
  run("(LIST 'PLAIN-9 'PLAIN-10 'PLAIN-11 'PLAIN-12 'PLAIN-13 'PLAIN-14 'PLAIN-15 'PLAIN-16)");
  run("(SETQ VALUE-ONLY (LIST 'C 7654321))");
  run("(LIST 'PLAIN-17 'PLAIN-18 'PLAIN-19 'PLAIN-20 'PLAIN-21 'PLAIN-22 'PLAIN-23 'PLAIN-24)");
  expect_same_collection("atoms among plain ones");
  EXPECT_EQ(run("(EQUAL (GET 'PLIST-ONLY 'KEY) '(A B 1234567))"), T);
  EXPECT_EQ(run("(EQUAL VALUE-ONLY '(C 7654321))"), T);
}

TEST_F(ShortcutTest, a_chain_that_is_not_sound_is_cut_by_the_walk) {
  // Bucket 416's chain, with live and dropped members, has its last member linked back to
  // its first, 4000: a loop. The index refuses such chains (a member met twice) and the
  // walk from the head cuts each dropped member out, as before.
  if (gc::verify_wanted())
    GTEST_SKIP() << "this build checks the heap after every collection and stops at the loop";
  Protect keep(NIL, NIL, NIL);
  keep.set(0, make_int(4000));
  for (int i = 0; i < 2000; ++i) keep.set(2, cons(make_int(10000 + i), keep[2]));
  for (int i = 0; i < 4000; ++i) make_int(20000 + i);  // dropped, in every chain
  keep.set(1, make_int(416 + 512 * 60));               // the last member of 416's chain
  ASSERT_EQ(pname_offset(keep[1]), 1);
  set_pname_offset(keep[1], uint16_t(keep[0] + 1));
  expect_same_collection("a chain bent into a loop", false);
  set_pname_offset(keep[1], 1);
}

TEST_F(ShortcutTest, recorded_quiet_marks_serve_while_what_they_depend_on_is_unchanged) {
  run("(SETQ QUIET-LIST (LIST 'QA 'QB 123456 (LIST 'QC 70001) (/ 2 7)))");
  run("(PUT 'QUIET-PROP 'KEY (LIST 'QD 99999))");
  run("(PUTD 'QUIET-F '(LAMBDA (X) (LIST X '(QUOTED-ONLY 31415 (NESTED)) 'CODE-ATOM)))");
  run("(SETQ BUSY 0)");
  collect("record");
  run("(SETQ BUSY 1)");  // BUSY is learned to change, and recorded again without it
  EXPECT_FALSE(same_collection_used_record("BUSY changed since the record"));
  EXPECT_TRUE(same_collection_used_record("recorded again"));
  struct Case {
    const char* what;
    const char* form;
    bool used;
  };
  const Case cases[] = {
      {"new conses naming quiet ones, and garbage",
       "(PROGN (LIST 1 2 (LIST 3 4)) (SETQ BUSY (LIST QUIET-LIST (GET 'QUIET-PROP 'KEY) 456789)))",
       true},
      {"new atoms in the hash chains", "(SETQ BUSY (LIST 'FRESH-1 'FRESH-2 'FRESH-3 'FRESH-4))", true},
      {"atoms freed: the record goes with them", "(SETQ BUSY NIL)", true},
      {"nothing at all", "NIL", true},
      {"a quiet cons rewritten", "(RPLACA (CDR QUIET-LIST) 'QE)", false},
      {"a property changed", "(PUT 'QUIET-PROP 'KEY 5)", false},
      {"a quiet atom's value changed", "(SETQ QUIET-LIST (CDDR QUIET-LIST))", false},
      {"a definition replaced", "(PUTD 'QUIET-F '(LAMBDA () '(OTHER-QUOTED 2)))", false},
      {"the macro table changed", "(SET-MACRO-CHAR '! '(LAMBDA () 'BANG))", false},
      {"then settled", "(SETQ BUSY (LIST 1 2 3))", true},
  };
  // Each case starts from a record that serves; one that should find it serving still runs
  // twice, as the first time may teach the record which atoms the form changes.
  for (const Case& c : cases) {
    ASSERT_TRUE(settle_record()) << c.what;
    run(c.form);
    if (c.used) {
      expect_same_collection(c.what);
      run(c.form);
    }
    EXPECT_EQ(same_collection_used_record(c.what), c.used) << c.what;
  }
  EXPECT_EQ(run("(EQUAL QUIET-LIST '(123456 (QC 70001) 2/7))"), T);
}

TEST_F(ShortcutTest, quiet_marks_are_refused_where_the_full_marking_would_differ) {
  if (gc::verify_wanted())
    GTEST_SKIP() << "this build checks the heap after every collection and stops at the damage";
  // A quoted list named only by code, made the head of a hash chain by a store: the full
  // marking marks it with the chains and stops there, leaving LONELY-ATOM unmarked.
  run("(PUTD 'CHAIN-F '(LAMBDA () '(LONELY-ATOM)))");
  ASSERT_TRUE(settle_record());
  const uint16_t f = fcell(find_atom("CHAIN-F"));
  uint16_t quoted = 0;
  for (uint32_t off = f; off < sysvar(sv::CODE_TOP) && !quoted; off += 2)
    if (const uint16_t w = code_word(uint16_t(off)); w >= cons_boundary() && w < sysvar(sv::CONS_TOP) &&
                                                     car(w) == find_atom("LONELY-ATOM"))
      quoted = w;
  ASSERT_NE(quoted, 0);
  uint16_t bucket = 0;
  while (hash_bucket_word(bucket) != 0) ++bucket;
  set_hash_bucket_word(bucket, quoted);
  EXPECT_FALSE(same_collection_used_record("a recorded cons in a hash chain", false));
  fresh_start();  // the store left the heap damaged
}

TEST_F(ShortcutTest, stores_into_what_the_record_counts_on_are_caught) {
  // Each store makes the full marking reach an object that nothing else keeps.
  struct Store {
    const char* what;
    void (*store)();
  };
  const Store stores[] = {
      {"a macro table entry naming an atom",
       [] {
         store16(g_seg.fcell + 2 * '!', intern("ORPHAN-ATOM"));
       }},
      {"a recorded ratio's numerator",
       [] { set_fcell(car(value(find_atom("RATIO-HOLDER"))), make_int(77000)); }},
  };
  for (const Store& s : stores) {
    fresh_start();
    gc::forget_quiet_record();
    run("(SETQ RATIO-HOLDER (LIST (/ 2 7) 99991))");
    ASSERT_TRUE(settle_record()) << s.what;
    s.store();
    EXPECT_FALSE(same_collection_used_record(s.what, false)) << s.what;
  }
  fresh_start();
}

TEST_F(ShortcutTest, a_word_that_names_an_atom_only_later_refuses_the_record) {
  if (gc::verify_wanted())
    GTEST_SKIP() << "this build checks the heap after every collection and stops at the damage";
  // A word of the pointer gap, in a quiet list or in the macro function table (where code
  // offsets sit), which atoms interned after the record reach: the full marking then marks
  // the atom there, which no other word names.
  for (const bool in_macro_table : {false, true}) {
    fresh_start();
    gc::forget_quiet_record();
    run("(SETQ GAP-LIST (LIST 'G1 'G2))");
    ASSERT_TRUE(settle_record());
    const uint16_t gap_word = uint16_t(atom_end() + 6);
    ASSERT_LT(gap_word, number_bottom());
    if (in_macro_table)
      store16(g_seg.fcell + 2 * '!', gap_word);
    else
      set_cdr(cdr(value(find_atom("GAP-LIST"))), gap_word);
    collect("recorded again, or not");
    run("(LENGTH (LIST 'NB-1 'NB-2 'NB-3 'NB-4 'NB-5 'NB-6))");
    ASSERT_GT(atom_end(), gap_word);
    EXPECT_FALSE(same_collection_used_record("the gap word now names an atom", false))
        << in_macro_table;
  }
  fresh_start();  // the stores left the heap damaged
}

}  // namespace

// The collector on heaps with known garbage: what survives, what moves, what is reused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "memory/collect_internal.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

// Each test starts from a freshly started heap that has been collected once, and the heap check
// runs before and after it. Pointers held in a Protect are updated when a collection moves things;
// plain Ptr locals keep the old address, which several tests use to measure the move.
class CollectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Torture mode outlives a single test, so it is switched off before start-up as well as in
    // TearDown.
    set_gc_torture(false);
    cold_start();
    collect("settle");  // the fresh layout is resized once to the demand
    ASSERT_EQ(verify_heap(), "");
  }
  void TearDown() override {
    EXPECT_EQ(verify_heap(), "");
    set_gc_torture(false);
  }
  // Works from the last item to the first, so each new cons points at a finished tail. The tail
  // sits in a Protect because cons may collect.
  static Ptr list_of(std::initializer_list<Ptr> items) {
    Protect acc(NIL);
    std::vector<Ptr> v(items);
    for (auto it = v.rbegin(); it != v.rend(); ++it) acc.set(0, cons(*it, acc[0]));
    return acc[0];
  }
  static std::string text(Ptr n) {
    std::string s;
    number_text(n, 10, s);
    return s;
  }
  static std::string name(Ptr a) {
    return std::string(reinterpret_cast<const char*>(pname_bytes(a)), pname_length(a));
  }
  // A bucket word is 0 when empty, the atom itself when it has one member, or a chain of conses
  // with members in their cars. The last cdr is an atom too, not NIL, which is why the word left
  // after the loop is also compared.
  static bool in_bucket(Ptr atom) {
    uint16_t w = hash_bucket_word(hash_name(pname_bytes(atom), pname_length(atom)));
    for (; w != 0 && is_cons(w); w = cdr(w))
      if (car(w) == atom) return true;
    return w == atom;
  }
  // Counts address units between the boundary and the top, two for each cons, not the number of
  // conses.
  static uint16_t live_conses() { return uint16_t(sysvar(sv::CONS_TOP) - cons_boundary()); }
};

TEST_F(CollectTest, nothing_garbage_leaves_every_pointer_unchanged) {
  Ptr keep_sym = intern("KEEP-ME");
  set_value(keep_sym, list_of({make_int(70000), make_int(5), intern("INNER")}));
  set_plist(intern("INNER"), list_of({T, NIL}));
  // Any garbage or resize left from the set-up is dealt with here, so the snapshot below describes
  // a heap on which the next collection has nothing to do.
  collect("settle");
  const uint16_t words[] = {sv::ATOM_END, sv::NUMBER_BOTTOM, sv::CONS_BOUNDARY, sv::CONS_TOP,
                            sv::STRING_FREE, sv::NUM_SPACE_PTR};
  std::vector<uint16_t> before;
  for (uint16_t w : words) before.push_back(sysvar(w));
  Ptr structure = value(keep_sym), inner = car(cdr(cdr(structure)));
  uint16_t reallocations = sysvar(sv::REALLOC_COUNT), collections = sysvar(sv::GC_COUNT);
  collect("test");
  // A resize would move numbers and conses legitimately and make the comparisons below
  // meaningless, so the test stops here if one happened.
  ASSERT_EQ(sysvar(sv::REALLOC_COUNT), reallocations) << "no resize expected here";
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(sysvar(words[i]), before[i]) << i;
  EXPECT_EQ(value(keep_sym), structure);
  EXPECT_EQ(car(cdr(cdr(structure))), inner);
  // Shows that a collection really ran; without it the equalities above would hold trivially.
  EXPECT_EQ(sysvar(sv::GC_COUNT), collections + 1);
}

TEST_F(CollectTest, a_resize_moves_every_number_and_cons_by_one_amount) {
  Protect keep(list_of({make_int(300), make_int(-70000), intern("SYM")}), make_int(200000));
  Ptr before0 = keep[0], before1 = keep[1];
  uint16_t cb = cons_boundary();
  Ptr sym = car(cdr(cdr(keep[0])));
  squeeze();
  expand();
  // Taken as int because the boundary may move either way and 16-bit values would lose the sign.
  int delta = int(cons_boundary()) - int(cb);
  EXPECT_EQ(int(keep[0]) - int(before0), delta);
  EXPECT_EQ(int(keep[1]) - int(before1), delta);
  EXPECT_EQ(car(cdr(cdr(keep[0]))), sym);  // atoms never move in a resize
  EXPECT_EQ(text(car(keep[0])), "300");
  EXPECT_EQ(text(car(cdr(keep[0]))), "-70000");
  EXPECT_EQ(text(keep[1]), "200000");
  // The table of small integers must follow the move too, or a later request for 300 would miss
  // the existing number.
  EXPECT_EQ(find_small_int(300, false), car(keep[0]));
  EXPECT_EQ(verify_heap(), "");
}

TEST_F(CollectTest, an_unreferenced_empty_atom_leaves_its_bucket_and_is_made_anew_at_the_end) {
  Ptr dropped = intern("DROPPED-ATOM");
  Ptr kept = intern("KEPT-ATOM");
  set_value(kept, T);
  // Atoms are two units apart. The slot checks below rely on these two being neighbours, with the
  // doomed one first.
  ASSERT_EQ(kept, dropped + 2);
  collect("test");
  EXPECT_EQ(find_atom("DROPPED-ATOM"), 0);
  EXPECT_EQ(find_atom("KEPT-ATOM"), dropped);  // slid down into the freed slot
  // From here on `dropped` is only an address: the slot now belongs to KEPT-ATOM, whose value and
  // bucket entry must have moved with it.
  EXPECT_EQ(value(dropped), T);
  EXPECT_TRUE(in_bucket(dropped));
  EXPECT_EQ(name(dropped), "KEPT-ATOM");
  Ptr again = intern("DROPPED-ATOM");
  EXPECT_EQ(again, atom_end() - 2);
  EXPECT_NE(again, dropped);
}

TEST_F(CollectTest, an_atom_with_a_value_property_list_or_definition_survives_unreferenced) {
  struct Case {
    const char* name;
    // Each function gives the atom exactly one reason to survive. A value of NIL counts as a
    // value; EMPTY gets nothing and is the one that must vanish.
    void (*fill)(Ptr);
  } cases[] = {{"WITH-VALUE", [](Ptr a) { set_value(a, NIL); }},
               {"WITH-PLIST", [](Ptr a) { set_plist(a, cons(T, NIL)); }},
               {"WITH-DEFINITION", [](Ptr a) { set_fcell(a, fcell(find_atom("CAR"))); }},
               {"EMPTY", [](Ptr) {}}};
  for (auto& c : cases) c.fill(intern(c.name));
  collect("test");
  for (auto& c : cases) EXPECT_EQ(find_atom(c.name) != 0, std::string(c.name) != "EMPTY") << c.name;
}

TEST_F(CollectTest, zero_and_one_survive_with_nothing_referring_to_them) {
  for (int i = 0; i < 3; ++i) collect("test");
  // The word at 2 * n heads the chain of small integers in bucket n, so offsets 0 and 2 lead to
  // the numbers 0 and 1.
  EXPECT_EQ(text(code_word(0)), "0");
  EXPECT_EQ(text(code_word(2)), "1");
  EXPECT_EQ(find_small_int(0, false), code_word(0));
  EXPECT_EQ(find_small_int(1, false), code_word(2));
}

TEST_F(CollectTest, conses_on_the_free_list_are_reused_in_list_order) {
  set_value(sym::FREE_LIST, list_of({NIL, NIL, NIL}));
  // The links are read now because each reuse overwrites the cdr that leads to the next free cons.
  Ptr c1 = value(sym::FREE_LIST), c2 = cdr(c1), c3 = cdr(c2);
  uint16_t top = sysvar(sv::CONS_TOP);
  EXPECT_EQ(cons(T, NIL), c1);
  EXPECT_EQ(cons(NIL, T), c2);
  EXPECT_EQ(cons(T, T), c3);
  EXPECT_EQ(car(c1), T);
  EXPECT_EQ(cdr(c2), T);
  EXPECT_EQ(sysvar(sv::CONS_TOP), top);
  EXPECT_EQ(value(sym::FREE_LIST), NIL);
  EXPECT_EQ(cons(T, T), top);  // then the cons top again
}

TEST_F(CollectTest, a_chain_cons_cut_out_of_its_bucket_is_freed_by_the_next_collection) {
  // A name in an occupied bucket gets a chain cons in front of the old members.
  std::string n;
  // Searches for a name whose bucket already has a member; in an empty bucket no chain cons would
  // be made and there would be nothing to cut out.
  for (int i = 0;; ++i) {
    n = "CHAIN" + std::to_string(i);
    uint16_t b = hash_name(reinterpret_cast<const uint8_t*>(n.data()), n.size());
    if (hash_bucket_word(b) != 0) break;
  }
  intern(n);
  collect("test");
  // The atom is gone after the first collection, but its chain cons still counts here; the second
  // collection must lower the figure by one cons, which is two units.
  uint16_t with_cut_cons = live_conses();
  ASSERT_EQ(find_atom(n), 0);
  collect("test");
  EXPECT_EQ(live_conses(), with_cut_cons - 2);
}

TEST_F(CollectTest, freed_small_integers_leave_their_chains) {
  Protect keep(make_int(600));  // 600 and 88 share bucket 88
  make_int(88);
  make_int(-88);
  ASSERT_NE(find_small_int(88, false), 0);
  collect("test");
  EXPECT_EQ(find_small_int(88, false), 0);
  EXPECT_EQ(find_small_int(88, true), 0);
  EXPECT_EQ(find_small_int(600, false), keep[0]);
  // With 88 and -88 gone, the survivor heads the chain directly.
  EXPECT_EQ(code_word(2 * 88), keep[0]);
  Ptr again = make_int(88);
  // For a number this word serves as the chain link, holding the next number's address plus one.
  EXPECT_EQ(pname_offset(keep[0]), again + 1);  // linked after the survivor
}

TEST_F(CollectTest, digit_words_of_freed_integers_are_reclaimed_and_kept_ones_move_up) {
  Protect keep(NIL, NIL);
  keep.set(0, make_int(int64_t(1) << 40));
  make_int(int64_t(3) << 50);  // garbage between the two
  keep.set(1, make_int(-(int64_t(5) << 45)));
  uint16_t nsp = sysvar(sv::NUM_SPACE_PTR);
  collect("test");
  // Digit space is filled downward, so reclaiming the garbage raises the pointer. The third number
  // lies below the garbage and must slide up with its digits intact.
  EXPECT_GT(sysvar(sv::NUM_SPACE_PTR), nsp);
  EXPECT_EQ(text(keep[0]), std::to_string(int64_t(1) << 40));
  EXPECT_EQ(text(keep[1]), std::to_string(-(int64_t(5) << 45)));
}

TEST_F(CollectTest, deep_car_nesting_is_marked_without_recursion) {
  Protect deep(NIL);
  const int depth = 20000;
  // The nesting runs through the car, so a marker that called itself for each car would need
  // 20,000 frames.
  for (int i = 0; i < depth; ++i) deep.set(0, cons(deep[0], NIL));
  for (int i = 0; i < 3; ++i) collect("test");
  int n = 0;
  for (Ptr p = deep[0]; p != NIL; p = car(p)) ++n;
  EXPECT_EQ(n, depth);
}

TEST_F(CollectTest, memory_full_is_thrown_and_leaves_a_consistent_heap) {
  Protect kept(NIL);
  bool thrown = false;
  try {
    // At two units each, 100,000 conses need 200,000 addresses, more than 16 bits can name, so the
    // loop must end in a throw. When cons throws, `kept` still holds the list from the previous
    // step.
    for (int i = 0; i < 100000; ++i) kept.set(0, cons(T, kept[0]));
  } catch (ThrowSignal&) {
    thrown = true;
    EXPECT_EQ(throw_tag(), ERR_MEMORY_FULL);
    EXPECT_EQ(take_throw(), NIL);
  }
  ASSERT_TRUE(thrown);
  EXPECT_EQ(verify_heap(), "");
  int n = 0;
  for (Ptr p = kept[0]; p != NIL; p = cdr(p)) ++n;
  EXPECT_GT(n, 10000);
  kept.set(0, NIL);
  collect("test");
  EXPECT_GT(sysvar(sv::FREE_CONS), 0x1000);
}

TEST_F(CollectTest, torture_mode_keeps_protected_structure_intact) {
  set_gc_torture(true);
  Protect keep(NIL);
  for (int i = 0; i < 200; ++i) {
    Ptr n = make_int(int64_t(i) * 100003);
    // `n` is in no Protect, so this also relies on cons keeping its arguments through a collection
    // it starts itself.
    keep.set(0, cons(n, keep[0]));
    intern("T" + std::to_string(i));
  }
  set_gc_torture(false);
  // The list is newest first, so the values count down from 199; ending at -1 proves that none of
  // the 200 was lost or repeated.
  int i = 199;
  for (Ptr p = keep[0]; p != NIL; p = cdr(p), --i) EXPECT_EQ(text(car(p)), std::to_string(int64_t(i) * 100003));
  EXPECT_EQ(i, -1);
}

TEST_F(CollectTest, a_pending_token_moves_down_with_the_print_names) {
  intern("FREED-BEFORE-THE-TOKEN");  // garbage: the records after it slide down
  token_begin();
  for (char c : std::string("PENDING-NAME")) token_add(uint8_t(c));
  // The token's bytes belong to no atom yet; this flag is set while the heap is being moved so
  // that they are kept, and cleared again before the token is interned.
  set_sysbyte(sv::TOKEN_PENDING, 1);
  uint16_t free_before = sysvar(sv::STRING_FREE);
  collect("token");
  squeeze();
  expand();
  set_sysbyte(sv::TOKEN_PENDING, 0);
  EXPECT_LT(sysvar(sv::STRING_FREE), free_before);
  ASSERT_EQ(token_length(), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(token_bytes()), 12), "PENDING-NAME");
  Ptr a = token_intern();
  EXPECT_EQ(name(a), "PENDING-NAME");
  EXPECT_EQ(a, atom_end() - 2);
}

TEST_F(CollectTest, the_statistics_line_pairs_free_and_total_amounts_in_hexadecimal) {
  std::string line = gc::statistics_line("GC: ", 0x2A);
  ASSERT_EQ(line.substr(0, 8), "GC: 002A");
  // Five pairs "  free/total"; a pair whose total reaches 65,536 takes 5 digits.
  std::vector<std::pair<std::string, std::string>> pairs;
  // `at` stands on the two blanks before a pair, and the next blank after the slash ends it. The
  // last pair has no blank after it, so the end of the line is used.
  for (size_t at = 8; at < line.size();) {
    ASSERT_EQ(line.substr(at, 2), "  ");
    size_t slash = line.find('/', at), next = line.find(' ', slash);
    if (next == std::string::npos) next = line.size();
    pairs.push_back({line.substr(at + 2, slash - at - 2), line.substr(slash + 1, next - slash - 1)});
    at = next;
  }
  ASSERT_EQ(pairs.size(), 5u);
  uint64_t free_sum = 0, total_sum = 0;
  for (size_t i = 0; i < 5; ++i) {
    uint64_t f = std::stoull(pairs[i].first, nullptr, 16), t = std::stoull(pairs[i].second, nullptr, 16);
    EXPECT_EQ(pairs[i].first.size(), t >= 0x10000 ? 5u : 4u) << i;
    EXPECT_EQ(pairs[i].second.size(), pairs[i].first.size()) << i;
    // The fifth pair sums the other four, and its free amount is 2 higher than that sum, hence the
    // allowance for it alone.
    EXPECT_LE(f, t + (i == 4 ? 2 : 0)) << i;
    if (i < 4) free_sum += f, total_sum += t;
    if (i == 4) {
      EXPECT_EQ(f, free_sum + 2);
      EXPECT_EQ(t, total_sum);
    }
  }
  EXPECT_EQ(std::stoull(pairs[0].first, nullptr, 16), 4u * (number_bottom() - atom_end()));
  // An address unit counts as four bytes. With a boundary of 0x4100 the total would be 4 * 0x4000
  // = 0x10000, the first that needs five digits.
  EXPECT_EQ(std::stoull(pairs[0].second, nullptr, 16), 4u * (cons_boundary() - 0x100u));
  EXPECT_EQ(free_total_bytes() + 2, std::stoull(pairs[4].first, nullptr, 16));
}

}  // namespace

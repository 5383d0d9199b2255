#include <gtest/gtest.h>

#include <map>

#include "eval/eval.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "numbers/number.h"
#include "pc/bus.h"
#include "pc/pc.h"

using namespace seglisp;

namespace {

class AtomsTest : public ::testing::Test {
 protected:
  void SetUp() override { cold_start(); }
  static uint16_t hash(const char* s) {
    return hash_name(reinterpret_cast<const uint8_t*>(s), std::strlen(s));
  }
};

TEST_F(AtomsTest, hash_of_known_names) {
  EXPECT_EQ(hash("NIL"), 0x2C2);
  EXPECT_EQ(hash("T"), 0xA8);
  EXPECT_EQ(hash("CAR"), 0x218);
  EXPECT_EQ(hash("LAMBDA"), 0x544);
  EXPECT_EQ(hash(""), 0);
  EXPECT_EQ(hash("nil"), hash("NIL"));
  // Every count of sampled characters, odd and even, and bytes above 0x7A.
  const std::pair<const char*, uint16_t> sampled[] = {
      {"AB", 0x158},        {"ABC7", 0x35A},     {"ABC12", 0x332},
      {"ABC1999", 0x3EA},   {"ABCDEFGH", 0x219}, {"abcdefghijklmnop", 0x653},
      {"\xff\xfe", 0x56E}, {"Console Interrupt", 0x184}};
  for (auto [name, h] : sampled) EXPECT_EQ(hash(name), h) << name;
}

TEST_F(AtomsTest, built_in_atoms_sit_at_their_fixed_pointers) {
  const std::pair<const char*, Ptr> fixed[] = {
      {"NIL", 0x100},       {"T", 0x102},      {"LAMBDA", 0x104}, {"NLAMBDA", 0x106},
      {"MACRO", 0x108},     {"SPECIAL", 0x10A}, {"BODY", 0x232},  {"UNDEFINED", 0x37E},
      {"QUOTE", 0x39A},     {"RETURN", 0x3B0}, {"SYSTEM", 0x3B6}, {"DRIVER", 0x3C6},
      {"BREAK", 0x3D0},     {"Zero Divide", 0x41E}, {"Memory Full", 0x42C},
      {"Console Interrupt", 0x434}};
  for (auto [name, p] : fixed) EXPECT_EQ(find_atom(name), p) << name;
  EXPECT_EQ(atom_end(), 0x436);
}

TEST_F(AtomsTest, interning_an_existing_name_changes_nothing) {
  uint16_t free_before = sysvar(sv::STRING_FREE);
  Ptr end_before = atom_end();
  EXPECT_EQ(intern("CAR"), find_atom("CAR"));
  EXPECT_EQ(sysvar(sv::STRING_FREE), free_before);
  EXPECT_EQ(atom_end(), end_before);
}

TEST_F(AtomsTest, new_atoms_are_made_at_the_atom_end_and_chained_newest_first) {
  Ptr a = intern("abc");
  EXPECT_EQ(a, 0x436);
  EXPECT_EQ(value(a), a);
  EXPECT_EQ(plist(a), NIL);
  EXPECT_EQ(fcell(a), kUndefinedDescriptor);
  set_value(a, T);  // not empty any more, so it survives the collections that follow
  Ptr b = intern("ABC");
  EXPECT_NE(a, b);
  uint16_t bucket = hash_name(pname_bytes(a), 3);
  uint16_t w = hash_bucket_word(bucket);
  ASSERT_TRUE(is_cons(w));
  EXPECT_EQ(car(w), b);
  EXPECT_EQ(cdr(w), a);
}

TEST_F(AtomsTest, empty_name_interns_into_bucket_zero) {
  Ptr e = intern("");
  EXPECT_EQ(pname_length(e), 0);
  EXPECT_EQ(intern(""), e);
}

TEST_F(AtomsTest, lambda_bucket_holds_a_chain_ending_in_lambda) {
  uint16_t w = hash_bucket_word(0x544);
  ASSERT_TRUE(is_cons(w));
  Ptr last = w;
  while (is_cons(last)) last = cdr(last);
  EXPECT_EQ(last, LAMBDA);
}

TEST_F(AtomsTest, small_integers_are_unique_and_in_their_buckets) {
  EXPECT_EQ(load16(g_seg.code + 0), zero());
  EXPECT_EQ(load16(g_seg.code + 2), one());
  Ptr m1 = make_int(-1);
  EXPECT_EQ(load16(g_seg.code + 2 * 510), m1);
  EXPECT_EQ(make_int(-1), m1);
  Ptr m10 = make_int(-10);
  EXPECT_EQ(load16(g_seg.code + 2 * 501), m10);
  Ptr n512 = make_int(512);
  EXPECT_EQ(pname_offset(zero()), n512 + 1);  // 512 follows 0 in bucket 0
  EXPECT_EQ(make_int(512), n512);
  EXPECT_NE(make_int(1), make_int(-1));
}

}  // namespace

namespace {

// Images store pointers and function cells: these must never move.
TEST(InitialAtoms, primitive_cells_are_their_atom_pointer_plus_one) {
  cold_start();
  const std::pair<const char*, Ptr> pinned[] = {
      {"EVAL", 0x136}, {"GETD", 0x166}, {"CAR", 0x19C}, {"CONS", 0x1F6}, {"READ", 0x360}};
  for (auto [name, p] : pinned) {
    EXPECT_EQ(find_atom(name), p) << name;
    EXPECT_EQ(fcell(p), p + 1) << name;
  }
  EXPECT_EQ(fcell(find_atom("QUOTE")), 0x1AC);
  EXPECT_EQ(fcell(find_atom("DEFMACRO")), 0x1F4);
  EXPECT_EQ(fcell(NIL), kUndefinedDescriptor);
}

}  // namespace

namespace {

// Interning many symbols that nothing keeps: collections run in the middle of interns
// and sweep atoms out of the very bucket a new atom is being entered into.
// Collections at random allocations (seeded, so every run is the same) reach the one
// between reading a bucket and entering the new atom.
TEST(AtomsChurn, symbols_swept_while_an_intern_collects_leave_the_hash_table_whole) {
  cold_start();
  set_random_gc_torture(20);
  for (int i = 0; i <= 13000; ++i) {
    intern("SYM" + std::to_string(i));
    if (i % 500 == 0) {
      ASSERT_EQ(verify_heap(), "") << i;
    }
  }
  set_gc_torture(false);
  EXPECT_EQ(verify_heap(), "");
}

}  // namespace

namespace {

// Interning finds names through a side index of the buckets; whatever the buckets say
// must win. The chain search of find_atom is the reference.
class AtomIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { cold_start(); }
  void TearDown() override { set_gc_torture(false); }
  static std::string name(int i) { return "ABC" + std::to_string(i); }
  static uint32_t linear(const uint8_t* p) { return uint32_t(p - platform::memory()); }
};

TEST_F(AtomIndexTest, interning_agrees_with_the_chains_while_collections_sweep_them) {
  set_random_gc_torture(3);
  std::vector<Ptr> kept;
  for (int i = 0; i < 3000; ++i) {
    Ptr a = intern(name(i));
    ASSERT_EQ(a, find_atom(name(i))) << i;
    if (i % 3 == 0) {
      set_value(a, T);  // kept; the others are swept by the collections that follow
      kept.push_back(a);
    }
    if (i % 250 == 0) {
      // Kept atoms move down as the swept ones go: look them up again by name.
      for (int j = 0; j <= i; j += 3) ASSERT_EQ(intern(name(j)), find_atom(name(j))) << j;
    }
  }
  set_gc_torture(false);
  collect("test");
  for (int j = 0; j < 3000; j += 3) EXPECT_EQ(value(intern(name(j))), T) << j;
  EXPECT_EQ(verify_heap(), "");
}

// One-character names have a direct table beside the index: it must follow the atoms as
// collections sweep and move them and as a program rewrites a bucket.
TEST_F(AtomIndexTest, one_character_atoms_follow_sweeps_moves_and_written_buckets) {
  auto reference = [](uint8_t c) { return find_atom(std::string_view(reinterpret_cast<const char*>(&c), 1)); };
  set_random_gc_torture(5);
  for (int round = 0; round < 3; ++round) {
    for (unsigned c = 0; c < 256; ++c) {
      Ptr a = intern_char(uint8_t(c));
      ASSERT_EQ(a, reference(uint8_t(c))) << round << " " << c;
      ASSERT_EQ(pname_length(a), 1);
      ASSERT_EQ(pname_bytes(a)[0], c);
      // Kept in the first round when odd, so the swept even ones free slots below them.
      if (round == 0 && (c & 1)) set_value(a, T);
      ASSERT_EQ(intern_char(uint8_t(c)), reference(uint8_t(c))) << round << " " << c;
      // Names on the general path now and then, made and swept around the characters.
      intern("X" + std::to_string(round * 256 + c));
    }
  }
  set_gc_torture(false);
  EXPECT_EQ(verify_heap(), "");
  // A program empties the bucket of Q: interning Q makes another atom.
  Ptr q = intern_char('Q');
  set_value(q, T);
  ASSERT_EQ(intern_char('Q'), q);
  const uint16_t bucket = hash_name(pname_bytes(q), 1);
  platform::bus_write16(linear(g_seg.psp + kHashTableOffset + 2 * bucket), 0);
  Ptr q2 = intern_char('Q');
  EXPECT_NE(q2, q);
  EXPECT_EQ(reference('Q'), q2);
}

TEST_F(AtomIndexTest, a_program_writing_over_the_buckets_is_taken_at_its_word) {
  // The writes leave symbols out of the buckets, which a torture collection's heap check
  // would stop at.
  set_gc_torture(false);
  // A name whose bucket holds atoms already, so that it heads a chain of conses.
  int i = 0;
  auto bucket_of = [](const std::string& n) {
    return hash_name(reinterpret_cast<const uint8_t*>(n.data()), n.size());
  };
  while (hash_bucket_word(bucket_of(name(i))) == 0) ++i;
  Ptr b = intern(name(i));
  set_value(b, T);
  ASSERT_EQ(intern(name(i)), b);
  uint16_t w = hash_bucket_word(bucket_of(name(i)));
  ASSERT_TRUE(is_cons(w));
  ASSERT_EQ(car(w), b);
  // The chain cell is written, not the bucket word: the atom is out of its chain.
  platform::bus_write16(linear(g_seg.car + w), is_cons(cdr(w)) ? car(cdr(w)) : cdr(w));
  Ptr b2 = intern(name(i));
  EXPECT_NE(b2, b);
  EXPECT_EQ(find_atom(name(i)), b2);
  // An emptied bucket word.
  set_value(b2, T);
  platform::bus_write16(linear(g_seg.psp + kHashTableOffset + 2 * bucket_of(name(i))), 0);
  Ptr b3 = intern(name(i));
  EXPECT_NE(b3, b2);
  EXPECT_EQ(find_atom(name(i)), b3);
}

}  // namespace

namespace {

// A collection cuts every swept atom out of a long chain at once: the atoms left keep
// their order, newest first, and the chain still ends in an atom.
TEST(AtomsSweep, the_atoms_left_in_a_shared_chain_keep_their_order) {
  cold_start();
  set_gc_torture(false);
  auto bucket_of = [](const std::string& n) {
    return hash_name(reinterpret_cast<const uint8_t*>(n.data()), n.size());
  };
  // The fullest bucket of ABC0 .. ABC2999.
  std::map<uint16_t, std::vector<std::string>> by_bucket;
  for (int i = 0; i < 3000; ++i) by_bucket[bucket_of("ABC" + std::to_string(i))].push_back("ABC" + std::to_string(i));
  uint16_t bucket = 0;
  for (auto& [b, v] : by_bucket)
    if (v.size() > by_bucket[bucket].size()) bucket = b;
  const std::vector<std::string> names = by_bucket[bucket];
  ASSERT_GE(names.size(), 60u);
  auto chain = [&] {
    std::vector<Ptr> atoms;
    uint16_t w = hash_bucket_word(bucket);
    for (; is_cons(w); w = cdr(w)) atoms.push_back(car(w));
    if (w != 0) atoms.push_back(w);
    return atoms;
  };
  const size_t before = chain().size();
  // Kept: every third name, the newest and the oldest of them included.
  for (size_t i = 0; i < names.size(); ++i) {
    Ptr a = intern(names[i]);
    if (i % 3 == 0 || i + 1 == names.size()) set_value(a, T);
  }
  collect("test");
  std::vector<std::string> left;
  for (Ptr a : chain())
    left.emplace_back(reinterpret_cast<const char*>(pname_bytes(a)), pname_length(a));
  std::vector<std::string> expected;
  for (size_t i = names.size(); i-- > 0;)
    if (i % 3 == 0 || i + 1 == names.size()) expected.push_back(names[i]);
  ASSERT_GE(left.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(left.begin(), left.begin() + long(expected.size())), expected);
  EXPECT_EQ(left.size(), expected.size() + before);
  EXPECT_EQ(verify_heap(), "");
}

}  // namespace

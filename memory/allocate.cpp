// Allocation fronts: conses at the cons top (or from *FREE-LIST*), numbers at the number
// bottom, digit words below the number-space pointer. Every allocation is a bounds test
// and a bump; running out starts a collection, which either makes room or throws
// "Memory Full". In torture mode every allocation collects first.
#include <cstdlib>
#include <cstring>

#include "memory/collect_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/number_tags.h"
#include "memory/core/throw.h"

namespace seglisp {

bool alloc::g_plain = false;
static_assert(alloc::kConsRoom >= gc::kFullConsReserve);

namespace {
int g_torture = -1;  // -1: not yet read from the environment; 0 off, 1 every, 2 random
bool g_torture_held = false;
uint64_t g_torture_state = 1;  // the random variant's generator (xorshift64)

// The last kFullConsReserve bytes of the cons space are held back until the top level
// lets them go after a "Memory Full".
bool cons_area_full() {
  uint32_t ceiling = gc::cons_ceiling();
  if (!gc::reserve_released() && ceiling > gc::kFullConsReserve) ceiling -= gc::kFullConsReserve;
  return sysvar(sv::CONS_TOP) >= ceiling;
}

void read_torture_setting() {
  const char* e = std::getenv("SEGLISP_GC_TORTURE");
  g_torture = (e && *e && std::strcmp(e, "0") != 0) ? 1 : 0;
  // "random" or "random:SEED": collections at one allocation in eight, chosen by a
  // generator seeded from the setting, so a failing order can be run again.
  if (e && std::strncmp(e, "random", 6) == 0) {
    g_torture = 2;
    uint64_t seed = e[6] == ':' ? std::strtoull(e + 7, nullptr, 10) : 1;
    g_torture_state = seed * 0x9E3779B97F4A7C15ull + 1;
  }
  alloc::g_plain = g_torture == 0;
}
}  // namespace

bool gc_torture() {
  if (g_torture < 0) read_torture_setting();
  if (g_torture_held || g_torture == 0) return false;
  if (g_torture == 1) return true;
  uint64_t x = g_torture_state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  g_torture_state = x;
  return (x & 7) == 0;
}

bool gc_torture_on() {
  if (g_torture < 0) read_torture_setting();
  return g_torture != 0 && !g_torture_held;
}

void set_gc_torture(bool on) {
  g_torture = on ? 1 : 0;
  alloc::g_plain = !on;
}
void set_random_gc_torture(uint64_t seed) {
  g_torture = 2;
  alloc::g_plain = false;
  g_torture_state = seed * 0x9E3779B97F4A7C15ull + 1;
}
void hold_gc_torture(bool hold) { g_torture_held = hold; }

// Allocates (may collect); the operands are kept on the argument stack across it.
Ptr cons_general(Ptr a, Ptr d) {
  const bool torture = gc_torture();
  if (torture || cons_area_full()) {
    Protect keep(a, d);
    bool collected = false;
    if (torture) {
      collect("cons");
      collected = true;
    }
    // The collection throws "Memory Full" unless it leaves free conses; the loop only
    // repeats when *FREE-LIST* was emptied meanwhile.
    while (cons_area_full() && !is_cons(value(sym::FREE_LIST))) {
      if (collected && cons_area_full()) error_throw(ERR_MEMORY_FULL);
      collect("cons");
      collected = true;
    }
    a = keep[0];
    d = keep[1];
  }
  return cons_in_room(a, d);
}

bool make_cons_room(unsigned n) {
  // Each cons takes 2 bytes of the cons top, or a cell of *FREE-LIST* (which only leaves
  // more room at the top).
  auto fits = [n] {
    uint32_t ceiling = gc::cons_ceiling();
    if (!gc::reserve_released() && ceiling > gc::kFullConsReserve) ceiling -= gc::kFullConsReserve;
    return uint32_t(sysvar(sv::CONS_TOP)) + 2u * n <= ceiling;
  };
  if (gc_torture()) collect("cons");
  if (fits()) return true;
  collect("cons");
  return fits();
}

Ptr cons_in_room(Ptr a, Ptr d) {
  Ptr free_list = value(sym::FREE_LIST);
  if (is_cons(free_list)) {
    set_car(free_list, a);
    set_value(sym::FREE_LIST, cdr(free_list));
    set_cdr(free_list, d);
    return free_list;
  }
  Ptr p = sysvar(sv::CONS_TOP);
  set_sysvar(sv::CONS_TOP, uint16_t(p + 2));
  set_car(p, a);
  set_cdr(p, d);
  return p;
}

// Allocates (the after-check may collect with the new number protected).
Ptr allocate_number_general(uint16_t tag, uint16_t w1, uint16_t w2) {
  if (atom_end() >= number_bottom()) {
    // Not reached after the after-check of the previous allocation made room, nor after
    // ensure_number_space (which guarantees the gap), but a collection here must not lose
    // the content: a ratio's words are its numerator and denominator, kept where the
    // collector relocates them. A long integer's digits, written after
    // ensure_number_space, belong to no object yet: that check keeps them from here.
    if (tag & tag::RATIO) {
      Protect content(w1, w2);
      collect("number");
      w1 = content[0];
      w2 = content[1];
    } else {
      collect("number");
    }
  }
  Ptr p = Ptr(number_bottom() - 2);
  set_sysvar(sv::NUMBER_BOTTOM, p);
  set_car(p, p);
  set_cdr(p, tag);
  set_fcell(p, w1);
  set_pname_offset(p, w2);
  if ((!alloc::g_plain && gc_torture()) || free_number_bytes() < 6 || atom_end() == number_bottom()) {
    Protect keep(p);
    collect("number");
    return keep[0];
  }
  return p;
}

// Allocates (may collect). The caller keeps its operands on the argument stack.
void ensure_number_space_general(size_t bytes) {
  size_t words = (bytes + 1) / 2;
  long half_free = long(free_number_bytes() / 2) - 8;
  bool short_space = half_free <= long(words);
  bool short_gap = number_bottom() - atom_end() < 4;
  if (!short_space && !short_gap && (alloc::g_plain || !gc_torture())) return;
  size_t need = (words + 10) * 2;
  set_kernel_word(gc::kword::NUMBER_NEED, uint16_t(need > 0xFFFF ? 0xFFFF : need));
  collect("digits");
  // The gap too: the digits written next belong to no object until allocate_number.
  if (free_number_bytes() < bytes || atom_end() >= number_bottom()) error_throw(ERR_MEMORY_FULL);
}

}  // namespace seglisp

// Allocation fronts: conses at the cons top, numbers at the number bottom. Every
// allocation that runs out starts a collection.
#include "eval/eval.h"
#include "memory/memory.h"

namespace seglisp {

namespace {
unsigned cons_limit() {
  uint16_t l = sysvar(sv::CONS_LIMIT);
  return l == 0 ? 0x10000u : l;
}
}  // namespace

Ptr cons(Ptr a, Ptr d) {
  Ptr p = sysvar(sv::CONS_TOP);
  if (unsigned(p) + 2 > cons_limit() || p == 0xFFFE) {
    Protect keep(a, d);
    collect("cons");
    p = sysvar(sv::CONS_TOP);
    if (unsigned(p) + 2 > cons_limit() || p == 0xFFFE) error_throw(ERR_MEMORY_FULL);
    a = keep[0];
    d = keep[1];
  }
  set_sysvar(sv::CONS_TOP, uint16_t(p + 2));
  set_car(p, a);
  set_cdr(p, d);
  return p;
}

Ptr allocate_number(uint16_t tag, uint16_t w1, uint16_t w2) {
  Ptr p = Ptr(number_bottom() - 2);
  set_sysvar(sv::NUMBER_BOTTOM, p);
  set_car(p, p);
  set_cdr(p, tag);
  set_fcell(p, w1);
  set_pname_offset(p, w2);
  if (free_number_bytes() < 6 || atom_end() == number_bottom()) {
    Protect keep(p);
    collect("number");
    return keep[0];
  }
  return p;
}

void ensure_number_space(size_t bytes) {
  if (free_number_bytes() >= bytes) return;
  collect("digits");
  if (free_number_bytes() < bytes) error_throw(ERR_MEMORY_FULL);
}

// Until the compacting collector is in place, running out of a front is final.
void collect(const char* reason) {
  (void)reason;
  error_throw(ERR_MEMORY_FULL);
}

// The compacting collector replaces these with the real statistics and resizing.
void print_gc_statistics(const char*) {}
bool reorganize_for_stack() { return false; }

}  // namespace seglisp

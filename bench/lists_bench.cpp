// Timings of the list primitives on a fresh heap, each through the ordinary function
// call, with the cons cells each one allocated (cons top and free-list use, with no
// collection in between): SORT and MERGE must allocate nothing, SUBST of a list whose
// first element matches one cell, TCONC one cell per append at constant cost.
#include <chrono>
#include <cstdio>
#include <random>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

using bench::Clock;
using bench::ms_since;

Ptr atom(const char* name) { return find_atom(name); }

// A fresh list of n integers below 60000, pseudo-random or ascending.
Ptr make_list(unsigned n, bool shuffled) {
  std::mt19937 rng(12345);
  Protect r(NIL);
  for (unsigned i = n; i > 0; --i) {
    Ptr v = make_int(shuffled ? rng() % 60000 : i);  // may collect: r[0] is read after it
    r.set(0, cons(v, r[0]));
  }
  return r[0];
}

// The length of an ascending list of single-word integers, or 0 when it is not ascending.
unsigned sorted_length(Ptr l) {
  unsigned k = 0;
  for (Ptr prev = 0; is_cons(l); l = cdr(l), ++k) {
    if (prev != 0 && fcell(car(l)) < fcell(prev)) return 0;
    prev = car(l);
  }
  return k;
}

struct Usage {
  uint16_t cons_top, gc_count;
  static Usage now() { return {sysvar(sv::CONS_TOP), sysvar(sv::GC_COUNT)}; }
};

void report(const char* what, double ms, const Usage& before) {
  Usage after = Usage::now();
  if (after.gc_count != before.gc_count)
    std::printf("%-36s %9.3f ms   (a collection ran)\n", what, ms);
  else
    std::printf("%-36s %9.3f ms   %5d cells\n", what, ms, (after.cons_top - before.cons_top) / 2);
}

}  // namespace

int main() {
  cold_start();
  set_value(atom("*GCSTAT*"), NIL);
  const unsigned n = 6000;
  collect("bench");
  Protect lists(NIL, NIL, NIL, NIL);
  lists.set(0, make_list(n, true));
  lists.set(1, make_list(n, false));
  lists.set(2, make_list(n, false));

  {
    collect("bench");
    Usage u = Usage::now();
    auto t = Clock::now();
    lists.set(0, call(atom("SORT"), lists[0], atom("<")));
    double ms = ms_since(t);
    report(sorted_length(lists[0]) == n ? "SORT of 6000 integers by <" : "SORT: wrong result", ms, u);
  }
  {
    Usage u = Usage::now();
    auto t = Clock::now();
    Ptr r = call(atom("MEMBER"), make_int(60001), lists[1]);
    report(r == NIL ? "MEMBER, not found in 6000 (EQL)" : "MEMBER: wrong result", ms_since(t), u);
  }
  {
    Usage u = Usage::now();
    auto t = Clock::now();
    Ptr r = call(atom("EQUAL"), lists[1], lists[2]);
    report(r == T ? "EQUAL of two 6000-element lists" : "EQUAL: wrong result", ms_since(t), u);
  }
  {
    Usage u = Usage::now();
    auto t = Clock::now();
    Ptr r = call(atom("SUBST"), atom("X"), make_int(1), lists[1]);
    report(cdr(r) == cdr(lists[1]) ? "SUBST of the first of 6000" : "SUBST: not shared", ms_since(t), u);
  }
  {
    collect("bench");
    Usage u = Usage::now();
    auto t = Clock::now();
    for (unsigned i = 0; i < 2000; ++i) lists.set(3, call(atom("TCONC"), lists[3], NIL));
    report("TCONC, 2000 appends", ms_since(t), u);
  }
  {
    lists.set(3, NIL);
    collect("bench");
    Usage u = Usage::now();
    auto t = Clock::now();
    call(atom("MERGE"), lists[1], lists[0], atom("<"));
    report("MERGE of 6000 and 6000 by <", ms_since(t), u);
  }
  return 0;
}

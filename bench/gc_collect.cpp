// Collection time against the size of the live heap: for each size, a list of that many
// conses (every tenth CAR a fresh integer, every hundredth a new symbol) is kept while
// as much garbage again is dropped; then a collection, and a squeeze with its expansion,
// are timed. Prints one line per size.
#include <chrono>
#include <cstdio>
#include <string>

#include "eval/eval.h"
#include "memory/collect_internal.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

void build(Protect& keep, unsigned live) {
  keep.set(0, NIL);
  for (unsigned i = 0; i < live; ++i) {
    Ptr item = T;
    if (i % 10 == 0) item = make_int(int64_t(i) * 7 + 70000);
    if (i % 100 == 0) item = intern("BENCH-" + std::to_string(i));
    keep.set(0, cons(item, keep[0]));
    cons(T, NIL);  // garbage
  }
}

}  // namespace

int main() {
  set_gc_torture(false);
  std::printf("%8s %8s %8s %12s %12s\n", "conses", "numbers", "atoms", "collect_us", "resize_us");
  for (unsigned live : {0u, 1000u, 2000u, 4000u, 8000u, 12000u, 16000u, 20000u}) {
    cold_start();
    Protect keep(NIL);
    build(keep, live);
    collect("bench");
    const int rounds = 50;
    auto t0 = Clock::now();
    for (int r = 0; r < rounds; ++r) collect("bench");
    auto t1 = Clock::now();
    for (int r = 0; r < rounds; ++r) {
      squeeze();
      expand();
    }
    auto t2 = Clock::now();
    unsigned conses = (sysvar(sv::CONS_TOP) - cons_boundary()) / 2;
    unsigned numbers = (cons_boundary() - number_bottom()) / 2;
    unsigned atoms = (atom_end() - 0x100) / 2;
    std::printf("%8u %8u %8u %12.1f %12.1f\n", conses, numbers, atoms, micros(t0, t1) / rounds,
                micros(t1, t2) / rounds);
    if (!verify_heap().empty()) {
      std::printf("heap check failed: %s\n", verify_heap().c_str());
      return 1;
    }
  }
  return 0;
}

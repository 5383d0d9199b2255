// Calls of condensed definitions per second: (TAK 18 12 6), naive (FIB 25) and a LOOP
// that counts to 60000 inside one definition, each run as a typed form on a fresh heap.
// The call count is measured by a second run of an instrumented copy of the definition
// (a counter incremented on entry), so the timed run does nothing but the work itself.
#include <chrono>
#include <cstdio>
#include <string>

#include "eval/eval.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

using Clock = std::chrono::steady_clock;

Ptr read_text(const std::string& text) {
  Ptr fn = find_atom("READ-FROM-STRING");
  return call(fn, intern(text));
}
Ptr eval_text(const std::string& text) { return eval(read_text(text)); }

struct Workload {
  const char* name;
  const char* definition;   // DEFUN of the timed definition
  const char* counted;      // the same with (INCQ CALLS) at entry
  const char* form;
  const char* counted_form;
};

const Workload kWorkloads[] = {
    {"(TAK 18 12 6)",
     "(DEFUN TAK (X Y Z) (IF (NOT (< Y X)) Z (TAK (TAK (- X 1) Y Z) (TAK (- Y 1) Z X) (TAK (- Z 1) X Y))))",
     "(DEFUN CTAK (X Y Z) (INCQ CALLS) (IF (NOT (< Y X)) Z (CTAK (CTAK (- X 1) Y Z) (CTAK (- Y 1) Z X) (CTAK (- Z 1) X Y))))",
     "(TAK 18 12 6)", "(CTAK 18 12 6)"},
    {"(FIB 25)", "(DEFUN FIB (N) (IF (< N 2) N (+ (FIB (- N 1)) (FIB (- N 2)))))",
     "(DEFUN CFIB (N) (INCQ CALLS) (IF (< N 2) N (+ (CFIB (- N 1)) (CFIB (- N 2)))))",
     "(FIB 25)", "(CFIB 25)"},
    {"(COUNT-UP 60000), LOOP iterations",
     "(DEFUN COUNT-UP (N) (SETQ I 0) (LOOP ((EQ I N) I) (SETQ I (+ I 1))))",
     "(DEFUN CCOUNT-UP (N) (SETQ I 0) (LOOP ((EQ I N) I) (INCQ CALLS) (SETQ I (+ I 1))))",
     "(COUNT-UP 60000)", "(CCOUNT-UP 60000)"},
};

}  // namespace

int main() {
  fresh_start();
  std::printf("%-36s %12s %10s %14s\n", "workload", "calls", "ms", "calls/second");
  for (const Workload& w : kWorkloads) {
    eval_text(w.definition);
    eval_text(w.counted);
    eval_text("(SETQ CALLS 0)");
    eval_text(w.counted_form);
    double calls = double(*int_value(value(find_atom("CALLS"))));
    Ptr form = read_text(w.form);
    Protect keep(form);
    double best = 1e30;
    Ptr result = NIL;
    for (int rep = 0; rep < 5; ++rep) {
      auto t0 = Clock::now();
      result = eval(keep[0]);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (ms < best) best = ms;
    }
    std::optional<int64_t> r = int_value(result);
    std::printf("%-36s %12.0f %10.2f %14.0f   (result %lld)\n", w.name, calls, best,
                calls / (best / 1000.0), r ? (long long)*r : -1LL);
  }
  return 0;
}

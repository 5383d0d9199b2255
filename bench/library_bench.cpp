// The library's costs.
//
// 1. Loops written with the compatibility macros (LET, DO, DOLIST, SETF, INCF) against the
//    same loops written with the kernel forms the macros expand into, typed (list
//    evaluator) and inside condensed definitions. Macros expand again at every call, so
//    the ratio is the cost of expansion per use. The times are CPU time, medians over
//    rounds in which the four forms take turns. bench/library_counts.py gives the same
//    ratios as instruction counts, which the machine's load does not change.
// 2. (EXP 1), (LN 2), (SIN 1), (ATAN 1 1), (SQRT 2) and (PI) at several precisions, with
//    the constants e, pi and ln 2 cached and recomputed.
// 3. (EXPT 3 20000) by squaring against a loop of 20,000 multiplications.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include <cstdlib>
#include <string>

#include "bench/bench_lisp.h"
#include "eval/native_macros.h"
#include "memory/startup.h"

using namespace seglisp;
using bench::best_ms;
using bench::eval_text;

namespace {

struct Pair {
  const char* name;
  const char* macro_body;   // body of (LAMBDA (N) ..) using the macros
  const char* kernel_body;  // the same with the kernel forms of their expansions
};

// Each body runs N passes; the loop itself is kernel LOOP, so each pass evaluates the
// macro forms (and expands them) once. The first pair, a macro that only returns its
// operand, is the cost of a macro call itself.
const Pair kPairs[] = {
    {"a macro expanding to its operand", "(LOOP ((ZEROP N)) (SAME (CAR (RPLACA X N))) (DECQ N))",
     "(LOOP ((ZEROP N)) (CAR (RPLACA X N)) (DECQ N))"},
    {"LET in a loop", "(LOOP ((ZEROP N)) (LET ((A N) (B 1)) (SETQ N (- A B))))",
     "(LOOP ((ZEROP N)) ((LAMBDA (A B) (SETQ N (- A B))) N 1))"},
    {"SETF (CAR X) in a loop", "(LOOP ((ZEROP N)) (SETF (CAR X) N) (DECQ N))",
     "(LOOP ((ZEROP N)) (CAR (RPLACA X N)) (DECQ N))"},
    {"INCF (CADR X) in a loop", "(LOOP ((ZEROP N)) (INCF (CADR X)) (DECQ N))",
     "(LOOP ((ZEROP N)) (CAR (RPLACA (CDR X) (ADD1 (CADR X)))) (DECQ N))"},
    {"INCF of a variable", "(LOOP ((ZEROP N)) (INCF S) (DECF N))",
     "(LOOP ((ZEROP N)) (INCQ S) (DECQ N))"},
    {"DOLIST over 5 elements", "(LOOP ((ZEROP N)) (DOLIST (E L) (SETQ S E)) (DECQ N))",
     "(LOOP ((ZEROP N)) ((LAMBDA (DOLIST$) (LOOP ((ATOM DOLIST$) NIL) (SETQ E (POP DOLIST$)) "
     "(SETQ S E))) L) (DECQ N))"},
    {"DOLIST summing squares over 5",
     "(LOOP ((ZEROP N)) (LET ((S 0)) (DOLIST (E L) (INCF S (* E E)))) (DECQ N))",
     "(LOOP ((ZEROP N)) ((LAMBDA (S) ((LAMBDA (DOLIST$) (LOOP ((ATOM DOLIST$) NIL) "
     "(SETQ E (POP DOLIST$)) (INCQ S (* E E)))) L)) 0) (DECQ N))"},
    {"DO counting to 5",
     "(LOOP ((ZEROP N)) (DO ((I 0 (ADD1 I))) ((= I 5)) (SETQ S I)) (DECQ N))",
     "(LOOP ((ZEROP N)) ((LAMBDA (I) (LOOP ((= I 5)) (SETQ S I) (PSETQ I (ADD1 I)))) 0) "
     "(DECQ N))"},
};

const int kPasses = 20000;

// The forms are read once and kept as the values of these symbols, so that a timed run is
// only their evaluation.
const char* const kFormSymbols[4] = {"BENCH-TYPED-M", "BENCH-TYPED-K", "BENCH-CALL-M", "BENCH-CALL-K"};

// One run of each of the four forms of a pair, each in its own function so that an
// instruction counter (valgrind --tool=callgrind --toggle-collect='*run_*') can tell them
// apart.
// The counter keeps the compiler from folding the four into one.
volatile int g_runs[4];
Ptr form_value(int i) { return value(find_atom(kFormSymbols[i])); }
[[gnu::noinline]] void run_typed_macro() { eval(form_value(0)); g_runs[0] = g_runs[0] + 1; }
[[gnu::noinline]] void run_typed_kernel() { eval(form_value(1)); g_runs[1] = g_runs[1] + 1; }
[[gnu::noinline]] void run_condensed_macro() { eval(form_value(2)); g_runs[2] = g_runs[2] + 1; }
[[gnu::noinline]] void run_condensed_kernel() { eval(form_value(3)); g_runs[3] = g_runs[3] + 1; }
void (*const kRuns[4])() = {run_typed_macro, run_typed_kernel, run_condensed_macro, run_condensed_kernel};

// CPU time of this process in milliseconds: what the machine's other load takes is not
// counted, as wall-clock time would count it.
double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `only` >= 0 runs that pair alone (for profiling); `once` runs each form once, untimed.
// Timed, each form runs in blocks of kBlock runs, and a block's time is its mean, so that
// each form pays for the collections its own garbage brings (a form that conses more
// collects more often). The four forms take turns block by block for `rounds` rounds, so
// that a slow stretch of the machine falls on all four alike, and each gets the median of
// its blocks.
constexpr int kBlock = 6;
void macro_ratios(int only, bool once, int rounds) {
  eval_text("(SETQ X (LIST 1 2 3) L '(1 2 3 4 5) S 0)");
  eval_text("(DEFMACRO SAME (F) F)");
  std::printf("%-34s %12s %12s %7s %12s %12s %7s\n", "20000 passes, CPU ms (median)", "typed macro",
              "kernel", "ratio", "condensed", "kernel", "ratio");
  int index = 0;
  for (const Pair& p : kPairs) {
    if (only >= 0 && index++ != only) continue;
    const std::string passes = std::to_string(kPasses);
    eval_text("(DEFUN BENCH-M (N) " + std::string(p.macro_body) + ")");
    eval_text("(DEFUN BENCH-K (N) " + std::string(p.kernel_body) + ")");
    const std::string forms[4] = {"((LAMBDA (N) " + std::string(p.macro_body) + ") " + passes + ")",
                                  "((LAMBDA (N) " + std::string(p.kernel_body) + ") " + passes + ")",
                                  "(BENCH-M " + passes + ")", "(BENCH-K " + passes + ")"};
    for (int i = 0; i < 4; ++i) eval_text("(SETQ " + std::string(kFormSymbols[i]) + " '" + forms[i] + ")");
    // A first run of each, neither timed nor counted: a definition's first call prepares
    // its derived form.
    for (int i = 0; i < 4; ++i) eval(form_value(i));
    if (once) {
      for (auto run : kRuns) run();
      continue;
    }
    std::vector<double> times[4];
    for (int r = 0; r < rounds; ++r)
      for (int i = 0; i < 4; ++i) {
        const double t0 = cpu_ms();
        for (int b = 0; b < kBlock; ++b) kRuns[i]();
        times[i].push_back((cpu_ms() - t0) / kBlock);
      }
    const double tm = median(times[0]), tk = median(times[1]), cm = median(times[2]), ck = median(times[3]);
    std::printf("%-34s %9.2f ms %9.2f ms %7.2f %9.2f ms %9.2f ms %7.2f\n", p.name, tm, tk, tm / tk, cm, ck,
                cm / ck);
  }
}

void transcendental_costs() {
  const char* forms[] = {"(EXP 1)", "(LN 2)", "(SIN 1)", "(ATAN 1 1)", "(SQRT 2)", "(PI)"};
  const int precisions[] = {1, 4, 16, 64};
  std::printf("\n%-12s %10s %14s %14s\n", "form", "(PRECISION)", "uncached us", "cached us");
  for (int p : precisions) {
    eval_text("(PRECISION " + std::to_string(p) + ")");
    for (const char* f : forms) {
      const int reps = p >= 16 ? 20 : 200;
      std::string loop = "((LAMBDA (I) (LOOP ((ZEROP I)) " + std::string(f) + " (DECQ I))) " +
                         std::to_string(reps) + ")";
      std::string uncached = "((LAMBDA (I) (LOOP ((ZEROP I)) (FORGET) " + std::string(f) +
                             " (DECQ I))) " + std::to_string(reps) + ")";
      eval_text(f);
      double cached = best_ms(loop, 3) * 1000 / reps;
      double fresh = best_ms(uncached, 3) * 1000 / reps;
      std::printf("%-12s %10d %14.1f %14.1f\n", f, p, fresh, cached);
    }
  }
  eval_text("(PRECISION 1)");
}

void power_costs() {
  eval_text("(DEFUN POWER-LOOP (M N) ((LAMBDA (ANS) (LOOP ((ZEROP N) ANS) (SETQ ANS (* ANS M)) (DECQ N))) 1))");
  double squaring = best_ms("(EXPT 3 20000)");
  double loop = best_ms("(POWER-LOOP 3 20000)", 3);
  bool same = eval_text("(= (EXPT 3 20000) (POWER-LOOP 3 20000))") == T;
  std::printf("\n%-40s %10.2f ms\n%-40s %10.2f ms\nratio %.1f (results %s)\n",
              "(EXPT 3 20000), squaring", squaring, "20000 multiplications by 3", loop,
              loop / squaring, same ? "equal" : "DIFFER");
}

}  // namespace

// With the argument "macros" only the macro table runs; "macros K" runs its pair K alone
// (K = -1: all of them) and "macros K R" takes R rounds (default 9); "count K" runs each
// form of pair K once, untimed, for an instruction counter.
int main(int argc, char** argv) {
  const bool once = argc > 1 && std::string(argv[1]) == "count";
  const bool macros_only = once || (argc > 1 && std::string(argv[1]) == "macros");
  const int only = macros_only && argc > 2 ? std::atoi(argv[2]) : -1;
  const int rounds = macros_only && argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  fresh_start();
  if (!bench::load_library()) {
    std::fputs("library_bench: cannot load the Lisp sources\n", stderr);
    return 1;
  }
  // As a start from the built-in image does.
  record_library_macros();
  eval_text("(DEFUN FORGET () (MAPC '(LAMBDA (C) (SET C C) (REMPROP C 'PRECISION)) '(*E* *PI* *LN2*)))");
  macro_ratios(only, once, rounds);
  if (macros_only) return 0;
  transcendental_costs();
  power_costs();
  return 0;
}

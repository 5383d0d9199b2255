// Timings of the exact arithmetic through the numeric primitives, on a fresh heap:
// factorial of 1000 and its text, 3^20000 by 20000 multiplications and its text, the
// harmonic number H(500) in exact mode, and a loop of single-word arithmetic, which must
// leave the number area untouched (nothing allocated). Prints one line per workload.
#include <chrono>
#include <cstdio>
#include <string>

#include "eval/eval.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// fn applied to the accumulator in slot 0 and the integer k. The integer is made first:
// making it may collect and move the accumulator.
void step_with(Protect& acc, Ptr fn, int64_t k) {
  Protect kp(make_int(k));
  acc.set(0, call(fn, acc[0], kp[0]));
}

void report(const char* what, double ms, Ptr n) {
  auto t = Clock::now();
  std::string text;
  number_text(n, 10, text);
  std::printf("%-34s %9.2f ms   text %7.2f ms   %zu characters\n", what, ms, ms_since(t), text.size());
}

}  // namespace

int main() {
  cold_start();
  Ptr times = find_atom("*"), plus = find_atom("+"), minus = find_atom("-"), divide = find_atom("/");
  set_value(find_atom("*GCSTAT*"), NIL);
  set_value(find_atom("*EXACT-MODE*"), T);
  set_value(find_atom("*PRINT-POINT*"), NIL);

  {
    Protect acc(one());
    auto t = Clock::now();
    for (int k = 1; k <= 1000; ++k) step_with(acc, times, k);
    report("factorial 1000", ms_since(t), acc[0]);
  }
  {
    Protect acc(one());
    auto t = Clock::now();
    for (int i = 0; i < 20000; ++i) step_with(acc, times, 3);
    report("3^20000 by 20000 multiplications", ms_since(t), acc[0]);
  }
  {
    Protect acc(zero());
    auto t = Clock::now();
    for (int k = 1; k <= 500; ++k) {
      Protect r(make_int(k));
      r.set(0, call(divide, one(), r[0]));
      acc.set(0, call(plus, acc[0], r[0]));
    }
    report("harmonic number H(500)", ms_since(t), acc[0]);
  }
  {
    const int kRounds = 1000000;
    Protect x(make_int(0));
    for (int v = -2; v < 40; ++v) make_int(v);  // every value the loop meets exists already
    Ptr bottom = number_bottom();
    uint16_t space = sysvar(sv::NUM_SPACE_PTR);
    auto t = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      step_with(x, plus, i & 31);
      step_with(x, minus, i & 31);
      x.set(0, call(times, x[0], one()));
    }
    double ms = ms_since(t);
    bool untouched = number_bottom() == bottom && sysvar(sv::NUM_SPACE_PTR) == space;
    std::printf("%-34s %9.2f ms   %.1f ns per operation, number area %s\n",
                "single-word + - * (3 x 10^6 calls)", ms, ms * 1e6 / (3.0 * kRounds),
                untouched ? "untouched" : "CHANGED");
    return untouched ? 0 : 1;
  }
}

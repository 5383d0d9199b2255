// Message sending against plain calls: 10,000 sends of a message with a before daemon
// and a whopper around its primary method, and the same work done by plain condensed
// definitions (a function for the whopper calling one for the daemon and one for the
// method). Sends build the combined method again each time, so the ratio is the whole
// cost of the object system per message.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

using bench::Clock;
using bench::ms_since;

Ptr eval_text(const std::string& text) {
  return eval(call(find_atom("READ-FROM-STRING"), intern(text)));
}

// The sources in the order of load-order.txt, as the image builder loads them.
bool load_library() {
  std::filesystem::current_path(SEGLISP_LISP_DIR);
  std::ifstream list("load-order.txt");
  bool any = false;
  for (std::string line; std::getline(list, line);) {
    size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line[b] == '#') continue;
    line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
    if (call(find_atom("LOAD"), intern(line)) != T) return false;
    any = true;
  }
  return any;
}

const char* const kSetup[] = {
    "(DEFFLAVOR COUNTER ((N 0)) ())",
    "(DEFMETHOD (COUNTER :BUMP) (K) (SETQ N (+ N K)))",
    "(DEFMETHOD (COUNTER :BEFORE :BUMP) (K) (SETQ BEFORES (ADD1 BEFORES)))",
    "(DEFWHOPPER (COUNTER :BUMP) (K) (CONTINUE-WHOPPER K))",
    "(SETQ C (MAKE-INSTANCE 'COUNTER) BEFORES 0)",
    "(DEFUN SENDS (I) (LOOP ((ZEROP I)) (SEND C :BUMP 1) (DECQ I)))",
    "(DEFUN BUMP-BEFORE (SELF K) (SETQ BEFORES (ADD1 BEFORES)))",
    "(DEFUN BUMP-PRIMARY (SELF K) (PUT SELF 'N (+ (GET SELF 'N) K)))",
    "(DEFUN BUMP-WHOPPER (SELF K) (BUMP-BEFORE SELF K) (BUMP-PRIMARY SELF K))",
    "(DEFUN CALLS (I) (LOOP ((ZEROP I)) (BUMP-WHOPPER C 1) (DECQ I)))",
};

double best_ms(const char* form) {
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    eval_text(form);
    best = std::min(best, ms_since(t0));
  }
  return best;
}

}  // namespace

int main() {
  fresh_start();
  if (!load_library()) {
    std::fputs("flavors_bench: cannot load the Lisp sources\n", stderr);
    return 1;
  }
  for (const char* form : kSetup) eval_text(form);
  const int kCount = 10000;
  double send_ms = best_ms("(SENDS 10000)");
  double call_ms = best_ms("(CALLS 10000)");
  std::optional<int64_t> n = int_value(eval_text("(GET C 'N)"));
  std::optional<int64_t> befores = int_value(value(find_atom("BEFORES")));
  std::printf("%-44s %10.2f ms %9.2f us each\n", "10000 sends (before daemon, whopper)", send_ms,
              send_ms * 1000 / kCount);
  std::printf("%-44s %10.2f ms %9.2f us each\n", "10000 plain calls doing the same", call_ms,
              call_ms * 1000 / kCount);
  std::printf("ratio %.1f   (N %lld, daemon runs %lld; both 100000 when every run counted)\n",
              send_ms / call_ms, n ? (long long)*n : -1LL, befores ? (long long)*befores : -1LL);
  return 0;
}

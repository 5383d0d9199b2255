// Message sending against plain calls: 10,000 sends of a message with a before daemon
// and a whopper around its primary method, and the same work done by plain condensed
// definitions (a function for the whopper calling one for the daemon and one for the
// method). Sends build the combined method again each time, so the ratio is the whole
// cost of the object system per message.
#include <cstdio>

#include "bench/bench_lisp.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;

namespace {

using bench::best_ms;
using bench::eval_text;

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

}  // namespace

int main() {
  fresh_start();
  if (!bench::load_library()) {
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

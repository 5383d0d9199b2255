// Poll points and the stack check. The list evaluator has no poll point of its own;
// LOOP iterations and condensed calls count down the poll byte.
#include "eval/eval.h"
#include "io/console.h"
#include "memory/layout.h"
#include "text/text.h"

namespace seglisp {

bool poll_now() {
  set_sysbyte(sv::POLL_COUNTDOWN, kPollInterval);
  console_check_termination();
  console_poll_keyboard();
  if (sysbyte(sv::CONSOLE_BREAK_REQ)) {
    set_sysbyte(sv::CONSOLE_BREAK_REQ, 0);
    Ptr hook = value(sym::INTERRUPT_HOOK);
    if (hook == NIL) return false;
    call(hook);
    return true;
  }
  if (sysbyte(sv::GC_HAPPENED)) {
    set_sysbyte(sv::GC_HAPPENED, 0);
    Ptr hook = value(sym::GCHOOK);
    if (hook == NIL) return false;
    call(hook);
    return true;
  }
  return false;
}

void stack_check_slow() {
  if (!stack_low()) return;
  set_sysbyte(sv::POLL_COUNTDOWN, 1);
  if (value(sym::GCSTAT) != NIL) {
    out_newline();
    print_gc_statistics("RA: ");
  }
  if (!reorganize_for_stack() || int(g_stk.top) + kStackReserve > int(g_stk.msp))
    error_throw(ERR_MEMORY_FULL);
}

}  // namespace seglisp

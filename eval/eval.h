// The evaluator's interface to every other subsystem: evaluation and application. The
// primitive protocol, throws, errors and the kernel symbols are the kernel core's.
#pragma once
#include "memory/core/kernel_symbols.h"
#include "memory/core/primitive.h"
#include "memory/core/throw.h"
#include "memory/memory.h"

namespace seglisp {

// eval, eval_body, apply_on_stack and apply_lambda_expr return with a throw in progress
// (throw.h) when one starts inside them and is not taken there; their value then means
// nothing, and the caller must look at throw_in_progress() before it goes on (a
// primitive may return at once: its own caller looks). The fixed forms call() raise a
// ThrowSignal instead, for C++ code that does not look.

// ---- Evaluation (eval.cpp) ----
Ptr eval(Ptr form);                       // the list evaluator
Ptr eval_body(Ptr body, Ptr start = NIL);  // the body rule with implicit clauses

// ---- Application (apply.cpp) ----
// Applies the function in the slot at `fn_slot` to the `nargs` words above it (already
// evaluated; nothing is evaluated again). The slots are dropped on return.
Ptr apply_on_stack(uint16_t fn_slot, unsigned nargs);
// Fixed forms: function plus up to three arguments; a throw that is not taken inside
// leaves them as a ThrowSignal.
Ptr call(Ptr fn);
Ptr call(Ptr fn, Ptr a);
Ptr call(Ptr fn, Ptr a, Ptr b);
Ptr call(Ptr fn, Ptr a, Ptr b, Ptr c);
// Lambda application of a lambda expression or condensed definition to the frame
// [base, base + 2n): binds, checks the stack, runs the body, unbinds.
Ptr apply_lambda_expr(Ptr lambda_list, Ptr body, uint16_t base, unsigned n);

// ---- The program's environment (execute.cpp) ----
// The paragraph of the program's environment block (word 0x2C of the prefix), made from
// the host environment the first time after a start; 0 when there is no room for it.
uint16_t environment_paragraph();

// ---- Poll points and the stack check (poll.cpp) ----
// Polls the console and runs the interrupt or collection hook when due; true when it ran
// one (Lisp code, which may have collected or changed anything).
bool poll_now();
// Counts one poll point: true when the poll is due now (the caller keeps what it holds,
// then calls poll_now).
inline bool poll_due() {
  const uint8_t n = sysbyte(sv::POLL_COUNTDOWN);
  if (n > 1) {
    set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(n - 1));
    return false;
  }
  return true;
}
inline void poll_point() {
  if (poll_due()) poll_now();
}
// A poll point inside a primitive's loop: the two pointers it holds wait on the argument
// stack while the poll runs (a poll may run Lisp code, which may collect).
inline void poll_point_keeping(Ptr& a, Ptr& b) {
  if (!poll_due()) return;
  push(a);
  push(b);
  poll_now();
  b = pop();
  a = pop();
}
void stack_check_slow();
inline void stack_check() {
  if (stack_low()) stack_check_slow();
}

}  // namespace seglisp

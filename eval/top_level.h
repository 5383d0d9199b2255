// The top level as start-up and the break loop use it.
#pragma once
#include "eval/eval.h"
#include "memory/core/dynamic_binding.h"

namespace seglisp {

// One read-eval-print step of the top level on a source (T: the console), with the
// history variables; returns the value, or 0 when the source is exhausted.
Ptr read_eval_print(Ptr source, bool print);
// The step itself, with READ's end-of-input marker given (a cons nothing else holds); LOAD
// runs it without the history variables.
Ptr read_eval_print_step(Ptr source, Ptr end_marker, bool print, bool history);
// Runs the top level until a SYSTEM throw reaches it, and returns the exit code; leaves
// otherwise only by HostExit or RestartSignal.
[[nodiscard]] int top_level(Ptr first_argument);
void reset_stacks_for_top_level();
int exit_code();

// Thrown by RESTART: start-up builds a fresh heap and enters the top level again.
struct RestartSignal {};

}  // namespace seglisp

// The top level as start-up and the break loop use it.
#pragma once
#include "eval/eval.h"
#include "memory/core/dynamic_binding.h"

namespace seglisp {

// One read-eval-print step on a source (T: the console); returns the value, or 0 when
// the source is exhausted. Shared with LOAD.
Ptr read_eval_print(Ptr source, bool print);
// Runs the top level forever; leaves only by HostExit or RestartSignal.
void top_level(Ptr first_argument);
void reset_stacks_for_top_level();
int exit_code();

// Thrown by RESTART: start-up builds a fresh heap and enters the top level again.
struct RestartSignal {};

}  // namespace seglisp

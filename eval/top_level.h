// The top level as start-up and the break loop use it.
#pragma once
#include "eval/eval.h"

namespace seglisp {

// Binds a built-in symbol for the lifetime of the object (saved value in a stack slot),
// restoring it also when a throw unwinds through.
class DynamicBinding {
 public:
  DynamicBinding(Ptr symbol, Ptr v);
  ~DynamicBinding();
  DynamicBinding(const DynamicBinding&) = delete;
  DynamicBinding& operator=(const DynamicBinding&) = delete;

 private:
  Ptr m_symbol;
  uint16_t m_slot;
};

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

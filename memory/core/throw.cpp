// The throw state: the tag in *THROW-TAG*, the thrown value in the throw-in-progress word
// (see throw.h for how the evaluator and C++ code carry it).
#include "memory/core/throw.h"

#include <cstdio>
#include <cstdlib>

#include "memory/core/kernel_symbols.h"
#include "memory/memory.h"

namespace seglisp {

void restore_stacks(const StackMark& m) {
  if (sysvar(sv::CODE_SPACE_INDEX) != m.code_space) {
    set_sysvar(sv::CODE_SPACE_INDEX, m.code_space);
    refresh_bases();
  }
  g_stk.top = m.top;
  g_stk.msp = machine_stack_at_depth(m.msp_depth);
}

#ifdef SEGLISP_CHECK_GUARDS
void HeldPosition::held_position_fault() {
  std::fprintf(stderr, "seglisp: a held code position was read below a newer one\n");
  std::abort();
}

void throw_pending_fault(const char* where) {
  std::fprintf(stderr, "seglisp: %s started while a throw is in progress\n", where);
  std::abort();
}
#endif

void start_throw(Ptr tag, Ptr value) {
  set_value(sym::THROW_TAG, tag);
  set_sysvar(sv::THROW_FLAG, value);
}

void lisp_throw(Ptr tag, Ptr value) {
  start_throw(tag, value);
  throw ThrowSignal{};
}

void error_throw(Ptr error_atom) { lisp_throw(error_atom, NIL); }

Ptr take_throw() {
  Ptr v = sysvar(sv::THROW_FLAG);
  set_sysvar(sv::THROW_FLAG, 0);
  return v;
}

Ptr throw_tag() { return value(sym::THROW_TAG); }

}  // namespace seglisp

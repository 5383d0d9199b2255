// The error entries: every failing primitive reports through BREAK, whose value it then
// uses. With no error atom the same words are applied as a call (the numeric traps).
#include "eval/eval.h"

namespace seglisp {

unsigned long g_errors_signalled = 0;

Ptr signal_error(Ptr error_atom, Ptr object) {
  ++g_errors_signalled;
  return call(BREAK, object, error_atom);
}

Ptr error_form(Ptr error_atom, Ptr name) {
  if (error_atom == 0) return call(name);
  Protect p(error_atom);
  Ptr form = cons(name, NIL);
  return signal_error(p[0], form);
}

Ptr error_form(Ptr error_atom, Ptr name, Ptr a1) {
  if (error_atom == 0) return call(name, a1);
  Protect p(error_atom, name, a1);
  Ptr form = cons(p[2], NIL);
  form = cons(p[1], form);
  return signal_error(p[0], form);
}

Ptr error_form(Ptr error_atom, Ptr name, Ptr a1, Ptr a2) {
  if (error_atom == 0) return call(name, a1, a2);
  Protect p(error_atom, name, a1, a2);
  Ptr form = cons(p[3], NIL);
  form = cons(p[2], form);
  form = cons(p[1], form);
  return signal_error(p[0], form);
}

}  // namespace seglisp

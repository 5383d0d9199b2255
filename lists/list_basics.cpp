// Access and construction. CAR and CDR test no class: the CAR of an atom is its value
// word, the CDR its property list or number tag.
#include "lists/lists_internal.h"

namespace seglisp {

Ptr prim_car(Args a) { return car(a[0]); }
Ptr prim_cdr(Args a) { return cdr(a[0]); }
Ptr prim_cons(Args a) { return cons(a[0], a[1]); }

// The list of all arguments, built from the last one backwards into the slot past them.
Ptr prim_list(Args a) {
  push(NIL);
  uint16_t acc = uint16_t(g_stk.top - 2);
  for (unsigned i = a.count; i-- > 0;) set_stack_word(acc, cons(a[i], stack_word(acc)));
  return stack_word(acc);
}

}  // namespace seglisp

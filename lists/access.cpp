// Taking lists apart: the positional selectors, LAST, LENGTH, IDENTITY and SET. The
// CAR/CDR compositions (list_internal.h) read words with no class test; the positional
// selectors test for a cons at the end of their walk.
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

// LENGTH of a number: its digit-word count (zero has none); a ratio counts both parts.
unsigned number_length(Ptr x) {
  uint16_t t = number_tag(x);
  if (t & tag::RATIO) return number_length(fcell(x)) + number_length(pname_offset(x));
  if (t & tag::MULTI) return fcell(x);
  return fcell(x) == 0 ? 0 : 1;
}

}  // namespace

Ptr prim_identity(Args a) { return a[0]; }

Ptr prim_nthcdr(Args a) {
  if (!is_count(a[0])) return NIL;
  return tail_walk(a[1], count_value(a[0]));
}

Ptr prim_nth(Args a) {
  if (!is_count(a[0])) return NIL;
  Ptr t = tail_walk(a[1], count_value(a[0]));
  return is_cons(t) ? car(t) : NIL;
}

Ptr prim_last(Args a) { return last_cell(a[0]); }

Ptr prim_length(Args a) {
  Ptr x = a[0];
  if (is_cons(x)) {
    unsigned n = cons_count(x);
    return n > 0xFFFF ? NIL : count_object(n);
  }
  if (is_symbol(x)) return count_object(x == NIL ? 0 : pname_length(x));
  return count_object(number_length(x));
}

Ptr prim_set(Args a) {
  Ptr s = a[0];
  if (!is_symbol(s)) return error_form(ERR_NONSYMBOLIC, set_symbol(), s, a[1]);
  if (s != NIL) set_value(s, a[1]);
  return a[1];
}

}  // namespace seglisp::lists

// Type, sign and parity predicates, CONSTANTP and ENDP. They decide from the pointer
// class and the number tag alone; a missing argument reads as NIL, except that SYMBOLP,
// ATOM, LISTP and NULL answer T for no argument anyway.
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {
inline Ptr truth(bool b) { return b ? T : NIL; }
// The lowest bit of an integer's magnitude (digit word 0 for a multi-word one).
unsigned low_bit(Ptr x) {
  if (number_tag(x) & tag::MULTI) return load16(g_seg.digits + pname_offset(x)) & 1;
  return fcell(x) & 1;
}
}  // namespace

Ptr prim_symbolp(Args a) { return truth(is_symbol(a[0])); }
Ptr prim_atom(Args a) { return truth(is_atom(a[0])); }
Ptr prim_consp(Args a) { return truth(is_cons(a[0])); }
Ptr prim_listp(Args a) { return truth(a[0] == NIL || is_cons(a[0])); }
Ptr prim_null(Args a) { return truth(a[0] == NIL); }
Ptr prim_numberp(Args a) { return truth(is_number(a[0])); }
Ptr prim_integerp(Args a) { return truth(is_integer(a[0])); }
Ptr prim_zerop(Args a) { return truth(is_number(a[0]) && a[0] == zero()); }
Ptr prim_plusp(Args a) {
  Ptr x = a[0];
  return truth(is_number(x) && !is_negative_number(x) && x != zero());
}
Ptr prim_minusp(Args a) { return truth(is_number(a[0]) && is_negative_number(a[0])); }
Ptr prim_oddp(Args a) { return truth(is_integer(a[0]) && low_bit(a[0]) == 1); }
Ptr prim_evenp(Args a) { return truth(is_integer(a[0]) && low_bit(a[0]) == 0); }

Ptr prim_constantp(Args a) {
  Ptr x = a[0];
  return truth(x == NIL || is_number(x) || (is_cons(x) && car(x) == QUOTE));
}

Ptr prim_endp(Args a) {
  Ptr x = a[0];
  if (x == NIL) return T;
  if (is_cons(x)) return NIL;
  return error_form(ERR_NON_LIST, endp_symbol(), x);
}

}  // namespace seglisp::lists

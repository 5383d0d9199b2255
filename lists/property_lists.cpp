// Property lists and flags. The property list is the CDR word of a symbol: property
// entries (property . value) and flags mixed, compared with EQUAL called through the
// ordinary function call (the property or flag first). New entries go in front. PUT and
// FLAG store only on symbols other than NIL; the searches read the CDR word of whatever
// they are given, so a number (whose CDR word is its tag) finds nothing.
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {
inline bool has_plist(Ptr x) { return is_symbol(x) && x != NIL; }
}  // namespace

Ptr prim_put(Args a) {
  if (!has_plist(a[0])) return NIL;
  Ptr pair = assoc_search(a[1], plist(a[0]), equal_symbol(), false, NIL).pair;
  if (pair != NIL) {
    set_cdr(pair, a[2]);
    return a[2];
  }
  Ptr entry = cons(a[1], a[2]);
  Ptr list = cons(entry, plist(a[0]));
  set_plist(a[0], list);
  return a[2];
}

Ptr prim_get(Args a) {
  if (Ptr r; get_compared(a[0], a[1], &r)) return r;
  Ptr pair = assoc_search_calling(a[1], cdr(a[0]), equal_symbol(), false, NIL, false).pair;
  return pair == NIL ? NIL : cdr(pair);
}

// The entry's cell is unlinked from the cell before it, or from the symbol itself.
Ptr prim_remprop(Args a) {
  AssocHit h = assoc_search(a[1], cdr(a[0]), equal_symbol(), false, a[0]);
  if (h.pair == NIL) return NIL;
  Ptr value = cdr(h.pair);
  // NIL and numbers are never written (a number's CDR word is its tag, so no entry is
  // found there anyway).
  if (h.before != NIL && !is_number(h.before)) set_cdr(h.before, cdr(cdr(h.before)));
  return value;
}

Ptr prim_flagp(Args a) { return member_tail(a[1], cdr(a[0]), equal_symbol()); }

Ptr prim_flag(Args a) {
  if (!has_plist(a[0])) return NIL;
  if (member_tail(a[1], plist(a[0]), equal_symbol()) == NIL) {
    Ptr list = cons(a[1], plist(a[0]));
    set_plist(a[0], list);
  }
  return a[1];
}

// Every occurrence goes, by DELETE with EQUAL; the list is relinked and ends with NIL.
Ptr prim_remflag(Args a) {
  if (member_tail(a[1], cdr(a[0]), equal_symbol()) == NIL) return NIL;
  Ptr list = delete_matching(a[1], cdr(a[0]), equal_symbol(), false);
  if (is_cons(a[0]) || has_plist(a[0])) set_cdr(a[0], list);
  return T;
}

}  // namespace seglisp::lists

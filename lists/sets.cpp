// The set operations on lists, with the membership search and the test called
// (test e1 e2), e1 from the list being scanned. Results are fresh cells built front to
// back, except that UNION ends with its second list itself. Duplicates within the first
// list are all kept when they qualify.
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

// The elements of `scan` that are (keep_members) or are not members of `other`, in fresh
// cells ending with `end`. The last new cell goes to *last (NIL when none). Runs Lisp code.
Ptr filter(Ptr scan, Ptr other, Ptr test, bool keep_members, Ptr end, Ptr* last = nullptr) {
  // Slots: 0 position, 1 other, 2 test, 3 end, 4 first cell, 5 last cell.
  Protect p(scan, other, test, end, NIL, NIL);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[0]); ++i) {
    bool member = member_tail(car(p[0]), p[1], p[2]) != NIL;
    if (member == keep_members) {
      Ptr c = cons(car(p[0]), NIL);
      if (p[5] == NIL) p.set(4, c);
      else set_cdr(p[5], c);
      p.set(5, c);
    }
    p.set(0, cdr(p[0]));
  }
  if (last) *last = p[5];
  if (p[5] == NIL) return p[3];
  set_cdr(p[5], p[3]);
  return p[4];
}

}  // namespace

Ptr prim_union(Args a) { return filter(a[0], a[1], test_or_eql(a[2]), false, a[1]); }
Ptr prim_intersection(Args a) { return filter(a[0], a[1], test_or_eql(a[2]), true, NIL); }
Ptr prim_set_difference(Args a) { return filter(a[0], a[1], test_or_eql(a[2]), false, NIL); }

// (list1 minus list2) followed by (list2 minus list1); the second part is attached to the
// last cell of the first, which is fresh, so no argument changes.
Ptr prim_set_exclusive_or(Args a) {
  Protect p(test_or_eql(a[2]), NIL, NIL);
  Ptr last;
  Ptr first = filter(a[0], a[1], p[0], false, NIL, &last);
  p.set(1, first);
  p.set(2, last);
  Ptr second = filter(a[1], a[0], p[0], false, NIL);
  if (p[2] == NIL) return second;
  set_cdr(p[2], second);
  return p[1];
}

}  // namespace seglisp::lists

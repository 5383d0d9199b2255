// Merge sort by relinking: SPLIT, MERGE and SORT allocate no cells. MERGE calls the test
// with the element of the second list first, so a strict order keeps equal elements of
// the first list first and the sort is stable. SORT recurses log2(n) levels, keeping the
// pending half in a Protect slot.
#include "eval/eval.h"
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

// Cuts the list after its first ceiling(n/2) cells and returns the rest; an atom is
// itself the result.
Ptr split(Ptr list) {
  if (!is_cons(list)) return list;
  Ptr slow = list, fast = cdr(list);
  for (unsigned i = 0; i < kCellLimit && is_cons(fast) && is_cons(cdr(fast)); ++i) {
    slow = cdr(slow);
    fast = cdr(cdr(fast));
  }
  Ptr second = cdr(slow);
  set_cdr(slow, NIL);
  return second;
}

// While the test is < or > holding its built-in primitive, two single-word integers are
// compared here instead of through the general call: the same answer, and nothing else
// happens in that call. Read again for every pair, as a break at the poll point may
// redefine the test.
constexpr Ptr kLess = builtin_atom("<"), kGreater = builtin_atom(">");

inline int small_value(Ptr p) { return is_negative_number(p) ? -int(fcell(p)) : int(fcell(p)); }

// 1 or 0 for (test x y) when it is decided here, -1 when the test must be called.
inline int inline_test(Ptr test, Ptr x, Ptr y) {
  if ((test != kLess && test != kGreater) || fcell(test) != test + 1) return -1;
  if (!is_small_int(x) || !is_small_int(y) || throw_in_progress()) return -1;
  const int a = small_value(x), b = small_value(y);
  return test == kLess ? a < b : a > b;
}

Ptr merge(Ptr list1, Ptr list2, Ptr test) {
  if (!is_cons(list1)) return list2;
  if (!is_cons(list2)) return list1;
  // Slots: 0 rest of list1, 1 rest of list2, 2 test, 3 first cell, 4 last cell.
  Protect p(list1, list2, test, NIL, NIL);
  while (is_cons(p[0]) && is_cons(p[1])) {
    poll_point();
    int decided = inline_test(p[2], car(p[1]), car(p[0]));
    bool second = decided >= 0 ? decided == 1 : call(p[2], car(p[1]), car(p[0])) != NIL;
    unsigned from = second ? 1 : 0;
    Ptr c = p[from];
    if (!is_cons(c)) break;  // the test relinked the lists itself
    p.set(from, cdr(c));
    if (p[4] == NIL) p.set(3, c);
    else set_cdr(p[4], c);
    p.set(4, c);
  }
  Ptr rest = is_cons(p[0]) ? p[0] : p[1];
  if (p[4] == NIL) return rest;
  set_cdr(p[4], rest);
  return p[3];
}

Ptr sort(Ptr list, Ptr test) {
  if (!is_cons(list) || !is_cons(cdr(list))) return list;
  // Slots: 0 first half, 1 second half, 2 test.
  Protect p(list, NIL, test);
  stack_check();
  p.set(1, split(p[0]));
  p.set(1, sort(p[1], p[2]));
  p.set(0, sort(p[0], p[2]));
  return merge(p[0], p[1], p[2]);
}

}  // namespace

Ptr prim_split(Args a) { return split(a[0]); }
Ptr prim_merge(Args a) { return merge(a[0], a[1], a[2]); }
Ptr prim_sort(Args a) { return sort(a[0], a[1]); }

}  // namespace seglisp::lists

// The shared list operations: the tail walk, the last cell, the prefix copy and the
// searches with a test function. Every loop is bounded by the cell limit, so a circular
// list ends the walk instead of hanging it; every pointer kept across a cons or a call of
// the test lives in a Protect slot and is re-read after it.
#include <cstring>

#include "eval/eval.h"
#include "lists/lists.h"
#include "lists/lists_internal.h"
#include "memory/initial_atoms.h"

namespace seglisp::lists {


Ptr tail_walk(Ptr list, unsigned n) {
  for (; n > 0; --n) {
    if (!is_cons(list)) return NIL;
    list = cdr(list);
  }
  return list;
}

Ptr last_cell(Ptr list) {
  if (!is_cons(list)) return NIL;
  for (unsigned i = 0; i < kCellLimit && is_cons(cdr(list)); ++i) list = cdr(list);
  return list;
}

unsigned cons_count(Ptr list) {
  unsigned n = 0;
  for (; is_cons(list) && n <= 0xFFFF; list = cdr(list)) ++n;
  return n;
}

Ptr prefix_copy(Ptr list, unsigned n, Ptr* last) {
  if (n == 0 || n > kCellLimit) n = kCellLimit;
  unsigned k = 1;  // the cells to copy
  for (Ptr l = cdr(list); k < n && is_cons(l); l = cdr(l)) ++k;
  if (conses_bump(k)) {
    Ptr src = list;
    const Ptr first = cons_bump(car(src), cdr(src));
    Ptr prev = first;
    for (unsigned i = 1; i < k; ++i) {
      src = cdr(src);
      const Ptr c = cons_bump(car(src), cdr(src));
      set_cdr(prev, c);
      prev = c;
    }
    if (last) *last = prev;
    return first;
  }
  // Slots: the source cell just copied, the first copy, the last copy.
  Protect p(list, NIL, NIL);
  Ptr c = cons(car(p[0]), cdr(p[0]));
  p.set(1, c);
  p.set(2, c);
  for (unsigned i = 1; i < n; ++i) {
    Ptr src = cdr(p[0]);
    if (!is_cons(src)) break;
    p.set(0, src);
    c = cons(car(src), cdr(src));
    set_cdr(p[2], c);
    p.set(2, c);
  }
  if (last) *last = p[2];
  return p[1];
}

namespace {

// While the test is EQUAL and EQUAL's function cell holds the built-in, the searches
// compare here instead of through the general call: the same answer, and the same poll
// point per element that EQUAL would pass. Read again for every element, as a break at
// the poll point may redefine EQUAL.
inline bool builtin_equal_test(Ptr test) {
  // A built-in primitive's function cell is its atom's pointer + 1.
  return test == equal_symbol() && fcell(test) == equal_symbol() + 1;
}

// (EQUAL item x) for the searches: identical objects and non-numeric atoms at once, the
// rest through EQUAL's own walk.
inline bool equal_inline(Ptr item, Ptr x) {
  const bool same = item == x;
  if (same || (!is_cons(item) && !is_number(item))) {
    poll_point();
    return same;
  }
  return equal(item, x, NIL) != NIL;
}

}  // namespace

Ptr member_tail_calling(Ptr item, Ptr list, Ptr test) {
  Protect p(item, list, test);
  for (unsigned i = 0; i < kScanLimit; ++i) {
    Ptr l = p[1];
    if (!is_cons(l)) return NIL;
    bool hit = builtin_equal_test(p[2]) ? equal_inline(p[0], car(l)) : call(p[2], p[0], car(l)) != NIL;
    if (hit) return p[1];
    p.set(1, cdr(p[1]));
  }
  return NIL;
}

AssocHit assoc_search_calling(Ptr item, Ptr list, Ptr test, bool cdr_side, Ptr start, bool one_arg) {
  // Slots: item, position, test, the cell before the position. The position and the cell
  // before it are kept in locals and written to their slots around whatever may collect.
  Protect p(item, list, test, start);
  Ptr l = list, before = start;
  for (unsigned i = 0; i < kScanLimit; ++i) {
    if (!is_cons(l)) break;
    Ptr e = car(l);
    if (is_cons(e)) {
      Ptr key = cdr_side ? cdr(e) : car(e);
      bool hit;
      const Ptr x = p[0];
      if (!one_arg && builtin_equal_test(p[2]) && !is_cons(x) && !is_number(x)) {
        // (EQUAL x key) of a symbol is identity, with EQUAL's poll point.
        hit = x == key;
        if (poll_due()) {
          p.set(1, l);
          p.set(3, before);
          poll_now();
          l = p[1];
          before = p[3];
        }
      } else {
        p.set(1, l);
        p.set(3, before);
        hit = one_arg                       ? call(p[2], key) != NIL
              : builtin_equal_test(p[2]) ? equal_inline(p[0], key)
                                         : call(p[2], p[0], key) != NIL;
        l = p[1];
        before = p[3];
      }
      if (hit) return {car(l), before};
    }
    before = l;
    l = cdr(l);
  }
  return {NIL, NIL};
}

Ptr delete_matching(Ptr item, Ptr list, Ptr test, bool one_arg) {
  // Slots: item, position, test, first kept cell, last kept cell.
  Protect p(item, list, test, NIL, NIL);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[1]); ++i) {
    Ptr e = car(p[1]);
    Ptr r = one_arg ? call(p[2], e) : call(p[2], p[0], e);
    Ptr c = p[1];
    p.set(1, cdr(c));
    if (r != NIL) continue;
    set_cdr(c, NIL);
    if (p[4] == NIL) p.set(3, c);
    else set_cdr(p[4], c);
    p.set(4, c);
  }
  return p[3];
}

}  // namespace seglisp::lists

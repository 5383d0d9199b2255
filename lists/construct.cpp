// Building lists: the constructors, APPEND, the copying functions and REVERSE. Copies are
// built front to back with the last new cell kept in a slot; every pointer kept across a
// cons lives in a Protect slot or in the primitive's own argument slots.
#include "eval/eval.h"
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

// A fresh proper list of the first n elements (1 <= n < kCellLimit) of a cons, or of all
// of them for n = 0. Allocates.
Ptr copy_proper(Ptr list, unsigned n) {
  Ptr last;
  Ptr first = prefix_copy(list, n, &last);
  set_cdr(last, NIL);
  return first;
}

// Copies every cons reachable through CARs and CDRs: CDRs in a loop, CARs by recursion
// (three slots a level, under the stack check). Allocates.
Ptr copy_tree(Ptr x) {
  if (!is_cons(x)) return x;
  // Slots: the source position, the first copy, the last copy. The stack check may
  // reorganise memory, so it comes after x is in its slot.
  Protect p(x, NIL, NIL);
  stack_check();
  for (unsigned i = 0; i < kCellLimit && is_cons(p[0]); ++i) {
    Ptr head = copy_tree(car(p[0]));
    Ptr c = cons(head, cdr(p[0]));
    if (p[2] == NIL) p.set(1, c);
    else set_cdr(p[2], c);
    p.set(2, c);
    p.set(0, cdr(p[0]));
  }
  return p[1];
}

}  // namespace

Ptr prim_cons(Args a) { return cons(a[0], a[1]); }

Ptr prim_acons(Args a) {
  Ptr pair = cons(a[0], a[1]);
  return cons(pair, a[2]);
}

namespace {
// The list of the first i arguments, ending in `tail`, made by cons() from the last one
// back (each cons may collect; the list so far is kept in a slot).
[[gnu::noinline]] Ptr list_by_cons(Args a, unsigned i, Ptr tail) {
  Protect r(tail);
  while (i-- > 0) r.set(0, cons(a[i], r[0]));
  return r[0];
}
}  // namespace

Ptr prim_list(Args a) {
  if (a.count > 0 && conses_bump(a.count)) return cons_bump_slots(a.base, a.count, NIL);
  return list_by_cons(a, a.count, NIL);
}

Ptr prim_list_star(Args a) {
  if (a.count == 0) return NIL;
  if (a.count > 1 && conses_bump(a.count - 1)) return cons_bump_slots(a.base, a.count - 1, a[a.count - 1]);
  return list_by_cons(a, a.count - 1, a[a.count - 1]);
}

Ptr prim_make_list(Args a) {
  if (!is_count(a[0])) return a[2];
  unsigned n = count_value(a[0]);
  if (n >= kCellLimit) return NIL;
  if (n > 0 && conses_bump(n)) {
    Ptr r = a[2];
    for (const Ptr e = a[1]; n > 0; --n) r = cons_bump(e, r);
    return r;
  }
  Protect r(a[2]);
  for (; n > 0; --n) r.set(0, cons(a[1], r[0]));
  return r[0];
}

// From the next-to-last argument down: each cons is copied and ends with the result so
// far; atoms contribute nothing. The last argument is shared.
Ptr prim_append(Args a) {
  if (a.count == 0) return NIL;
  Protect r(a[a.count - 1]);
  for (unsigned i = a.count - 1; i-- > 0;) {
    if (!is_cons(a[i])) continue;
    Ptr last;
    Ptr first = prefix_copy(a[i], 0, &last);
    set_cdr(last, r[0]);
    r.set(0, first);
  }
  return r[0];
}

Ptr prim_copy_list(Args a) { return is_cons(a[0]) ? prefix_copy(a[0], 0) : a[0]; }

// The top-level cells and every element that is a cons get fresh cells.
Ptr prim_copy_alist(Args a) {
  if (!is_cons(a[0])) return a[0];
  Protect p(prefix_copy(a[0], 0), NIL);
  p.set(1, p[0]);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[1]); ++i) {
    Ptr e = car(p[1]);
    if (is_cons(e)) {
      Ptr c = cons(car(e), cdr(e));
      set_car(p[1], c);
    }
    p.set(1, cdr(p[1]));
  }
  return p[0];
}

Ptr prim_copy_tree(Args a) { return copy_tree(a[0]); }

Ptr prim_firstn(Args a) {
  if (!is_count(a[0]) || count_value(a[0]) == 0) return NIL;
  Ptr list = a[1];
  unsigned n = count_value(a[0]);
  if (!is_cons(list) || n >= kCellLimit) return list;
  return copy_proper(list, n);
}

// Elements start to end inclusive. A missing end is 65535; the count is computed in 16
// bits, so for start 0 it wraps to 0, the whole list.
Ptr prim_sublist(Args a) {
  if (!is_count(a[1])) return NIL;
  unsigned start = count_value(a[1]);
  unsigned end = is_count(a[2]) ? count_value(a[2]) : 0xFFFF;
  if (end < start) return NIL;
  unsigned n = (end - start + 1) & 0xFFFF;
  Ptr tail = tail_walk(a[0], start);
  if (!is_cons(tail) || n >= kCellLimit) return tail;
  return copy_proper(tail, n);
}

// A copy up to the first position that is an atom (kept as the tail) or is tail itself
// (ended with NIL); the cons test comes first.
Ptr prim_ldiff(Args a) {
  // Slots: the position, tail, the first copy, the last copy.
  Protect p(a[0], a[1], NIL, NIL);
  Ptr end = NIL;
  for (unsigned i = 0; i < kCellLimit; ++i) {
    Ptr pos = p[0];
    if (!is_cons(pos)) { end = pos; break; }
    if (pos == p[1]) break;
    Ptr c = cons(car(pos), NIL);
    if (p[3] == NIL) p.set(2, c);
    else set_cdr(p[3], c);
    p.set(3, c);
    p.set(0, cdr(p[0]));
  }
  if (p[3] == NIL) return end;
  set_cdr(p[3], end);
  return p[2];
}

Ptr prim_butlast(Args a) {
  Ptr list = a[0];
  unsigned n = is_count(a[1]) ? count_value(a[1]) : 1;
  unsigned count = cons_count(list);
  if (count > 0xFFFF) return list;
  if (n >= count) return NIL;
  return copy_proper(list, count - n);
}

Ptr prim_reverse(Args a) {
  unsigned k = 0;
  for (Ptr l = a[0]; k < kCellLimit && is_cons(l); l = cdr(l)) ++k;
  if (k > 0 && conses_bump(k)) {
    Ptr r = a[1];
    Ptr l = a[0];
    for (unsigned i = 0; i < k; ++i, l = cdr(l)) r = cons_bump(car(l), r);
    return r;
  }
  Protect p(a[0], a[1]);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[0]); ++i) {
    p.set(1, cons(car(p[0]), p[1]));
    p.set(0, cdr(p[0]));
  }
  return p[1];
}

}  // namespace seglisp::lists

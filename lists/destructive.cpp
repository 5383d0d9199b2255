// The destructive operations: field replacement, NCONC, in-place truncation and
// reversal, the DELETE family, the positional operations, in-place substitution and the
// queues. They change CAR and CDR words of conses only (RPLACA and RPLACD also the value
// and property list of a symbol other than NIL); nothing here allocates except TCONC,
// LCONC and INSERT-NTH. Walks are bounded by the cell limit, so circular lists end them.
#include "eval/eval.h"
#include "lists/lists_internal.h"

namespace seglisp::lists {

Ptr prim_rplaca(Args a) {
  if (fields_writable(a[0])) set_car(a[0], a[1]);
  return a[0];
}

Ptr prim_rplacd(Args a) {
  if (fields_writable(a[0])) set_cdr(a[0], a[1]);
  return a[0];
}

Ptr prim_fill(Args a) {
  Ptr l = a[0];
  for (unsigned i = 0; i < kCellLimit && is_cons(l); ++i, l = cdr(l)) set_car(l, a[1]);
  return a[0];
}

Ptr prim_replace(Args a) {
  Ptr l1 = a[0], l2 = a[1];
  for (unsigned i = 0; i < kCellLimit && is_cons(l1) && is_cons(l2); ++i) {
    set_car(l1, car(l2));
    l1 = cdr(l1);
    l2 = cdr(l2);
  }
  return a[0];
}

// Right to left: each cons argument's last CDR gets the result so far.
Ptr prim_nconc(Args a) {
  if (a.count == 0) return NIL;
  Ptr r = a[a.count - 1];
  for (unsigned i = a.count - 1; i-- > 0;) {
    Ptr x = a[i];
    if (!is_cons(x)) continue;
    set_cdr(last_cell(x), r);
    r = x;
  }
  return r;
}

// A leading reference n cells ahead of a trailing one; when the leading one reaches the
// last cell, the trailing one's cell gets its CDR.
Ptr prim_nbutlast(Args a) {
  Ptr list = a[0];
  unsigned n = is_count(a[1]) ? count_value(a[1]) : 1;
  Ptr lead = tail_walk(list, n);
  if (!is_cons(lead)) return lead;
  Ptr trail = list;
  for (unsigned i = 0; i < kCellLimit && is_cons(cdr(lead)); ++i) {
    lead = cdr(lead);
    trail = cdr(trail);
  }
  set_cdr(trail, cdr(lead));
  return list;
}

Ptr prim_nreverse(Args a) {
  Ptr l = a[0], r = a[1];
  for (unsigned i = 0; i < kCellLimit && is_cons(l); ++i) {
    Ptr next = cdr(l);
    set_cdr(l, r);
    r = l;
    l = next;
  }
  return r;
}

Ptr prim_delete(Args a) { return delete_matching(a[0], a[1], test_or_eql(a[2]), false); }
Ptr prim_delete_if(Args a) { return delete_matching(NIL, a[1], a[0], true); }

// A cell is unlinked when a later element matches its element (test element later); the
// tail atom stays at the end.
Ptr prim_delete_duplicates(Args a) {
  // Slots: 0 position, 1 test, 2 first kept cell, 3 last kept cell.
  Protect p(a[0], test_or_eql(a[1]), NIL, NIL);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[0]); ++i) {
    bool dup = member_tail(car(p[0]), cdr(p[0]), p[1]) != NIL;
    Ptr c = p[0];
    if (dup) {
      if (p[3] != NIL) set_cdr(p[3], cdr(c));
    } else {
      if (p[3] == NIL) p.set(2, c);
      p.set(3, c);
    }
    p.set(0, cdr(c));
  }
  return p[3] == NIL ? p[0] : p[2];
}

Ptr prim_insert_nth(Args a) {
  if (!is_count(a[2])) return NIL;
  unsigned n = count_value(a[2]);
  if (n == 0) return cons(a[0], a[1]);
  Ptr at = tail_walk(a[1], n - 1);
  if (is_cons(at)) {
    Protect p(at);
    Ptr c = cons(a[0], cdr(at));
    set_cdr(p[0], c);
  }
  return a[1];
}

Ptr prim_delete_nth(Args a) {
  if (!is_count(a[1])) return NIL;
  unsigned n = count_value(a[1]);
  Ptr list = a[0];
  if (n == 0) return is_cons(list) ? cdr(list) : list;
  Ptr at = tail_walk(list, n - 1);
  if (is_cons(at) && is_cons(cdr(at))) set_cdr(at, cdr(cdr(at)));
  return list;
}

Ptr prim_replace_nth(Args a) {
  if (!is_count(a[2])) return NIL;
  Ptr at = tail_walk(a[1], count_value(a[2]));
  if (is_cons(at)) set_car(at, a[0]);
  return a[1];
}

namespace {
// Overwrites the CAR of every cell whose element matches; returns the list.
Ptr nsubstitute(Ptr replacement, Ptr old, Ptr list, Ptr test, bool one_arg) {
  // Slots: 0 old, 1 position, 2 test, 3 replacement, 4 the list.
  Protect p(old, list, test, replacement, list);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[1]); ++i) {
    Ptr e = car(p[1]);
    Ptr r = one_arg ? call(p[2], e) : call(p[2], p[0], e);
    if (r != NIL && is_cons(p[1])) set_car(p[1], p[3]);
    p.set(1, cdr(p[1]));
  }
  return p[4];
}
}  // namespace

Ptr prim_nsubstitute(Args a) { return nsubstitute(a[0], a[1], a[2], test_or_eql(a[3]), false); }
Ptr prim_nsubstitute_if(Args a) { return nsubstitute(a[0], NIL, a[2], a[1], true); }

// The first cell of a queue, and a cell that cannot take the bump (tconc has the rest).
Ptr tconc_general(Ptr queue, Ptr item) {
  Protect p(queue);
  Ptr c = cons(item, NIL);
  Ptr q = p[0];
  if (!is_cons(q)) return cons(c, c);
  if (is_cons(cdr(q))) set_cdr(cdr(q), c);
  else set_car(q, c);
  set_cdr(q, c);
  return q;
}

Ptr lconc(Ptr queue, Ptr list) {
  if (!is_cons(list)) return queue;
  Ptr last = last_cell(list);
  if (!is_cons(queue)) return cons(list, last);
  if (is_cons(cdr(queue))) set_cdr(cdr(queue), list);
  else set_car(queue, list);
  set_cdr(queue, last);
  return queue;
}

Ptr prim_tconc(Args a) { return tconc(a[0], a[1]); }
Ptr prim_lconc(Args a) { return lconc(a[0], a[1]); }

}  // namespace seglisp::lists

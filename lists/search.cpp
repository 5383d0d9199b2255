// The sequential and copying scans: COUNT, MEMBER, FIND, POSITION and their -IF forms,
// MISMATCH, the association searches, REMOVE, SUBSTITUTE, REMOVE-DUPLICATES, ADJOIN and
// PAIRLIS. Two-argument tests default to EQL and are called (test item element); the -IF
// forms call their test with the element alone. A scan keeps item, position and test in
// Protect slots, since every call of the test may collect.
#include "eval/eval.h"
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

// Slots of a scan: 0 item, 1 position, 2 test (then whatever the scan adds).
bool hit(const Protect& p, Ptr element, bool one_arg) {
  return (one_arg ? call(p[2], element) : call(p[2], p[0], element)) != NIL;
}

enum class Want { Tail, Element, Index };

Ptr scan(Ptr item, Ptr list, Ptr test, bool one_arg, Want want) {
  if (const InlineTest t = inline_test(test, item); !one_arg && t.how != Compare::Call) {
    Ptr tail;
    unsigned i;
    if (member_compared(t, item, list, tail, i)) {
      if (tail == NIL) return NIL;
      if (want == Want::Index) return count_object(i);
      return want == Want::Tail ? tail : car(tail);
    }
  }
  Protect p(item, list, test);
  for (unsigned i = 0; i < kScanLimit && is_cons(p[1]); ++i) {
    if (hit(p, car(p[1]), one_arg)) {
      if (want == Want::Index) return count_object(i);
      return want == Want::Tail ? p[1] : car(p[1]);
    }
    p.set(1, cdr(p[1]));
  }
  return NIL;
}

Ptr count_hits(Ptr item, Ptr list, Ptr test, bool one_arg) {
  Protect p(item, list, test);
  unsigned n = 0;
  for (unsigned i = 0; is_cons(p[1]); ++i) {
    if (i == kScanLimit) return NIL;
    if (hit(p, car(p[1]), one_arg)) ++n;
    p.set(1, cdr(p[1]));
  }
  return count_object(n);
}

// REMOVE and SUBSTITUTE: a fresh cell for every kept or replaced element, built front to
// back; the last one ends with the tail atom of the source.
Ptr copying_scan(Ptr item, Ptr list, Ptr test, bool one_arg, bool substitute, Ptr replacement) {
  // Slots: 0 item, 1 position, 2 test, 3 replacement, 4 first copy, 5 last copy.
  Protect p(item, list, test, replacement, NIL, NIL);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[1]); ++i) {
    bool h = hit(p, car(p[1]), one_arg);
    if (h && !substitute) {
      p.set(1, cdr(p[1]));
      continue;
    }
    Ptr c = cons(h ? p[3] : car(p[1]), NIL);
    if (p[5] == NIL) p.set(4, c);
    else set_cdr(p[5], c);
    p.set(5, c);
    p.set(1, cdr(p[1]));
  }
  if (p[5] == NIL) return p[1];
  set_cdr(p[5], p[1]);
  return p[4];
}

}  // namespace

Ptr prim_count(Args a) { return count_hits(a[0], a[1], test_or_eql(a[2]), false); }
Ptr prim_count_if(Args a) { return count_hits(NIL, a[1], a[0], true); }
Ptr prim_member(Args a) { return scan(a[0], a[1], test_or_eql(a[2]), false, Want::Tail); }
Ptr prim_member_if(Args a) { return scan(NIL, a[1], a[0], true, Want::Tail); }
Ptr prim_find(Args a) { return scan(a[0], a[1], test_or_eql(a[2]), false, Want::Element); }
Ptr prim_find_if(Args a) { return scan(NIL, a[1], a[0], true, Want::Element); }
Ptr prim_position(Args a) { return scan(a[0], a[1], test_or_eql(a[2]), false, Want::Index); }
Ptr prim_position_if(Args a) { return scan(NIL, a[1], a[0], true, Want::Index); }

// The index of the first position where the test fails or exactly one list has ended.
Ptr prim_mismatch(Args a) {
  Protect p(a[0], a[1], test_or_eql(a[2]));
  for (unsigned i = 0; i < kScanLimit; ++i) {
    bool end1 = !is_cons(p[0]), end2 = !is_cons(p[1]);
    if (end1 && end2) return NIL;
    if (end1 || end2) return count_object(i);
    if (call(p[2], car(p[0]), car(p[1])) == NIL) return count_object(i);
    p.set(0, cdr(p[0]));
    p.set(1, cdr(p[1]));
  }
  return NIL;
}

Ptr prim_assoc(Args a) { return assoc_search(a[0], a[1], test_or_eql(a[2]), false, NIL).pair; }
Ptr prim_rassoc(Args a) { return assoc_search(a[0], a[1], test_or_eql(a[2]), true, NIL).pair; }
Ptr prim_assoc_if(Args a) { return assoc_search(NIL, a[1], a[0], false, NIL, true).pair; }
Ptr prim_rassoc_if(Args a) { return assoc_search(NIL, a[1], a[0], true, NIL, true).pair; }

Ptr prim_remove(Args a) { return copying_scan(a[0], a[1], test_or_eql(a[2]), false, false, NIL); }
Ptr prim_remove_if(Args a) { return copying_scan(NIL, a[1], a[0], true, false, NIL); }
Ptr prim_substitute(Args a) {
  return copying_scan(a[1], a[2], test_or_eql(a[3]), false, true, a[0]);
}
Ptr prim_substitute_if(Args a) { return copying_scan(NIL, a[2], a[1], true, true, a[0]); }

// An element is left out when a later element matches it (test element later-element),
// so the last of equal elements is kept, in source order.
Ptr prim_remove_duplicates(Args a) {
  // Slots: 0 position, 1 test, 2 first copy, 3 last copy.
  Protect p(a[0], test_or_eql(a[1]), NIL, NIL);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[0]); ++i) {
    if (member_tail(car(p[0]), cdr(p[0]), p[1]) == NIL) {
      Ptr c = cons(car(p[0]), NIL);
      if (p[3] == NIL) p.set(2, c);
      else set_cdr(p[3], c);
      p.set(3, c);
    }
    p.set(0, cdr(p[0]));
  }
  if (p[3] == NIL) return p[0];
  set_cdr(p[3], p[0]);
  return p[2];
}

Ptr prim_adjoin(Args a) {
  if (member_tail(a[0], a[1], test_or_eql(a[2])) != NIL) return a[1];
  return cons(a[0], a[1]);
}

// ((k1 . d1) (k2 . d2) .. . alist), as long as the shorter of keys and data.
Ptr prim_pairlis(Args a) {
  // Slots: 0 keys, 1 data, 2 first cell, 3 last cell.
  Protect p(a[0], a[1], NIL, NIL);
  for (unsigned i = 0; i < kCellLimit && is_cons(p[0]) && is_cons(p[1]); ++i) {
    Ptr pair = cons(car(p[0]), car(p[1]));
    Ptr c = cons(pair, NIL);
    if (p[3] == NIL) p.set(2, c);
    else set_cdr(p[3], c);
    p.set(3, c);
    p.set(0, cdr(p[0]));
    p.set(1, cdr(p[1]));
  }
  if (p[3] == NIL) return a[2];
  set_cdr(p[3], a[2]);
  return p[2];
}

}  // namespace seglisp::lists

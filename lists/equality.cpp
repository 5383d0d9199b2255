// Identity and equality: EQ, EQL, EQUAL (with and without a test), the total order
// ORDERP, TAILP and SUBSETP. Single-word integers are unique, so EQL reads digit words
// only for multi-word integers and ratios. EQUAL walks CDRs in a loop and keeps the CDR
// pairs still to compare on the argument stack, so no nesting depth reaches the C++
// stack or host memory.
#include "eval/eval.h"
#include "lists/lists_internal.h"
#include "numbers/rational.h"

namespace seglisp::lists {

namespace {

// Integers of the same tag: multi-word ones by their digit words.
bool eql_integer(Ptr x, Ptr y) {
  if (x == y) return true;
  if (!is_number(x) || !is_number(y) || number_tag(x) != number_tag(y)) return false;
  if (!(number_tag(x) & tag::MULTI)) return false;
  unsigned n = fcell(x);
  if (n != fcell(y)) return false;
  uint16_t px = pname_offset(x), py = pname_offset(y);
  for (unsigned i = n; i-- > 0;)
    if (load16(g_seg.digits + uint16_t(px - 2 * i)) != load16(g_seg.digits + uint16_t(py - 2 * i)))
      return false;
  return true;
}

numbers::Int integer_value(Ptr x) {
  numbers::Mag m;
  if (number_tag(x) & tag::MULTI) {
    unsigned n = fcell(x);
    uint16_t p = pname_offset(x);
    m.resize(n);
    for (unsigned i = 0; i < n; ++i) m[i] = load16(g_seg.digits + uint16_t(p - 2 * i));
    numbers::strip(m);
  } else if (fcell(x) != 0) {
    m.push_back(fcell(x));
  }
  return numbers::Int(is_negative_number(x), std::move(m));
}

numbers::Q rational_value(Ptr x) {
  if (number_tag(x) & tag::RATIO) return numbers::Q(integer_value(fcell(x)), integer_value(pname_offset(x)));
  return numbers::Q(integer_value(x));
}

// EQUAL, with no test (EQL on atoms, identical objects equal at once) or with a test
// called on every pair of atoms reached. The CDR pairs still to compare wait on the
// argument stack above the frame, so deep CAR nesting ends at the stack check ("Memory
// Full") and never in host memory; the walk polls, so ESC stops it on circular lists.
Ptr equal_walk(Ptr x, Ptr y, Ptr test) {
  Protect frame(test);
  const uint16_t bottom = uint16_t(frame.base() + 2);
  for (;;) {
    poll_point_keeping(x, y);
    Ptr r = T;
    if (frame[0] == NIL && x == y) {
    } else if (!is_cons(x)) {
      r = frame[0] == NIL ? (eql(x, y) ? T : NIL) : call(frame[0], x, y);
    } else if (!is_cons(y)) {
      return NIL;
    } else {
      // The stack check may reorganise memory: the CARs wait on the stack meanwhile.
      push(cdr(x));
      push(cdr(y));
      push(car(x));
      push(car(y));
      stack_check();
      y = pop();
      x = pop();
      continue;
    }
    if (r == NIL || g_stk.top == bottom) return r;
    y = pop();
    x = pop();
  }
}

}  // namespace

bool eql(Ptr x, Ptr y) {
  if (x == y) return true;
  if (!is_number(x) || !is_number(y)) return false;
  uint16_t t = number_tag(x);
  if (t != number_tag(y)) return false;
  if (t & tag::RATIO)
    return eql_integer(fcell(x), fcell(y)) && eql_integer(pname_offset(x), pname_offset(y));
  return eql_integer(x, y);
}

Ptr equal(Ptr x, Ptr y, Ptr test) {
  return equal_walk(x, y, test);
}

int number_compare(Ptr x, Ptr y) {
  if (is_small_int(x) && is_small_int(y)) {
    int32_t a = is_negative_number(x) ? -int32_t(fcell(x)) : int32_t(fcell(x));
    int32_t b = is_negative_number(y) ? -int32_t(fcell(y)) : int32_t(fcell(y));
    return a < b ? -1 : a > b ? 1 : 0;
  }
  return numbers::q_compare(rational_value(x), rational_value(y));
}

Ptr prim_eq(Args a) { return a[0] == a[1] ? T : NIL; }
Ptr prim_neq(Args a) { return a[0] != a[1] ? T : NIL; }
Ptr prim_eql(Args a) { return eql(a[0], a[1]) ? T : NIL; }
Ptr prim_neql(Args a) { return eql(a[0], a[1]) ? NIL : T; }
Ptr prim_equal(Args a) { return equal(a[0], a[1], a[2]); }

// Numbers first (by value), then symbols, then conses (both by pointer).
Ptr prim_orderp(Args a) {
  Ptr x = a[0], y = a[1];
  auto rank = [](Ptr p) { return is_number(p) ? 0 : is_symbol(p) ? 1 : 2; };
  int rx = rank(x), ry = rank(y);
  if (rx != ry) return rx < ry ? T : NIL;
  if (rx == 0) return number_compare(x, y) < 0 ? T : NIL;
  return x < y ? T : NIL;
}

// Each position is compared before the cons test, so the tail atom is found too.
Ptr prim_tailp(Args a) {
  Ptr x = a[0], l = a[1];
  for (unsigned i = 0; i <= kCellLimit; ++i) {
    if (l == x) return T;
    if (!is_cons(l)) return NIL;
    l = cdr(l);
  }
  return NIL;
}

Ptr prim_subsetp(Args a) {
  Protect p(a[0], a[1], test_or_eql(a[2]));
  for (unsigned i = 0; i < kScanLimit && is_cons(p[0]); ++i) {
    if (member_tail(car(p[0]), p[1], p[2]) == NIL) return NIL;
    p.set(0, cdr(p[0]));
  }
  return T;
}

}  // namespace seglisp::lists

// The list operations that the list, number and text primitives share: counts, the tail
// walk, the prefix copy, EQL and EQUAL, and the searches with a test function. A test is
// always called through the ordinary function call (`call`), also when it is the default
// EQL, with the item first and the list element second.
#pragma once
#include <string_view>

#include "memory/core/kernel_symbols.h"
#include "memory/core/primitive.h"
#include "memory/core/throw.h"
#include "memory/memory.h"
#include "numbers/number.h"

namespace seglisp::lists {

constexpr Ptr eql_symbol() { return builtin_atom("EQL"); }      // the default test
constexpr Ptr equal_symbol() { return builtin_atom("EQUAL"); }  // the test of the property lists

// No list can hold this many cells: the cons area is one segment of 2-byte indices.
constexpr unsigned kCellLimit = 32768;
// Sequential scans give up after this many elements (only a circular list gets there).
constexpr unsigned kScanLimit = 32767;

// A count is a single-word non-negative integer, 0 to 65535.
inline bool is_count(Ptr p) { return is_number(p) && number_tag(p) == tag::BASE; }
inline unsigned count_value(Ptr p) { return fcell(p); }
// The unique integer object for a non-negative count. Allocates.
inline Ptr count_object(unsigned n) { return small_int(uint16_t(n), false); }
// A missing or NIL test means EQL.
inline Ptr test_or_eql(Ptr test) { return test == NIL ? eql_symbol() : test; }

// The list after n CDR steps; NIL as soon as a non-cons is met before the n-th step.
Ptr tail_walk(Ptr list, unsigned n);
// The last cons of a list (its CDR is not a cons); NIL for an atom. A circular list
// gives the cell reached after kCellLimit steps.
Ptr last_cell(Ptr list);
// The conses of a list; a count past 65535 (only a circular list has one) gives 65536.
unsigned cons_count(Ptr list);

// A fresh copy of the first n cells of a cons (n = 0 or n >= kCellLimit: all of them, up
// to kCellLimit), whose last cell keeps the CDR of the source cell it copies. The last
// copied cell is stored in *last when last is not null. Allocates.
Ptr prefix_copy(Ptr list, unsigned n, Ptr* last = nullptr);

// EQL: the same object, or numbers of equal kind and value.
bool eql(Ptr x, Ptr y);
// EQUAL with no test (T or NIL), or with a test called on every pair of atoms reached
// (its last value, or NIL). Runs Lisp code when test is not NIL.
Ptr equal(Ptr x, Ptr y, Ptr test);
// Numbers only: -1, 0 or 1 by value, ratios included.
int number_compare(Ptr x, Ptr y);

// ---- Searches with a built-in test ----
// While the test is EQ, EQL or EQUAL and its function cell holds the built-in primitive,
// the searches compare by themselves instead of calling it, with the same answers and the
// same poll points: EQ and EQL pass none; EQUAL passes one per comparison and is compared
// here only for items it matches by identity alone (symbols and single-word integers,
// which are unique). Other tests and items go through the general call.
enum class Compare : uint8_t { Call, Eq, Eql };
struct InlineTest {
  Compare how;
  uint8_t polls;  // poll points per comparison
};
[[gnu::always_inline]] inline InlineTest inline_test(Ptr test, Ptr item) {
  // A built-in primitive's function cell is its atom's pointer + 1.
  if (!is_symbol(test) || fcell(test) != test + 1) return {Compare::Call, 0};
  if (test == builtin_atom("EQ")) return {Compare::Eq, 0};
  const bool identity_number = !is_number(item) || (number_tag(item) & ~tag::NEGATIVE) == tag::BASE;
  if (test == eql_symbol()) return {identity_number ? Compare::Eq : Compare::Eql, 0};
  if (test == equal_symbol() && identity_number && !is_cons(item)) return {Compare::Eq, 1};
  return {Compare::Call, 0};
}
[[gnu::always_inline]] inline bool compares(const InlineTest& t, Ptr item, Ptr x) {
  return t.how == Compare::Eq ? item == x : eql(item, x);
}
// Takes the poll points of k comparisons off the countdown at once when none of them
// would poll; false (nothing taken) when one would, and the search is then made again
// through the general path, which polls where it falls due.
[[gnu::always_inline]] inline bool take_polls(const InlineTest& t, unsigned k) {
  if (t.polls == 0) return true;
  const uint8_t n = sysbyte(sv::POLL_COUNTDOWN);
  if (n <= k) return false;
  set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(n - k));
  return true;
}

// The membership walk with a built-in test: reads only, so nothing can change the list
// before the polls are counted. False when the general path must search instead.
[[gnu::always_inline]] inline bool member_compared(const InlineTest& t, Ptr item, Ptr list, Ptr& tail, unsigned& index) {
  Ptr l = list;
  for (unsigned i = 0; i < kScanLimit; ++i, l = cdr(l)) {
    if (!is_cons(l)) {
      tail = NIL;
      return take_polls(t, i);
    }
    if (compares(t, item, car(l))) {
      tail = l;
      index = i;
      return take_polls(t, i + 1);
    }
  }
  return false;
}

// Membership search: the first tail of list whose CAR e has (test item e) true, or NIL.
// Runs Lisp code.
[[gnu::noinline]] Ptr member_tail_calling(Ptr item, Ptr list, Ptr test);
[[gnu::always_inline]] inline Ptr member_tail(Ptr item, Ptr list, Ptr test) {
  if (const InlineTest t = inline_test(test, item); t.how != Compare::Call) {
    Ptr tail;
    unsigned index;
    if (member_compared(t, item, list, tail, index)) return tail;
  }
  return member_tail_calling(item, list, test);
}

// Association search on the CAR (or CDR) side: skips elements that are not conses.
struct AssocHit {
  Ptr pair;    // the matching element, or NIL
  Ptr before;  // the cell before it, or `start` when the match is the first element
};
// The association walk with a built-in test, as member_compared.
[[gnu::always_inline]] inline bool assoc_compared(const InlineTest& t, Ptr item, Ptr list, bool cdr_side, Ptr start, AssocHit& hit) {
  Ptr l = list, before = start;
  unsigned k = 0;  // the entries compared
  for (unsigned i = 0; i < kScanLimit; ++i, before = l, l = cdr(l)) {
    if (!is_cons(l)) {
      hit = {NIL, NIL};
      return take_polls(t, k);
    }
    const Ptr e = car(l);
    if (!is_cons(e)) continue;
    ++k;
    if (compares(t, item, cdr_side ? cdr(e) : car(e))) {
      hit = {e, before};
      return take_polls(t, k);
    }
  }
  return false;
}
// Runs Lisp code; the results are valid until the next allocation.
// With one_arg the test is called with the key alone.
[[gnu::noinline]] AssocHit assoc_search_calling(Ptr item, Ptr list, Ptr test, bool cdr_side, Ptr start, bool one_arg);
[[gnu::always_inline]] inline AssocHit assoc_search(Ptr item, Ptr list, Ptr test, bool cdr_side, Ptr start,
                             bool one_arg = false) {
  if (!one_arg) {
    if (const InlineTest t = inline_test(test, item); t.how != Compare::Call) {
      AssocHit hit;
      if (assoc_compared(t, item, list, cdr_side, start, hit)) return hit;
    }
  }
  return assoc_search_calling(item, list, test, cdr_side, start, one_arg);
}

// Unlinks the elements e with (test item e) true (or, for one_arg, with (test e)); the
// result ends with NIL. Runs Lisp code.
Ptr delete_matching(Ptr item, Ptr list, Ptr test, bool one_arg);

// The queue operations: a queue is a header cons (first cell . last cell), NIL for one
// not made yet. TCONC appends one new cell holding item; LCONC appends list itself.
// Both return the header. Allocate.
Ptr tconc_general(Ptr queue, Ptr item);
inline Ptr tconc(Ptr queue, Ptr item) {
  if (!is_cons(queue)) {
    // A new queue: its cell, then its header, as tconc_general makes them.
    if (!conses_bump(2)) return tconc_general(queue, item);
    const Ptr c = cons_bump(item, NIL);
    return cons_bump(c, c);
  }
  if (!conses_bump(1)) return tconc_general(queue, item);
  const Ptr c = cons_bump(item, NIL);
  if (is_cons(cdr(queue))) set_cdr(cdr(queue), c);
  else set_car(queue, c);
  set_cdr(queue, c);
  return queue;
}
Ptr lconc(Ptr queue, Ptr list);

// ---- Calls made straight by the evaluator ----
// The evaluator calls these primitives by name while a call's head holds the built-in,
// with the usual argument frame, instead of through the primitive table.
Ptr prim_list(Args a);
Ptr prim_get(Args a);
Ptr prim_put(Args a);
Ptr prim_rplaca(Args a);
Ptr prim_rplacd(Args a);
Ptr prim_length(Args a);
Ptr prim_nconc(Args a);

// And these answers from the argument values alone, for calls that need no frame: each
// gives what the primitive would, where the primitive would neither allocate, run Lisp
// code nor reach a poll point; false (nothing done) when the primitive must run.
// RPLACA and RPLACD write the CAR or CDR word of a cons or of a symbol other than NIL.
inline bool fields_writable(Ptr x) { return is_cons(x) || (is_symbol(x) && x != NIL); }
// GET, while its search compares by itself and takes its poll points without polling.
[[gnu::always_inline]] inline bool get_compared(Ptr sym, Ptr prop, Ptr* r) {
  const InlineTest t = inline_test(equal_symbol(), prop);
  if (t.how == Compare::Call) return false;
  AssocHit hit;
  if (!assoc_compared(t, prop, cdr(sym), false, NIL, hit)) return false;
  *r = hit.pair == NIL ? NIL : cdr(hit.pair);
  return true;
}
// PUT, on the same terms, and while a new entry's two conses take the bump.
[[gnu::always_inline]] inline bool put_compared(Ptr sym, Ptr prop, Ptr value, Ptr* r) {
  *r = NIL;
  if (!is_symbol(sym) || sym == NIL) return true;
  // (Room for the conses asked first: the search takes its poll points when it ends.)
  const InlineTest t = inline_test(equal_symbol(), prop);
  if (t.how == Compare::Call || !conses_bump(2)) return false;
  AssocHit hit;
  if (!assoc_compared(t, prop, plist(sym), false, NIL, hit)) return false;
  if (hit.pair != NIL) {
    set_cdr(hit.pair, value);
  } else {
    const Ptr entry = cons_bump(prop, value);
    set_plist(sym, cons_bump(entry, plist(sym)));
  }
  *r = value;
  return true;
}
// LENGTH of a list whose count's integer object exists already.
inline bool list_length_found(Ptr x, Ptr* r) {
  if (!is_cons(x)) return false;
  const unsigned n = cons_count(x);
  *r = n > 0xFFFF ? NIL : find_small_int(uint16_t(n), false);
  return *r != 0;
}
// NCONC of two lists.
inline Ptr nconc2(Ptr x, Ptr y) {
  if (!is_cons(x)) return y;
  set_cdr(last_cell(x), y);
  return x;
}

}  // namespace seglisp::lists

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

// Membership search: the first tail of list whose CAR e has (test item e) true, or NIL.
// Runs Lisp code.
Ptr member_tail(Ptr item, Ptr list, Ptr test);

// Association search on the CAR (or CDR) side: skips elements that are not conses.
struct AssocHit {
  Ptr pair;    // the matching element, or NIL
  Ptr before;  // the cell before it, or `start` when the match is the first element
};
// Runs Lisp code; the results are valid until the next allocation.
// With one_arg the test is called with the key alone.
AssocHit assoc_search(Ptr item, Ptr list, Ptr test, bool cdr_side, Ptr start,
                      bool one_arg = false);

// Unlinks the elements e with (test item e) true (or, for one_arg, with (test e)); the
// result ends with NIL. Runs Lisp code.
Ptr delete_matching(Ptr item, Ptr list, Ptr test, bool one_arg);

// The queue operations: a queue is a header cons (first cell . last cell), NIL for one
// not made yet. TCONC appends one new cell holding item; LCONC appends list itself.
// Both return the header. Allocate.
Ptr tconc(Ptr queue, Ptr item);
Ptr lconc(Ptr queue, Ptr list);

}  // namespace seglisp::lists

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

// The words the merge reads, with the segment bases and boundaries kept in locals: stores
// through byte pointers would make the compiler load them again after each. Taken again
// after anything that may collect.
struct Heap {
  const uint8_t* cars;
  const uint8_t* cdrs;
  uint8_t* cdrs_w;
  const uint8_t* fcells;
  Ptr atom_end, cons_boundary;
  Heap() { take(); }
  void take() {
    cars = g_seg.car;
    cdrs = g_seg.cdr;
    cdrs_w = g_seg.cdr;
    fcells = g_seg.fcell;
    atom_end = seglisp::atom_end();
    cons_boundary = seglisp::cons_boundary();
  }
  bool is_cons(Ptr x) const { return x >= cons_boundary; }
  Ptr car(Ptr x) const { return load16(cars + x); }
  Ptr cdr(Ptr x) const { return load16(cdrs + x); }
  void set_cdr(Ptr x, Ptr v) const { store16(cdrs_w + x, v); }
  uint16_t fcell(Ptr x) const { return load16(fcells + x); }
  // The values of the list's cells while no Lisp code has run since they were read (see
  // CellValues), or null.
  const int32_t* values = nullptr;
  // Whether the element of cons c is a single-word integer, with its value.
  bool small_element(Ptr c, int& v) const {
    if (values) {
      v = values[c >> 1];
      return v != kNotSmall;
    }
    return small(car(c), v);
  }
  static constexpr int32_t kNotSmall = INT32_MIN;
  // A single-word integer's value, or false.
  bool small(Ptr x, int& v) const {
    if (x < atom_end || x >= cons_boundary) return false;
    const uint16_t t = cdr(x);
    if ((t & ~tag::NEGATIVE) != tag::BASE) return false;
    v = (t & tag::NEGATIVE) ? -int(fcell(x)) : int(fcell(x));
    return true;
  }
};

// While the test is < or > holding its built-in primitive, two single-word integers are
// compared here instead of through the general call: the same answer, and nothing else
// happens in that call. The test is looked at again after every poll and every general
// call, as a break there may redefine it or start a throw.
constexpr Ptr kLess = builtin_atom("<"), kGreater = builtin_atom(">");
enum class Inline { None, Less, Greater };

inline Inline inline_mode(const Heap& h, Ptr test) {
  if ((test != kLess && test != kGreater) || h.fcell(test) != test + 1 || throw_in_progress())
    return Inline::None;
  return test == kLess ? Inline::Less : Inline::Greater;
}

// Merge steps taken in locals while the test is decided inline and both fronts are
// single-word integers, at most `budget` of them (the steps left before the next poll).
// Returns the count taken; `last` is a cell already in the result.
struct Fronts {
  Ptr l1, l2, last;
  int v1, v2;
  bool small1, small2;
};
template <bool Less>
unsigned inline_steps(const Heap& h, Fronts& f, unsigned budget) {
  unsigned k = 0;
  while (k < budget) {
    ++k;
    const bool second = Less ? f.v2 < f.v1 : f.v2 > f.v1;
    const Ptr c = second ? f.l2 : f.l1;
    const Ptr next = h.cdr(c);
    h.set_cdr(f.last, c);
    f.last = c;
    int v = 0;
    const bool small = h.is_cons(next) && h.small_element(next, v);
    if (second) {
      f.l2 = next;
      f.v2 = v;
      f.small2 = small;
    } else {
      f.l1 = next;
      f.v1 = v;
      f.small1 = small;
    }
    if (!small) break;
  }
  return k;
}

// The element values of the cells SORT relinks, read once before it starts while the test
// is decided inline: no cell moves and no element changes until Lisp code runs, which only
// a call of the test, a poll that finds a hook to run, or the stack check's reorganisation
// can do. Each of those drops them for the rest of the sort.
struct CellValues {
  const int32_t* values = nullptr;
  void drop() { values = nullptr; }
};

int32_t g_cell_values[0x8000];

// Reads the values for the cells of a proper list of at most kCellLimit cells.
CellValues read_cell_values(Ptr list) {
  const Heap h;
  Ptr c = list;
  for (unsigned i = 0; i < kCellLimit && h.is_cons(c); ++i, c = h.cdr(c)) {
    int v;
    g_cell_values[c >> 1] = h.small(h.car(c), v) ? v : Heap::kNotSmall;
  }
  CellValues cv;
  if (!h.is_cons(c)) cv.values = g_cell_values;
  return cv;
}

Ptr merge(Ptr list1, Ptr list2, Ptr test, CellValues* cells = nullptr) {
  if (!is_cons(list1)) return list2;
  if (!is_cons(list2)) return list1;
  Heap h;
  h.values = cells ? cells->values : nullptr;
  Ptr l1 = list1, l2 = list2, first = NIL, last = NIL;
  // The merge runs in locals, held on the argument stack around whatever may collect.
  auto around = [&](auto f) {
    Protect p(l1, l2, test, first, last);
    f();
    h.take();
    l1 = p[0];
    l2 = p[1];
    test = p[2];
    first = p[3];
    last = p[4];
  };
  Inline mode = inline_mode(h, test);
  // The values of the two front elements while they are single-word integers; only the
  // side that moved is read again.
  int v1 = 0, v2 = 0;
  bool small1 = h.small_element(l1, v1), small2 = h.small_element(l2, v2);
  while (h.is_cons(l1) && h.is_cons(l2)) {
    const uint8_t countdown = sysbyte(sv::POLL_COUNTDOWN);
    if (mode != Inline::None && small1 && small2 && last != NIL && countdown > 1) {
      // The steps poll_due would count down, each as the loop below takes it.
      Fronts f{l1, l2, last, v1, v2, small1, small2};
      const unsigned k = mode == Inline::Less ? inline_steps<true>(h, f, countdown - 1u)
                                              : inline_steps<false>(h, f, countdown - 1u);
      set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(countdown - k));
      l1 = f.l1;
      l2 = f.l2;
      last = f.last;
      v1 = f.v1;
      v2 = f.v2;
      small1 = f.small1;
      small2 = f.small2;
      continue;
    }
    if (poll_due()) {
      around([&] {
        if (poll_now() && cells) cells->drop();
      });
      h.values = cells ? cells->values : nullptr;
      mode = inline_mode(h, test);
      small1 = h.small_element(l1, v1);
      small2 = h.small_element(l2, v2);
    }
    bool second;
    if (mode != Inline::None && small1 && small2) {
      second = mode == Inline::Less ? v2 < v1 : v2 > v1;
    } else {
      if (cells) cells->drop();
      h.values = nullptr;
      const Ptr x = h.car(l2), y = h.car(l1);
      around([&] { second = call(test, x, y) != NIL; });
      mode = inline_mode(h, test);
      small1 = h.small_element(l1, v1);
      small2 = h.small_element(l2, v2);
    }
    Ptr c = second ? l2 : l1;
    if (!h.is_cons(c)) break;  // the test relinked the lists itself
    const Ptr next = h.cdr(c);
    if (last == NIL) first = c;
    else h.set_cdr(last, c);
    last = c;
    if (second) {
      l2 = next;
      small2 = h.is_cons(l2) && h.small_element(l2, v2);
    } else {
      l1 = next;
      small1 = h.is_cons(l1) && h.small_element(l1, v1);
    }
  }
  Ptr rest = h.is_cons(l1) ? l1 : l2;
  if (last == NIL) return rest;
  h.set_cdr(last, rest);
  return first;
}

Ptr sort(Ptr list, Ptr test, CellValues& cells) {
  if (!is_cons(list) || !is_cons(cdr(list))) return list;
  // Slots: 0 first half, 1 second half, 2 test.
  Protect p(list, NIL, test);
  if (stack_low()) cells.drop();  // the reorganisation moves every cell
  stack_check();
  p.set(1, split(p[0]));
  p.set(1, sort(p[1], p[2], cells));
  p.set(0, sort(p[0], p[2], cells));
  return merge(p[0], p[1], p[2], &cells);
}

}  // namespace

Ptr prim_split(Args a) { return split(a[0]); }
Ptr prim_merge(Args a) { return merge(a[0], a[1], a[2]); }
Ptr prim_sort(Args a) {
  CellValues cells;
  if (inline_mode(Heap(), a[1]) != Inline::None) cells = read_cell_values(a[0]);
  return sort(a[0], a[1], cells);
}

}  // namespace seglisp::lists

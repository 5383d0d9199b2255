// Merge sort by relinking: SPLIT, MERGE and SORT allocate no cells. MERGE calls the test
// with the element of the second list first, so a strict order keeps equal elements of
// the first list first and the sort is stable. SORT recurses log2(n) levels, keeping the
// pending half in a Protect slot.
#include <bit>

#include "eval/eval.h"
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

// Cuts the list after its first ceiling(n/2) cells and returns the rest; an atom is
// itself the result. The walk reads through locals (nothing is stored until the cut).
Ptr split(Ptr list) {
  if (!is_cons(list)) return list;
  const uint8_t* const cdrs = g_seg.cdr;
  const uint32_t boundary = cons_boundary();
  uint32_t slow = list, fast = load16(cdrs + list);
  for (unsigned i = 0; i < kCellLimit && fast >= boundary; ++i) {
    const uint32_t after = load16(cdrs + fast);
    if (after < boundary) break;
    slow = load16(cdrs + slow);
    fast = load16(cdrs + after);
  }
  Ptr second = cdr(Ptr(slow));
  set_cdr(Ptr(slow), NIL);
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
// The loop keeps the fronts in locals: a store into the emulated memory may alias any
// 16-bit object whose address is taken, such as the fields of `f`. Each side has its own
// copy of the step, so only the side that moved is touched.
template <bool Less, bool Values>
unsigned inline_steps(const Heap& h, Fronts& f, unsigned budget) {
  const uint8_t* const cdrs = h.cdrs;
  uint8_t* const cdrs_w = h.cdrs_w;
  const uint32_t boundary = h.cons_boundary;
  const int32_t* const values = h.values;
  uint32_t l1 = f.l1, l2 = f.l2, last = f.last;
  int32_t v1 = f.v1, v2 = f.v2;
  // The value of the element after cell c, false when there is none or it is not a
  // single-word integer. With the values, the list's end (any atom) has kNotSmall.
  auto next_small = [&](uint32_t next, int32_t& v) {
    if constexpr (Values) {
      v = values[next >> 1];
      return v != Heap::kNotSmall;
    } else {
      int x = 0;
      const bool small = next >= boundary && h.small(h.car(Ptr(next)), x);
      v = x;
      return small;
    }
  };
  unsigned k = 0;
  bool second = false, small = true;
  while (k < budget) {
    ++k;
    second = Less ? v2 < v1 : v2 > v1;
    if (second) {
      store16(cdrs_w + last, uint16_t(l2));
      last = l2;
      l2 = load16(cdrs + l2);
      small = next_small(l2, v2);
    } else {
      store16(cdrs_w + last, uint16_t(l1));
      last = l1;
      l1 = load16(cdrs + l1);
      small = next_small(l1, v1);
    }
    if (!small) break;
  }
  f.l1 = Ptr(l1);
  f.l2 = Ptr(l2);
  f.last = Ptr(last);
  f.v1 = v1;
  f.v2 = v2;
  (second ? f.small2 : f.small1) = small;
  return k;
}

template <bool Less>
unsigned inline_steps(const Heap& h, Fronts& f, unsigned budget) {
  return h.values ? inline_steps<Less, true>(h, f, budget) : inline_steps<Less, false>(h, f, budget);
}

// The element values of the cells SORT relinks, read once before it starts while the test
// is decided inline: no cell moves and no element changes until Lisp code runs, which only
// a call of the test, a poll that finds a hook to run, or the stack check's reorganisation
// can do. Each of those drops them for the rest of the sort.
struct CellValues {
  const int32_t* values = nullptr;
  unsigned count = 0;  // the cells of the list
  bool less = true;    // the test is <, else >
  void drop() { values = nullptr; }
};

int32_t g_cell_values[0x8000];

// Reads the values for the cells of a proper list of at most kCellLimit cells.
CellValues read_cell_values(Ptr list) {
  const Heap h;
  Ptr c = list;
  unsigned i = 0;
  for (; i < kCellLimit && h.is_cons(c); ++i, c = h.cdr(c)) {
    int v;
    g_cell_values[c >> 1] = h.small(h.car(c), v) ? v : Heap::kNotSmall;
  }
  CellValues cv;
  if (!h.is_cons(c)) {
    // The ends of the halves: NIL from the splits, and the list's own end.
    g_cell_values[NIL >> 1] = Heap::kNotSmall;
    g_cell_values[c >> 1] = Heap::kNotSmall;
    cv.values = g_cell_values;
    cv.count = i;
  }
  return cv;
}

// The merge from a state of its loop: the fronts l1 and l2 (conses), and the result so far
// from `first` to `last` (both NIL before the first step).
Ptr merge_from(Ptr l1, Ptr l2, Ptr test, CellValues* cells, Ptr first, Ptr last, bool polled = false) {
  Heap h;
  h.values = cells ? cells->values : nullptr;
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
    if (polled) {
      polled = false;  // the caller's poll counted this step
    } else if (poll_due()) {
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

Ptr merge(Ptr list1, Ptr list2, Ptr test, CellValues* cells = nullptr) {
  if (!is_cons(list1)) return list2;
  if (!is_cons(list2)) return list1;
  return merge_from(list1, list2, test, cells, NIL, NIL);
}

// The merge while the cells' values are known (so the test is decided inline): the steps
// merge_from takes, each counting down the poll byte as it does, taken in locals up to
// the first poll that is due or element that is not a single-word integer; merge_from
// goes on from there.
template <bool Less>
Ptr merge_known(Ptr list1, Ptr list2, Ptr test, CellValues& cells) {
  const uint8_t* cdrs = g_seg.cdr;
  uint8_t* cdrs_w = g_seg.cdr;
  uint32_t boundary = cons_boundary();
  const int32_t* const values = cells.values;
  constexpr int32_t kNot = Heap::kNotSmall;
  uint32_t l1 = list1, l2 = list2;
  if (l1 < boundary) return list2;
  if (l2 < boundary) return list1;
  int32_t v1 = values[l1 >> 1], v2 = values[l2 >> 1];
  if (v1 == kNot || v2 == kNot) return merge_from(list1, list2, test, &cells, NIL, NIL);
  uint32_t first = NIL, last = NIL;
  unsigned countdown = sysbyte(sv::POLL_COUNTDOWN);
  // A front whose value is kNot has run out (the ends have kNot too) or holds an element
  // that the test must be called for. Each pass of the outer loop starts a step.
  while (l1 >= boundary && l2 >= boundary) {
    if (v1 == kNot || v2 == kNot) {
      set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(countdown));
      return merge_from(Ptr(l1), Ptr(l2), test, &cells, Ptr(first), Ptr(last));
    }
    if (countdown <= 1) {
      // The poll that is due, with what merge_from holds around it; the step follows.
      set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(countdown));
      Protect p(Ptr(l1), Ptr(l2), test, Ptr(first), Ptr(last));
      const bool ran = poll_now();
      l1 = p[0];
      l2 = p[1];
      test = p[2];
      first = p[3];
      last = p[4];
      if (ran) {
        cells.drop();
        return merge_from(Ptr(l1), Ptr(l2), test, &cells, Ptr(first), Ptr(last), true);
      }
      cdrs = cdrs_w = g_seg.cdr;
      boundary = cons_boundary();
      countdown = sysbyte(sv::POLL_COUNTDOWN) + 1u;  // this step is not counted again
    }
    if (first == NIL) {
      --countdown;
      if (Less ? v2 < v1 : v2 > v1) {
        first = l2;
        l2 = load16(cdrs + l2);
        v2 = values[l2 >> 1];
      } else {
        first = l1;
        l1 = load16(cdrs + l1);
        v1 = values[l1 >> 1];
      }
      last = first;
      continue;
    }
    for (;;) {
      --countdown;
      if (Less ? v2 < v1 : v2 > v1) {
        store16(cdrs_w + last, uint16_t(l2));
        last = l2;
        l2 = load16(cdrs + l2);
        v2 = values[l2 >> 1];
        if (v2 == kNot) break;
      } else {
        store16(cdrs_w + last, uint16_t(l1));
        last = l1;
        l1 = load16(cdrs + l1);
        v1 = values[l1 >> 1];
        if (v1 == kNot) break;
      }
      if (countdown <= 1) break;
    }
  }
  set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(countdown));
  store16(cdrs_w + last, uint16_t(l1 >= boundary ? l1 : l2));
  return Ptr(first);
}

Ptr sort(Ptr list, Ptr test, CellValues& cells);

// The rest of a sort from the point where the halves are in slots 0 and 1 and the second
// is sorted (`second_sorted`), or not yet.
Ptr sort_rest(Protect& p, CellValues& cells, bool second_sorted) {
  if (!second_sorted) p.set(1, sort(p[1], p[2], cells));
  p.set(0, sort(p[0], p[2], cells));
  return merge(p[0], p[1], p[2], &cells);
}

inline bool two_cells_or_more(Ptr list) { return is_cons(list) && is_cons(cdr(list)); }

// A short sublist is sorted in host arrays when nothing can tell its steps apart from the
// merges': every element a single-word integer, the sublist ending in NIL, fewer merge
// steps than the poll countdown has left (so no poll falls among them), and room on the
// stack for every level of the recursion (so no check fails). The merges would leave its
// cells linked in the order of a stable sort, the last one ending in NIL, and the countdown
// taken down by one per step: that is what is written.
constexpr unsigned kHostCells = 16;

// The merge sort of n keys the way sort_known splits and merges: the first ceil(n/2)
// against the rest, a key of the second half first when it is below. Returns the merge
// steps taken. The keys are distinct (see host_sort), so each step's choice is a plain
// comparison.
unsigned host_merge_sort(uint32_t* k, unsigned n, uint32_t* t) {
  if (n == 2) {
    const uint32_t a = k[0], b = k[1];
    k[0] = b < a ? b : a;
    k[1] = b < a ? a : b;
    return 1;
  }
  const unsigned h = (n + 1) / 2;
  unsigned steps = h >= 2 ? host_merge_sort(k, h, t) : 0;
  steps += n - h >= 2 ? host_merge_sort(k + h, n - h, t) : 0;
  for (unsigned i = 0; i < h; ++i) t[i] = k[i];
  // The first half merged from its copy; what is left of the second stays in place.
  unsigned i = 0, j = h, o = 0;
  while (i < h && j < n) {
    const uint32_t a = t[i], b = k[j];
    const bool second = b < a;
    k[o++] = second ? b : a;
    i += !second;
    j += second;
  }
  steps += o;
  while (i < h) k[o++] = t[i++];
  return steps;
}

// The sorted sublist of the n (2..kHostCells) cells from `list`, or 0 when the sort must
// take its steps in the heap.
template <bool Less>
Ptr host_sort(Ptr list, unsigned n, const CellValues& cells) {
  const unsigned countdown = sysbyte(sv::POLL_COUNTDOWN);
  // The recursion pushes three slots at each level, a level for each halving to 2 cells.
  if (countdown < n || stack_low(6 * std::bit_width(n - 1))) return 0;
  // A key is the value in the test's order (from 1, as a value is above -65536 and below
  // 65536) above the element's place in the sublist: a key below another is an element
  // the test puts first, or an equal one earlier in the list, which a merge keeps first.
  constexpr unsigned kPlaceBits = 5;
  static_assert(kHostCells <= 1u << kPlaceBits);
  uint32_t keys[kHostCells], temp[kHostCells / 2];
  uint16_t c[kHostCells];
  const uint8_t* const cdrs = g_seg.cdr;
  const int32_t* const values = cells.values;
  uint32_t x = list;
  for (unsigned i = 0; i < n; ++i) {
    c[i] = uint16_t(x);
    const int32_t v = values[x >> 1];
    if (v == Heap::kNotSmall) return 0;
    keys[i] = uint32_t(Less ? 65536 + v : 65536 - v) << kPlaceBits | i;
    x = load16(cdrs + x);
  }
  if (x != NIL) return 0;
  const unsigned steps = host_merge_sort(keys, n, temp);
  if (steps >= countdown) return 0;
  set_sysbyte(sv::POLL_COUNTDOWN, uint8_t(countdown - steps));
  uint8_t* const cdrs_w = g_seg.cdr;
  constexpr uint32_t kPlace = (1u << kPlaceBits) - 1;
  for (unsigned i = 0; i + 1 < n; ++i) store16(cdrs_w + c[keys[i] & kPlace], c[keys[i + 1] & kPlace]);
  store16(cdrs_w + c[keys[n - 1] & kPlace], NIL);
  return c[keys[0] & kPlace];
}

// The sort while the cells' values are known, of a sublist of n cells, with the same slots
// written at the same points as below; a sublist of fewer than two cells is its own
// result, as the call below would find. The halves stay in locals until something may
// have moved them: only Lisp code can, which drops the values.
template <bool Less>
Ptr sort_known(Ptr list, unsigned n, Ptr test, CellValues& cells) {
  if (n <= kHostCells)
    if (Ptr r = host_sort<Less>(list, n, cells)) return r;
  Protect p(list, NIL, test);
  if (stack_low()) cells.drop();  // the reorganisation moves every cell
  stack_check();
  if (!cells.values) {
    p.set(1, split(p[0]));
    return sort_rest(p, cells, false);
  }
  // split's cut, after the first ceil(n/2) cells (the sublist is proper, of n cells)
  const unsigned n1 = (n + 1) / 2;
  Ptr second;
  {
    const uint8_t* const cdrs = g_seg.cdr;
    uint32_t cut = list;
    for (unsigned i = 1; i < n1; ++i) cut = load16(cdrs + cut);
    second = cdr(Ptr(cut));
    set_cdr(Ptr(cut), NIL);
  }
  p.set(1, second);
  if (two_cells_or_more(second)) {
    second = sort_known<Less>(second, n - n1, test, cells);
    p.set(1, second);
    if (!cells.values) return sort_rest(p, cells, true);
  }
  Ptr first = list;
  if (two_cells_or_more(first)) {
    first = sort_known<Less>(first, n1, test, cells);
    p.set(0, first);
    if (!cells.values) return merge(p[0], p[1], p[2], &cells);
  } else {
    p.set(0, first);
  }
  return merge_known<Less>(first, second, test, cells);
}

Ptr sort(Ptr list, Ptr test, CellValues& cells) {
  if (!two_cells_or_more(list)) return list;
  if (cells.values)
    return cells.less ? sort_known<true>(list, cells.count, test, cells)
                      : sort_known<false>(list, cells.count, test, cells);
  // Slots: 0 first half, 1 second half, 2 test.
  Protect p(list, NIL, test);
  if (stack_low()) cells.drop();  // the reorganisation moves every cell
  stack_check();
  p.set(1, split(p[0]));
  return sort_rest(p, cells, false);
}

}  // namespace

Ptr prim_split(Args a) { return split(a[0]); }
Ptr prim_merge(Args a) { return merge(a[0], a[1], a[2]); }
Ptr prim_sort(Args a) {
  CellValues cells;
  if (const Inline mode = inline_mode(Heap(), a[1]); mode != Inline::None) {
    cells = read_cell_values(a[0]);
    cells.less = mode == Inline::Less;
  }
  return sort(a[0], a[1], cells);
}

}  // namespace seglisp::lists

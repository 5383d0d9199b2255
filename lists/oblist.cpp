// OBLIST and STACK-LIST: lists of what the system holds. Both make their cells first and
// fill them afterwards with no allocation in between, because a collection during the
// consing may reclaim atoms or relocate the stack words being listed.
#include "lists/lists_internal.h"
#include "memory/code_spaces.h"

namespace seglisp::lists {

namespace {

// n fresh cells holding NIL. Allocates.
Ptr fresh_cells(unsigned n) {
  Protect r(NIL);
  for (; n > 0; --n) r.set(0, cons(NIL, r[0]));
  return r[0];
}

// Fills the CARs of `cells` in order and cuts the list after the last filled one.
class Filler {
 public:
  explicit Filler(Ptr cells) : m_head(cells), m_next(cells), m_last(NIL) {}
  void add(Ptr x) {
    if (!is_cons(m_next)) return;
    set_car(m_next, x);
    m_last = m_next;
    m_next = cdr(m_next);
  }
  Ptr finish() {
    if (m_last == NIL) return NIL;
    set_cdr(m_last, NIL);
    return m_head;
  }

 private:
  Ptr m_head, m_next, m_last;
};

// Visits the argument-stack words below `from` (an offset in the current code space) down
// to the stack base, topmost first, across the code-space marks. Allocates nothing.
template <class Visit>
void walk_stack(uint16_t from, Visit visit) {
  walk_arg_stack(from, [&](uint8_t* w) { visit(Ptr(load16(w))); }, [](unsigned, uint32_t, uint16_t) {});
}

}  // namespace

// Newest symbol first, ending with T and NIL.
Ptr prim_oblist(Args) {
  unsigned n = (atom_end() - NIL) / 2;
  Filler f(fresh_cells(n));
  for (Ptr s = atom_end(); s > NIL;) {
    s = Ptr(s - 2);
    f.add(s);
  }
  return f.finish();
}

// The words below the caller's own arguments, most recent first.
Ptr prim_stack_list(Args a) {
  unsigned n = 0;
  walk_stack(a.base, [&](Ptr) { ++n; });
  Filler f(fresh_cells(n));
  walk_stack(a.base, [&](Ptr w) { f.add(w); });
  return f.finish();
}

}  // namespace seglisp::lists

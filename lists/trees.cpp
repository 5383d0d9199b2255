// Tree substitution: SUBST, SUBST-IF, SUBLIS and their in-place forms. The test is called
// on every subtree, cons or atom, before descending into it; a matching subtree is
// replaced and not descended into. The copying forms share every unchanged subtree, so a
// tree with no match is itself the result.
//
// Both walk the CDR spine of each list in a loop and recurse only into CARs (under the
// stack check), so long lists cost no recursion and no stack.
#include "eval/eval.h"
#include "lists/lists_internal.h"

namespace seglisp::lists {

namespace {

enum class Kind { Subst, SubstIf, Sublis };

// Slots of the context: 0 new, 1 old (SUBST) or the alist (SUBLIS), 2 test.
struct Tree {
  const Protect& ctx;
  Kind kind;
};

// Whether the subtree matches; the replacement goes to `out`. Runs Lisp code; `out` is
// valid until the next allocation.
bool match(const Tree& c, Ptr t, Ptr& out) {
  switch (c.kind) {
    case Kind::Subst:
      if (call(c.ctx[2], c.ctx[1], t) == NIL) return false;
      out = c.ctx[0];
      return true;
    case Kind::SubstIf:
      if (call(c.ctx[2], t) == NIL) return false;
      out = c.ctx[0];
      return true;
    case Kind::Sublis: {
      Ptr pair = assoc_search(t, c.ctx[1], c.ctx[2], false, NIL).pair;
      if (pair == NIL) return false;
      out = cdr(pair);
      return true;
    }
  }
  return false;
}

// Walks the spine of t. A run of cells whose CARs come back unchanged is not copied
// until a later change (or a changed end) needs it, so the unchanged suffix of the spine
// is shared, and the walk keeps only its run start on the stack.
Ptr subst_tree(const Tree& c, Ptr t) {
  // Slots: 0 the position, 1 the start of the unchanged run, 2 the first copy, 3 the last
  // copy, 4 a new CAR or the new end. The stack check may reorganise memory, so it comes
  // after t is in its slots.
  Protect f(t, t, NIL, NIL, NIL);
  stack_check();
  auto append = [&f](Ptr head) {
    Ptr cell = cons(head, NIL);
    if (f[3] == NIL) f.set(2, cell);
    else set_cdr(f[3], cell);
    f.set(3, cell);
  };
  // Copies the unchanged run up to the current position.
  auto copy_run = [&f, &append]() {
    for (unsigned i = 0; i < kCellLimit && f[1] != f[0] && is_cons(f[1]); ++i) {
      append(car(f[1]));
      f.set(1, cdr(f[1]));
    }
  };
  bool matched = false;
  for (unsigned i = 0; i < kCellLimit; ++i) {
    Ptr r;
    if (match(c, f[0], r)) {
      f.set(4, r);
      matched = true;
      break;
    }
    if (!is_cons(f[0])) break;
    Ptr head = subst_tree(c, car(f[0]));
    if (head != car(f[0])) {
      f.set(4, head);
      copy_run();
      append(f[4]);
      f.set(1, cdr(f[0]));
    }
    f.set(0, cdr(f[0]));
  }
  if (!matched || f[4] == f[0]) {
    // The end is unchanged: the run from its start on is shared.
    if (f[3] == NIL) return f[1];
    set_cdr(f[3], f[1]);
    return f[2];
  }
  copy_run();
  if (f[3] == NIL) return f[4];
  set_cdr(f[3], f[4]);
  return f[2];
}

Ptr nsubst_tree(const Tree& c, Ptr t) {
  // Slots: 0 the tree, 1 the spine position, 2 the spine cell before it (NIL at the top).
  Protect f(t, t, NIL);
  stack_check();
  for (unsigned i = 0; i < kCellLimit; ++i) {
    Ptr r;
    if (match(c, f[1], r)) {
      if (f[2] == NIL) return r;
      set_cdr(f[2], r);
      return f[0];
    }
    if (!is_cons(f[1])) break;
    Ptr head = nsubst_tree(c, car(f[1]));
    set_car(f[1], head);
    f.set(2, f[1]);
    f.set(1, cdr(f[1]));
  }
  return f[0];
}

Ptr substitute(Kind kind, Ptr replacement, Ptr key, Ptr test, Ptr tree, bool in_place) {
  Protect ctx(replacement, key, test, tree);
  Tree c{ctx, kind};
  return in_place ? nsubst_tree(c, ctx[3]) : subst_tree(c, ctx[3]);
}

}  // namespace

Ptr prim_subst(Args a) { return substitute(Kind::Subst, a[0], a[1], test_or_eql(a[3]), a[2], false); }
Ptr prim_subst_if(Args a) { return substitute(Kind::SubstIf, a[0], NIL, a[1], a[2], false); }
Ptr prim_sublis(Args a) { return substitute(Kind::Sublis, NIL, a[0], test_or_eql(a[2]), a[1], false); }
Ptr prim_nsubst(Args a) { return substitute(Kind::Subst, a[0], a[1], test_or_eql(a[3]), a[2], true); }
Ptr prim_nsubst_if(Args a) { return substitute(Kind::SubstIf, a[0], NIL, a[1], a[2], true); }
Ptr prim_nsublis(Args a) { return substitute(Kind::Sublis, NIL, a[0], test_or_eql(a[2]), a[1], true); }

}  // namespace seglisp::lists

// Tree substitution: SUBST, SUBST-IF, SUBLIS and their in-place forms. The test is called
// on every subtree, cons or atom, before descending into it; a matching subtree is
// replaced and not descended into. The copying forms share every unchanged subtree, so a
// tree with no match is itself the result.
//
// Both walk the CDR spine of each list in a loop and recurse only into CARs (under the
// stack check), so long lists cost no recursion. The copying form keeps one slot per
// spine cell for its substituted CAR and rebuilds only the changed prefix of the spine.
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

Ptr subst_tree(const Tree& c, Ptr t) {
  stack_check();
  // Slots: 0 the tree, 1 the spine position, 2 what the spine ends with; above them one
  // slot per spine cons, holding its substituted CAR.
  Protect f(t, t, NIL);
  const uint16_t heads = uint16_t(f.base() + 6);
  unsigned k = 0;
  for (;;) {
    Ptr r;
    if (match(c, f[1], r)) {
      f.set(2, r);
      break;
    }
    if (!is_cons(f[1])) {
      f.set(2, f[1]);
      break;
    }
    Ptr head = subst_tree(c, car(f[1]));
    stack_check();
    push(head);
    ++k;
    f.set(1, cdr(f[1]));
  }
  // Cells from index j on keep their CARs and the spine's end: that suffix is shared.
  unsigned j = 0;
  Ptr pos = f[0];
  for (unsigned i = 0; i < k; ++i) {
    if (!is_cons(pos)) {  // the test changed the tree under the walk
      j = k;
      break;
    }
    if (stack_word(uint16_t(heads + 2 * i)) != car(pos)) j = i + 1;
    pos = cdr(pos);
  }
  if (f[2] != pos) j = k;
  f.set(1, j == k ? f[2] : tail_walk(f[0], j));
  for (unsigned i = j; i-- > 0;) f.set(1, cons(stack_word(uint16_t(heads + 2 * i)), f[1]));
  return f[1];
}

Ptr nsubst_tree(const Tree& c, Ptr t) {
  stack_check();
  // Slots: 0 the tree, 1 the spine position, 2 the spine cell before it (NIL at the top).
  Protect f(t, t, NIL);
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

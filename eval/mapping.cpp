// The mapping functions, REDUCE and macro expansion. A mapping primitive consumes its
// lists in place: each step replaces every list slot of its frame by the list's CDR, so
// the frame is all the state there is and a collection during the call of the function
// finds it there. Results are gathered in a queue (TCONC for MAPCAR and MAPLIST, LCONC
// for MAPCAN and MAPCON) kept in a Protect slot.
#include "eval/condensed.h"
#include "eval/derived.h"
#include "eval/eval_internal.h"
#include "lists/lists.h"

namespace seglisp {

namespace {

// The function of a mapping call: a symbol whose function cell holds a primitive or a
// condensed definition is called straight through it for as long as the cell keeps that
// word (read again at every step, since the function may redefine itself or others; a
// new word is looked at afresh); anything else goes through the general application.
// A spread LAMBDA definition with a derived form is applied through that form while the
// code stays where it was when the form was found.
// The derived forms the mapping calls found last, by definition offset: a mapping call
// made again over the same function finds its form here while the code has not moved
// (the forms are dropped only when it has).
struct FormEntry {
  uint16_t cell = 0;
  uint32_t moves = 0;
  derived::Form* form = nullptr;
};
FormEntry g_forms[16];

struct Callee {
  uint16_t cell = 0;  // 0: always the general application
  PrimitiveFn primitive = nullptr;
  derived::Form* form = nullptr;  // for a definition: its derived form, when looked for
  uint32_t moves = 0;             // g_code_epochs.moves when form was looked for
  bool looked = false;

  explicit Callee(Ptr f) {
    if (is_symbol(f)) take(fcell(f));
  }

  void take(uint16_t c) {
    cell = 0;
    primitive = nullptr;
    looked = false;
    if (c & 1) {
      primitive = primitive_for_cell(c);
      if (primitive) cell = c;
    } else if (c >= cons_boundary()) {
      cell = c;
    }
  }

  // The derived form to apply the definition at cell through, or nullptr.
  derived::Form* direct() {
    if (!looked || moves != g_code_epochs.moves) {
      moves = g_code_epochs.moves;
      FormEntry& e = g_forms[(cell >> 1) & 15];
      if (e.cell != cell || e.moves != moves) e = FormEntry{cell, moves, derived::spread_form(cell)};
      form = e.form;
      looked = true;
    }
    return form != nullptr && derived::current(form) ? form : nullptr;
  }

  // Applies the function to the nargs arguments above fn_slot, as apply_on_stack does.
  Ptr apply(uint16_t fn_slot, unsigned nargs) {
    if (cell == 0) return apply_on_stack(fn_slot, nargs);
    if (const uint16_t now = fcell(stack_word(fn_slot)); now != cell) {
      take(now);
      if (cell == 0) return apply_on_stack(fn_slot, nargs);
    }
    const uint16_t first = uint16_t(fn_slot + 2);
    Ptr r;
    if (primitive != nullptr) {
      g_stk.top = uint16_t(first + 2 * nargs);
      r = primitive(Args{first, uint16_t(nargs)});
    } else if (derived::Form* f = direct()) {
      r = derived::apply_form(f, cell, first, nargs);
    } else {
      r = condensed_call_from_apply(cell, fn_slot, nargs);
    }
    g_stk.top = fn_slot;
    return r;
  }
};

// One mapping step: pushes the function and, for each list, its CAR (or the list itself
// for the tail variants) while advancing the list's slot, then applies the function.
// False when a list has ended (the function is not called then), and after a call that
// leaves a throw in progress (the primitive returns at once; its caller sees the throw).
// `Lists` is the count of lists when the caller knows it (0: a.count - 1).
template <unsigned Lists = 0>
[[gnu::always_inline]] inline bool map_step(Args a, Callee& callee, bool tails, Ptr& value) {
  const unsigned count = Lists != 0 ? Lists + 1 : a.count;
  ensure_stack_slots(count);
  uint16_t fn_slot = g_stk.top;
  push(a[0]);
  for (unsigned i = 1; i < count; ++i) {
    Ptr l = a[i];
    if (!is_cons(l)) {
      g_stk.top = fn_slot;
      return false;
    }
    push(tails ? l : car(l));
    a.set(i, cdr(l));
  }
  value = callee.apply(fn_slot, count - 1u);
  return !throw_in_progress();
}

enum class Gather { Queue, Splice };

Ptr map_collect(Args a, bool tails, Gather gather) {
  if (a.count < 2) return NIL;
  Protect q(NIL);
  Callee callee(a[0]);
  Ptr v;
  if (a.count == 2 && !tails && gather == Gather::Queue) {
    // MAPCAR over one list.
    while (map_step<1>(a, callee, false, v)) q.set(0, lists::tconc(q[0], v));
  } else {
    while (map_step(a, callee, tails, v))
      q.set(0, gather == Gather::Queue ? lists::tconc(q[0], v) : lists::lconc(q[0], v));
  }
  return is_cons(q[0]) ? car(q[0]) : NIL;
}

// MAPC and MAPL: the first list argument as it was given.
Ptr map_for_effect(Args a, bool tails) {
  if (a.count < 2) return NIL;
  Protect first(a[1]);
  Callee callee(a[0]);
  Ptr v;
  while (map_step(a, callee, tails, v)) {
  }
  return first[0];
}

// The first value that is not NIL (SOME), or NIL at the first NIL value (EVERY).
Ptr some(Args a) {
  if (a.count < 2) return NIL;
  Callee callee(a[0]);
  Ptr v;
  while (map_step(a, callee, false, v))
    if (v != NIL) return v;
  return NIL;
}

Ptr every(Args a) {
  if (a.count < 2) return NIL;
  Callee callee(a[0]);
  Ptr v;
  while (map_step(a, callee, false, v))
    if (v == NIL) return NIL;
  return T;
}

Ptr prim_mapcar(Args a) { return mapcar_primitive(a); }
Ptr prim_maplist(Args a) { return map_collect(a, true, Gather::Queue); }
Ptr prim_mapcan(Args a) { return map_collect(a, false, Gather::Splice); }
Ptr prim_mapcon(Args a) { return map_collect(a, true, Gather::Splice); }
Ptr prim_mapc(Args a) { return map_for_effect(a, false); }
Ptr prim_mapl(Args a) { return map_for_effect(a, true); }
Ptr prim_some(Args a) { return some(a); }
Ptr prim_notany(Args a) { return a.count >= 2 && some(a) == NIL ? T : NIL; }
Ptr prim_every(Args a) { return a.count < 2 ? NIL : every(a); }
Ptr prim_notevery(Args a) { return a.count >= 2 && every(a) == NIL ? T : NIL; }

// (REDUCE fn list initial): the accumulator becomes (fn accumulator element) for each
// element; without initial it starts as the first element, and an empty list gives
// (fn) with no arguments.
Ptr prim_reduce(Args a) {
  // Slots: 0 the function, 1 the rest of the list, 2 the accumulator.
  Protect p(a[0], a[1], a[2]);
  if (!a.has(2)) {
    if (!is_cons(p[1])) return call(p[0]);
    p.set(2, car(p[1]));
    p.set(1, cdr(p[1]));
  }
  Callee callee(p[0]);
  while (is_cons(p[1])) {
    Ptr e = car(p[1]);
    p.set(1, cdr(p[1]));
    const uint16_t fn_slot = g_stk.top;
    push(p[0]);
    push(p[2]);
    push(e);
    Ptr r = callee.apply(fn_slot, 2);
    if (throw_in_progress()) return NIL;
    p.set(2, r);
  }
  return p[2];
}

// Applies the expander of the MACRO definition behind the form's CAR to the form itself,
// as condensed code; the expansion is not evaluated. Sets `expanded` when the form was a
// macro call.
Ptr macroexpand_1(Ptr form, bool& expanded) {
  expanded = false;
  if (!is_cons(form) || !is_symbol(car(form))) return form;
  const uint16_t cell = fcell(car(form));
  if ((cell & 1) || cell < cons_boundary()) return form;
  Ptr r = macro_expansion(cell, form);
  if (r == 0) return form;
  expanded = true;
  return r;
}

Ptr prim_macroexpand_1(Args a) {
  bool expanded;
  return macroexpand_1(a[0], expanded);
}

// Expands the top of the form until its CAR is no macro; an expansion that is the form
// itself ends the loop too, since expanding it again would give it again.
Ptr prim_macroexpand(Args a) {
  Protect p(a[0]);
  for (;;) {
    bool expanded;
    Ptr e = macroexpand_1(p[0], expanded);
    if (!expanded || e == p[0] || throw_in_progress()) return e;
    p.set(0, e);
  }
}

constexpr Primitive kTable[] = {
    {"MAPCAR", prim_mapcar},   {"MAPLIST", prim_maplist},
    {"MAPCAN", prim_mapcan},   {"MAPCON", prim_mapcon},
    {"MAPC", prim_mapc},       {"MAPL", prim_mapl},
    {"SOME", prim_some},       {"NOTANY", prim_notany},
    {"EVERY", prim_every},     {"NOTEVERY", prim_notevery},
    {"REDUCE", prim_reduce},   {"MACROEXPAND-1", prim_macroexpand_1},
    {"MACROEXPAND", prim_macroexpand},
};

}  // namespace

Ptr mapcar_primitive(Args a) { return map_collect(a, false, Gather::Queue); }

const std::span<const Primitive> kMappingPrimitives{kTable};

}  // namespace seglisp

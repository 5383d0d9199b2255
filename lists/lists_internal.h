// Primitives of the list subsystem, shared between its files and its table.
#pragma once
#include <cstddef>

#include "lists/lists.h"

namespace seglisp::lists {

// The CAR/CDR compositions: the steps of the name between C and R, applied right to left,
// with no class test at any step.
template <size_t N>
struct Path {
  char steps[N];
  constexpr Path(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) steps[i] = s[i];
  }
};
template <Path P>
Ptr prim_cxr(Args a) {
  Ptr x = a[0];
  for (size_t i = sizeof(P.steps) - 1; i-- > 0;) x = P.steps[i] == 'A' ? car(x) : cdr(x);
  return x;
}
// FIRST .. TENTH: element K, or NIL when the list is shorter.
template <unsigned K>
Ptr prim_element(Args a) {
  Ptr t = tail_walk(a[0], K);
  return is_cons(t) ? car(t) : NIL;
}

// Symbols that name a primitive in its error forms.
constexpr Ptr set_symbol() { return builtin_atom("SET"); }
constexpr Ptr endp_symbol() { return builtin_atom("ENDP"); }

// access.cpp
Ptr prim_identity(Args a);
Ptr prim_nthcdr(Args a);
Ptr prim_nth(Args a);
Ptr prim_last(Args a);
Ptr prim_length(Args a);
Ptr prim_set(Args a);
// construct.cpp
Ptr prim_cons(Args a);
Ptr prim_acons(Args a);
Ptr prim_list(Args a);
Ptr prim_list_star(Args a);
Ptr prim_make_list(Args a);
Ptr prim_append(Args a);
Ptr prim_copy_list(Args a);
Ptr prim_copy_alist(Args a);
Ptr prim_copy_tree(Args a);
Ptr prim_firstn(Args a);
Ptr prim_sublist(Args a);
Ptr prim_ldiff(Args a);
Ptr prim_butlast(Args a);
Ptr prim_reverse(Args a);
// oblist.cpp
Ptr prim_oblist(Args a);
Ptr prim_stack_list(Args a);
// search.cpp
Ptr prim_count(Args a);
Ptr prim_count_if(Args a);
Ptr prim_mismatch(Args a);
Ptr prim_member(Args a);
Ptr prim_member_if(Args a);
Ptr prim_find(Args a);
Ptr prim_find_if(Args a);
Ptr prim_position(Args a);
Ptr prim_position_if(Args a);
Ptr prim_assoc(Args a);
Ptr prim_rassoc(Args a);
Ptr prim_assoc_if(Args a);
Ptr prim_rassoc_if(Args a);
Ptr prim_remove(Args a);
Ptr prim_remove_if(Args a);
Ptr prim_remove_duplicates(Args a);
Ptr prim_substitute(Args a);
Ptr prim_substitute_if(Args a);
Ptr prim_adjoin(Args a);
Ptr prim_pairlis(Args a);
// sets.cpp
Ptr prim_union(Args a);
Ptr prim_intersection(Args a);
Ptr prim_set_difference(Args a);
Ptr prim_set_exclusive_or(Args a);
// trees.cpp
Ptr prim_subst(Args a);
Ptr prim_subst_if(Args a);
Ptr prim_sublis(Args a);
Ptr prim_nsubst(Args a);
Ptr prim_nsubst_if(Args a);
Ptr prim_nsublis(Args a);
// destructive.cpp
Ptr prim_rplaca(Args a);
Ptr prim_rplacd(Args a);
Ptr prim_fill(Args a);
Ptr prim_replace(Args a);
Ptr prim_nconc(Args a);
Ptr prim_nbutlast(Args a);
Ptr prim_nreverse(Args a);
Ptr prim_delete(Args a);
Ptr prim_delete_if(Args a);
Ptr prim_delete_duplicates(Args a);
Ptr prim_insert_nth(Args a);
Ptr prim_delete_nth(Args a);
Ptr prim_replace_nth(Args a);
Ptr prim_nsubstitute(Args a);
Ptr prim_nsubstitute_if(Args a);
Ptr prim_tconc(Args a);
Ptr prim_lconc(Args a);
// sort.cpp
Ptr prim_split(Args a);
Ptr prim_merge(Args a);
Ptr prim_sort(Args a);
// predicates.cpp
Ptr prim_symbolp(Args a);
Ptr prim_atom(Args a);
Ptr prim_consp(Args a);
Ptr prim_listp(Args a);
Ptr prim_null(Args a);
Ptr prim_numberp(Args a);
Ptr prim_integerp(Args a);
Ptr prim_zerop(Args a);
Ptr prim_plusp(Args a);
Ptr prim_minusp(Args a);
Ptr prim_oddp(Args a);
Ptr prim_evenp(Args a);
Ptr prim_constantp(Args a);
Ptr prim_endp(Args a);
// equality.cpp
Ptr prim_eq(Args a);
Ptr prim_neq(Args a);
Ptr prim_eql(Args a);
Ptr prim_neql(Args a);
Ptr prim_equal(Args a);
Ptr prim_orderp(Args a);
Ptr prim_tailp(Args a);
Ptr prim_subsetp(Args a);
// property_lists.cpp
Ptr prim_put(Args a);
Ptr prim_get(Args a);
Ptr prim_remprop(Args a);
Ptr prim_flag(Args a);
Ptr prim_flagp(Args a);
Ptr prim_remflag(Args a);

}  // namespace seglisp::lists

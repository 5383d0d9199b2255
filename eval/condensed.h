// The condensed-code engine as the list evaluator sees it: a function cell that is even
// and at or above the cons boundary is the code offset of a condensed definition.
//
// Code words: an atom's pointer; the offset of a code list (a reference); either plus 1
// for the first word of a list; after the word 0x039B (QUOTE + 1) one datum word, any
// pointer. A list ends where the next odd word begins; the word 1 stands at the code top
// of every code space, so the last list ends too.
//
// Code offsets held across anything that can allocate, collect, compile, reclaim or run
// Lisp code live on the machine stack (HeldPosition): expansion and reclamation relocate
// every even word there that points into condensed code. They never go on the argument
// stack, whose words the collector reads as Lisp pointers.
#pragma once
#include "memory/code_spaces.h"
#include "memory/memory.h"

namespace seglisp {

// The number of words of the code list at `list` in the code space at `base` (its first
// word and the even words after it).
inline unsigned code_list_length(const uint8_t* base, uint16_t list) {
  unsigned n = 1;
  while (uint32_t(list) + 2 * n < 0xFFFE && !(load16(base + list + 2 * n) & 1)) ++n;
  return n;
}

// Type words of definitions.
constexpr uint16_t kTypeLambda = 0x105, kTypeNlambda = 0x107, kTypeMacro = 0x109;

inline bool is_type_word(uint16_t w) {
  return w == kTypeLambda || w == kTypeNlambda || w == kTypeMacro;
}

// ---- Definitions in the code spaces (code_space.cpp) ----
inline uint16_t space_word(unsigned space, uint16_t off) { return load16(code_space_base(space) + off); }
// The code space that holds a definition at `cell`: the current space first, then the
// newest to the oldest (or newest first throughout); -1 when none does.
int locate_definition(uint16_t cell, bool newest_first = false);
// The type word of the definition at `cell` (LAMBDA, NLAMBDA or MACRO type word), or 0
// when the cell does not locate a definition.
uint16_t definition_type(uint16_t cell);
// The end of the definition at `start` in `space`, by the extent rule: follow the first
// forward reference of each list from the type word on.
uint16_t definition_end(unsigned space, uint16_t start);
// Makes room for `bytes` more bytes at the code top of the newest space: grows that space
// by 0x200 bytes at a time out of the cons space, else collects once. Returns true when
// it collected (every Lisp pointer may have moved). Throws "Memory Full" when no room
// can be made. Allocates.
bool make_code_room(uint32_t bytes);
// Hands a replaced function-cell (or macro-table) value to the reclaimer: with a single
// code space, an unshared definition that is not running is removed and the code above
// it moved down.
void reclaim_definition(uint16_t old_cell);
// NEW-CODE-SPACE: true when a code space was added.
bool new_code_space();

// ---- Compiler and list form (condense.cpp) ----
// Condenses a lambda expression (LAMBDA/NLAMBDA/MACRO lambda-list . body) at the code top
// of the newest code space and returns its offset; 0 when it is refused (not a lambda
// expression, or circular outside quoted data). Dotted tails inside the code are
// dropped, (QUOTE) stores the datum NIL and (QUOTE a b ..) the datum a. Throws
// "Memory Full" with the code top unchanged when no room can be made. Allocates.
uint16_t condense(Ptr lambda_expression);
// The same, as SET-MACRO-CHAR calls it.
inline uint16_t condense_definition(Ptr expression) { return condense(expression); }
// List form of the code list at `list` in `space`, from element `from` on (a shared code
// list comes out as a separate copy each time; quoted data are the data themselves).
// Allocates.
Ptr code_list_as_list(unsigned space, uint16_t list, unsigned from = 0);
// The conses code_list_as_list(space, list, from) takes when it builds in one pass; 0 when
// the list is too deep or too large for that.
unsigned code_list_cells(unsigned space, uint16_t list, unsigned from = 0);
// code_list_as_list's one-pass build, for a caller that counted the conses with
// code_list_cells and saw conses_bump take them: no check, no collection. Allocates.
Ptr code_list_as_list_bumped(unsigned space, uint16_t list, unsigned from = 0);
// List form of an element word (an atom, or a reference to a code list). Allocates.
Ptr code_word_as_list(unsigned space, uint16_t word);
// The definition as list structure (what GETD returns); NIL when `cell` locates no
// definition. Allocates.
Ptr definition_as_list(uint16_t cell);

// ---- The condensed evaluator (condensed_eval.cpp) ----
// Calls from EVAL: `form` is the whole form (fn . args), unevaluated. A cell that
// locates no definition calls UNDEFINED with the function and the arguments.
Ptr condensed_call_from_eval(uint16_t cell, Ptr form);
// Calls from APPLY/FUNCALL: evaluated arguments in the nargs slots above fn_slot. A cell
// that locates no definition applies UNDEFINED to the function and the arguments.
Ptr condensed_call_from_apply(uint16_t cell, uint16_t fn_slot, unsigned nargs);
// The expansion of `form` by the MACRO definition at `cell`, run as condensed code and not
// evaluated; 0 when `cell` locates no MACRO definition. Allocates.
Ptr macro_expansion(uint16_t cell, Ptr form);
// Evaluates a code word of the current code space: an atom gives its CAR word, a
// reference is evaluated as a form.
Ptr eval_code_word(uint16_t word);

}  // namespace seglisp

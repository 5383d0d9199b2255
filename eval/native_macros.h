// Expanders in C++ for the library's most used macros (SETF, INCF, DECF, LET, LET*, DO,
// DO*, DOLIST, DOTIMES).
// Each gives exactly what the library's own expander gives: the same structure, the same
// cells shared with the form, the same number of conses, the same poll points counted. It
// is used only while that is known to hold:
//
// - the macro's function cell, and the function cell of every function its expander (and
//   the library functions it calls) applies, hold what they held when the built-in image
//   had just started: a fingerprint of the definitions and of those cells must equal the
//   one taken then (it is taken again after any function cell changes, a heap is placed,
//   or memory is written by the machine-level primitives);
// - no poll would fall due inside the expansion, the stack check could not fire in it, the
//   collection statistics line is off, and the form has the plain shape the C++ expander
//   reads (lists end in NIL, NIL has no value or properties, no place needs a macro or an
//   error).
//
// Otherwise the library's expander runs as condensed code.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "memory/object_model.h"

namespace seglisp {

// The expansion of the form in the slot at `base` by the MACRO definition at `cell` in
// code space `space`, made in C++; 0 when the definition is not one of the library
// expanders mirrored here, or when it must run itself. Counts the expander's poll points.
// Allocates.
// `skeleton` is the part of the form that macro_call_form built for the expander alone
// (start == end: none).
struct FormSkeleton {
  uint16_t start = 0, end = 0;
};
Ptr native_macro_expansion(uint16_t cell, int space, uint16_t base, FormSkeleton skeleton = {});

// The expansion of the call at code list `p` of code space `code_space` by the MACRO
// definition at `cell` in `space`, made from the code words for the shapes read there; 0,
// having taken nothing, otherwise. As native_macro_expansion, and EQUAL to its expansion
// of the rebuilt call. Allocates.
Ptr native_expansion_from_code(uint16_t cell, int space, unsigned code_space, uint16_t p);

// The call form at code list `p` of code space `code_space` for the MACRO definition at
// `cell` in `space`, as code_list_as_list gives it. For an expander mirrored here, the
// conses that the expansion does not contain are built last, and *skeleton tells where.
// Allocates.
Ptr macro_call_form(uint16_t cell, int space, unsigned code_space, uint16_t p, FormSkeleton* skeleton);

// Evaluates a macro call's expansion. When it is the one native_macro_expansion just made
// and nothing else has touched the cons area since, its conses go back to the cons area
// once the evaluation has returned untouched by anything but itself (see the .cpp).
// Allocates.
Ptr eval_macro_expansion(Ptr expansion);
// The expansion just made is the caller's to keep (MACROEXPAND): its conses stay.
void keep_macro_expansion();

// Takes the fingerprints of the library's expanders from the definitions as they are now,
// just after the library's sources were loaded (the image builder, benchmarks, tests).
void record_library_macros();
// The fingerprints taken, in the order the start-up gives them back (the image builder
// writes them beside the image; 0 for an expander not used).
std::vector<uint64_t> library_macro_fingerprints();
// Takes the fingerprints the image builder wrote for the built-in image (the start-up
// calls it once the image is placed); an empty list leaves the C++ expanders unused.
void use_library_macro_fingerprints(std::span<const uint64_t> prints);

// Tests turn the C++ expanders off to compare with the library's own, and count the
// expansions they made.
extern bool g_native_macros_enabled;
extern unsigned long g_native_macro_expansions;

}  // namespace seglisp

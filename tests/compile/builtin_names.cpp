// Built-in atoms and primitive tables are named by their print names, checked while
// compiling. Built with one of NAME_OK, MISSPELT_ATOM or NOT_A_PRIMITIVE defined: only the
// first compiles.
#include "memory/core/kernel_symbols.h"
#include "memory/core/primitive.h"

namespace seglisp {

Ptr some_primitive(Args) { return NIL; }

#if defined(NAME_OK)
constexpr Ptr kAtom = builtin_atom("*GCSTAT*");
constexpr Primitive kTable[] = {{"RECLAIM", some_primitive}};
#elif defined(MISSPELT_ATOM)
constexpr Ptr kAtom = builtin_atom("*GC-STAT*");
#elif defined(NOT_A_PRIMITIVE)
constexpr Primitive kTable[] = {{"*GCSTAT*", some_primitive}};
#endif

}  // namespace seglisp

// Symbols of the kernel variables and functions.
#pragma once
#include "memory/initial_atoms.h"

namespace seglisp {

namespace sym {
// Each constant is an atom's pointer, fixed at compile time, not the atom's value: C++ code reads
// the binding with value(sym::X) and changes it with set_value or a DynamicBinding. start_throw
// stores the tag in this one and take_throw leaves it there, so a tag found here does not by
// itself mean that a throw is in progress.
inline constexpr Ptr THROW_TAG = builtin_atom("*THROW-TAG*");
inline constexpr Ptr INTERRUPT_HOOK = builtin_atom("*INTERRUPT-HOOK*");
inline constexpr Ptr GCHOOK = builtin_atom("*GCHOOK*");
// Non-NIL makes expand print the "RA: " statistics line when it is asked to announce; placing an
// image holds that line back until the heap check has passed.
inline constexpr Ptr GCSTAT = builtin_atom("*GCSTAT*");
inline constexpr Ptr FREE_LIST = builtin_atom("*FREE-LIST*");
inline constexpr Ptr READ = builtin_atom("READ");
inline constexpr Ptr EVAL = builtin_atom("EVAL");
inline constexpr Ptr WRITE = builtin_atom("WRITE");
inline constexpr Ptr TERPRI = builtin_atom("TERPRI");
inline constexpr Ptr PRINC = builtin_atom("PRINC");
inline constexpr Ptr PLUS = builtin_atom("+");
inline constexpr Ptr MINUS = builtin_atom("-");
inline constexpr Ptr TIMES = builtin_atom("*");
// The digit counts the repeated character: PLUS2 is ++ and PLUS3 is +++.
inline constexpr Ptr PLUS2 = builtin_atom("++");
inline constexpr Ptr PLUS3 = builtin_atom("+++");
inline constexpr Ptr TIMES2 = builtin_atom("**");
inline constexpr Ptr TIMES3 = builtin_atom("***");
inline constexpr Ptr TAB_EXPAND = builtin_atom("*TAB-EXPAND*");
inline constexpr Ptr AUTO_NEWLINE = builtin_atom("*AUTO-NEWLINE*");
inline constexpr Ptr INPUT_FILE = builtin_atom("*INPUT-FILE*");
inline constexpr Ptr OUTPUT_FILE = builtin_atom("*OUTPUT-FILE*");
inline constexpr Ptr IGNORE_CASE = builtin_atom("*IGNORE-CASE*");
inline constexpr Ptr READ_UPCASE = builtin_atom("*READ-UPCASE*");
inline constexpr Ptr PRINT_ESCAPE = builtin_atom("*PRINT-ESCAPE*");
inline constexpr Ptr PRINT_DOWNCASE = builtin_atom("*PRINT-DOWNCASE*");
inline constexpr Ptr PRINT_BASE = builtin_atom("*PRINT-BASE*");
inline constexpr Ptr READ_BASE = builtin_atom("*READ-BASE*");
inline constexpr Ptr PRINT_POINT = builtin_atom("*PRINT-POINT*");
inline constexpr Ptr EXACT_MODE = builtin_atom("*EXACT-MODE*");
inline constexpr Ptr CONSOLE_BREAK = builtin_atom("CONSOLE-BREAK");
inline constexpr Ptr LIST = builtin_atom("LIST");
inline constexpr Ptr LIST_STAR = builtin_atom("LIST*");
inline constexpr Ptr CAR = builtin_atom("CAR");
inline constexpr Ptr CDR = builtin_atom("CDR");
inline constexpr Ptr SETQ = builtin_atom("SETQ");
inline constexpr Ptr PSETQ = builtin_atom("PSETQ");
inline constexpr Ptr POP = builtin_atom("POP");
inline constexpr Ptr PUSH = builtin_atom("PUSH");
inline constexpr Ptr INCQ = builtin_atom("INCQ");
inline constexpr Ptr DECQ = builtin_atom("DECQ");
inline constexpr Ptr CONDENSE = builtin_atom("*CONDENSE*");
// Non-NIL makes LOAD of a source file print ";Loading " and the file's name before the first form,
// and finish on a fresh line even when results are not printed.
inline constexpr Ptr LOAD_VERBOSE = builtin_atom("*LOAD-VERBOSE*");
}  // namespace sym

}  // namespace seglisp

// Symbols of the kernel variables and functions.
#pragma once
#include "memory/object_model.h"

namespace seglisp {

// Found once at cold start (core/primitives.cpp).
namespace sym {
extern Ptr THROW_TAG, INTERRUPT_HOOK, GCHOOK, GCSTAT, FREE_LIST, READ, EVAL, WRITE,
    TERPRI, PRINC, PLUS, MINUS, TIMES, PLUS2, PLUS3, TIMES2, TIMES3, TAB_EXPAND,
    AUTO_NEWLINE, INPUT_FILE, OUTPUT_FILE, IGNORE_CASE, READ_UPCASE, PRINT_ESCAPE,
    PRINT_DOWNCASE, PRINT_BASE, READ_BASE, PRINT_POINT, EXACT_MODE, CONSOLE_BREAK, LIST,
    LIST_STAR, CAR, CDR, SETQ, PSETQ, POP, PUSH, INCQ, DECQ, CONDENSE, LOAD_VERBOSE;
}
void find_kernel_symbols();

}  // namespace seglisp

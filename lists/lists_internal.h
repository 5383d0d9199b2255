// Primitives of the list subsystem, shared between its files and its table.
#pragma once
#include "eval/eval.h"

namespace seglisp {

Ptr prim_car(Args a);
Ptr prim_cdr(Args a);
Ptr prim_cons(Args a);
Ptr prim_list(Args a);

}  // namespace seglisp

// The collector's Lisp primitives, registered in the memory subsystem's table.
#pragma once
#include "memory/core/primitive.h"

namespace seglisp {

Ptr prim_reclaim(Args a);   // RECLAIM: collect, return the free bytes of all areas
Ptr prim_allocate(Args a);  // ALLOCATE: reserve a block in the kernel segment

}  // namespace seglisp

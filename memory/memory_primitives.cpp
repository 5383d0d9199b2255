// Primitives of the object memory.
#include "eval/eval.h"
#include "memory/gc_primitives.h"
#include "numbers/number.h"

namespace seglisp {

namespace {
Ptr prim_location(Args a) { return make_int(a[0]); }
constexpr Primitive kTable[] = {{"LOCATION", prim_location},
                                 {"RECLAIM", prim_reclaim},
                                 {"ALLOCATE", prim_allocate}};
}  // namespace

const std::span<const Primitive> kMemoryPrimitives{kTable};

}  // namespace seglisp

// Primitives of the object memory.
#include "memory/core/number_tags.h"
#include "memory/core/primitive.h"
#include "memory/gc_primitives.h"

namespace seglisp {

namespace {
// The pointer word itself becomes the integer, so NIL gives 256; the number goes stale once a
// collection moves the object.
Ptr prim_location(Args a) { return make_int(a[0]); }
constexpr Primitive kTable[] = {{"LOCATION", prim_location},
                                 {"RECLAIM", prim_reclaim},
                                 {"ALLOCATE", prim_allocate}};
}  // namespace

// Only views kTable, whose static storage keeps it valid.
const std::span<const Primitive> kMemoryPrimitives{kTable};

}  // namespace seglisp

// Primitives of the object memory.
#include "eval/eval.h"
#include "numbers/number.h"

namespace seglisp {

namespace {
Ptr prim_location(Args a) { return make_int(a[0]); }
constexpr Primitive kTable[] = {{"LOCATION", prim_location}};
}  // namespace

const std::span<const Primitive> kMemoryPrimitives{kTable};

}  // namespace seglisp

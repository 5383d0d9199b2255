// The mapping functions, REDUCE and macro expansion.
#include "eval/eval_internal.h"

namespace seglisp {

namespace {
constexpr Primitive kTable[] = {{nullptr, nullptr}};
}  // namespace

const std::span<const Primitive> kMappingPrimitives{kTable, 0};

}  // namespace seglisp

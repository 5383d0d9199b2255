// Primitives of files, console and screen.
#include "memory/core/primitive.h"
#include "memory/memory.h"

namespace seglisp {

namespace {
constexpr Primitive kTable[] = {{nullptr, nullptr}};
}  // namespace

const std::span<const Primitive> kIoPrimitives{kTable, 0};

}  // namespace seglisp

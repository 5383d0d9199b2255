// Primitives of the console and screen.
#include "memory/core/primitive.h"
#include "memory/memory.h"

namespace seglisp {

extern const Primitive kWindowPrimitives[7];  // io/windows.cpp
const std::span<const Primitive> kIoPrimitives{kWindowPrimitives, 7};

}  // namespace seglisp

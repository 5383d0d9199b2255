// Primitives of the console and screen.
#include <iterator>

#include "eval/eval.h"

namespace seglisp {

extern const Primitive kWindowPrimitives[7];
const std::span<const Primitive> kIoPrimitives{kWindowPrimitives, 7};

}  // namespace seglisp

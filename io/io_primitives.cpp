// Primitives of files, console and screen.
#include "eval/eval.h"

namespace seglisp {

namespace {
constexpr Primitive kTable[] = {{nullptr, nullptr}};
}  // namespace

const std::span<const Primitive> kIoPrimitives{kTable, 0};

}  // namespace seglisp

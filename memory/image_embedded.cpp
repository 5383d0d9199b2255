// The initial image of a binary built without one (the image builder, the unit tests):
// empty, so the start-up builds the heap by the cold start. The seglisp binary links the
// generated embedding, whose definition takes the place of this one.
#include "memory/image.h"

namespace seglisp {

__attribute__((weak)) std::span<const uint8_t> initial_image() { return {}; }
__attribute__((weak)) std::span<const uint64_t> initial_macro_fingerprints() { return {}; }

}  // namespace seglisp

// Zeroing large stretches of the process's own memory without writing them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace seglisp::host {

// Sets `bytes` bytes at `p` to zero. The whole pages inside the stretch are given back to
// the host, which maps zero pages when they are next touched, so that a page nobody
// touches afterwards costs nothing. `p` must lie in private anonymous memory (the bytes
// at the stretch's edges are written).
void zero_memory(uint8_t* p, size_t bytes);

}  // namespace seglisp::host

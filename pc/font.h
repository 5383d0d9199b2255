// The PC's character fonts: 256 glyphs of 8 pixels across, one byte per pixel row from
// the top, bit 7 the leftmost pixel.
#pragma once
#include <cstdint>

namespace seglisp::platform {
extern const uint8_t kFont8x8[256 * 8];
extern const uint8_t kFont8x14[256 * 14];
extern const uint8_t kFont8x16[256 * 16];
}  // namespace seglisp::platform

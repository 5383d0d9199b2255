// The pictures of the PC character set (code page 437) as UTF-8, for drawing the emulated
// screen on a Unicode terminal.
#pragma once
#include <cstdint>

namespace seglisp::platform {

// The UTF-8 text of the glyph of a character code: the control codes 0x01..0x1F and 0x7F
// have their PC pictures (faces, card suits, arrows, ...); 0x00, 0x20 and 0xFF are blank.
const char* cp437_glyph(uint8_t code);

// The character code whose glyph is the Unicode code point, or -1 when there is none.
int cp437_from_unicode(uint32_t code_point);

}  // namespace seglisp::platform

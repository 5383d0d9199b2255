// Code page 437, the character set of the PC screen: the picture of every byte as a
// Unicode code point, and the way back for text typed on the host.
#pragma once
#include <cstdint>

namespace seglisp::host {

// The Unicode code point that byte b shows on the PC screen (0x01..0x1F and 0x7F as
// their pictures: faces, card suits, arrows, the house).
char32_t cp437_to_unicode(uint8_t b);
// The byte 0x80..0xFF that shows code point u, or -1 when the upper half of the code
// page has no such character. Code points below 0x80 are not looked up here: they are
// the host's own ASCII.
int unicode_to_cp437_upper(char32_t u);

}  // namespace seglisp::host

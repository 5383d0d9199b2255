/*
 * Reduces a scan-line cursor to one of four looks, then maps that look to terminal escapes.
 */
#include "host/cursor_shape.h"

namespace seglisp::platform {

CursorLook cursor_look(uint8_t start, uint8_t end, uint8_t cell_lines) {
  if ((start & 0x20) || (start & 0x1F) > (end & 0x1F)) return CursorLook::hidden;
  unsigned lines = unsigned(end & 0x1F) - (start & 0x1F) + 1;
  if (lines * 2 >= cell_lines) return CursorLook::block;
  if ((start & 0x1F) * 2 >= cell_lines) return CursorLook::underline;
  return CursorLook::bar;
}

std::string cursor_look_sequence(CursorLook look) {
  switch (look) {
    case CursorLook::hidden: return "\x1b[?25l";
    // Visible looks also switch the cursor on, undoing an earlier hidden.
    case CursorLook::block: return "\x1b[?25h\x1b[1 q";
    case CursorLook::underline: return "\x1b[?25h\x1b[3 q";
    case CursorLook::bar: return "\x1b[?25h\x1b[5 q";
  }
  return {};
}

}  // namespace seglisp::platform

// The PC's text cursor shape on a host terminal.
#pragma once
#include <cstdint>
#include <string>

namespace seglisp::platform {

enum class CursorLook : uint8_t { hidden, block, underline, bar };
// The look of a cursor drawn on scan lines start..end of a character cell `cell_lines`
// high: hidden when the start line has bit 5 set or lies below the end line, a block
// when it covers half the cell or more, an underline in the lower half, else a bar.
CursorLook cursor_look(uint8_t start, uint8_t end, uint8_t cell_lines);
// The escape sequences that show the look on a terminal (blinking, as the PC's cursor).
std::string cursor_look_sequence(CursorLook look);

}  // namespace seglisp::platform

// The screens of the machine types that are not IBM PCs: what their DOS console output
// does with the bytes it is given (characters, control codes and each type's escape
// sequences), on an emulated screen of 80 columns. Types 3 to 8 and 10 keep their screen
// in the colour text memory at B800:0000, the PC-9801 (type 9) in its text memory at
// A000:0000 (a character word per cell). The cursor is the BIOS data area's cursor of
// page 0.
#pragma once
#include <cstdint>

namespace seglisp::platform {

constexpr unsigned kTerminalColumns = 80;
constexpr uint16_t kNecTextSegment = 0xA000;

// Chooses the machine's terminal and blanks its screen.
void terminal_reset(uint8_t machine_type, unsigned rows);
// One byte of DOS console output on the machine's terminal.
void terminal_output(uint8_t byte);
unsigned terminal_rows();

// The TI Professional's video interrupt 49h: function 02h (cursor to DL = row, DH =
// column) and 13h (clear the screen).
void ti_video_set_cursor(uint8_t row, uint8_t column);
void ti_video_clear_screen();

// The PC-9801 text memory: rows top..bottom move up or down by n (whole rows of 80
// cells); the vacated rows are then filled with the word 0x0020 in columns left..right.
void nec_text_scroll(unsigned top, unsigned bottom, unsigned left, unsigned right, unsigned n,
                     bool up);

}  // namespace seglisp::platform

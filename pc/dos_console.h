// DOS console and printer output (interrupt 21h functions 02h, 05h, 06h and 09h).
#pragma once
#include <cstdint>

namespace seglisp::platform {

// DOS console output is dos_console_out (pc/bios.h): it appears on the machine's screen
// (through the BIOS teletype on the IBM PC, the emulated terminal on the other types)
// and, where the host takes the console as bytes (a plain stream, the generic machine on
// a terminal), it is written there as it is.
// Function 09h: the text up to the '$'.
void dos_print(const char* dollar_text);
// The byte on the emulated screen only.
void screen_output(uint8_t byte);
// The byte to the plain stream, when the host is one.
void stream_output(uint8_t byte);
// Function 05h: a byte to the printer.
void dos_printer_output(uint8_t byte);

}  // namespace seglisp::platform

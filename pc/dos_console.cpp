// DOS console and printer output on the emulated machine.
#include "pc/dos_console.h"

#include "host/printer.h"
#include "io/platform/platform.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/terminal_emulation.h"

namespace seglisp::pc {

void screen_output(uint8_t byte) {
  switch (display_machine_type()) {
    case 1: break;
    case 2: bios_teletype(byte, bda_byte(bda::ACTIVE_PAGE)); break;
    default: terminal_output(byte); break;
  }
}

void stream_output(uint8_t byte) {
  if (host_display() == HostDisplay::stream) platform::console().write_byte(byte);
}

void dos_console_output(uint8_t byte) {
  screen_output(byte);
  HostDisplay h = host_display();
  if (h == HostDisplay::stream || h == HostDisplay::raw) platform::console().write_byte(byte);
}

void dos_print(const char* text) {
  for (const char* p = text; *p && *p != '$'; ++p) dos_console_output(uint8_t(*p));
}

void dos_printer_output(uint8_t byte) { host::printer_write(byte); }

}  // namespace seglisp::pc

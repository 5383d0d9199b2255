// The DOS console functions over the keyboard and the screen, and the little DOS state
// that programs ask for (the transfer area, the current program segment prefix).
#include "host/exit_guard.h"
#include "host/printer.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/dos_console.h"
#include "pc/pc.h"
#include "pc/terminal_emulation.h"

namespace seglisp::platform {
namespace {

constexpr uint8_t kEndOfFile = 0x1A, kBackspace = 0x08, kBell = 0x07;
constexpr int kExtended = 0x100;

KeySource g_keys;
int g_peeked = -1;        // a key a BIOS status call took from the source
int g_pending_scan = -1;  // the scan code after the 0 of an extended key
std::string g_console_line;  // what the standard input handle has not yet handed out
Dta g_dta{0, 0};
uint16_t g_psp = 0;

bool source_waiting() { return g_keys.waiting ? g_keys.waiting() : dos_key_pending(); }

int source_read() {
  if (g_keys.read) return g_keys.read();
  int k = dos_console_input_no_echo();
  if (k < 0) return kEndOfFile;
  if (k == 0) {
    int scan = dos_console_input_no_echo();
    return scan < 0 ? kEndOfFile : kExtended + scan;
  }
  return k;
}

}  // namespace

int host_termination_request() { return host::termination_signal(); }

void set_key_source(KeySource source) { g_keys = source; }

bool key_waiting() { return g_peeked >= 0 || source_waiting(); }

int read_key() {
  if (g_peeked >= 0) {
    int k = g_peeked;
    g_peeked = -1;
    return k;
  }
  return source_read();
}

int peek_key() {
  if (g_peeked < 0 && source_waiting()) g_peeked = source_read();
  return g_peeked;
}

bool dos_char_waiting() { return g_pending_scan >= 0 || key_waiting(); }

uint8_t dos_read_char() {
  if (g_pending_scan >= 0) {
    auto scan = uint8_t(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  int k = read_key();
  if (k >= kExtended) {
    g_pending_scan = k - kExtended;
    return 0;
  }
  return uint8_t(k);
}

void dos_flush_input() {
  g_pending_scan = -1;
  g_console_line.clear();
  while (key_waiting()) read_key();
}

void screen_output(uint8_t byte) {
  switch (display_machine_type()) {
    case 1: break;
    case 2:
      if (byte == '\t') {  // DOS expands a tab to the next multiple of eight columns
        const uint8_t page = bios_active_page();
        do bios_teletype(' ', page);
        while (bios_cursor_position(page).column % 8 != 0);
      } else {
        bios_teletype(byte, bios_active_page());
      }
      break;
    default: terminal_output(byte); break;
  }
}

void stream_output(uint8_t byte) {
  if (host_display() == HostDisplay::stream) console().write_byte(byte);
}

// The screen shows the byte; where the host takes the console as bytes (a plain stream,
// the generic machine on a terminal) it is written there as it is.
void dos_console_out(uint8_t byte) {
  screen_output(byte);
  HostDisplay h = host_display();
  if (h == HostDisplay::stream || h == HostDisplay::raw) console().write_byte(byte);
}

void dos_print(const char* text) {
  for (const char* p = text; *p && *p != '$'; ++p) dos_console_out(uint8_t(*p));
}

void dos_printer_output(uint8_t byte) { printer_write(byte); }

std::string dos_edit_line(size_t max) {
  std::string line;
  for (;;) {
    uint8_t c = dos_read_char();
    if (c == 0) {
      dos_read_char();  // extended keys do not edit here
      continue;
    }
    if (c == '\r' || c == kEndOfFile) {
      dos_console_out('\r');
      return line;
    }
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        for (uint8_t e : {kBackspace, uint8_t(' '), kBackspace}) dos_console_out(e);
      }
      continue;
    }
    if (line.size() >= max) {
      dos_console_out(kBell);
      continue;
    }
    line += char(c);
    dos_console_out(c);
  }
}

std::string dos_read_console_bytes(uint16_t n) {
  if (g_console_line.empty()) {
    g_console_line = dos_edit_line(126) + "\r\n";
    dos_console_out('\n');
  }
  std::string out = g_console_line.substr(0, n);
  g_console_line.erase(0, out.size());
  return out;
}

Dta dos_transfer_area() {
  if (g_dta.segment == 0 && g_dta.offset == 0) return Dta{g_psp, 0x80};
  return g_dta;
}
void set_dos_transfer_area(Dta dta) { g_dta = dta; }
uint16_t dos_psp() { return g_psp; }
void set_dos_psp(uint16_t paragraph) { g_psp = paragraph; }

unsigned day_of_week(unsigned year, unsigned month, unsigned day) {
  static const unsigned kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[(month - 1) % 12] + day) % 7;
}

}  // namespace seglisp::platform

// Typed DOS console and BIOS services of the emulated PC, used by the interrupt decoder
// and by the kernel. BIOS state (video mode, cursor, pages) lives in the BIOS data area
// at 0040:0000, never in C++ copies.
#pragma once
#include <cstdint>
#include <string>

namespace seglisp::platform {

// ---- Keys (dos_console.cpp) ----
// The kernel installs its type-ahead ring here; until then keys come from the host
// console. A key is a character, or 0x100 + scan code for an extended key.
struct KeySource {
  bool (*waiting)() = nullptr;
  int (*read)() = nullptr;  // waits
};
void set_key_source(KeySource source);
bool key_waiting();
int read_key();  // waits
int peek_key();  // -1 when none is waiting; the key stays for read_key

// ---- DOS console (dos_console.cpp) ----
// Characters as DOS functions 01h..0Ch deliver them: an extended key is 0, then its scan
// code.
bool dos_char_waiting();
uint8_t dos_read_char();
void dos_flush_input();
// A byte to the screen through the console (DOS output, BIOS teletype).
void dos_console_out(uint8_t b);
// Edits a line of at most `max` characters with echo and backspace, ended by CR (not
// included).
std::string dos_edit_line(size_t max);
// Reading the standard input handle: a line edited as above, with its CR LF, handed out
// up to n bytes at a time.
std::string dos_read_console_bytes(uint16_t n);

// ---- DOS state (dos_console.cpp) ----
constexpr uint16_t kDosVersion = 0x1E03;  // 3.30: AL major, AH minor
struct Dta {
  uint16_t segment, offset;
};
Dta dos_transfer_area();  // PSP:0080 until a program sets one
void set_dos_transfer_area(Dta dta);
uint16_t dos_psp();
void set_dos_psp(uint16_t paragraph);
// 0 = Sunday.
unsigned day_of_week(unsigned year, unsigned month, unsigned day);

// ---- BIOS (bios_services.cpp) ----
struct CursorShape {
  uint8_t start, end;
};
struct CursorPosition {
  uint8_t row, column;
};
// Power-on values of the BIOS data area: colour text mode 3, 80 columns, page 0, the
// cursor at the top left with the mode's shape, 640 KB, the equipment word.
void bios_data_area_power_on();
uint8_t bios_video_mode();
void bios_set_video_mode(uint8_t mode);
uint16_t bios_screen_columns();
uint8_t bios_active_page();
void bios_select_page(uint8_t page);
CursorShape bios_cursor_shape();
void bios_set_cursor_shape(uint8_t start, uint8_t end);
// The normal shape of a video mode: lines 11-12 in mode 7 and from mode 0x0F on, else 6-7.
CursorShape bios_default_cursor_shape(uint8_t mode);
CursorPosition bios_cursor_position(uint8_t page);
void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column);
// Keyboard: AH = scan code, AL = character (0 for an extended key).
// The US keyboard's scan code of a character (0 when it has none).
uint8_t bios_scan_code(uint8_t c);
uint16_t bios_read_key();
int bios_peek_key();  // -1 when none is waiting
uint8_t bios_shift_flags();
uint16_t bios_equipment();
uint16_t bios_memory_kb();
// The clock's count since midnight, 1,573,040 a day (about 18.2 a second).
uint32_t bios_ticks_since_midnight();
inline uint8_t bcd(unsigned v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

}  // namespace seglisp::platform

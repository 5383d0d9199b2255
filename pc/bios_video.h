// The PC BIOS video services (interrupt 10h) on the emulated video memory: modes, pages,
// scrolling, characters. Every piece of state (mode, page, cursor positions and shape) is
// read from and written to the data area at 0040:0000, so a program that pokes it sees
// what the BIOS sees. The cursor and mode queries are in pc/bios.h.
#pragma once
#include <cstdint>

namespace seglisp::platform {

// Offsets in the BIOS data area (segment 0x40).
namespace bda {
constexpr uint16_t kSegment = 0x40;
constexpr uint16_t VIDEO_MODE = 0x49;     // byte
constexpr uint16_t COLUMNS = 0x4A;        // word
constexpr uint16_t PAGE_SIZE = 0x4C;      // word, bytes of one display page
constexpr uint16_t PAGE_OFFSET = 0x4E;    // word, offset of the active page in video memory
constexpr uint16_t CURSOR_POSITION = 0x50;  // 8 words: column (low), row (high) per page
constexpr uint16_t CURSOR_SHAPE = 0x60;   // word: end line (low), start line (high)
constexpr uint16_t ACTIVE_PAGE = 0x62;    // byte
constexpr uint16_t CRTC_PORT = 0x63;      // word
constexpr uint16_t MODE_CONTROL = 0x65;   // byte
constexpr uint16_t PALETTE = 0x66;        // byte: CGA colour register
constexpr uint16_t ROWS_MINUS_ONE = 0x84; // byte
constexpr uint16_t CHARACTER_HEIGHT = 0x85;  // word
}  // namespace bda

uint8_t bda_byte(uint16_t offset);
uint16_t bda_word(uint16_t offset);
void set_bda_byte(uint16_t offset, uint8_t v);
void set_bda_word(uint16_t offset, uint16_t v);

// Segment of the video memory of a mode: B000h for the monochrome mode 7, B800h else.
uint16_t video_segment(uint8_t mode);
// True for the text modes (0 to 3 and 7).
bool is_text_mode(uint8_t mode);

// 00h (bios_set_video_mode, pc/bios.h): the text modes 0 to 3 and 7; bit 7 of the mode
// keeps the video memory. 05h (bios_select_page) also sets the page offset word.
// 06h (up) and 07h (down) on the active page: rows top..bottom and columns left..right
// move by n rows, the vacated rows are filled with blanks in `fill`; n = 0 blanks the
// whole rectangle.
void bios_scroll(bool up, uint8_t n, uint8_t fill, uint8_t top, uint8_t left, uint8_t bottom,
                 uint8_t right);
uint16_t bios_read_cell(uint8_t page);                              // 08h: attribute << 8 | character
void bios_write_cell(uint8_t code, uint8_t attribute, uint8_t page, uint16_t count);  // 09h
void bios_write_character(uint8_t code, uint8_t page, uint16_t count);                // 0Ah
void bios_teletype(uint8_t code, uint8_t page);                     // 0Eh

// Pages of a text mode and the number of rows of the screen.
unsigned text_pages(uint8_t mode);
unsigned screen_rows();

}  // namespace seglisp::platform

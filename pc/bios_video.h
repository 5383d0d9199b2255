// The PC BIOS video services (interrupt 10h) on the emulated video memory: modes, pages,
// scrolling, characters. Every piece of state (mode, page, cursor positions and shape) is
// read from and written to the data area at 0040:0000, so a program that pokes it sees
// what the BIOS sees. The cursor and mode queries are in pc/bios.h.
#pragma once
#include <cstdint>
#include <vector>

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
// 09h for one cell at the page's cursor, then 02h to (row, column): what the console
// does for each ordinary character, in one call. False, with nothing done, outside the
// text modes.
bool bios_write_cell_and_move(uint8_t code, uint8_t attribute, uint8_t page, uint8_t row,
                              uint8_t column);

// Pages of a text mode and the number of rows of the screen.
unsigned text_pages(uint8_t mode);
unsigned screen_rows();

}  // namespace seglisp::platform

namespace seglisp::platform {

// ---- Graphics modes (bios_graphics.cpp) ----
// Packed modes at B800:0000, their pixel rows interleaved over 2 or 4 banks of 8 KB (row
// y in bank y mod banks): the CGA modes 4 and 5 (320x200, 4 colours) and 6 (640x200, 2
// colours), the 16-colour modes 8 (160x200) and 9 (320x200) with two pixels a byte, and
// 0x40 (640x400, 2 colours). Mode 0x0A (640x200, 4 colours) pairs its bytes: the even one
// holds bit 0 of eight pixels, the odd one bit 1. The planar modes 0x0D, 0x0E, 0x0F, 0x10,
// 0x11, 0x12, 0x41 and 0x42 keep their pixels in the adapter's planes (pc/vga.h), bit n of
// a colour in the n-th plane of the mode's planes. Mode 0x13 (320x200, 256 colours) is at
// A000:0000, one byte a pixel.
enum class PixelLayout : uint8_t { packed, paired, planar, linear };
struct GraphicsMode {
  uint8_t mode;
  PixelLayout layout;
  uint16_t width, height;
  uint8_t columns, rows, char_height, pages;
  uint8_t bits;    // bits of a pixel's colour
  uint8_t banks;   // packed and paired: banks of the pixel rows
  uint8_t planes;  // planar: the planes that hold the pixels, as a mask
  uint16_t page_size;  // bytes of one page (in each plane for the planar modes)
};
// The graphics mode's description, or nullptr for a text mode or a mode not emulated.
const GraphicsMode* graphics_mode(uint8_t mode);
// Sets a graphics mode in the BIOS data area and clears its memory unless `keep`.
void graphics_set_mode(const GraphicsMode& m, bool keep);
// 0Bh: BH = 0 sets the background or border colour (bits 0-4 of 0040:0066), BH = 1 the
// CGA palette (bit 5).
void bios_set_palette(uint8_t id, uint8_t value);
// 0Ch: a pixel of the page; with bit 7 of the colour it is combined by exclusive-or
// (except in mode 0x13, whose colours have 8 bits). Pixels off the screen are ignored.
void bios_write_pixel(uint8_t page, unsigned x, unsigned y, uint8_t colour);
// 0Dh: the pixel's colour; -1 off the screen or outside a graphics mode.
int bios_read_pixel(uint8_t page, unsigned x, unsigned y);
// A character cell drawn in a graphics mode: its glyph's pixels in `colour` and the other
// pixels in colour 0, or with bit 7 only the glyph's pixels, in exclusive-or.
void graphics_draw_character(uint8_t page, unsigned row, unsigned column, uint8_t code,
                             uint8_t colour);
// 06h/07h in a graphics mode: cell rows move as pixel rows, vacated ones get `fill`.
void graphics_scroll(bool up, unsigned n, uint8_t fill, unsigned top, unsigned left,
                     unsigned bottom, unsigned right);
// The 8 rows of the 8x8 glyph of a character as the BIOS finds it (128-255 through the
// interrupt 1Fh vector).
const uint8_t* glyph_8x8(uint8_t code);

// The displayed page as a picture at the mode's pixel size (text modes with the 8x8
// font, 8x14 cells in mode 7), 3 bytes (red, green, blue) a pixel.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
Picture screen_picture();

}  // namespace seglisp::platform

// What the emulated PC's screen is, and how it reaches the host.
//
// On a host terminal the screen (the BIOS's displayed page on the IBM PC, the screen of
// the emulated terminal on the other machine types) is drawn by the host's renderer; the
// generic machine's console bytes go to the terminal as they are. On a plain stream the
// DOS console output is the stream, and the screen exists only in emulated memory.
#pragma once
#include <cstdint>
#include <string>

namespace seglisp::platform {

enum class HostDisplay : uint8_t {
  stream,    // DOS console output goes to standard output as bytes
  raw,       // a terminal that receives the DOS console output as bytes (machine type 1)
  rendered,  // a terminal that shows the emulated screen
  emulated,  // no host output at all (unit tests): the screen is only emulated memory
};

// Which screen the machine type has: set at start-up from the machine type and the host.
void display_configure(uint8_t machine_type, unsigned rows, HostDisplay host);
HostDisplay host_display();
unsigned display_machine_type();
inline bool display_is_stream() { return host_display() == HostDisplay::stream; }

// Where the machine's screen has its cursor: the BIOS cursor of the page on the IBM PC,
// the emulated terminal's elsewhere (0, 0 on the generic machine, which has no screen).
struct ScreenPosition {
  unsigned row, column;
};
ScreenPosition screen_cursor(uint8_t page);

// The screen changed (called by the video services and the emulated terminals): rows
// first..last, or only the cursor (no rows); it is drawn on the host now and then while
// output goes on.
void display_changed(unsigned first_row = 0, unsigned last_row = 0xFF);
inline void display_cursor_changed() { display_changed(1, 0); }
// Draws the screen on the host now: before waiting for a key and at the end.
void display_refresh();
// Called before rows top..bottom (all columns) of the displayed screen move by n rows.
// True when the host moved what it shows of them along, so that only the vacated rows
// are new to it.
bool display_before_scroll(unsigned top, unsigned bottom, unsigned n, bool up);
// Another program wrote on the host terminal: draw everything again.
void display_invalidate();
// Writes the displayed page, text or graphics, at its pixel size to a new numbered PNG
// file in the current folder; its name, or "" with the reason in `error`.
std::string save_screen_png(std::string& error);
// The terminal bell.
void display_bell();
// The program ends: the last picture, and the terminal as the shell expects it.
void display_finish();

}  // namespace seglisp::platform

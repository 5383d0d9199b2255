// The link between the emulated screen and the host's renderer. The screen drawn is the
// BIOS's displayed page on the IBM PC, the PC-9801's text memory on type 9 and the
// emulated terminal's screen on the other types; drawing happens before every wait for
// a key, before a scroll of the whole screen (so that the host's history gets each line)
// and every few hundredths of a second while output goes on.
#include "pc/display.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/png_writer.h"
#include "host/screen_renderer.h"
#include "pc/pc.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/terminal_emulation.h"

namespace seglisp::platform {

namespace {

void screen_key();

constexpr auto kDrawInterval = std::chrono::milliseconds(30);
constexpr auto kPictureIntervalLeast = std::chrono::milliseconds(40);
constexpr auto kPictureIntervalMost = std::chrono::milliseconds(1000);
// What the renderer drew is written out once this much has gathered, so that the
// terminal shows long output as it goes rather than all at once at the next wait.
constexpr size_t kFlushBytes = 4096;

struct Display {
  uint8_t machine_type = 1;
  unsigned rows = 25;
  HostDisplay host = HostDisplay::emulated;
  unsigned changes = 0;
  std::chrono::steady_clock::time_point last_draw{};
  // Between two pictures drawn while a program goes on drawing: a few times the time
  // the last one took to encode and to reach the terminal, so that a slow terminal
  // (a large sixel image) keeps up and the program is not held up by it.
  std::chrono::steady_clock::duration picture_interval = kPictureIntervalLeast;
  std::vector<uint8_t> scratch;  // the PC-9801 screen as (character, attribute) cells
  // Rows changed since the screen was last drawn (first > last: none).
  unsigned changed_first = 0, changed_last = 0xFF;
};
Display g_display;

ScreenRenderer* renderer() {
  if (g_display.host != HostDisplay::rendered) return nullptr;
  return platform::console().renderer();
}

TextScreenView view() {
  TextScreenView v;
  v.changed_first = g_display.changed_first;
  v.changed_last = g_display.changed_last;
  if (g_display.machine_type == 2) {
    const uint8_t mode = bda_byte(bda::VIDEO_MODE);
    if (!is_text_mode(mode)) return v;
    const uint8_t page = bda_byte(bda::ACTIVE_PAGE);
    v.cells = platform::at(video_segment(mode), uint16_t(page * bda_word(bda::PAGE_SIZE)));
    v.rows = screen_rows();
    v.columns = bda_word(bda::COLUMNS);
    CursorPosition c = bios_cursor_position(page);
    CursorShape shape = bios_cursor_shape();
    v.cursor_row = c.row;
    v.cursor_column = c.column;
    v.cursor_start = shape.start;
    v.cursor_end = shape.end;
    v.cell_lines = mode == 7 ? 14 : 8;
    return v;
  }
  v.rows = terminal_rows();
  v.columns = kTerminalColumns;
  if (g_display.machine_type == 9) {
    const size_t n = size_t(v.rows) * v.columns * 2;
    g_display.scratch.resize(n);
    const uint8_t* text = platform::at(kNecTextSegment, 0);
    for (size_t i = 0; i < n; i += 2) {
      g_display.scratch[i] = text[i];
      g_display.scratch[i + 1] = 0x07;
    }
    v.cells = g_display.scratch.data();
  } else {
    v.cells = platform::at(0xB800, 0);
  }
  uint16_t pos = bda_word(bda::CURSOR_POSITION);
  v.cursor_row = pos >> 8;
  v.cursor_column = pos & 0xFF;
  return v;
}

// What was drawn is now on the host: no rows are changed any more.
void drawn() {
  g_display.changed_first = 0xFFFF;
  g_display.changed_last = 0;
}

}  // namespace

void display_configure(uint8_t machine_type, unsigned rows, HostDisplay host) {
  g_display.machine_type = machine_type;
  g_display.rows = rows;
  g_display.host = host;
  if (machine_type != 2) terminal_reset(machine_type, rows);
  set_screen_key_hook(machine_type == 2 && host == HostDisplay::rendered ? screen_key : nullptr);
  if (auto* r = renderer()) r->invalidate();
}

HostDisplay host_display() { return g_display.host; }
unsigned display_machine_type() { return g_display.machine_type; }

ScreenPosition screen_cursor(uint8_t page) {
  if (g_display.machine_type == 1) return {0, 0};
  uint16_t pos = bda_word(uint16_t(bda::CURSOR_POSITION + 2 * (g_display.machine_type == 2 ? page & 7 : 0)));
  return {unsigned(pos >> 8), unsigned(pos & 0xFF)};
}

// True when the IBM PC shows a graphics mode, which the host draws as a picture.
static bool showing_picture() {
  return g_display.machine_type == 2 && graphics_mode(bda_byte(bda::VIDEO_MODE)) != nullptr;
}

void display_changed(unsigned first_row, unsigned last_row) {
  if (g_display.host != HostDisplay::rendered) return;
  if (first_row <= last_row) {
    if (first_row < g_display.changed_first) g_display.changed_first = first_row;
    if (last_row > g_display.changed_last) g_display.changed_last = last_row;
  }
  if (++g_display.changes < 256) return;
  g_display.changes = 0;
  auto now = std::chrono::steady_clock::now();
  if (now - g_display.last_draw >= (showing_picture() ? g_display.picture_interval : kDrawInterval))
    display_refresh();
}

static void draw_picture(platform::ScreenRenderer& r) {
  const Picture p = screen_picture();
  PictureView v;
  v.rgb = p.rgb.data();
  v.width = p.width;
  v.height = p.height;
  r.render_picture(v);
}

void display_refresh() {
  ScreenRenderer* r = renderer();
  if (!r) return;
  if (showing_picture()) {
    const auto start = std::chrono::steady_clock::now();
    draw_picture(*r);
    platform::console().flush();
    const auto took = std::chrono::steady_clock::now() - start;
    g_display.picture_interval =
        std::clamp<std::chrono::steady_clock::duration>(3 * took, kPictureIntervalLeast, kPictureIntervalMost);
  } else {
    // Drawn whole: a program may have written video memory without the BIOS.
    TextScreenView v = view();
    v.changed_first = 0;
    v.changed_last = 0xFFFF;
    r->render(v);
  }
  drawn();
  platform::console().flush();
  g_display.last_draw = std::chrono::steady_clock::now();
  g_display.changes = 0;
}

bool display_before_scroll(unsigned top, unsigned bottom, unsigned n, bool up) {
  if (showing_picture()) return false;
  ScreenRenderer* r = renderer();
  if (!r) return false;
  const bool moved = r->scroll(view(), top, bottom, n, up);
  drawn();
  if (r->pending_output() >= kFlushBytes) platform::console().flush();
  return moved;
}

void display_invalidate() {
  if (ScreenRenderer* r = renderer()) r->invalidate();
  display_changed();
}

void display_bell() {
  if (ScreenRenderer* r = renderer()) r->bell();
  else if (g_display.host == HostDisplay::raw) platform::console().write_byte(0x07);
}

std::string save_screen_png(std::string& error) {
  const Picture p = screen_picture();
  return write_numbered_png(p.width, p.height, p.rgb.data(), error);
}

namespace {
// F12: the picture, and its name (or the trouble) in the terminal's title, which leaves
// the screen as it is.
void screen_key() {
  std::string error, name = save_screen_png(error);
  std::string title = "\x1b]0;seglisp: " + (name.empty() ? "no picture: " + error : "wrote " + name) + "\x07";
  for (char c : title) console().write_byte(uint8_t(c));
  console().flush();
}
}  // namespace

void display_finish() {
  if (ScreenRenderer* r = renderer()) {
    if (showing_picture()) draw_picture(*r);
    r->finish(view());
    platform::console().flush();
  }
}

}  // namespace seglisp::platform

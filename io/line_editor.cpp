// The console line that the reader consumes. At a terminal it is typed in the line
// editor, with a history of earlier lines on Up and Down and the line's ends on Home
// and End; from a plain stream the bytes are taken as they come, so that piped input
// is never changed: no TAB becomes spaces and no control byte edits the line.
#include <string>
#include <vector>

#include "io/console.h"
#include "io/line_editor.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/dos_console.h"
#include "pc/pc.h"

namespace seglisp {

namespace {
constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanEnd = 0x4F, kScanDown = 0x50;

// False: no line yet, or the last one is used up; true: the line is being read.
bool g_line_open = false;
bool g_skip_lf = false;  // a CR ended the last line: a LF right after it belongs to it
// A piped line longer than the buffer goes on in the next buffer-full, with no line end
// in between, so that no byte of the input is lost.
bool g_line_cut = false;

[[noreturn]] void end_console_input() {
  set_line_length(0);
  g_line_open = false;
  lisp_throw(RETURN, NIL);
}

void collect_stream_line() {
  unsigned len = 0;
  int carried = -1;
  if (g_line_cut) {
    carried = line_chars()[kMaxLine];
    g_line_cut = false;
  }
  set_line_length(0);
  set_line_read_index(0);
  // A host that shows typed lines itself gets no second echo.
  const bool echoed = platform::console().echoes_input();
  auto echo = [echoed](uint8_t c) {
    if (!echoed) console_out(c);
  };
  for (;;) {
    // At the end of the input a partial last line is still a line.
    int k = carried >= 0 ? carried : len > 0 ? console_read_key_or_end() : console_read_key();
    carried = -1;
    if (k == '\n' && g_skip_lf) {
      g_skip_lf = false;
      continue;
    }
    g_skip_lf = false;
    if (k == '\r' || k == '\n' || k < 0) {
      g_skip_lf = k == '\r';
      if (echoed) {
        console_line_shown();
      } else {
        console_out('\r');
        console_out('\n');
      }
      break;
    }
    if (k == kEscape) end_console_input();
    if (k == '\b') {
      if (len > 0) {
        --len;
        echo('\b');
        echo(' ');
        echo('\b');
      }
      continue;
    }
    if (k >= kExtendedKey) continue;
    if (len >= kMaxLine) {
      line_chars()[len] = uint8_t(k);  // kept for the next buffer-full
      g_line_cut = true;
      break;
    }
    line_chars()[len++] = uint8_t(k);
    store16(g_seg.psp + kLineBufferOffset, uint16_t(len));
    echo(uint8_t(k));
  }
  store16(g_seg.psp + kLineBufferOffset, uint16_t(len));
  save_line_for_recall();
}

// Lines accepted at the console in this run and earlier ones, oldest first.
std::vector<std::string>& history() {
  static std::vector<std::string> lines;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    lines = platform::console_history_load();
  }
  return lines;
}

std::string current_line() {
  return std::string(reinterpret_cast<const char*>(line_chars()), line_length());
}

// Up and Down walk the history; the line being typed comes back below the newest.
class HistoryWalk {
 public:
  HistoryWalk() : m_index(history().size()) {}
  void step(LineEditor& editor, bool older) {
    const std::vector<std::string>& h = history();
    if (older ? m_index == 0 : m_index >= h.size()) return;
    if (m_index == h.size()) m_draft = current_line();
    m_index = older ? m_index - 1 : m_index + 1;
    const std::string& text = m_index == h.size() ? m_draft : h[m_index];
    editor.replace_line(reinterpret_cast<const uint8_t*>(text.data()), unsigned(text.size()));
  }

 private:
  size_t m_index;
  std::string m_draft;
};

void remember_line() {
  std::string line = current_line();
  if (line.find_first_not_of(' ') == std::string::npos) return;
  std::vector<std::string>& h = history();
  if (!h.empty() && h.back() == line) return;
  h.push_back(line);
  platform::console_history_add(line);
}

void edit_terminal_line() {
  set_line_length(0);
  set_line_read_index(0);
  LineEditor editor;
  HistoryWalk walk;
  for (;;) {
    int k = editor.run();
    if (k == '\r' || k == '\n') break;
    if (k == kEscape) end_console_input();
    switch (k - kExtendedKey) {
      case kScanUp: walk.step(editor, true); break;
      case kScanDown: walk.step(editor, false); break;
      case kScanHome: editor.move_to(0); break;
      case kScanEnd: editor.move_to(line_length()); break;
      default: break;  // any other key: editing goes on
    }
  }
  remember_line();
  if (value(editor_atom::PRINTER_ECHO) != NIL)
    for (unsigned i = 0; i < line_length(); ++i) platform::dos_printer_output(line_chars()[i]);
  console_out('\r');
  console_out('\n');
}

}  // namespace

void edit_console_line() {
  if (platform::console().is_terminal()) {
    edit_terminal_line();
  } else {
    collect_stream_line();
  }
  g_line_open = true;
}

int console_peek_char() {
  if (!g_line_open) edit_console_line();
  uint16_t i = line_read_index();
  while (i >= line_length() && g_line_cut) {
    edit_console_line();
    i = line_read_index();
  }
  if (i < line_length()) return line_chars()[i];
  return '\r';
}

int console_read_char() {
  int c = console_peek_char();
  uint16_t i = line_read_index();
  if (i < line_length()) {
    set_line_read_index(uint16_t(i + 1));
  } else {
    g_line_open = false;  // the CR that ends the line is delivered once
  }
  return c;
}

void console_unread_char() {
  if (!g_line_open) {
    g_line_open = true;
    set_line_read_index(uint16_t(line_length()));
    return;
  }
  uint16_t i = line_read_index();
  if (i > 0) set_line_read_index(uint16_t(i - 1));
}

bool console_line_pending() { return g_line_open; }

void console_discard_line() {
  g_line_open = false;
  set_line_length(0);
  set_line_read_index(0);
}

}  // namespace seglisp

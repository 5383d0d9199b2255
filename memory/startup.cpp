// Start-up. The loader's variables (program-prefix offsets 0x100..0x3FF) hold the machine
// type, screen size and option bytes; they are copied into the kernel at every start, so
// they survive the cold start of RESTART.
#include "memory/startup.h"

#include <cstring>
#include <string>

#include "eval/eval.h"
#include "eval/top_level.h"
#include "io/console.h"
#include "io/files.h"
#include "memory/image.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/pc.h"
#include "text/text.h"

namespace seglisp {

namespace {

constexpr const char* kBannerNames[] = {"",        "Generic",      "IBM PC",  "ANSI",
                                        "TI Pro.", "Zenith Z-100", "HP-150",  "HP-110",
                                        "NEC APC", "NEC PC-9801",  "Fujitsu"};
constexpr const char* kProductName = "Segment Lisp for ";
constexpr const char* kVersionLine = " MS-DOS Version 1.00  22 Dec 2026";
constexpr const char* kNotice1 = "Exact arithmetic, condensed code, windows and images.";
constexpr const char* kNotice2 = "Type (SYSTEM) to leave, (RESTART) to begin afresh.";

uint8_t g_loader[0x300];  // the loader's variables as the first start left them
bool g_loader_ready = false;

void prepare_loader_variables() {
  const platform::Settings& s = platform::settings();
  std::memset(g_loader, 0, sizeof g_loader);
  auto byte = [](uint16_t off) -> uint8_t& { return g_loader[off - 0x100]; };
  auto word = [](uint16_t off, uint16_t v) { store16(g_loader + (off - 0x100), v); };
  std::string banner = std::string(kProductName) + "$" + kNotice1 + "\r\n$" + kNotice2 + "\r\n$";
  std::memcpy(&byte(kvar::BANNER), banner.data(), banner.size());
  int type = s.machine_type;
  if (type < 1 || type > 10) type = platform::console().is_terminal() ? 2 : 1;
  byte(kvar::MACHINE_TYPE) = uint8_t(type);
  byte(kvar::INPUT_MASK) = 0xFF;
  byte(kvar::BUSY_CURSOR) = 0xFF;
  byte(kvar::SHOW_BANNER) = s.show_banner ? 0xFF : 0;
  byte(kvar::EDGE_LEFT) = 0x11;
  byte(kvar::EDGE_RIGHT) = 0x10;
  byte(kvar::FONT_FLAG) = 0xFF;
  if (type == 9 || type == 10) {
    byte(kvar::TWO_BYTE_CHARS) = 0xFF;
    byte(kvar::EDGE_LEFT) = 0x1D;
    byte(kvar::EDGE_RIGHT) = 0x1C;
  }
  word(kvar::SCREEN_ROWS, type == 7 ? 16 : (type == 2 || type == 3 || type == 4 || type >= 9) ? 25 : 24);
  word(kvar::SCREEN_COLUMNS, type == 2 ? 80 : 79);
  word(kvar::CALIBRATION, 0xFD);
  g_loader_ready = true;
}

void copy_loader_variables() {
  std::memcpy(g_seg.psp + 0x100, g_loader, sizeof g_loader);
  store16(g_seg.psp + kvar::PSP_PARA, psp_paragraph());
  std::memcpy(g_seg.kernel + 0x100, g_seg.psp + 0x100, sizeof g_loader);
}

void write_dollar_text(const uint8_t*& p) {
  while (*p != '$') console_out(*p++);
  ++p;
}

void print_banner() {
  const uint8_t* p = g_seg.kernel + kvar::BANNER;
  console_out('\r');
  console_out('\n');
  write_dollar_text(p);
  int type = g_seg.kernel[kvar::MACHINE_TYPE];
  for (const char* c = kBannerNames[type]; *c; ++c) console_out(uint8_t(*c));
  for (const char* c = kVersionLine; *c; ++c) console_out(uint8_t(*c));
  console_out('\r');
  console_out('\n');
  write_dollar_text(p);
  write_dollar_text(p);
}

// The DOS command tail: a length byte at kernel offset 0x80, then the text.
void store_command_tail(const std::string& tail) {
  size_t n = tail.size() > 126 ? 126 : tail.size();
  g_seg.kernel[0x80] = uint8_t(n);
  std::memcpy(g_seg.kernel + 0x81, tail.data(), n);
  g_seg.kernel[0x81 + n] = '\r';
}

Ptr intern_command_tail() {
  token_begin();
  for (unsigned i = 0; i < g_seg.kernel[0x80]; ++i) token_add(g_seg.kernel[0x81 + i]);
  return token_intern(false);
}

}  // namespace

void fresh_start() {
  if (!g_loader_ready) prepare_loader_variables();
  cold_start();
  copy_loader_variables();
  // The embedded image, when the build has one; it is checked whole, so the only way it
  // can be refused is a memory too small to hold it.
  if (!initial_image().empty() && !start_from_data_image(initial_image()))
    throw InsufficientMemory{};
}

bool starts_with_memory(unsigned kb) {
  platform::Settings& s = platform::settings();
  const unsigned old = s.memory_kb;
  s.memory_kb = kb;
  bool ok = true;
  try {
    fresh_start();
  } catch (InsufficientMemory&) {
    ok = false;
  }
  s.memory_kb = old;
  return ok;
}

unsigned smallest_memory_kb(unsigned lo, unsigned hi) {
  if (!starts_with_memory(hi)) return 0;
  while (lo < hi) {
    unsigned mid = lo + (hi - lo) / 2;
    if (starts_with_memory(mid)) hi = mid;
    else lo = mid + 1;
  }
  return hi;
}

int run_system() {
  bool first = true, image_loaded = false;
  std::string tail = platform::settings().command_tail;
  for (;;) {
    try {
      if (image_loaded) {
        // LOAD of a data image: its heap and command tail replace the running ones.
        image_loaded = false;
        install_pending_image();
      } else {
        fresh_start();
        if (first && g_seg.kernel[kvar::SHOW_BANNER]) print_banner();
        store_command_tail(first ? start_from_executable_in_tail(tail) : std::string());
      }
      first = false;
      record_free_amounts();
      reset_stacks_for_top_level();
      top_level(intern_command_tail());
    } catch (RestartSignal&) {
      close_all_files();
      continue;
    } catch (HeapDamaged&) {
      close_all_files();
      const char* msg = "\r\nMemory Damaged, Restarting\r\n";
      for (const char* c = msg; *c; ++c) console_out(uint8_t(*c));
      continue;
    } catch (ImageRestart&) {
      image_loaded = true;
      continue;
    } catch (HostExit& e) {
      close_all_files();
      // The shell's prompt starts on a line of its own (after the last "$ " of piped
      // input, for one).
      if (console_column() != 0) {
        console_out('\r');
        console_out('\n');
      }
      console_flush();
      return e.code;
    } catch (ImageRefused& e) {
      std::string msg = "\r\n" + e.name + " is not a memory image\r\n";
      for (char c : msg) console_out(uint8_t(c));
      console_flush();
      return 1;
    } catch (InsufficientMemory&) {
      const char* msg = "\r\nInsufficient Memory, Aborting\r\n";
      for (const char* c = msg; *c; ++c) console_out(uint8_t(*c));
      console_flush();
      return 1;
    }
  }
}

}  // namespace seglisp

// Start-up. The loader's variables (program-prefix offsets 0x100..0x3FF) hold the machine
// type, screen size and option bytes; they are copied into the kernel at every start, so
// they survive the cold start of RESTART.
#include "memory/startup.h"

#include <cstring>
#include <string>

#include "eval/eval.h"
#include "eval/native_macros.h"
#include "eval/top_level.h"
#include "io/console.h"
#include "io/files.h"
#include "memory/image.h"
#include "memory/layout.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/dos_console.h"
#include "pc/pc.h"
#include "pc/rom.h"
#include "text/text.h"

namespace seglisp {

namespace {

uint8_t g_loader[0x300];  // the loader's variables as the first start left them
LoaderDefaults g_loader_defaults{};
bool g_loader_ready = false;
bool g_banner_held = false;  // the loader ran for a trial start, which shows nothing

// The machine at power-on, then the loader.
void start_machine() {
  g_loader_defaults = run_loader(g_loader, platform::paragraph(psp_paragraph()));
  g_loader_ready = true;
}

// The loader's variables into the kernel; the loader's own copy keeps its type byte and
// calibration as they were before it ran.
void copy_loader_variables() {
  std::memcpy(g_seg.psp + 0x100, g_loader, sizeof g_loader);
  store16(g_seg.psp + kvar::PSP_PARA, psp_paragraph());
  std::memcpy(g_seg.kernel + 0x100, g_seg.psp + 0x100, sizeof g_loader);
  g_seg.psp[kvar::MACHINE_TYPE] = g_loader_defaults.machine_type;
  store16(g_seg.psp + kvar::CALIBRATION, g_loader_defaults.calibration);
}

// The DOS command tail: a length byte at kernel offset 0x80, then the text.
void store_command_tail(const std::string& tail) {
  size_t n = tail.size() > 126 ? 126 : tail.size();
  g_seg.kernel[0x80] = uint8_t(n);
  std::memcpy(g_seg.kernel + 0x81, tail.data(), n);
  g_seg.kernel[0x81 + n] = '\r';
}

// The end of the program: the IBM PC's cursor shape for the mode, the interrupt 1Fh
// vector as the loader found it, the host's screen left as the shell expects it.
void end_of_program() {
  if (g_loader_ready) {
    if (g_loader[kvar::MACHINE_TYPE - 0x100] == 2) {
      platform::CursorShape s = platform::bios_default_cursor_shape(platform::bios_video_mode());
      platform::bios_set_cursor_shape(s.start, s.end);
    }
    uint8_t* v = platform::at(0, 0x1F * 4);
    store16(v, load16(g_loader + (kvar::INT1F_OFF - 0x100)));
    store16(v + 2, load16(g_loader + (kvar::INT1F_SEG - 0x100)));
  }
  platform::display_finish();
  platform::console().flush();
}

Ptr intern_command_tail() {
  token_begin();
  for (unsigned i = 0; i < g_seg.kernel[0x80]; ++i) token_add(g_seg.kernel[0x81 + i]);
  return token_intern(false);
}

}  // namespace

void fresh_start() {
  if (!g_loader_ready) {
    start_machine();
  } else if (g_banner_held && platform::settings().show_banner) {
    g_banner_held = false;
    print_loader_banner(g_loader, platform::paragraph(psp_paragraph()));
  }
  cold_start();
  console_initial_state();
  copy_loader_variables();
  // The embedded image, when the build has one; it is checked whole, so the only way it
  // can be refused is a memory too small to hold it.
  if (!initial_image().empty() && !start_from_data_image(initial_image()))
    throw InsufficientMemory{};
  use_library_macro_fingerprints(initial_macro_fingerprints());
  console_start();
}

bool starts_with_memory(unsigned kb) {
  platform::Settings& s = platform::settings();
  const unsigned old = s.memory_kb;
  const bool banner = s.show_banner;
  const bool loader_was_ready = g_loader_ready;
  s.memory_kb = kb;
  s.show_banner = false;  // a trial start says nothing
  bool ok = true;
  try {
    fresh_start();
  } catch (InsufficientMemory&) {
    ok = false;
  }
  s.memory_kb = old;
  s.show_banner = banner;
  // When the loader ran for this trial, the real start shows the banner it held back.
  if (!loader_was_ready && banner) g_banner_held = true;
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

namespace {
// The end of the program with this exit code: the files closed, the console left.
int end_of_run(int code) {
  close_all_files();
  // The shell's prompt starts on a line of its own (after the last "$ " of piped input,
  // for one).
  if (console_column() != 0) {
    console_out('\r');
    console_out('\n');
  }
  end_of_program();
  return code;
}
}  // namespace

int run_system() {
  bool first = true, image_loaded = false;
  std::string tail = platform::settings().command_tail;
  for (;;) {
    int code;
    try {
      if (image_loaded) {
        // LOAD of a data image: its heap and command tail replace the running ones.
        image_loaded = false;
        if (install_pending_image()) console_resume();
        else console_start();
      } else {
        fresh_start();
        store_command_tail(first ? start_from_executable_in_tail(tail) : std::string());
      }
      first = false;
      record_free_amounts();
      reset_stacks_for_top_level();
      code = top_level(intern_command_tail());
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
      return end_of_run(e.code);
    } catch (ImageRefused& e) {
      std::string msg = "\r\n" + e.name + " is not a memory image\r\n";
      for (char c : msg) console_out(uint8_t(c));
      end_of_program();
      return 1;
    } catch (InsufficientMemory&) {
      platform::dos_print("\r\nInsufficient Memory, Aborting\r\n$");
      end_of_program();
      return 1;
    }
    return end_of_run(code);
  }
}

}  // namespace seglisp

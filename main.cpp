// seglisp [options] [command tail ...]: the words after the options are joined by blanks
// into the DOS command tail that DRIVER receives.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console.h"
#include "host/exit_guard.h"
#include "host/printer.h"
#include "host/terminal_query.h"
#include "host/wav_writer.h"
#include "memory/startup.h"
#include "pc/display.h"
#include "pc/pc.h"

namespace {

// The memory sizes --memory accepts, in kilobytes.
constexpr long kMemoryMinKb = 64, kMemoryMaxKb = 1024;

constexpr const char* kUsage =
    "usage: seglisp [options] [file ...]\n"
    "       seglisp --script FILE [file ...]\n"
    "  --machine N    machine type 1..10 (default: an IBM PC on a terminal, a generic\n"
    "                 MS-DOS computer on a plain stream); --machine ask shows the\n"
    "                 menu of machine types\n"
    "  --memory KB    usable DOS memory in kilobytes, up to %ld (default 640); a size\n"
    "                 too small to start in is refused with the least that starts\n"
    "  --no-banner    start without the banner\n"
    "  --no-history   do not keep console lines in ~/.seglisp_history\n"
    "  --wav FILE     write the speaker's sound to FILE as a WAV file\n"
    "  --png          when the program ends, write the displayed screen (text or\n"
    "                 graphics, at its pixel size) to seglisp-NNN.png, the first\n"
    "                 free number in the current folder; on the IBM PC the F12 key\n"
    "                 (and Print Screen, on terminals with the kitty keyboard\n"
    "                 protocol: most terminals keep that key for themselves) writes\n"
    "                 one at any time, its name shown in the terminal's title\n"
    "  --graphics G   how the graphics modes are drawn on the terminal: auto (the\n"
    "                 default: sixel or kitty images when the terminal answers that\n"
    "                 it shows them, else blocks), sixel, kitty, or blocks (coloured\n"
    "                 half blocks, the picture fitted into the characters; no\n"
    "                 question is sent to the terminal); default: the\n"
    "                 SEGLISP_GRAPHICS environment variable, else auto\n"
    "  --printer P    where printer output goes: a file P (added to its end), or\n"
    "                 \"|command\" (the command's standard input); default: the\n"
    "                 SEGLISP_PRINTER environment variable, else seglisp-printer.txt\n"
    "                 in the current directory\n"
    "  --batch        an error ends the program with status 1 and its message on\n"
    "                 standard error, instead of asking at the break prompt\n"
    "  --script FILE  load FILE (and the files after it) in batch mode without the\n"
    "                 banner, then end; standard input stays the console\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "Every file named after the options is loaded, in order (FOO loads FOO.SYS or\n"
    "FOO.LSP); a memory image takes the words after it as its command tail.\n"
    "The exit status is the code given to (SYSTEM n), 0 by default, or 1 after an\n"
    "error in batch mode.\n"
    "On a terminal the screen of the chosen machine is drawn in the terminal; with\n"
    "TERM=dumb, or when standard input or output is not a terminal, the console is a\n"
    "plain stream of text.\n";

int bad_value(const char* option, const char* wanted) {
  std::fprintf(stderr, "seglisp: %s takes %s\n", option, wanted);
  return 2;
}

bool parse_number(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (end == s || *end != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The kernel's run and the end of the program, up to its exit status.
int run_and_finish() {
  int code = seglisp::run_system();
  if (seglisp::platform::settings().png_at_exit) {
    std::string error, name = seglisp::platform::save_screen_png(error);
    if (name.empty()) std::fprintf(stderr, "seglisp: no picture of the screen: %s\n", error.c_str());
    else std::fprintf(stderr, "seglisp: wrote %s\n", name.c_str());
  }
  seglisp::host::termination_done();
  seglisp::platform::close_wav();
  seglisp::platform::close_console();
  seglisp::platform::printer_close();
  if (int sig = seglisp::host::termination_signal()) seglisp::host::end_by_signal(sig);
  seglisp::host::run_restores();
  // Console output that was lost is a failure even when the program asked for success.
  if (code == 0 && seglisp::platform::console_output_lost()) return 1;
  return code;
}

}  // namespace

// Standard input, output and error closed at start would be taken by the first files
// opened (a break would read its keys from the user's file): /dev/null stands in for each.
void fill_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::exit(125);
    if (fd == 1) seglisp::platform::note_console_output_lost();
  }
}

int main(int argc, char** argv) {
  // One allocator arena for every thread: only the kernel's thread allocates much, and a
  // second arena would cost its own mappings at every start.
  mallopt(M_ARENA_MAX, 1);
  fill_standard_streams();
  auto& s = seglisp::platform::settings();
  int i = 1;
  bool memory_given = false, graphics_given = false;
  seglisp::platform::PictureProtocol graphics = seglisp::platform::PictureProtocol::automatic;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    long v;
    if (a == "--help" || a == "-h") {
      std::printf(kUsage, kMemoryMaxKb);
      return 0;
    } else if (a == "--version" || a == "-V") {
      std::puts("Segment Lisp 1.00");
      return 0;
    } else if (a == "--no-banner") {
      s.show_banner = false;
    } else if (a == "--no-history") {
      s.history = false;
    } else if (a == "--machine" && i + 1 < argc && std::strcmp(argv[i + 1], "ask") == 0) {
      s.ask_machine = true;
      ++i;
    } else if (a == "--graphics") {
      if (i + 1 >= argc || !seglisp::platform::parse_picture_protocol(argv[i + 1], graphics))
        return bad_value("--graphics", "auto, sixel, kitty or blocks");
      graphics_given = true;
      ++i;
    } else if (a == "--printer") {
      if (i + 1 >= argc) return bad_value("--printer", "a file name or \"|command\"");
      s.printer = argv[++i];
    } else if (a == "--machine") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], 1, 10, v))
        return bad_value("--machine", "a machine type from 1 to 10, or ask");
      s.machine_type = int(v);
      ++i;
    } else if (a == "--memory") {
      // A size missing or out of range is refused below, with the least size that starts.
      s.memory_kb = i + 1 < argc && parse_number(argv[i + 1], kMemoryMinKb, kMemoryMaxKb, v) ? unsigned(v) : 0;
      memory_given = true;
      if (i + 1 < argc) ++i;
    } else if (a == "--batch") {
      s.batch = true;
    } else if (a == "--script") {
      if (i + 1 >= argc) return bad_value("--script", "the name of the file to run");
      s.batch = s.script = true;
      s.show_banner = false;
      ++i;  // the file is the first word of the command tail
      break;
    } else if (a == "--png") {
      s.png_at_exit = true;
    } else if (a == "--wav" && i + 1 < argc) {
      if (!seglisp::platform::open_wav(argv[i + 1])) {
        std::fprintf(stderr, "seglisp: cannot write %s\n", argv[i + 1]);
        return 2;
      }
      ++i;
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "seglisp: bad option %s\n", a.c_str());
      std::fprintf(stderr, kUsage, kMemoryMaxKb);
      return 2;
    } else {
      break;
    }
  }
  for (; i < argc; ++i) {
    s.command_tail += ' ';
    s.command_tail += argv[i];
  }
  if (s.printer.empty()) {
    if (const char* p = std::getenv("SEGLISP_PRINTER")) s.printer = p;
  }
  seglisp::platform::printer_configure(s.printer);
  if (!graphics_given) {
    const char* g = std::getenv("SEGLISP_GRAPHICS");
    if (g && *g && !seglisp::platform::parse_picture_protocol(g, graphics)) {
      std::fprintf(stderr, "seglisp: SEGLISP_GRAPHICS takes auto, sixel, kitty or blocks\n");
      return 2;
    }
  }
  seglisp::platform::set_picture_protocol_choice(graphics);
  // Before any thread starts, so that all of them leave the termination signals to the
  // thread that takes them.
  seglisp::host::install_termination_handling();
  // Batch work is plain text: the console is the plain stream even at a terminal.
  seglisp::platform::open_console(s.batch);
  // A --memory value is accepted only if the system can start in it: the least such
  // size follows from the initial image, found by trial starts.
  if (memory_given && (s.memory_kb == 0 || !seglisp::starts_with_memory(s.memory_kb))) {
    seglisp::platform::close_console();
    unsigned least = seglisp::smallest_memory_kb(unsigned(kMemoryMinKb), unsigned(kMemoryMaxKb));
    return bad_value("--memory", ("a size in kilobytes from " + std::to_string(least) + " to " +
                                  std::to_string(kMemoryMaxKb)).c_str());
  }

  // The kernel runs on a thread with a large stack (its recursion is bounded by the
  // emulated stacks, never by the host's) and ends the program; this thread takes the
  // termination signals meanwhile.
  seglisp::host::run_taking_signals(run_and_finish, size_t(1) << 30);
  std::fputs("seglisp: cannot start\n", stderr);
  return 1;
}

// The loader, in the order it runs: the machine type (the loader's own byte when a
// build fixed one, else the ROM's reset vector, else the menu), the effects of the type,
// the banner, the screen size, the speed calibration, the first-run flag. All its output
// is DOS console output.
#include "memory/loader.h"

#include <chrono>
#include <cstring>
#include <string>

#include "memory/core/throw.h"
#include "pc/pc.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "memory/object_model.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"
#include "pc/font.h"
#include "pc/dos_console.h"
#include "pc/rom.h"

namespace seglisp {

namespace {

constexpr const char* kMenuTexts[] = {
    "",
    "Other generic MS-DOS computer",
    "IBM PC or \"look-alike\" computer",
    "ANSI.SYS screen or VT-100 Terminal",
    "TI Professional Computer",
    "Zenith Z-100 Computer or VT-52 Terminal",
    "Hewlett-Packard HP-150 Computer",
    "Hewlett-Packard HP-110 Computer",
    "NEC Advanced PC or ADM-3A Terminal",
    "NEC PC-9801 Computer",
    "Fujitsu Computer"};
constexpr const char* kBannerNames[] = {"",        "Generic",      "IBM PC",  "ANSI",
                                        "TI Pro.", "Zenith Z-100", "HP-150",  "HP-110",
                                        "NEC APC", "NEC PC-9801",  "Fujitsu"};
constexpr const char* kProductName = "Segment Lisp for ";
constexpr const char* kVersionLine = " MS-DOS Version 1.00  22 Dec 2026";
constexpr const char* kNotice1 = "Exact arithmetic, condensed code, windows and images.";
constexpr const char* kNotice2 = "Type (SYSTEM) to leave, (RESTART) to begin afresh.";

constexpr uint16_t kFirstRunFlag = 0xA5C, kKernelEntry = 0xA5D, kKernelEntryOffset = 0x440;
constexpr uint16_t kFontOffset = 0x400;
constexpr uint16_t kInt1FVector = 0x1F * 4;

struct Loader {
  uint8_t* vars;
  uint8_t* psp;
  uint8_t& byte(uint16_t off) { return vars[off - 0x100]; }
  void word(uint16_t off, uint16_t v) { store16(vars + (off - 0x100), v); }
  uint16_t word(uint16_t off) { return load16(vars + (off - 0x100)); }
};

void print(const char* s) {
  for (; *s; ++s) platform::dos_console_out(uint8_t(*s));
}

void initial_variables(Loader& l) {
  const platform::Settings& s = platform::settings();
  std::memset(l.vars, 0, 0x300);
  std::string banner = std::string(kProductName) + "$" + kNotice1 + "\r\n$" + kNotice2 + "\r\n$";
  std::memcpy(&l.byte(kvar::BANNER), banner.data(), banner.size());
  // The type a build fixes in its loader: the one given on the command line; a plain
  // stream is a generic machine; 0 means detect.
  uint8_t type = 0;
  if (s.machine_type >= 1 && s.machine_type <= 10) type = uint8_t(s.machine_type);
  else if (!s.ask_machine && !platform::console().is_terminal()) type = 1;
  l.byte(kvar::MACHINE_TYPE) = type;
  l.byte(kvar::INPUT_MASK) = 0xFF;
  l.byte(kvar::BUSY_CURSOR) = 0xFF;
  l.byte(kvar::SHOW_BANNER) = s.show_banner ? 0xFF : 0;
  l.byte(kvar::EDGE_LEFT) = 0x11;
  l.byte(kvar::EDGE_RIGHT) = 0x10;
  l.byte(kvar::FONT_FLAG) = 0xFF;
  l.byte(kvar::DRAW_COLOUR) = 15;
  l.byte(kvar::DOT_CHARACTER) = 0x2E;
  l.word(kvar::CALIBRATION, 0);
}

void set_two_byte_flags(Loader& l) {
  l.byte(kvar::TWO_BYTE_CHARS) = 0xFF;
  l.byte(kvar::INPUT_MASK) = 0xFF;
}

// The type from the ROM's reset vector; 0 when it tells nothing.
uint8_t detect(Loader& l) {
  platform::ResetVector v = platform::rom_reset_vector();
  if (!v.far_jump) return 0;
  switch (v.segment) {
    case 0xF000: return 2;
    case 0xFC00:
      if (v.offset == 0x0052) { set_two_byte_flags(l); return 2; }
      return v.offset == 0x0050 ? 10 : 0;
    case 0xFE01: return 5;
    case 0xFD80: return 9;
    case 0xF800:
      if (v.offset == 0x6538 || v.offset == 0x60D7) return 6;
      if (v.offset == 0x012D) { set_two_byte_flags(l); return 2; }
      return 0;
    case 0xFFE0: return 7;
    case 0xFE00: return v.offset == 0x11E4 ? 8 : 0;
    default: return 0;
  }
}

// Reads a key with the input buffer flushed and no echo; the end of input ends the
// program.
int menu_key() {
  int k = platform::console().wait_key();
  if (k < 0) throw HostExit{0};
  return k;
}

uint8_t ask() {
  print("\r\n");
  for (int t = 1; t <= 10; ++t) {
    char key = t < 10 ? char('0' + t) : 'A';
    print("\t");
    platform::dos_console_out(uint8_t(key));
    print(" = ");
    print(kMenuTexts[t]);
    print("\r\n");
  }
  print("\r\nPlease enter your computer type number: ");
  platform::display_refresh();
  auto& console = platform::console();
  while (console.key_pending()) menu_key();
  for (;;) {
    int k = menu_key();
    if (k == 0) {  // an extended key: its scan code follows
      menu_key();
      continue;
    }
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    if ((k >= '1' && k <= '9') || k == 'A') {
      platform::dos_console_out(uint8_t(k));
      print("\r\n");
      return k == 'A' ? 10 : uint8_t(k - '0');
    }
  }
}

void print_banner(Loader& l) {
  const char* p = reinterpret_cast<const char*>(&l.byte(kvar::BANNER));
  auto dollar_text = [&] {
    while (*p != '$') platform::dos_console_out(uint8_t(*p++));
    ++p;
  };
  print("\r\n");
  dollar_text();
  print(kBannerNames[l.byte(kvar::MACHINE_TYPE)]);
  print(kVersionLine);
  print("\r\n");
  dollar_text();
  dollar_text();
}

uint64_t host_nanoseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// A busy loop the optimiser keeps.
void busy_loop(unsigned iterations) {
  volatile unsigned n = iterations;
  while (n != 0) n = n - 1;
}

// The calibration counts busy-loop iterations that last about a millisecond: measured in
// rounds of two loops of 50,600 iterations against hundredths of a second, it is
// 9,664 / elapsed hundredths x rounds, kept to its word. A host clock that ticks in
// nanoseconds gives the same figure from a few short loops: the rounds per hundredth are
// the iterations per nanosecond times 10^7 / 101,200. The fastest of three measurements
// counts, so that a loop the host interrupted does not make the machine look slow. A
// clock that does not move gives 0xFD.
uint16_t calibrate() {
  constexpr unsigned kIterations = 1500, kTries = 3;
  constexpr double kRoundIterations = 2.0 * 0xC5A8, kNsPerHundredth = 1e7;
  uint64_t best_ns = 0;
  for (unsigned i = 0; i < kTries; ++i) {
    uint64_t t0 = host_nanoseconds();
    busy_loop(kIterations);
    uint64_t ns = host_nanoseconds() - t0;
    if (ns != 0 && (best_ns == 0 || ns < best_ns)) best_ns = ns;
  }
  if (best_ns == 0) return 0xFD;
  const double rounds_per_hundredth = kIterations / kRoundIterations * kNsPerHundredth / double(best_ns);
  const double c = 0x25C0 * rounds_per_hundredth;
  if (c >= 0xFFFF) return 0xFFFF;
  return c < 1 ? 1 : uint16_t(c);
}

}  // namespace

void print_loader_banner(uint8_t* vars, uint8_t* psp) {
  Loader l{vars, psp};
  l.byte(kvar::SHOW_BANNER) = 0xFF;
  print_banner(l);
}

LoaderDefaults run_loader(uint8_t* vars, uint8_t* psp) {
  Loader l{vars, psp};
  initial_variables(l);
  const bool terminal = platform::console().is_terminal();

  // 1. The interrupt 1Fh vector as found.
  const uint8_t* vector = platform::at(0, kInt1FVector);
  l.word(kvar::INT1F_OFF, uint16_t(vector[0] | vector[1] << 8));
  l.word(kvar::INT1F_SEG, uint16_t(vector[2] | vector[3] << 8));
  // The screen is the PC's until the type is known.
  platform::display_configure(2, 25, terminal ? platform::HostDisplay::rendered : platform::HostDisplay::stream);

  // 2.-4. The type: fixed, detected or asked.
  const uint8_t fixed_type = l.byte(kvar::MACHINE_TYPE);
  const uint16_t fixed_calibration = l.word(kvar::CALIBRATION);
  uint8_t type = fixed_type;
  if (type == 0) type = detect(l);
  if (type == 0) type = ask();

  // 5. Its effects.
  l.byte(kvar::MACHINE_TYPE) = type;
  const uint16_t rows = type == 7 ? 16 : (type == 2 || type == 3 || type == 4 || type >= 9) ? 25 : 24;
  platform::HostDisplay host = !terminal ? platform::HostDisplay::stream
                         : type == 1 ? platform::HostDisplay::raw : platform::HostDisplay::rendered;
  platform::display_configure(type, rows, host);
  if (type == 9 || type == 10) {
    set_two_byte_flags(l);
    l.byte(kvar::EDGE_LEFT) = 0x1D;
    l.byte(kvar::EDGE_RIGHT) = 0x1C;
    // The screen control sequences of those machines: not text for a plain stream.
    for (const char* c = "\x1b[>1h\x1b[>3l"; *c; ++c) {
      if (host == platform::HostDisplay::stream) platform::screen_output(uint8_t(*c));
      else platform::dos_console_out(uint8_t(*c));
    }
  }

  // 6. The banner.
  if (l.byte(kvar::SHOW_BANNER)) print_banner(l);

  // 7.-8. The screen size and the IBM PC's font for characters 128-255.
  l.word(kvar::SCREEN_ROWS, rows);
  uint16_t columns = 79;
  if (type == 2) {
    l.byte(kvar::EDGE_LEFT) = 0x11;
    l.byte(kvar::EDGE_RIGHT) = 0x10;
    // The program's 8x8 glyphs of characters 128-255.
    std::memcpy(psp + kFontOffset, platform::kFont8x8 + 0x80 * 8, 0x400);
    if (l.byte(kvar::FONT_FLAG)) {
      uint8_t* v = platform::at(0, kInt1FVector);
      store16(v, kFontOffset);
      store16(v + 2, psp_paragraph());
    }
    columns = platform::bios_screen_columns();
  }
  l.word(kvar::SCREEN_COLUMNS, columns);

  // 9. The speed, measured when the loader holds none.
  if (l.word(kvar::CALIBRATION) == 0) l.word(kvar::CALIBRATION, calibrate());

  // 10. The kernel's far entry and the first-run flag (a fresh build's kernel is already
  // in place here: nothing moves).
  store16(psp + kKernelEntry, kKernelEntryOffset);
  store16(psp + kKernelEntry + 2, uint16_t(psp_paragraph() + kKernelOffsetParagraphs));
  psp[kFirstRunFlag] = 0xFF;

  return {fixed_type, fixed_calibration};
}

}  // namespace seglisp

// Software interrupts of the emulated PC. The interrupt vector table at 0000:0000 starts
// with every vector pointing at the ROM's own entry for it (F000:1000 + number). An
// interrupt whose vector points at any ROM entry is served here in C++ (the DOS and BIOS
// functions, decoded from the registers in interrupt_decoder.cpp); one whose vector a
// program pointed at its own code runs that code on the emulated processor (cpu.cpp)
// until it returns with IRET, its own interrupts served again through the table.
#pragma once
#include <cstdint>

namespace seglisp::platform {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = kInitialFlags;
  static constexpr uint16_t kInitialFlags = 0x0202;  // interrupts enabled

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0xFF) | v << 8); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0xFF) | v << 8); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0xFF) | v << 8); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0xFF) | v << 8); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  void set_flag(uint16_t bit, bool on) { flags = uint16_t(on ? flags | bit : flags & ~bit); }
};
constexpr uint16_t kCarryFlag = 0x0001, kZeroFlag = 0x0040;

// ---- The ROM and the vector table (rom.cpp) ----
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kRomEntries = 0x1000;     // entry of interrupt n at kRomEntries + n
constexpr uint16_t kRomReturnTrap = 0x1100;  // where an INTERRUPT of user code returns
// Power-on: the ROM's entry bytes and reset vector, and every vector at its ROM entry.
void power_on();
// The interrupt whose ROM entry is at segment:offset, or -1.
int rom_entry_at(uint16_t segment, uint16_t offset);
uint16_t vector_offset(uint8_t n);
uint16_t vector_segment(uint8_t n);
void set_vector(uint8_t n, uint16_t segment, uint16_t offset);

// ---- Serving and issuing ----
enum class Outcome : uint8_t {
  done,       // returned normally
  faulted,    // the user's code divided by zero or ran an invalid instruction: abandoned
  terminate,  // the program asked DOS to end (exit code in the result)
  refused,    // no room for another nested run of user code
};
struct InterruptResult {
  Outcome outcome = Outcome::done;
  uint8_t exit_code = 0;
};

// Serves the ROM's function for interrupt n with the registers (interrupt_decoder.cpp).
InterruptResult serve_rom_interrupt(uint8_t n, Registers& r);

// Called every few milliseconds while user code runs, with its registers at that moment:
// the kernel polls its keyboard there, and the interrupt character enters its break loop
// (which may leave by a throw: the run is then abandoned).
using UserCodePoll = void (*)(const Registers&);
// Issues interrupt n: served directly when its vector points at a ROM entry, otherwise
// by running the code it points at (cpu.cpp).
InterruptResult issue_interrupt(uint8_t n, Registers& r, UserCodePoll poll);
// Runs the user's code at segment:offset as an interrupt handler until its IRET.
InterruptResult run_user_interrupt(uint16_t segment, uint16_t offset, Registers& r,
                                   UserCodePoll poll);
// Instructions run by user code since the start (for benchmarks).
uint64_t user_instructions_run();

}  // namespace seglisp::platform

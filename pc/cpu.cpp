// The processor for the user's own machine code: libx86emu over the emulated memory and
// ports (every access goes through the bus, so addresses wrap at 1 MiB and the host is
// never touched outside the emulated memory).
//
// An interrupt handler of the user's runs as after an INT instruction: the flags and a
// return address are pushed, the return address being the ROM's return trap, a HLT.
// The processor stops at every HLT; at the return trap the handler has returned, at a
// ROM entry an interrupt (the code's own INT, or a far call to a saved vector) is served
// and returned from as IRET does, and anywhere else the code waits as for the next timer
// tick. The run goes in slices of instructions; between slices the kernel polls its
// keyboard, so the interrupt character reaches the break loop however the code loops.
//
// Interrupt handlers run on the platform's own stack (0070:2000 downwards), never on the
// kernel's: a nested run (started from the break loop of an interrupted one) takes the
// stack below the interrupted run's.
#include <x86emu.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/shared_library.h"
#include "pc/bus.h"
#include "pc/interrupts.h"

namespace seglisp::platform {
namespace {

constexpr uint16_t kStackSegment = 0x0070;
constexpr uint16_t kStackTop = 0x2000;
constexpr uint16_t kStackRoom = 0x200;  // the least a nested run starts with
constexpr uint64_t kSlice = 200000;     // instructions between keyboard polls

uint16_t g_stack_top = kStackTop;
uint64_t g_instructions = 0;

// libx86emu, opened when user code first runs: most runs never need it.
struct X86emu {
  decltype(&x86emu_new) make = nullptr;
  decltype(&x86emu_done) done = nullptr;
  decltype(&x86emu_reset) reset = nullptr;
  decltype(&x86emu_run) run = nullptr;
  decltype(&x86emu_set_memio_handler) set_memio_handler = nullptr;
  decltype(&x86emu_set_seg_register) set_seg_register = nullptr;
  bool ready = false;
  std::string error;
};

const X86emu& x86emu() {
  static const X86emu lib = [] {
    X86emu f;
    host::SharedLibrary so(SEGLISP_X86EMU_LIBRARY);
    f.ready = so.bind(f.make, "x86emu_new") && so.bind(f.done, "x86emu_done") &&
              so.bind(f.reset, "x86emu_reset") && so.bind(f.run, "x86emu_run") &&
              so.bind(f.set_memio_handler, "x86emu_set_memio_handler") &&
              so.bind(f.set_seg_register, "x86emu_set_seg_register");
    if (!f.ready) f.error = so.error();
    return f;
  }();
  return lib;
}

unsigned access_bytes(unsigned size) {
  switch (size) {
    case X86EMU_MEMIO_16: return 2;
    case X86EMU_MEMIO_32: return 4;
    default: return 1;
  }
}

unsigned memio(x86emu_t*, u32 addr, u32* val, unsigned type) {
  unsigned n = access_bytes(type & 0xFF);
  switch (type & ~0xFFu) {
    case X86EMU_MEMIO_I:
      if (n == 1) *val = port_in8(uint16_t(addr));
      else if (n == 2) *val = port_in16(uint16_t(addr));
      else *val = port_in16(uint16_t(addr)) | u32(port_in16(uint16_t(addr + 2))) << 16;
      return 0;
    case X86EMU_MEMIO_O:
      if (n == 1) port_out8(uint16_t(addr), uint8_t(*val));
      else if (n == 2) port_out16(uint16_t(addr), uint16_t(*val));
      else {
        port_out16(uint16_t(addr), uint16_t(*val));
        port_out16(uint16_t(addr + 2), uint16_t(*val >> 16));
      }
      return 0;
    case X86EMU_MEMIO_W:
      for (unsigned i = 0; i < n; ++i) bus_write8(addr + i, uint8_t(*val >> (8 * i)));
      return 0;
    default: {  // read or fetch
      u32 v = 0;
      for (unsigned i = 0; i < n; ++i) v |= u32(bus_read8(addr + i)) << (8 * i);
      *val = v;
      return 0;
    }
  }
}

// Processors are kept for the next run (making one costs far more than a short run):
// a run leases one, a nested run a second, and each goes back when its run ends.
class EmuPool {
 public:
  ~EmuPool() {
    for (x86emu_t* e : m_idle) x86emu().done(e);
  }
  x86emu_t* take() {
    if (m_idle.empty()) {
      x86emu_t* e = x86emu().make(X86EMU_PERM_RWX, X86EMU_PERM_RWX);
      x86emu().set_memio_handler(e, memio);
      return e;
    }
    x86emu_t* e = m_idle.back();
    m_idle.pop_back();
    x86emu().reset(e);
    return e;
  }
  void give_back(x86emu_t* e) { m_idle.push_back(e); }

 private:
  std::vector<x86emu_t*> m_idle;
};
EmuPool g_pool;

class EmuLease {
 public:
  EmuLease() : m_emu(g_pool.take()) {}
  ~EmuLease() { g_pool.give_back(m_emu); }
  EmuLease(const EmuLease&) = delete;
  EmuLease& operator=(const EmuLease&) = delete;
  x86emu_t* get() const { return m_emu; }

 private:
  x86emu_t* m_emu;
};

// The stack a nested run may use lies below the running one's.
class StackClaim {
 public:
  StackClaim() : m_saved(g_stack_top) {}
  ~StackClaim() { g_stack_top = m_saved; }
  StackClaim(const StackClaim&) = delete;
  StackClaim& operator=(const StackClaim&) = delete;

 private:
  uint16_t m_saved;
};

void set_seg(x86emu_t* e, sel_t* seg, uint16_t v) { x86emu().set_seg_register(e, seg, v); }

void load_registers(x86emu_t* e, const Registers& r) {
  e->x86.R_EAX = r.ax;
  e->x86.R_EBX = r.bx;
  e->x86.R_ECX = r.cx;
  e->x86.R_EDX = r.dx;
  e->x86.R_ESI = r.si;
  e->x86.R_EDI = r.di;
  e->x86.R_EBP = r.bp;
  set_seg(e, e->x86.R_DS_SEL, r.ds);
  set_seg(e, e->x86.R_ES_SEL, r.es);
  e->x86.R_FLG = r.flags;
}

Registers saved_registers(const x86emu_t* e) {
  Registers r;
  r.ax = e->x86.R_AX;
  r.bx = e->x86.R_BX;
  r.cx = e->x86.R_CX;
  r.dx = e->x86.R_DX;
  r.si = e->x86.R_SI;
  r.di = e->x86.R_DI;
  r.bp = e->x86.R_BP;
  r.ds = e->x86.R_DS;
  r.es = e->x86.R_ES;
  r.flags = uint16_t(e->x86.R_FLG);
  return r;
}

void push_word(x86emu_t* e, uint16_t v) {
  e->x86.R_SP = uint16_t(e->x86.R_SP - 2);
  bus_write16(linear_address(e->x86.R_SS, e->x86.R_SP), v);
}

uint16_t pop_word(x86emu_t* e) {
  uint16_t v = bus_read16(linear_address(e->x86.R_SS, e->x86.R_SP));
  e->x86.R_SP = uint16_t(e->x86.R_SP + 2);
  return v;
}

// At a ROM entry: serves interrupt n with the registers and the flags pushed by the INT,
// then returns to the caller as IRET would (the service's carry and zero flags kept).
InterruptResult serve_at_entry(x86emu_t* e, uint8_t n) {
  uint16_t ip = pop_word(e), cs = pop_word(e);
  Registers r = saved_registers(e);
  r.flags = pop_word(e);
  InterruptResult result = serve_rom_interrupt(n, r);
  load_registers(e, r);
  set_seg(e, e->x86.R_CS_SEL, cs);
  e->x86.R_EIP = ip;
  return result;
}

}  // namespace

uint64_t user_instructions_run() { return g_instructions; }

InterruptResult run_user_interrupt(uint16_t segment, uint16_t offset, Registers& r,
                                   UserCodePoll poll) {
  if (g_stack_top < kStackRoom) return {Outcome::refused, 0};
  if (!x86emu().ready) {
    // Said once; the code is refused as when there is no room for it.
    static bool said = false;
    if (!said) std::fprintf(stderr, "seglisp: cannot run machine code: %s\n", x86emu().error.c_str());
    said = true;
    return {Outcome::refused, 0};
  }
  StackClaim claim;
  EmuLease lease;
  x86emu_t* e = lease.get();
  load_registers(e, r);
  set_seg(e, e->x86.R_SS_SEL, kStackSegment);
  e->x86.R_ESP = g_stack_top;
  push_word(e, r.flags);
  push_word(e, kRomSegment);
  push_word(e, kRomReturnTrap);
  e->x86.R_FLG = r.flags & ~0x0300u;  // INT clears the trap and interrupt flags
  set_seg(e, e->x86.R_CS_SEL, segment);
  e->x86.R_EIP = offset;

  uint64_t next_poll = e->x86.R_TSC + kSlice;
  auto account = [&](uint64_t before) { g_instructions += e->x86.R_TSC - before; };
  for (;;) {
    e->max_instr = next_poll;
    uint64_t before = e->x86.R_TSC;
    x86emu().run(e, X86EMU_RUN_MAX_INSTR);
    account(before);
    if (e->x86.mode & _MODE_HALTED) {
      e->x86.mode &= ~_MODE_HALTED;
      uint16_t at = uint16_t(e->x86.R_IP - 1);
      if (linear_address(e->x86.R_CS, at) == linear_address(kRomSegment, kRomReturnTrap)) {
        r = saved_registers(e);
        return {Outcome::done, 0};
      }
      int entry = rom_entry_at(e->x86.R_CS, at);
      if (entry >= 0) {
        InterruptResult result = serve_at_entry(e, uint8_t(entry));
        if (result.outcome != Outcome::done) {
          r = saved_registers(e);
          return result;
        }
        continue;
      }
      // A HLT of the user's: the next timer tick would wake the processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (e->x86.R_TSC < next_poll) {
      continue;
    }
    next_poll = e->x86.R_TSC + kSlice;
    uint16_t sp = e->x86.R_SP;
    if (e->x86.R_SS == kStackSegment && sp < g_stack_top)
      g_stack_top = sp > 0x20 ? uint16_t((sp - 0x20) & ~1u) : 0;
    if (poll) poll(saved_registers(e));
  }
}

}  // namespace seglisp::platform

// Machine-level access: bytes and words of the emulated memory (the kernel segment, the
// CAR segment, absolute addresses), ports, the register block and software interrupts,
// binary files loaded into the kernel segment, and print names copied to and from memory.
//
// Every primitive here checks the kinds of its arguments, does one access and returns a
// small integer, a symbol, T or NIL; arguments of the wrong kind give NIL, never an error.
// Memory goes through the emulated PC's bus, so whatever a program writes stays inside
// the emulated 1 MiB (the ROM ignores writes).
#include <string>

#include "eval/eval.h"
#include "io/console.h"
#include "io/files_internal.h"
#include "pc/pc.h"
#include "memory/code_epoch.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/interrupts.h"

namespace seglisp {

namespace {

using platform::Registers;

constexpr uint16_t kRegisterBlock = 0x320;
constexpr unsigned kRegisterCount = 10;  // AX BX CX DX SI DI BP DS ES flags
constexpr uint32_t kAddressLimit = 1u << 20;

bool byte_value(Ptr p, uint8_t* v) {
  uint16_t w;
  if (!small_nonnegative(p, &w) || w > 0xFF) return false;
  *v = uint8_t(w);
  return true;
}

bool absolute_address(Ptr p, uint32_t* address) {
  if (!is_integer(p) || is_negative_number(p)) return false;
  std::optional<int64_t> v = int_value(p);
  if (!v || *v >= kAddressLimit) return false;
  *address = uint32_t(*v);
  return true;
}

uint16_t paragraph_of(const uint8_t* base) { return uint16_t((base - platform::memory()) >> 4); }

// One byte or word at segment:offset (the word's second byte at offset + 1 in the same
// segment, as the processor takes it): the old contents, after writing a value of the
// right kind.
Ptr access_memory(uint16_t segment, uint16_t offset, Ptr value, Ptr word_flag) {
  uint32_t low = platform::linear_address(segment, offset);
  if (word_flag == NIL) {
    uint8_t old = platform::bus_read8(low), v;
    if (byte_value(value, &v)) {
      note_code_rewritten();
      platform::bus_write8(low, v);
    }
    return make_int(old);
  }
  uint32_t high = platform::linear_address(segment, uint16_t(offset + 1));
  uint16_t old = uint16_t(platform::bus_read8(low) | platform::bus_read8(high) << 8), v;
  if (small_nonnegative(value, &v)) {
    note_code_rewritten();
    platform::bus_write8(low, uint8_t(v));
    platform::bus_write8(high, uint8_t(v >> 8));
  }
  return make_int(old);
}

Ptr segment_access(Args a, uint16_t segment) {
  if (a.count == 0) return make_int(segment);
  uint16_t offset;
  if (!small_nonnegative(a[0], &offset)) return NIL;
  return access_memory(segment, offset, a[1], a[2]);
}

Ptr prim_csmemory(Args a) { return segment_access(a, paragraph_of(g_seg.kernel)); }
Ptr prim_dsmemory(Args a) { return segment_access(a, paragraph_of(g_seg.car)); }

Ptr prim_memory(Args a) {
  uint32_t address;
  if (!absolute_address(a[0], &address)) return NIL;
  return access_memory(uint16_t((address >> 16) * 0x1000), uint16_t(address), a[1], a[2]);
}

Ptr prim_portio(Args a) {
  uint16_t port, v;
  if (!small_nonnegative(a[0], &port)) return NIL;
  if (a[2] == NIL) {
    uint8_t b;
    if (byte_value(a[1], &b)) {
      platform::port_out8(port, b);
      return NIL;
    }
    return make_int(platform::port_in8(port));
  }
  if (small_nonnegative(a[1], &v)) {
    platform::port_out16(port, v);
    return NIL;
  }
  return make_int(platform::port_in16(port));
}

// ---- The register block ----
uint16_t block_word(unsigned n) { return load16(g_seg.kernel + kRegisterBlock + 2 * n); }
void set_block_word(unsigned n, uint16_t v) { store16(g_seg.kernel + kRegisterBlock + 2 * n, v); }

Registers load_block() {
  Registers r;
  uint16_t* regs[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp, &r.ds, &r.es};
  for (unsigned n = 0; n < 9; ++n) *regs[n] = block_word(n);
  return r;
}

void store_block(const Registers& r) {
  const uint16_t regs[] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es, r.flags};
  for (unsigned n = 0; n < kRegisterCount; ++n) set_block_word(n, regs[n]);
}

Ptr prim_register(Args a) {
  uint16_t n, v;
  if (!small_nonnegative(a[0], &n) || n >= kRegisterCount) return NIL;
  if (small_nonnegative(a[1], &v)) {
    set_block_word(n, v);
    return NIL;
  }
  return make_int(block_word(n));
}

// While the user's code runs: its registers are in the block (so the break loop can look
// at them) and the keyboard is polled as at any poll point.
void poll_user_code(const Registers& r) {
  store_block(r);
  poll_now();
}

// The DOS the interrupt reaches sees this program: its prefix (with the environment block
// made), and keys through the type-ahead ring. DOS function 4Ch (or 00h, INT 20h) ends
// the program with its exit code, as SYSTEM does.
Ptr prim_interrupt(Args a) {
  uint8_t n;
  if (!byte_value(a[0], &n)) return NIL;
  platform::set_dos_psp(psp_paragraph());
  environment_paragraph();
  platform::set_key_source({console_key_waiting, console_read_key});
  Registers r = load_block();
  platform::InterruptResult result = platform::issue_interrupt(n, r, poll_user_code);
  // The machine code may have written anywhere.
  note_code_rewritten();
  if (result.outcome == platform::Outcome::refused) return NIL;
  store_block(r);
  if (result.outcome == platform::Outcome::terminate) {
    g_seg.kernel[kvar::EXIT_CODE] = result.exit_code;
    throw HostExit{result.exit_code};
  }
  return NIL;
}

// ---- Files and print names ----
Ptr prim_binary_load(Args a) {
  ParsedName name;
  if (!parse_name_arg(a[0], &name)) return NIL;
  if (!name.extension_given && !set_extension(&name, "BIN")) return NIL;
  uint16_t offset, length;
  if (!small_nonnegative(a[1], &offset)) return NIL;
  if (!small_nonnegative(a[2], &length)) length = 0xFFFF;
  platform::DosResult h = platform::dos_open(name.text, platform::DosAccess::read);
  if (!h.ok()) return NIL;
  auto handle = uint16_t(h.value);
  std::string buf(length, '\0');
  platform::DosResult r = platform::dos_read(handle, reinterpret_cast<uint8_t*>(buf.data()), length);
  platform::dos_close(handle);
  if (!r.ok()) return NIL;
  const uint16_t kernel = paragraph_of(g_seg.kernel);
  note_code_rewritten();
  for (uint32_t i = 0; i < r.value; ++i)
    platform::bus_write8(platform::linear_address(kernel, uint16_t(offset + i)), uint8_t(buf[i]));
  return make_int(r.value);
}

Ptr prim_snapshot(Args a) {
  uint32_t address;
  if (!absolute_address(a[0], &address) || is_cons(a[1])) return NIL;
  Ptr what = a[1];
  if (is_symbol(what)) {
    const uint16_t n = pname_length(what);
    const uint8_t* bytes = pname_bytes(what);
    note_code_rewritten();
    for (uint32_t i = 0; i < n; ++i) platform::bus_write8(address + i, bytes[i]);
    return T;
  }
  uint16_t n;
  if (!small_nonnegative(what, &n)) return NIL;
  std::string bytes(n, '\0');
  for (uint32_t i = 0; i < n; ++i) bytes[i] = char(platform::bus_read8(address + i));
  return intern(bytes);
}

constexpr Primitive kTable[] = {
    {"CSMEMORY", prim_csmemory},       {"DSMEMORY", prim_dsmemory}, {"MEMORY", prim_memory},
    {"PORTIO", prim_portio},           {"REGISTER", prim_register}, {"INTERRUPT", prim_interrupt},
    {"BINARY-LOAD", prim_binary_load}, {"SNAPSHOT", prim_snapshot}};

}  // namespace

const std::span<const Primitive> kMachinePrimitives = kTable;

}  // namespace seglisp

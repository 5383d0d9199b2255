// TIME (hundredths of a second by the DOS clock), TONE (the speaker through timer
// channel 2) and CURSOR-LINES (the BIOS cursor shape).
#include "eval/eval.h"
#include "pc/pc.h"
#include "memory/layout.h"
#include "numbers/number.h"
#include "pc/bios.h"
#include "pc/bus.h"

namespace seglisp {

namespace {

constexpr uint8_t kIbmPc = 2;
constexpr unsigned kLowestTone = 37;  // below it the divisor would exceed 15 bits

bool ibm_pc() { return g_seg.kernel[kvar::MACHINE_TYPE] == kIbmPc; }

// Hundredths of a second since midnight at the start of the month, modulo 2^32.
uint32_t month_clock() {
  platform::DosDateTime t = platform::dos_now();
  return ((((t.day - 1) * 24 + t.hour) * 60 + t.minute) * 6000) + t.second * 100 + t.hundredths;
}

Ptr prim_time(Args a) {
  uint32_t now = month_clock();
  if (a[0] != NIL) {
    set_sysvar(sv::TIMER_BASE_LO, uint16_t(now));
    set_sysvar(sv::TIMER_BASE_HI, uint16_t(now >> 16));
    return NIL;
  }
  uint32_t base = sysvar(sv::TIMER_BASE_LO) | uint32_t(sysvar(sv::TIMER_BASE_HI)) << 16;
  return make_int(int64_t(uint32_t(now - base)));
}

// The speaker sounds through channel 2 in square-wave mode for the duration, then port
// 0x61 gets back the value it had. The divisor is taken from the timer's own clock, so
// the tone has the frequency asked for.
Ptr prim_tone(Args a) {
  uint16_t frequency = 0, duration;
  small_nonnegative(a[0], &frequency);
  if (!small_nonnegative(a[1], &duration)) return NIL;
  if (frequency >= kLowestTone && ibm_pc()) {
    auto divisor = uint16_t(platform::kTimerClockHz / frequency);
    platform::port_out8(0x43, 0xB6);
    platform::port_out8(0x42, uint8_t(divisor));
    platform::port_out8(0x42, uint8_t(divisor >> 8));
    uint8_t gate = platform::port_in8(0x61);
    platform::port_out8(0x61, gate | 3);
    platform::delay_ms(duration);
    platform::port_out8(0x61, gate);
  } else {
    platform::delay_ms(duration);
  }
  return T;
}

Ptr prim_cursor_lines(Args a) {
  if (!ibm_pc()) return NIL;
  if (a.count == 0) {
    platform::CursorShape s = platform::bios_cursor_shape();
    Ptr end = make_int(s.end);
    Protect keep(end);
    Ptr tail = cons(keep[0], NIL);
    keep.set(0, tail);
    Ptr start = make_int(s.start);
    return cons(start, keep[0]);
  }
  platform::CursorShape shape = platform::bios_default_cursor_shape(platform::bios_video_mode());
  uint16_t v;
  if (small_nonnegative(a[0], &v)) shape.start = uint8_t(v);
  if (small_nonnegative(a[1], &v)) shape.end = uint8_t(v);
  platform::bios_set_cursor_shape(shape.start, shape.end);
  return T;
}

constexpr Primitive kTable[] = {
    {"TIME", prim_time}, {"TONE", prim_tone}, {"CURSOR-LINES", prim_cursor_lines}};

}  // namespace

const std::span<const Primitive> kTimeTonePrimitives = kTable;

}  // namespace seglisp

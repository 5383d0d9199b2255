// The programmable interval timer (ports 0x40-0x43) and the speaker behind port 0x61.
//
// The timer's clock is the PC's 1,193,182 Hz; the counters run on the host's monotonic
// clock from the moment their count was loaded. Channel 2 drives the speaker: when the
// gate and data bits of port 0x61 are both on and channel 2 makes a square wave (or a
// rate), the speaker sounds at the clock divided by the count. A sound that starts rings
// the terminal bell on a terminal, and every change goes to the WAV file when one is open.
#include <chrono>
#include <thread>

#include "host/wav_writer.h"
#include "pc/pc.h"
#include "pc/bus.h"

namespace seglisp::platform {
namespace {

using Clock = std::chrono::steady_clock;

enum Access : uint8_t { kLatch = 0, kLow = 1, kHigh = 2, kLowHigh = 3 };

struct Channel {
  uint8_t mode = 3;
  uint8_t access = kLowHigh;
  uint32_t reload = 0x10000;  // a count of 0 means 65,536
  bool loaded = false;        // a count has been written since the mode was set
  bool write_high = false;    // next byte of a low-high write is the high byte
  bool read_high = false;
  bool latched = false;
  uint16_t latch = 0;
  uint8_t pending_low = 0;
  Clock::time_point start = Clock::now();
};

struct Timer {
  Timer() { ch[0].loaded = ch[1].loaded = true; }  // as the BIOS leaves them
  Channel ch[3];
  uint8_t gate_bits = 0;  // port 0x61 bits 0..3 as written
  bool refresh = false;   // bit 4 toggles at every read
  double sounding = 0;
};
Timer g_timer;

uint64_t ticks_since(Clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count();
  return uint64_t(ns) * kTimerClockHz / 1000000000u;
}

uint16_t current_count(const Channel& c) {
  uint64_t t = ticks_since(c.start);
  return uint16_t(c.reload - t % c.reload);
}

// The output of channel 2 as a square wave: high for the first half of each period.
bool channel2_output() {
  const Channel& c = g_timer.ch[2];
  if (!c.loaded) return false;
  return ticks_since(c.start) % c.reload < c.reload / 2;
}

void update_speaker() {
  const Channel& c = g_timer.ch[2];
  bool wave = c.loaded && (c.mode == 2 || c.mode == 3 || c.mode == 6 || c.mode == 7);
  double f = (g_timer.gate_bits & 3) == 3 && wave ? double(kTimerClockHz) / c.reload : 0;
  if (f == g_timer.sounding) return;
  if (g_timer.sounding == 0 && console().is_terminal()) {
    console().write_byte(0x07);
    console().flush();
  }
  g_timer.sounding = f;
  wav_speaker(f);
}

void write_count(Channel& c, uint8_t v) {
  auto load = [&](uint16_t count) {
    c.reload = count ? count : 0x10000;
    c.loaded = true;
    c.start = Clock::now();
  };
  switch (c.access) {
    case kLow: load(v); break;
    case kHigh: load(uint16_t(v << 8)); break;
    default:
      if (!c.write_high) {
        c.pending_low = v;
        c.write_high = true;
      } else {
        c.write_high = false;
        load(uint16_t(c.pending_low | v << 8));
      }
  }
}

uint8_t read_count(Channel& c) {
  uint16_t v = c.latched ? c.latch : current_count(c);
  uint8_t out;
  switch (c.access) {
    case kLow: out = uint8_t(v); c.latched = false; break;
    case kHigh: out = uint8_t(v >> 8); c.latched = false; break;
    default:
      out = c.read_high ? uint8_t(v >> 8) : uint8_t(v);
      if (c.read_high) c.latched = false;
      c.read_high = !c.read_high;
  }
  return out;
}

void write_control(uint8_t v) {
  unsigned n = v >> 6;
  if (n == 3) return;  // the read-back command of later timers
  Channel& c = g_timer.ch[n];
  uint8_t access = (v >> 4) & 3;
  if (access == kLatch) {
    if (!c.latched) {
      c.latch = current_count(c);
      c.latched = true;
      c.read_high = false;
    }
    return;
  }
  c.access = access;
  c.mode = (v >> 1) & 7;
  c.loaded = false;
  c.write_high = c.read_high = c.latched = false;
}

}  // namespace

uint8_t timer_in(uint16_t port) {
  if (port == 0x43) return 0xFF;
  return read_count(g_timer.ch[port - 0x40]);
}

void timer_out(uint16_t port, uint8_t value) {
  if (port == 0x43)
    write_control(value);
  else
    write_count(g_timer.ch[port - 0x40], value);
  if (port == 0x42 || port == 0x43) update_speaker();
}

uint8_t speaker_gate_in() {
  g_timer.refresh = !g_timer.refresh;
  return uint8_t((g_timer.gate_bits & 0x0F) | (g_timer.refresh ? 0x10 : 0) |
                 (channel2_output() ? 0x20 : 0));
}

void speaker_gate_out(uint8_t value) {
  g_timer.gate_bits = value & 0x0F;
  update_speaker();
}

double speaker_frequency() { return g_timer.sounding; }

void delay_ms(unsigned ms) {
  console().flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace seglisp::platform

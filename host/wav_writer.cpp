// WAV output of the speaker. Samples are written when the speaker changes, for the time
// the previous state lasted on the host's monotonic clock; the header's sizes are
// rewritten after every change, so the file is complete whenever the program stops.
#include "host/wav_writer.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace seglisp::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSampleRate = 44100;
constexpr uint8_t kSilence = 0x80, kHigh = 0xC0, kLow = 0x40;
constexpr double kLongestSilenceSeconds = 10.0;

struct WavState {
  std::FILE* file = nullptr;
  double frequency = 0;     // current state
  Clock::time_point since;  // when it began
  bool started = false;     // the first sound has been heard
  double phase = 0;         // of the square wave, in cycles
  double owed = 0;          // fraction of a sample carried to the next interval
  uint32_t samples = 0;
};
WavState g_wav;

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void write_header() {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                   16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0,
                   'd', 'a', 't', 'a', 0, 0, 0, 0};
  put_u32(h + 4, 36 + g_wav.samples);
  put_u32(h + 24, kSampleRate);
  put_u32(h + 28, kSampleRate);
  put_u32(h + 40, g_wav.samples);
  std::fseek(g_wav.file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, g_wav.file);
  std::fseek(g_wav.file, 0, SEEK_END);
}

// Samples for the state that lasted from `since` to `now`.
void emit_until(Clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - g_wav.since).count();
  if (g_wav.frequency == 0 && seconds > kLongestSilenceSeconds) seconds = kLongestSilenceSeconds;
  double exact = seconds * kSampleRate + g_wav.owed;
  auto n = uint32_t(exact);
  g_wav.owed = exact - n;
  std::vector<uint8_t> buf(n, kSilence);
  if (g_wav.frequency > 0) {
    double step = g_wav.frequency / kSampleRate;
    for (uint32_t i = 0; i < n; ++i) {
      buf[i] = g_wav.phase < 0.5 ? kHigh : kLow;
      g_wav.phase += step;
      g_wav.phase -= std::floor(g_wav.phase);
    }
  }
  std::fwrite(buf.data(), 1, n, g_wav.file);
  g_wav.samples += n;
  write_header();
  std::fflush(g_wav.file);
}

}  // namespace

bool open_wav(const std::string& path) {
  close_wav();
  g_wav = WavState{};
  g_wav.file = std::fopen(path.c_str(), "wb");
  if (!g_wav.file) return false;
  write_header();
  std::fflush(g_wav.file);
  return true;
}

bool wav_open() { return g_wav.file != nullptr; }

void wav_speaker(double frequency_hz) {
  if (!g_wav.file || frequency_hz == g_wav.frequency) return;
  Clock::time_point now = Clock::now();
  if (g_wav.started) emit_until(now);
  g_wav.started = true;
  g_wav.frequency = frequency_hz;
  g_wav.since = now;
  g_wav.phase = 0;
}

void close_wav() {
  if (!g_wav.file) return;
  if (g_wav.started && g_wav.frequency > 0) emit_until(Clock::now());
  std::fclose(g_wav.file);
  g_wav.file = nullptr;
}

}  // namespace seglisp::platform

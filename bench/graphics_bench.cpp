// Timings of drawing on the emulated PC: 10,000 PLOT-LINE calls of random lines in mode
// 0x13 and in mode 6, a PLOT-DOT loop over the whole 320x200 screen of mode 0x13, and the
// host's side of one redraw of a graphics screen (the picture and its half-block preview
// for an 80x25 terminal), with dots per second.
#include <cstdio>
#include <random>
#include <string>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "host/screen_renderer.h"
#include "io/console.h"
#include "memory/layout.h"
#include "memory/startup.h"
#include "numbers/number.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/display.h"

using namespace seglisp;

namespace {

using bench::Clock;
using bench::ms_since;

Ptr prim(const char* name, std::initializer_list<unsigned> args) {
  PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
  uint16_t base = g_stk.top;
  for (unsigned a : args) push(make_int(a));
  Ptr r = fn(Args{base, uint16_t(args.size())});
  g_stk.top = base;
  return r;
}

void lines(unsigned mode, unsigned width, unsigned height) {
  prim("VIDEO-MODE", {mode});
  std::mt19937 rng(12345);
  constexpr unsigned kLines = 10000;
  unsigned long dots = 0;
  std::vector<unsigned> c(kLines * 4);
  for (unsigned i = 0; i < kLines; ++i) {
    c[4 * i] = rng() % width, c[4 * i + 1] = rng() % height;
    c[4 * i + 2] = rng() % width, c[4 * i + 3] = rng() % height;
    dots += std::max(std::abs(int(c[4 * i]) - int(c[4 * i + 2])), std::abs(int(c[4 * i + 1]) - int(c[4 * i + 3]))) + 1;
  }
  auto t = Clock::now();
  for (unsigned i = 0; i < kLines; ++i)
    prim("PLOT-LINE", {c[4 * i], c[4 * i + 1], c[4 * i + 2], c[4 * i + 3], i & 0xFF});
  const double ms = ms_since(t);
  std::printf("10,000 random PLOT-LINEs, mode %#x: %9.2f ms  %6.1f us a line  %6.1f M dots/s\n", mode,
              ms, ms * 1e3 / kLines, dots / ms / 1e3);
}

}  // namespace

int main() {
  fresh_start();
  g_seg.kernel[kvar::MACHINE_TYPE] = 2;
  g_seg.kernel[kvar::DRAW_COLOUR] = 15;
  platform::bios_set_video_mode(3);
  platform::display_configure(2, 25, platform::HostDisplay::emulated);
  console_start();

  lines(0x13, 320, 200);
  lines(6, 640, 200);

  prim("VIDEO-MODE", {0x13});
  auto t = Clock::now();
  for (unsigned y = 0; y < 200; ++y)
    for (unsigned x = 0; x < 320; ++x) prim("PLOT-DOT", {x, y, (x ^ y) & 0xFF});
  double ms = ms_since(t);
  std::printf("PLOT-DOT over 320x200, mode 0x13:      %9.2f ms  %6.1f ns a dot   %6.1f M dots/s\n", ms,
              ms * 1e6 / 64000, 64000 / ms / 1e3);

  // One host redraw: the page as a picture, then its preview (or image) from scratch,
  // on an 80x25 terminal of 8x16-pixel cells. The picture has all 256 colours.
  struct Way {
    const char* name;
    platform::PictureProtocol protocol;
  };
  for (Way w : {Way{"half blocks", platform::PictureProtocol::blocks},
                Way{"sixel 512x384", platform::PictureProtocol::sixel},
                Way{"kitty PNG", platform::PictureProtocol::kitty}}) {
    constexpr int kRedraws = 20;
    std::string out;
    t = Clock::now();
    for (int i = 0; i < kRedraws; ++i) {
      platform::ScreenRenderer r(out);
      r.set_host_size(25, 80);
      r.set_picture_output({w.protocol, 8, 16});
      const platform::Picture p = platform::screen_picture();
      platform::PictureView v;
      v.rgb = p.rgb.data();
      v.width = p.width;
      v.height = p.height;
      r.render_picture(v);
      if (i + 1 < kRedraws) out.clear();
    }
    ms = ms_since(t);
    std::printf("one host redraw of mode 0x13, %-13s %9.3f ms  %zu bytes to the terminal\n", w.name,
                ms / kRedraws, out.size());
  }
  return 0;
}

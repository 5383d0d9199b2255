// Timings of machine-level access: 100,000 MEMORY reads (the primitive alone, and in a
// Lisp loop), 100,000 INTERRUPT calls of a BIOS function served by the ROM (video
// function 0Fh), 10 million instructions of a user's 8086 loop run as an interrupt
// handler, and calls of a user's handler that returns at once.
#include <cstdio>
#include <string>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "memory/startup.h"
#include "numbers/number.h"
#include "pc/interrupts.h"

using namespace seglisp;

namespace {

using bench::Clock;
using bench::ms_since;

Ptr prim(const char* name, Ptr a = NIL, Ptr b = NIL, Ptr c = NIL) {
  PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
  uint16_t base = g_stk.top;
  push(a);
  push(b);
  push(c);
  Ptr r = fn(Args{base, 3});
  g_stk.top = base;
  return r;
}

Ptr eval_text(const std::string& text) {
  return eval(call(find_atom("READ-FROM-STRING"), intern(text)));
}

void report(const char* what, unsigned n, double ms) {
  std::printf("%-44s %9.2f ms  %8.0f ns each\n", what, ms, ms * 1e6 / n);
}

}  // namespace

int main() {
  fresh_start();
  constexpr unsigned kCalls = 100000;

  Ptr address = make_int(0xB8000);
  auto t = Clock::now();
  for (unsigned i = 0; i < kCalls; ++i) prim("MEMORY", address);
  report("100,000 MEMORY reads (primitive)", kCalls, ms_since(t));

  t = Clock::now();
  eval_text("((LAMBDA (N) (LOOP (IF (ZEROP N) (RETURN)) (MEMORY 753664) (SETQ N (SUB1 N))))"
            " 100000)");
  double loop_ms = ms_since(t);
  t = Clock::now();
  eval_text("((LAMBDA (N) (LOOP (IF (ZEROP N) (RETURN)) (SETQ N (SUB1 N)))) 100000)");
  double empty_ms = ms_since(t);
  report("100,000 MEMORY reads (Lisp loop)", kCalls, loop_ms);
  report("  the same loop without MEMORY", kCalls, empty_ms);

  Ptr video = make_int(0x10);
  t = Clock::now();
  for (unsigned i = 0; i < kCalls; ++i) {
    prim("REGISTER", zero(), make_int(0x0F00));
    prim("INTERRUPT", video);
  }
  report("100,000 INTERRUPT 10h/0Fh (with REGISTER)", kCalls, ms_since(t));

  // MOV DX,100; outer: MOV CX,50000; inner: INC AX; LOOP inner; DEC DX; JNZ outer; IRET
  const uint8_t code[] = {0xBA, 100, 0, 0xB9, 0x50, 0xC3, 0x40, 0xE2, 0xFD,
                          0x4A, 0x75, 0xF7, 0xCF};
  Ptr block = prim("ALLOCATE", make_int(sizeof code));
  uint16_t at = fcell(block);
  for (unsigned i = 0; i < sizeof code; ++i) g_seg.kernel[at + i] = code[i];
  prim("MEMORY", make_int(0x60 * 4), make_int(at), T);
  prim("MEMORY", make_int(0x60 * 4 + 2), make_int(kernel_paragraph()), T);
  uint64_t before = platform::user_instructions_run();
  t = Clock::now();
  prim("INTERRUPT", make_int(0x60));
  double run_ms = ms_since(t);
  uint64_t ran = platform::user_instructions_run() - before;
  std::printf("%-44s %9.2f ms  %8.1f M instructions/s (%llu run)\n",
              "10 million instructions of user code", run_ms, ran / run_ms / 1000,
              static_cast<unsigned long long>(ran));

  // A routine that returns at once: the cost of starting and ending a run of user code.
  g_seg.kernel[at] = 0xCF;
  constexpr unsigned kRuns = 10000;
  Ptr user = make_int(0x60);
  t = Clock::now();
  for (unsigned i = 0; i < kRuns; ++i) prim("INTERRUPT", user);
  report("10,000 INTERRUPT calls of a user's IRET", kRuns, ms_since(t));
  return 0;
}

// Timings of file and image work in a scratch directory: characters written and read
// through a file record's block buffer, and SAVE and LOAD of a data image of a heap
// holding many conses and atoms.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "io/files_internal.h"
#include "memory/image.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;
namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::ms_since;

Ptr prim(const char* name, Ptr a = NIL, Ptr b = NIL) {
  PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
  uint16_t base = g_stk.top;
  push(a);
  push(b);
  Ptr r = fn(Args{base, 2});
  g_stk.top = base;
  return r;
}

}  // namespace

int main() {
  char dir[] = "/tmp/seglisp-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  fresh_start();

  constexpr unsigned kBytes = 4u << 20;
  set_value(sym::AUTO_NEWLINE, NIL);  // no line breaks added at the line length
  auto t = Clock::now();
  prim("OPEN-OUTPUT-FILE", intern("bench.txt"), T);
  for (unsigned i = 0; i < kBytes; ++i) file_put_char(current_output_record(), uint8_t('a' + i % 26));
  prim("CLOSE-OUTPUT-FILE");
  double write_ms = ms_since(t);
  t = Clock::now();
  prim("OPEN-INPUT-FILE", intern("bench.txt"));
  unsigned n = 0;
  while (file_next_char(current_input_record()) >= 0) ++n;
  prim("CLOSE-INPUT-FILE");
  double read_ms = ms_since(t);
  std::printf("write %u characters      %9.1f ms  %7.1f MB/s\n", kBytes, write_ms,
              kBytes / write_ms / 1000);
  std::printf("read  %u characters      %9.1f ms  %7.1f MB/s\n", n, read_ms, n / read_ms / 1000);

  // A heap of 10,000 conses and 2,000 atoms.
  Ptr keep = intern("KEEP");
  for (int i = 0; i < 10000; ++i) set_value(keep, cons(make_int(i), value(keep)));
  for (int i = 0; i < 2000; ++i) set_value(intern(("ATOM" + std::to_string(i)).c_str()), T);
  t = Clock::now();
  Ptr ok = prim("SAVE", intern("bench"));
  double save_ms = ms_since(t);
  size_t size = fs::file_size("BENCH.SYS");
  t = Clock::now();
  bool loaded = false;
  try {
    prim("LOAD", intern("bench"));
  } catch (ImageRestart&) {
    g_stk.top = kArgStackBase;
    loaded = install_pending_image();
  }
  double load_ms = ms_since(t);
  std::printf("SAVE of a %zu-byte image %9.2f ms  %s\n", size, save_ms, ok == T ? "" : "(failed)");
  std::printf("LOAD of that image         %9.2f ms  %s\n", load_ms, loaded ? "" : "(failed)");
  close_all_files();
  fs::current_path(old);
  fs::remove_all(dir);
  return 0;
}

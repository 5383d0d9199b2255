// Timings of the reader and the printer on a fresh heap: READ-FROM-STRING of a long list
// of symbols, strings and numbers (characters per second), the escape decision and text
// of every atom of that list (PRINT-LENGTH), and PRIN1 of the list into a file in a
// scratch directory, read back with READ and compared.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;
namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::ms_since;

Ptr call_named(const char* name, Ptr a = NIL, Ptr b = NIL, Ptr c = NIL) {
  return call(find_atom(name), a, b, c);
}

// About 20 KB of source (a print name, so well below the 64 KB of print-name space): words, escaped names, strings, integers, ratios and sublists.
std::string source_text() {
  std::string s = "(";
  for (unsigned i = 0; s.size() < 20000; ++i) {
    s += "alpha" + std::to_string(i) + " |Mixed Case " + std::to_string(i % 97) + "| \"str " +
         std::to_string(i) + "\" " + std::to_string(i * 7919) + " " + std::to_string(i % 13 + 1) +
         "/" + std::to_string(i % 11 + 2) + " (x . y) ";
  }
  return s + ")";
}

}  // namespace

int main() {
  char dir[] = "/tmp/seglisp-text-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  fresh_start();
  set_value(find_atom("*GCSTAT*"), NIL);
  set_value(sym::AUTO_NEWLINE, NIL);
  set_value(find_atom("*PRINT-POINT*"), NIL);

  std::string text = source_text();
  Protect p(intern(text), NIL, NIL);
  auto t = Clock::now();
  p.set(1, call_named("READ-FROM-STRING", p[0]));
  double ms = ms_since(t);
  unsigned long n = 0;
  for (Ptr l = p[1]; is_cons(l); l = cdr(l)) ++n;
  std::printf("READ-FROM-STRING of %zu characters  %9.3f ms  %6.1f MB/s  (%lu elements)\n",
              text.size(), ms, text.size() / ms / 1000.0, n);

  t = Clock::now();
  unsigned long total = 0, atoms = 0;
  for (unsigned round = 0; round < 10; ++round) {
    Protect l(p[1]);
    for (; is_cons(l[0]); l.set(0, cdr(l[0]))) {
      if (!is_atom(car(l[0]))) continue;
      Ptr len = call_named("PRINT-LENGTH", car(l[0]));
      total += fcell(len);
      ++atoms;
    }
  }
  ms = ms_since(t);
  std::printf("PRINT-LENGTH of %lu atoms          %9.3f ms  %6.1f ns per atom\n", atoms, ms,
              ms * 1e6 / double(atoms));

  call_named("OPEN-OUTPUT-FILE", intern("out.lsp"), T);
  t = Clock::now();
  call_named("PRIN1", p[1], intern("out.lsp"));
  call_named("CLOSE-OUTPUT-FILE", intern("out.lsp"));
  ms = ms_since(t);
  uintmax_t bytes = 0;  // the host file has the name DOS gives it
  for (const auto& e : fs::directory_iterator(".")) bytes += fs::file_size(e.path());
  std::printf("PRIN1 of the list to a file         %9.3f ms  %6.1f MB/s  (%ju bytes)\n", ms,
              bytes / ms / 1000.0, uintmax_t(bytes));

  call_named("OPEN-INPUT-FILE", intern("out.lsp"));
  t = Clock::now();
  p.set(2, call_named("READ", intern("out.lsp")));
  ms = ms_since(t);
  bool same = call_named("EQUAL", p[1], p[2]) != NIL;
  std::printf("READ of it back from the file       %9.3f ms  %6.1f MB/s  (%s)\n", ms,
              bytes / ms / 1000.0, same ? "EQUAL" : "DIFFERENT");
  call_named("CLOSE-INPUT-FILE", intern("out.lsp"));

  fs::current_path(old);
  fs::remove_all(dir);
  return same && total > 0 ? 0 : 1;
}

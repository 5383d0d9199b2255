// Lisp-level helpers shared by the benchmarks: evaluating text, loading the library
// sources as the image builder does, and timing a form.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_clock.h"
#include "eval/eval.h"
#include "memory/memory.h"

namespace seglisp::bench {

inline Ptr eval_text(const std::string& text) {
  return eval(call(find_atom("READ-FROM-STRING"), intern(text)));
}

// The sources in the order of load-order.txt, as the image builder loads them.
inline bool load_library() {
  std::filesystem::current_path(SEGLISP_LISP_DIR);
  std::ifstream list("load-order.txt");
  bool any = false;
  for (std::string line; std::getline(list, line);) {
    size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line[b] == '#') continue;
    line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
    if (call(find_atom("LOAD"), intern(line)) != T) return false;
    any = true;
  }
  return any;
}

// The best of `reps` runs of the form, in milliseconds.
inline double best_ms(const std::string& form, int reps = 5) {
  double best = 1e30;
  for (int rep = 0; rep < reps; ++rep) {
    auto t0 = Clock::now();
    eval_text(form);
    best = std::min(best, ms_since(t0));
  }
  return best;
}

}  // namespace seglisp::bench

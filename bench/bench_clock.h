// Wall-clock timing shared by the benchmarks.
#pragma once
#include <chrono>

namespace seglisp::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace seglisp::bench

// Start from an arbitrary executable image given on the command line, then work on it.
#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Session s;
  s.files.push_back({"IMG.COM", std::string(reinterpret_cast<const char*>(data), size)});
  s.tail = " IMG.COM";
  s.keys = "(RECLAIM)\n(LENGTH (OBLIST))\n(CONS 1 2)\n(SAVE 'OUT.COM)\n(RECLAIM)\n";
  run_session(s);
  return 0;
}

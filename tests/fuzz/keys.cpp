// The top level fed arbitrary keys: the reader, the evaluator and the break loop's
// answers, all from the bytes.
#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Session s;
  s.keys.assign(reinterpret_cast<const char*>(data), size);
  run_session(s);
  return 0;
}

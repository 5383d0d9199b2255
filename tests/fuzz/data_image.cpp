// LOAD of an arbitrary data image, then work on whatever was accepted: a collection, the
// symbols, a SAVE and a LOAD of that, another collection.
#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Session s;
  s.files.push_back({"IMG.SYS", std::string(reinterpret_cast<const char*>(data), size)});
  s.keys =
      "(LOAD 'IMG)\n"
      "(RECLAIM)\n(LENGTH (OBLIST))\n(PRIN1 (CAR (OBLIST)))\n(CONS 1 2)\n"
      "(SAVE 'OUT)\n(LOAD 'OUT)\n(RECLAIM)\n(SETQ L (LIST 'A 12345678901234567890 2/3))\n";
  run_session(s);
  return 0;
}

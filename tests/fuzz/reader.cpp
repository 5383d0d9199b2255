// The reader on arbitrary bytes: READ from a file holding them, READ-LINE and
// READ-FROM-STRING on each of its lines, and READ-FROM-STRING on the bytes as one string.
#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Session s;
  s.files.push_back({"DATA.TXT", std::string(reinterpret_cast<const char*>(data), size)});
  s.keys = kCatchingBreak;
  s.keys +=
      "(SETQ IN 'DATA.TXT)\n"
      "(TRY (OPEN-INPUT-FILE IN))\n"
      "(LOOP ((NOT (INPUT-FILE-P IN))) (SETQ X (TRY (READ IN T 'EOF))) ((EQ X 'EOF))"
      " (TRY (PRIN1 X)))\n"
      "(TRY (CLOSE-INPUT-FILE IN))\n"
      "(TRY (OPEN-INPUT-FILE IN))\n"
      "(LOOP ((NOT (INPUT-FILE-P IN))) (SETQ L (TRY (READ-LINE IN T 'EOF))) ((EQ L 'EOF))"
      " (TRY (PRIN1 (READ-FROM-STRING L T 'EOF))))\n"
      "(TRY (CLOSE-INPUT-FILE IN))\n";
  s.keys += "(SETQ S " + packed_symbol(data, size > 200 ? 200 : size) + ")\n";
  s.keys += "(TRY (PRIN1 (READ-FROM-STRING S T 'EOF)))\n(TRY (PRIN1 (READ-FROM-STRING (LIST S S) T 'EOF)))\n";
  run_session(s);
  return 0;
}

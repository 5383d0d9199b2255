// File names from the bytes, NUL bytes and all, given to every file primitive, SAVE,
// LOAD and EXECUTE. Drive C: is confined to the scratch folder.
#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300) return 0;
  // Two names, split at the first byte 0xFF.
  size_t cut = 0;
  while (cut < size && data[cut] != 0xFF) ++cut;
  const uint8_t* second = cut < size ? data + cut + 1 : data;
  size_t second_size = cut < size ? size - cut - 1 : size;
  Session s;
  s.polls = 5000;
  s.files.push_back({"OLD.LSP", "(SETQ LOADED T)\n"});
  s.keys = kCatchingBreak;
  s.keys += "(SETQ N " + packed_symbol(data, cut) + ")\n";
  s.keys += "(SETQ M " + packed_symbol(second, second_size) + ")\n";
  s.keys +=
      "(TRY (OPEN-OUTPUT-FILE N))\n(TRY (PRINC 'HELLO N))\n(TRY (FILE-WRITE-POSITION 3 N))\n"
      "(TRY (OUTPUT-FILE-P N))\n(TRY (CLOSE-OUTPUT-FILE N))\n"
      "(TRY (OPEN-OUTPUT-FILE N T))\n(TRY (CLOSE-OUTPUT-FILE))\n"
      "(TRY (OPEN-INPUT-FILE N))\n(TRY (READ N T 'EOF))\n(TRY (FILE-READ-POSITION 1 N))\n"
      "(TRY (FILE-LINE-LENGTH 10 N))\n(TRY (READ-LINE N T 'EOF))\n(TRY (INPUT-FILE-P N))\n"
      "(TRY (CLOSE-INPUT-FILE N))\n(TRY (FILE-LENGTH N))\n(TRY (FILE-DATE N))\n"
      "(TRY (PROBE-FILE N))\n(TRY (DIRECTORY N))\n(TRY (RENAME-FILE N M))\n"
      "(TRY (RENAME-FILE 'OLD.LSP N))\n(TRY (DELETE-FILE M))\n(TRY (LOAD N))\n"
      "(TRY (SAVE N))\n(TRY (LOAD M))\n(TRY (EXECUTE N M))\n(TRY (DEFAULT-PATH N M))\n"
      "(TRY (DEFAULT-DRIVE N))\n(TRY (DELETE-FILE N))\n(TRY (DIRECTORY M))\n";
  run_session(s);
  return 0;
}

// PUTD of arbitrary structure built from the bytes, then calls of it in every way: from
// the list evaluator, APPLY, FUNCALL, mapping and from condensed code, before and after a
// collection.
#include "tests/fuzz/fuzz_support.h"

using namespace seglisp::fuzz;

namespace {

constexpr const char* kAtoms[] = {
    "F",      "G",      "X",     "Y",    "Z",       "NIL",   "T",      "LAMBDA",
    "NLAMBDA", "MACRO", "QUOTE", "COND", "LOOP",    "SETQ",  "PROGN",  "IF",
    "AND",    "OR",     "RETURN", "CAR", "CDR",     "CONS",  "+",      "LIST",
    "APPLY",  "FUNCALL", "MAPCAR", "EVAL", "CATCH", "THROW", "PUSH",   "POP",
    "INCQ",   "PSETQ",  "UNWIND-PROTECT", "PROG1",  "DEFUN", "PUTD",   "GETD", "MOVD",
    "600",    "426",    "430",   "65535", "-1",     "0",     "424",    "2/3",
};
constexpr unsigned kAtomCount = sizeof kAtoms / sizeof kAtoms[0];

// A byte stream read as structure: 0 opens a list, 1 closes one, 2 puts a dot, anything
// else is an atom of the table or a small integer.
struct Builder {
  const uint8_t* p;
  const uint8_t* end;
  std::string out;
  void atom(uint8_t b) {
    if (b < 0x80) out += kAtoms[b % kAtomCount];
    else out += std::to_string(int(b) - 0xC0);
  }
  void object(int depth) {
    if (p == end) { out += "X"; return; }
    uint8_t b = *p++;
    if (b != 0 || depth > 12) {
      atom(b == 0 || b == 1 || b == 2 ? 0x20 : b);
      return;
    }
    out += '(';
    for (int n = 0; p != end && n < 10; ++n) {
      if (*p == 1) { ++p; break; }
      if (*p == 2 && n > 0) {
        ++p;
        out += " . ";
        object(depth + 1);
        break;
      }
      if (n) out += ' ';
      object(depth + 1);
    }
    out += ')';
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  Builder b{data + 1, data + size, {}};
  // The first byte chooses a lambda expression head or lets the bytes build everything.
  const char* heads[] = {"(LAMBDA ", "(NLAMBDA ", "(MACRO ", ""};
  std::string f = heads[data[0] & 3];
  if (!f.empty()) {
    b.object(0);
    f += b.out + " ";
    b.out.clear();
    b.object(0);
    f += b.out + ")";
  } else {
    b.object(0);
    f = b.out;
  }
  b.out.clear();
  b.object(0);
  std::string g = b.out;
  Session s;
  s.polls = 5000;
  s.keys = kCatchingBreak;
  s.keys += "(TRY (PUTD 'F '" + f + "))\n(TRY (PUTD 'G '" + g + "))\n";
  s.keys +=
      "(TRY (F))\n(TRY (F 1 2))\n(TRY (APPLY 'F '(1 (2) 3)))\n(TRY (FUNCALL 'F 'X))\n"
      "(TRY (MAPCAR 'F '(1 2)))\n(TRY (G 1))\n(TRY (GETD 'F))\n"
      "(TRY (DEFUN H (A) (F A (G A))))\n(TRY (H 5))\n(RECLAIM)\n(TRY (H 6))\n(TRY (F 7))\n";
  run_session(s);
  return 0;
}

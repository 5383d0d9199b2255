// What the fuzz targets share: a scratch folder that drive C: is confined to, and whole
// sessions of the system run on keys held in memory, as `seglisp` runs on piped input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace seglisp::fuzz {

struct Session {
  std::string keys;  // the keyboard; its end ends the session
  std::string tail;  // the command tail (`seglisp WORDS`)
  std::vector<std::pair<std::string, std::string>> files;  // written to the scratch folder first
  unsigned polls = 20000;  // keyboard polls before ESC is typed; twice as many end the session
  unsigned memory_kb = 640;
};

struct Outcome {
  int exit_code = 0;
  std::string output;  // what the console showed
  bool cut_off = false;  // the keyboard's budget ended the session, not the program
};

// Empties the scratch folder, writes the session's files, then runs start-up and the top
// level on a thread with a large stack. Aborts (a finding) when the heap check fails at
// the end of a session that ended by itself.
Outcome run_session(const Session& s);

// The scratch folder (the current directory and the root of drive C:).
const std::string& scratch();

// A prelude for targets that go on after errors: BREAK throws to ERR, and (TRY form)
// evaluates a form inside a CATCH of that tag.
extern const char* const kCatchingBreak;

// (PACK* (ASCII b1) (ASCII b2) ..): a symbol holding exactly the bytes, whatever they are.
std::string packed_symbol(const uint8_t* data, size_t n);

}  // namespace seglisp::fuzz

// Two counters for the caches that the evaluator derives from condensed code (the code
// itself stays the only truth). `moves` counts every event after which a code offset may
// name another word than before: the code moved (a resize, the reclamation of a
// definition below it, a new code space) or was rewritten. `rewrites` counts the events
// that may have changed code words in place (raw memory writes, machine code, snapshots,
// images): a decoded definition is then no longer known to match its code.
#pragma once
#include <cstdint>

namespace seglisp {

struct CodeEpochs {
  uint32_t moves = 0;
  uint32_t rewrites = 0;
};
inline CodeEpochs g_code_epochs;

inline void note_code_moved() { ++g_code_epochs.moves; }
inline void note_code_rewritten() {
  ++g_code_epochs.moves;
  ++g_code_epochs.rewrites;
}

}  // namespace seglisp

// Start-up: the loader's choices (machine type, screen size, banner) and the start of
// the kernel up to the top level.
#pragma once

namespace seglisp {

// Runs the system until it ends; returns the exit code for the host.
int run_system();
// Builds a fresh heap for a start or a RESTART (the cold start, with the loader's
// variables copied into the kernel).
void fresh_start();
// Whether the system can start in `kb` KB of DOS memory (the initial image must fit and
// lay out): a trial start, with the setting left as it was. Needs the console chosen.
bool starts_with_memory(unsigned kb);
// The least such value in lo..hi, or 0 when not even hi starts.
unsigned smallest_memory_kb(unsigned lo, unsigned hi);

}  // namespace seglisp

// Start-up: the loader's choices (machine type, screen size, banner) and the start of
// the kernel up to the top level.
#pragma once

namespace seglisp {

// Runs the system until it ends; returns the exit code for the host.
int run_system();
// Builds a fresh heap for a start or a RESTART (the cold start, with the loader's
// variables copied into the kernel).
void fresh_start();

}  // namespace seglisp

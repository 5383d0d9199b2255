// Host programs: finding one on the search path, running one to its end, and the
// environment handed to it.
#pragma once
#include <string>
#include <vector>

namespace seglisp::host {

// A program on the host's search path; names are matched exactly first, then ignoring
// case. Empty when there is none.
std::string find_on_search_path(const std::string& name);
// True when the host file is there and may be executed.
bool is_executable(const std::string& path);

struct RunResult {
  enum Outcome { ran, no_pipe, no_fork, not_started } outcome = not_started;
  int start_error = 0;  // errno of a failed start (not_started)
  int status = 0;       // ran: the exit status, or 128 + the signal that ended it
};
// Runs `path` with `args` and waits for it. With `terminal` the child keeps our terminal
// (the caller has put it back into its normal mode); otherwise it reads /dev/null, so that
// our own piped input stays whole. The caller marks the child's time for the signals.
RunResult run_program(const std::string& path, const std::vector<std::string>& args, bool terminal);

// The host environment as NAME=value strings.
std::vector<std::string> environment_strings();

}  // namespace seglisp::host

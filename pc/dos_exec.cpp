// Running programs (DOS function 4B00h) and the environment DOS hands a program: the DOS
// name is found as DOS finds it, and the host runs the program.
//
// On a terminal the child also gets the terminal, which is put back into its normal mode
// for it; on a plain stream it reads /dev/null, because our own piped input must reach
// the Lisp reader whole and in order.
#include <cerrno>

#include "pc/display.h"
#include "host/exit_guard.h"
#include "host/processes.h"
#include "pc/pc.h"

namespace seglisp::platform {

std::vector<std::string> dos_environment_strings() {
  std::vector<std::string> out = host::environment_strings();
  bool comspec = false;
  for (const std::string& s : out)
    if (s.rfind("COMSPEC=", 0) == 0) comspec = true;
  if (!comspec) out.push_back("COMSPEC=/bin/sh");
  return out;
}

DosResult dos_execute(const std::string& program, const std::vector<std::string>& args) {
  if (!settings().file_root.empty()) return DosResult{0, kDosAccessDenied};
  std::string path = program;
  if (program.find_first_of("\\/") != std::string::npos || (program.size() > 1 && program[1] == ':')) {
    path = host_path(program.c_str());
    if (path.empty()) return DosResult{0, kDosFileNotFound};
  } else {
    // A bare name is looked for in the current directory first, as DOS does, then on
    // the host's search path.
    std::string local = host_path(program.c_str());
    if (!local.empty() && host::is_executable(local)) {
      path = "./" + local;
    } else {
      path = host::find_on_search_path(program);
      if (path.empty()) return DosResult{0, kDosFileNotFound};
    }
  }
  bool terminal = console().is_terminal();
  // The child writes on the terminal below what the screen shows; the screen is drawn
  // afresh when the system draws next.
  display_finish();
  console().flush();
  // From here Ctrl-C typed at the terminal is the child's alone; the heap waits for it.
  host::set_running_child(-1);
  if (terminal) close_console();
  host::RunResult run = host::run_program(path, args, terminal);
  host::child_finished();
  if (terminal) open_console(false);
  switch (run.outcome) {
    case host::RunResult::ran: return DosResult{uint32_t(run.status), kDosOk};
    case host::RunResult::no_pipe: return DosResult{0, kDosTooManyHandles};
    case host::RunResult::no_fork: return DosResult{0, kDosFileNotFound};
    case host::RunResult::not_started: break;
  }
  return DosResult{0, run.start_error == ENOENT ? kDosFileNotFound : kDosAccessDenied};
}

}  // namespace seglisp::platform

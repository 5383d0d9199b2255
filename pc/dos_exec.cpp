// Running host programs (DOS function 4B00h) and the environment DOS hands a program.
//
// The child gets the program's arguments, the host environment and our standard output.
// On a terminal it also gets the terminal, which is put back into its normal mode for it;
// on a plain stream it reads /dev/null, because our own piped input must reach the Lisp
// reader whole and in order.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/display.h"
#include "host/exit_guard.h"
#include "pc/pc.h"

extern char** environ;

namespace seglisp::platform {

namespace {

// A program on the host's search path; names are matched exactly first, then ignoring
// case (DOS names arrive upper-cased). Empty when there is none.
std::string find_on_search_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/bin:/bin";
  for (int pass = 0; pass < 2; ++pass) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string dir = path.substr(start, end - start);
      if (dir.empty()) dir.push_back('.');  // (not dir = ".": GCC 12 warns falsely on it)
      start = end + 1;
      if (pass == 0) {
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
        continue;
      }
      DIR* d = opendir(dir.c_str());
      if (!d) continue;
      std::string found;
      while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        std::string full = dir + "/" + e->d_name;
        if (access(full.c_str(), X_OK) == 0) { found = full; break; }
      }
      closedir(d);
      if (!found.empty()) return found;
    }
  }
  return std::string();
}

}  // namespace

std::vector<std::string> dos_environment_strings() {
  std::vector<std::string> out;
  bool comspec = false;
  for (char** e = environ; e && *e; ++e) {
    std::string s(*e);
    if (s.rfind("COMSPEC=", 0) == 0) comspec = true;
    out.push_back(s);
  }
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
    if (!local.empty() && access(local.c_str(), X_OK) == 0) {
      path = "./" + local;
    } else {
      path = find_on_search_path(program);
      if (path.empty()) return DosResult{0, kDosFileNotFound};
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  bool terminal = console().is_terminal();
  // The child writes on the terminal below what the screen shows; the screen is drawn
  // afresh when the system draws next.
  display_finish();
  console().flush();
  // From here Ctrl-C typed at the terminal is the child's alone; the heap waits for it.
  host::set_running_child(-1);
  if (terminal) close_console();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    host::child_finished();
    if (terminal) open_console(false);
    return DosResult{0, kDosTooManyHandles};
  }
  pid_t pid = fork();
  if (pid == 0) {
    host::reset_signals_for_child();
    if (!terminal) {
      int null_fd = ::open("/dev/null", O_RDONLY);
      if (null_fd >= 0) { dup2(null_fd, 0); ::close(null_fd); }
    }
    execvp(argv[0], argv.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  ::close(report[1]);
  DosResult result{0, kDosFileNotFound};
  if (pid > 0) {
    host::set_running_child(pid);
    int err = 0;
    ssize_t n;
    do n = read(report[0], &err, sizeof err); while (n < 0 && errno == EINTR);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (n == sizeof err) {
      result.error = err == ENOENT ? kDosFileNotFound : kDosAccessDenied;
    } else {
      result.error = kDosOk;
      result.value = WIFEXITED(status) ? uint32_t(WEXITSTATUS(status))
                                       : uint32_t(128 + WTERMSIG(status));
    }
  }
  ::close(report[0]);
  host::child_finished();
  if (terminal) open_console(false);
  return result;
}

}  // namespace seglisp::platform

// Running host programs. The child gets its arguments, the host environment and our
// standard output; a failed exec reports its errno through a close-on-exec pipe.
#include "host/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/exit_guard.h"

extern char** environ;

namespace seglisp::host {

// A program on the host's search path; names are matched exactly first, then ignoring
// case (DOS names arrive upper-cased). Empty when there is none.
std::string find_on_search_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/bin:/bin";
  // The whole path is tried for the exact name first, so an exact match in a late directory wins
  // over one in another case in an early directory.
  for (int pass = 0; pass < 2; ++pass) {
    size_t start = 0;
    // The <= lets an empty last entry count: "/bin:" gives /bin and then the current directory.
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

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

RunResult run_program(const std::string& path, const std::vector<std::string>& args, bool terminal) {
  // The pointers refer to the caller's strings, which outlive the call. execvp needs the null at
  // the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  RunResult result;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.outcome = RunResult::no_pipe;
    return result;
  }
  block_termination_signals(true);
  pid_t pid = fork();
  // This also runs when fork failed, as pid is then -1.
  if (pid != 0) block_termination_signals(false);
  if (pid == 0) {
    reset_signals_for_child();
    if (!terminal) {
      int null_fd = ::open("/dev/null", O_RDONLY);
      if (null_fd >= 0) { dup2(null_fd, 0); ::close(null_fd); }
    }
    execvp(argv[0], argv.data());
    // Saved at once, because the write may change errno. execvp returns only when it failed.
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    // Unlike exit, this does not flush stdio buffers copied from the parent, whose text would
    // otherwise appear twice.
    _exit(127);
  }
  ::close(report[1]);
  // Stands when fork failed; the branch below replaces it.
  result.outcome = RunResult::no_fork;
  if (pid > 0) {
    set_running_child(pid);
    int err = 0;
    ssize_t n;
    // A successful exec closes the child's end of the pipe, so the read returns 0; a failed one
    // delivers its errno. The parent has to close its own write end first, or the read would not
    // end.
    do n = read(report[0], &err, sizeof err); while (n < 0 && errno == EINTR);
    int status = 0;
    // The child is waited for after a failed start too, so that no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (n == sizeof err) {
      result.outcome = RunResult::not_started;
      result.start_error = err;
    } else {
      result.outcome = RunResult::ran;
      // A child that signal 9 ended gives 137.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  ::close(report[0]);
  return result;
}

std::vector<std::string> environment_strings() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace seglisp::host

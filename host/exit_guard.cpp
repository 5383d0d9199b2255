// Restore actions and termination signals (see exit_guard.h).
#include "host/exit_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace seglisp::host {

namespace {

constexpr int kMaxActions = 16;
constexpr int kWatchdogSeconds = 5;

// A fixed table, so that a signal's path can walk it without locks or allocation.
std::atomic<RestoreAction> g_actions[kMaxActions];
std::atomic<int> g_signal{0};
std::atomic<pid_t> g_child{0};
// When the last child ended (steady clock, nanoseconds): a Ctrl-C typed for it can reach
// this thread only after the child has been reaped, and it is still the child's.
std::atomic<int64_t> g_child_ended_ns{INT64_MIN / 2};
constexpr int64_t kChildKeyGraceNs = 1000 * 1000 * 1000;

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A signal typed at the terminal (INT, QUIT) while a child runs, or just after it ended.
bool typed_for_child(int sig, const siginfo_t& info) {
  if (info.si_code != SI_KERNEL || (sig != SIGINT && sig != SIGQUIT)) return false;
  return g_child.load() != 0 || now_ns() - g_child_ended_ns.load() < kChildKeyGraceNs;
}
std::atomic<bool> g_done{false};
int g_wake[2] = {-1, -1};

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kTerminationSignals) sigaddset(&set, s);
  return set;
}

// Waits up to the watchdog's time for the kernel to end; a further termination signal
// meanwhile ends the program at once.
void wait_for_kernel(const sigset_t& set, int first) {
  for (int i = 0; i < kWatchdogSeconds * 20 && !g_done.load(); ++i) {
    timespec t{0, 50 * 1000 * 1000};
    siginfo_t info;
    int sig = sigtimedwait(&set, &info, &t);
    if (sig < 0) continue;
    if (typed_for_child(sig, info)) continue;
    end_by_signal(first);
  }
}

void* signal_thread(void*) {
  sigset_t set = termination_set();
  for (;;) {
    siginfo_t info;
    int sig = sigwaitinfo(&set, &info);
    if (sig < 0) continue;
    // Keys typed at the terminal reach the child's process group by themselves.
    if (typed_for_child(sig, info)) continue;
    pid_t child = g_child.load();
    if (child > 0) kill(child, sig);
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, sig)) end_by_signal(expected);
    char byte = 1;
    ssize_t ignored = write(g_wake[1], &byte, 1);
    (void)ignored;
    wait_for_kernel(set, sig);
    if (!g_done.load()) end_by_signal(sig);
  }
  return nullptr;
}

}  // namespace

void add_restore(RestoreAction action) {
  for (auto& a : g_actions) {
    RestoreAction empty = nullptr;
    if (a.compare_exchange_strong(empty, action)) return;
  }
}

void remove_restore(RestoreAction action) {
  for (auto& a : g_actions) {
    RestoreAction mine = action;
    a.compare_exchange_strong(mine, nullptr);
  }
}

void run_restores() {
  for (int i = kMaxActions; i-- > 0;) {
    RestoreAction a = g_actions[i].exchange(nullptr);
    if (a) a();
  }
}

void install_termination_handling() {
  if (g_wake[0] >= 0) return;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  // Output to a closed pipe reports EPIPE to the writer, which asks for termination.
  signal(SIGPIPE, SIG_IGN);
  sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_t t;
  if (pthread_create(&t, nullptr, signal_thread, nullptr) == 0) pthread_detach(t);
}

int termination_signal() { return g_signal.load(); }

void request_termination(int sig) {
  int expected = 0;
  if (g_signal.compare_exchange_strong(expected, sig) && g_wake[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_wake[1], &byte, 1);
    (void)ignored;
  }
}

int termination_wake_fd() { return g_wake[0]; }
void termination_done() { g_done.store(true); }

void set_running_child(pid_t pid) {
  if (pid == 0 && g_child.load() != 0) g_child_ended_ns.store(now_ns());
  g_child.store(pid);
}

void child_finished() {
  sigset_t typed;
  sigemptyset(&typed);
  sigaddset(&typed, SIGINT);
  sigaddset(&typed, SIGQUIT);
  timespec now{0, 0};
  siginfo_t info;
  for (;;) {
    int sig = sigtimedwait(&typed, &info, &now);
    if (sig < 0) break;
    if (info.si_code != SI_KERNEL) request_termination(sig);
  }
  g_child.store(0);
}

void reset_signals_for_child() {
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

void end_by_signal(int sig) {
  run_restores();
  if (sig == SIGQUIT) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace seglisp::host

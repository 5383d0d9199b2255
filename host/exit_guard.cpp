// Restore actions and termination signals (see exit_guard.h).
#include "host/exit_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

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

// A termination signal taken (not one typed for the child): passed on to the child, and
// recorded as the request the kernel sees, with its wake byte; a second one ends the
// program at once, by the first. Async-signal-safe.
void record_termination(int sig) {
  pid_t child = g_child.load();
  if (child > 0) kill(child, sig);
  int expected = 0;
  if (!g_signal.compare_exchange_strong(expected, sig)) end_by_signal(expected);
  char byte = 1;
  ssize_t ignored = write(g_wake[1], &byte, 1);
  (void)ignored;
}

// Takes the termination signals on the calling thread until the process ends.
[[noreturn]] void take_signals() {
  sigset_t set = termination_set();
  for (;;) {
    siginfo_t info;
    int sig = sigwaitinfo(&set, &info);
    if (sig < 0) continue;
    // Keys typed at the terminal reach the child's process group by themselves.
    if (typed_for_child(sig, info)) continue;
    record_termination(sig);
    wait_for_kernel(set, sig);
    if (!g_done.load()) end_by_signal(sig);
  }
}

int (*g_work)() = nullptr;

// The process ends here, with the work's status: nobody waits for this thread.
void* work_thread(void*) { std::exit(g_work()); }

// Under the address sanitizer the work keeps a thread of its own (the sanitizer follows
// threads, not stack switches); otherwise it runs on the main thread, on a stack of its
// own, and the termination signals are taken by a handler: a second thread costs every
// start its creation and, at the end, its teardown.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOneThread = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOneThread = false;
#else
constexpr bool kOneThread = true;
#endif
#else
constexpr bool kOneThread = true;
#endif

// The handler's way of taking a termination signal: what take_signals does for each,
// with the wait for the kernel left to an alarm. The handler runs with the termination
// signals blocked, so a second one comes after it returns; interrupted system calls go
// on (SA_RESTART), and the waits that cannot (poll) see EINTR and look again.
void termination_handler(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (!typed_for_child(sig, *info)) {
    record_termination(sig);
    alarm(kWatchdogSeconds);
  }
  errno = saved_errno;
}

// The kernel did not come to a poll in time after a termination signal.
void watchdog_handler(int) {
  if (!g_done.load()) end_by_signal(g_signal.load());
}

void take_signals_by_handler() {
  struct sigaction sa {};
  sa.sa_sigaction = termination_handler;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sa.sa_mask = termination_set();
  for (int s : kTerminationSignals) sigaction(s, &sa, nullptr);
  struct sigaction alarm_action {};
  alarm_action.sa_handler = watchdog_handler;
  alarm_action.sa_flags = SA_RESTART;
  alarm_action.sa_mask = termination_set();
  sigaction(SIGALRM, &alarm_action, nullptr);
  // Signals that came before are delivered here, as the taking thread would have taken
  // them at its start.
  sigset_t set = termination_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

ucontext_t g_main_context, g_work_context;
void work_on_own_stack() { std::exit(g_work()); }

// Faults (and the same signals sent from outside): the host is put back and a line on
// standard error says what ended the program; then the signal's default action.
struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SEGV"}, {SIGBUS, "BUS"}, {SIGFPE, "FPE"}, {SIGILL, "ILL"}};
std::atomic<bool> g_fatal{false};
// The handler's own stack, so that a fault from an exhausted stack can still be reported.
alignas(16) char g_fatal_stack[64 * 1024];

void write_text(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

void fatal_handler(int sig) {
  // SA_RESETHAND has made the action the default again; a second fault meanwhile (from
  // another thread) only waits for the first to finish.
  if (!g_fatal.exchange(true)) {
    run_restores();
    const char* name = "?";
    for (const FatalSignal& f : kFatalSignals)
      if (f.number == sig) name = f.name;
    char digits[12];
    int i = sizeof digits - 1;
    digits[i] = 0;
    unsigned v = unsigned(sig);
    do digits[--i] = char('0' + v % 10);
    while ((v /= 10) != 0 && i > 0);
    write_text("seglisp: fatal signal ");
    write_text(digits + i);
    write_text(" (");
    write_text(name);
    write_text(")\n");
  }
  signal(sig, SIG_DFL);
  // Pending until the handler returns: then the default action ends the process. A fault
  // that returns here would fault again, into the default action as well.
  raise(sig);
}

void install_fatal_handling() {
  stack_t alt{};
  alt.ss_sp = g_fatal_stack;
  alt.ss_size = sizeof g_fatal_stack;
  sigaltstack(&alt, nullptr);
  struct sigaction sa {};
  sa.sa_handler = fatal_handler;
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (const FatalSignal& f : kFatalSignals) sigaction(f.number, &sa, nullptr);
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
  install_fatal_handling();
  sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void run_taking_signals(int (*work)(), size_t stack_bytes) {
  // The stack is mapped here, its lowest page the guard: the thread never ends before the
  // process, so nothing unmaps it.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* stack = mmap(nullptr, stack_bytes + page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return;
  mprotect(stack, page, PROT_NONE);
  g_work = work;
  if (kOneThread) {
    // The work's context takes the signal mask of this moment: the signals let through.
    take_signals_by_handler();
    if (getcontext(&g_work_context) == 0) {
      g_work_context.uc_stack.ss_sp = static_cast<char*>(stack) + page;
      g_work_context.uc_stack.ss_size = stack_bytes;
      g_work_context.uc_link = nullptr;
      makecontext(&g_work_context, work_on_own_stack, 0);
      swapcontext(&g_main_context, &g_work_context);
    }
    // Only a switch that failed comes here: the signals wait for a taking thread again.
    sigset_t set = termination_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, static_cast<char*>(stack) + page, stack_bytes);
  pthread_t t;
  const bool started = pthread_create(&t, &attr, work_thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    munmap(stack, stack_bytes + page);
    return;
  }
  take_signals();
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

// The mask before the hold: where a thread of its own takes the signals, they stay
// held back on this one afterwards too.
static sigset_t g_mask_before_hold;

void block_termination_signals(bool block) {
  if (block) {
    sigset_t set = termination_set();
    pthread_sigmask(SIG_BLOCK, &set, &g_mask_before_hold);
  } else {
    pthread_sigmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
  }
}

void reset_signals_for_child() {
  signal(SIGPIPE, SIG_DFL);
  for (int s : kTerminationSignals) signal(s, SIG_DFL);
  signal(SIGALRM, SIG_DFL);
  for (const FatalSignal& f : kFatalSignals) signal(f.number, SIG_DFL);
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

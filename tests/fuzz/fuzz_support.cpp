#include "tests/fuzz/fuzz_support.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "eval/eval.h"
#include "host/console.h"
#include "pc/pc.h"
#include "memory/memory.h"
#include "memory/startup.h"

namespace seglisp::fuzz {

namespace {

// The keyboard of a session: its keys, then the end of input. Every poll counts; past the
// budget of polls or of time an ESC is pending (the interrupt character), past twice the
// budget the session is cut off by a host exit from inside the poll. A loop that polls
// cannot make a target hang; one that never polls can, and is a finding.
class MemoryConsole final : public platform::ConsoleBackend {
 public:
  MemoryConsole(const std::string& keys, unsigned polls, Outcome* out)
      : m_keys(keys), m_polls(polls), m_out(&out->output), m_cut_off(&out->cut_off) {}
  bool key_pending() override {
    ++m_polled;
    if ((m_polled & 63) == 0) {
      double t = seconds();
      if (t > 2 * kSeconds) m_polled = std::max<unsigned long long>(m_polled, 2ull * m_polls + 1);
      else if (t > kSeconds) m_polled = std::max<unsigned long long>(m_polled, m_polls + 1);
    }
    if (m_polled > 2ull * m_polls) cut_off();
    if (m_polled > m_polls && !m_escape_sent) return true;
    return false;
  }
  int peek_key() override {
    return m_polled > m_polls && !m_escape_sent ? 27 : -1;
  }
  int wait_key() override {
    if (seconds() > 2 * kSeconds) cut_off();
    if (m_polled > m_polls && !m_escape_sent) {
      m_escape_sent = true;
      return 27;
    }
    if (++m_waited > 4ull * m_polls + m_keys.size()) cut_off();
    if (m_at >= m_keys.size()) return -1;
    return uint8_t(m_keys[m_at++]);
  }
  void write_byte(uint8_t b) override {
    if (m_out->size() < (1u << 20)) m_out->push_back(char(b));
  }
  void flush() override {}
  bool is_terminal() const override { return false; }

 private:
  static constexpr double kSeconds = 1.5;
  [[noreturn]] void cut_off() {
    *m_cut_off = true;
    throw HostExit{0};
  }
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  const std::string& m_keys;
  unsigned m_polls;
  std::string* m_out;
  bool* m_cut_off;
  size_t m_at = 0;
  unsigned long long m_polled = 0, m_waited = 0;
  bool m_escape_sent = false;
};

struct Job {
  const Session* session;
  Outcome* outcome;
};

void* run_job(void* p) {
  Job* job = static_cast<Job*>(p);
  job->outcome->exit_code = run_system();
  // A cut-off session leaves through a host exit from the middle of an evaluation, as the
  // process does when it ends: bindings are not undone and nothing runs on that heap
  // again, so only a session that ended by itself must leave a consistent heap.
  if (job->outcome->cut_off) return nullptr;
  std::string fault = verify_heap();
  if (!fault.empty()) {
    std::fprintf(stderr, "heap check failed after the session: %s\n", fault.c_str());
    std::abort();
  }
  return nullptr;
}

std::string make_scratch() {
  char dir[] = "/tmp/seglisp-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  return dir;
}

}  // namespace

const std::string& scratch() {
  static const std::string dir = make_scratch();
  return dir;
}

Outcome run_session(const Session& s) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch(), ec)) fs::remove_all(e.path(), ec);
  if (chdir(scratch().c_str()) != 0) std::abort();
  for (const auto& [name, bytes] : s.files) {
    std::ofstream f(scratch() + "/" + name, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  auto& settings = platform::settings();
  settings.file_root = scratch();
  settings.show_banner = false;
  settings.memory_kb = s.memory_kb;
  settings.command_tail = s.tail;
  settings.machine_type = 1;

  const char* show = std::getenv("SEGLISP_FUZZ_SHOW");
  if (show && *show == '1') std::fprintf(stderr, "[keys]\n%s[end of keys]\n", s.keys.c_str());
  Outcome out;
  platform::install_console(std::make_unique<MemoryConsole>(s.keys, s.polls, &out));
  Job job{&s, &out};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 30);
  pthread_t t;
  if (pthread_create(&t, &attr, run_job, &job) != 0) std::abort();
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  platform::dos_close_all_handles();
  // SEGLISP_FUZZ_SHOW=1 shows the session, for looking at one input.
  if (show && *show == '1')
    std::fprintf(stderr, "%s\n[exit %d]\n", out.output.c_str(), out.exit_code);
  return out;
}

const char* const kCatchingBreak =
    "(PUTD 'BREAK '(LAMBDA (OBJ MSG) (THROW 'ERR MSG)))\n"
    "(PUTD 'TRY '(NLAMBDA (%TRY-FORM) (CATCH 'ERR (EVAL %TRY-FORM))))\n";

std::string packed_symbol(const uint8_t* data, size_t n) {
  std::string s = "(PACK*";
  for (size_t i = 0; i < n; ++i) s += " (ASCII " + std::to_string(data[i]) + ")";
  return s + ")";
}

}  // namespace seglisp::fuzz

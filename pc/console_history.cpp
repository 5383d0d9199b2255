// The console line history lives in a host file unless the command line turned it off.
#include "host/line_history.h"
#include "pc/pc.h"

namespace seglisp::platform {

namespace {
constexpr size_t kHistoryLines = 1000;

std::string history_path() { return settings().history ? host::default_history_path() : ""; }
}  // namespace

std::vector<std::string> console_history_load() {
  return host::load_history(history_path(), kHistoryLines);
}

void console_history_add(const std::string& line) {
  host::append_history(history_path(), line);
}

}  // namespace seglisp::platform

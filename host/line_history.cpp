// The history file is private to its user (mode 0600): typed lines may hold anything.
#include "host/line_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace seglisp::host {

namespace {

bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    // A write may take only part of the data, so the loop goes on from `done`; an error or a zero
    // count ends it with the file partly written.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Replaces the file by one with the given lines, through a temporary name.
void rewrite(const std::string& path, const std::vector<std::string>& lines) {
  // The temporary file lies in the same directory, as rename cannot cross file systems; readers
  // see either the old file or the whole new one.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  bool ok = write_all(fd, all);
  // close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return;
  ::unlink(tmp.c_str());
}

}  // namespace

std::vector<std::string> load_history(const std::string& path, size_t limit) {
  std::vector<std::string> lines;
  if (path.empty()) return lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  std::string cur;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += char(c);
    }
  }
  // A last line without a newline still counts.
  if (!cur.empty()) lines.push_back(cur);
  std::fclose(f);
  if (lines.size() > limit) {
    // With 503 lines and a limit of 500, the first 3 go.
    lines.erase(lines.begin(), lines.end() - long(limit));
    rewrite(path, lines);
  }
  return lines;
}

bool append_history(const std::string& path, const std::string& line) {
  if (path.empty()) return false;
  // O_APPEND puts each write at the file's current end, even when another process has added lines
  // meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, line + "\n");
  return ::close(fd) == 0 && ok;
}

std::string default_history_path() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return "";
  return std::string(home) + "/.seglisp_history";
}

}  // namespace seglisp::host

/*
 * Finds names on the host without regard to ASCII case, lists directories and turns host times
 * into calendar fields. Each call asks the file system afresh and keeps nothing, so an answer can
 * be out of date once another process changes the directory. Both time functions share one
 * conversion and so number years and months alike.
 */
#include "host/file_system.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace seglisp::host {

std::string find_entry(const std::string& dir, const std::string& name) {
  const std::string prefix = dir.empty() ? "" : dir + "/";
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as an entry.
  if (lstat((prefix + name).c_str(), &st) == 0) return name;
  // The host's usual spelling, without reading the directory.
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  if (lower != name && lstat((prefix + lower).c_str(), &st) == 0) return lower;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    // With both "Foo" and "FOO" present, "fOO" gets whichever readdir gives first.
    if (strcasecmp(e->d_name, name.c_str()) == 0) { found = e->d_name; break; }
  }
  closedir(d);
  return found;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool regular_files_in(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;
    if (is_regular_file(dir + "/" + n)) names->push_back(n);
  }
  closedir(d);
  return true;
}

namespace {
LocalTime local_time(time_t t, unsigned hundredths) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     hundredths};
}
}  // namespace

LocalTime local_time_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // 10,000,000 ns make a hundredth: 999,999,999 gives 99.
  return local_time(ts.tv_sec, unsigned(ts.tv_nsec / 10000000));
}

int file_modified_time(int fd, LocalTime* out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  *out = local_time(st.st_mtime, 0);
  return 0;
}

}  // namespace seglisp::host

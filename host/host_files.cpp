/*
 * Wraps the POSIX file calls so that failure comes back as a value and callers need not look at
 * errno. Calls that yield a number return a FileResult, the others a plain error number.
 * Descriptors are owned by the caller, from opening or creating until close_file. Opening and
 * creating also switch off the file-size signal before a descriptor exists that could be written
 * through.
 */
#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace seglisp::host {

namespace {

// A write past the host's file-size limit must report a short write, not end the process.
void ignore_file_size_signal() {
  static bool done = false;
  // The disposition belongs to the whole process, so setting it once is enough.
  if (!done) { std::signal(SIGXFSZ, SIG_IGN); done = true; }
}

FileResult descriptor_or_error(int fd) {
  // errno is read here before another call can overwrite it.
  return fd < 0 ? FileResult{0, errno} : FileResult{fd, 0};
}

int status_of(int r) { return r == 0 ? 0 : errno; }

}  // namespace

FileResult open_file(const std::string& path, OpenMode mode) {
  ignore_file_size_signal();
  int flags = mode == OpenMode::read ? O_RDONLY : mode == OpenMode::write ? O_WRONLY : O_RDWR;
  return descriptor_or_error(::open(path.c_str(), flags | O_CLOEXEC));
}

FileResult create_file(const std::string& path) {
  ignore_file_size_signal();
  // The process's umask takes bits away from 0666: with 022 the file gets 0644.
  return descriptor_or_error(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

int close_file(int fd) { return status_of(::close(fd)); }

FileResult read_some(int fd, uint8_t* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return FileResult{r, 0};
    if (errno != EINTR) return FileResult{0, errno};
  }
}

FileResult write_some(int fd, const uint8_t* buf, size_t n) {
  for (;;) {
    ssize_t r = ::write(fd, buf, n);
    // A short count is a success and is passed on: the caller must write the rest itself. EINTR
    // means that nothing was written, so repeating the call duplicates no bytes.
    if (r >= 0) return FileResult{r, 0};
    if (errno != EINTR) return FileResult{0, errno};
  }
}

FileResult seek_file(int fd, int64_t distance, SeekFrom from) {
  int w = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(fd, off_t(distance), w);
  return pos < 0 ? FileResult{0, errno} : FileResult{int64_t(pos), 0};
}

int truncate_at_position(int fd) {
  // Moving by 0 from the current position only reports it; a pipe or terminal fails here with
  // ESPIPE.
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return errno;
  return status_of(::ftruncate(fd, pos));
}

int entry_info(const std::string& path, bool follow_links, EntryInfo* out) {
  struct stat st;
  int r = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) return errno;
  *out = EntryInfo{S_ISDIR(st.st_mode), uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return 0;
}

int remove_file(const std::string& path) { return status_of(::unlink(path.c_str())); }

int rename_entry(const std::string& from, const std::string& to) {
  return status_of(::rename(from.c_str(), to.c_str()));
}

int current_directory(std::string* out) {
  std::vector<char> buf(4096);
  // A path that does not fit in the buffer with its final NUL fails with ERANGE.
  if (!::getcwd(buf.data(), buf.size())) return errno;
  *out = buf.data();
  return 0;
}

int change_directory(const std::string& path) { return status_of(::chdir(path.c_str())); }

}  // namespace seglisp::host

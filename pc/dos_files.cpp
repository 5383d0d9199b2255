// DOS file, directory, date and time services on the host file system.
//
// Drive C: is the host's root and its current directory is the host's current directory;
// no other drive exists. Each name component is looked up case-insensitively (an exact
// match first), so DOS's upper-case names find the host's files; a component that does
// not exist keeps the spelling DOS gave, which is the name a new file is created with.
// A last component ending in '.' has an empty extension: FOO. names the file FOO.
//
// Handles are small integers from 5 up, as DOS gives them after the standard handles.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/file_system.h"
#include "host/host_files.h"
#include "pc/pc.h"

namespace seglisp::platform {
namespace {

constexpr uint8_t kDriveC = 2;
constexpr uint8_t kLogicalDrives = 3;  // A, B and C; only C is backed by the host
constexpr uint16_t kFirstHandle = 5;
constexpr size_t kMaxHandles = 40;

uint8_t g_default_drive = kDriveC;
std::vector<int> g_fds;  // host descriptor per handle - kFirstHandle, -1 when free

uint16_t dos_error_of(int err) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosTooManyHandles;
    case EXDEV: return kDosNotSameDevice;
    default: return kDosAccessDenied;
  }
}

DosResult fail(uint16_t error) { return DosResult{0, error}; }
// A DOS error for a failed host call; success when `err` is 0.
DosResult result_of(int err) { return err == 0 ? DosResult{} : fail(dos_error_of(err)); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Maps a DOS path to a host path. Fails with "invalid drive" for drives other than C.
bool map_path(const char* dos, std::string* out, uint16_t* error) {
  std::string s(dos ? dos : "");
  size_t i = 0;
  uint8_t drive = g_default_drive;
  if (s.size() >= 2 && s[1] == ':') {
    char letter = char(s[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') { *error = kDosInvalidDrive; return false; }
    drive = uint8_t(letter - 'A');
    i = 2;
  }
  if (drive != kDriveC) { *error = kDosInvalidDrive; return false; }
  const std::string& root = settings().file_root;
  std::string host;
  if (i < s.size() && is_separator(s[i])) { host = root.empty() ? "/" : root; ++i; }
  std::vector<std::string> parts;
  std::string part;
  for (; i <= s.size(); ++i) {
    if (i == s.size() || is_separator(s[i])) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += s[i];
    }
  }
  if (parts.empty() && host.empty()) { *error = kDosFileNotFound; return false; }
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string p = parts[k];
    bool dots = p.find_first_not_of('.') == std::string::npos;
    if (dots && p != "." && !root.empty()) { *error = kDosPathNotFound; return false; }
    if (!dots && p.back() == '.') p.pop_back();
    if (!dots) p = host::find_entry(host == "/" ? "/" : (host.empty() ? "" : host), p);
    if (!host.empty() && host.back() != '/') host += '/';
    host += p;
  }
  *out = host;
  return true;
}

int fd_of(uint16_t handle) {
  if (handle < kFirstHandle) return -1;
  size_t k = handle - kFirstHandle;
  return k < g_fds.size() ? g_fds[k] : -1;
}

DosResult new_handle(int fd) {
  for (size_t k = 0; k < g_fds.size(); ++k)
    if (g_fds[k] < 0) { g_fds[k] = fd; return DosResult{uint32_t(k + kFirstHandle), kDosOk}; }
  if (g_fds.size() >= kMaxHandles) { host::close_file(fd); return fail(kDosTooManyHandles); }
  g_fds.push_back(fd);
  return DosResult{uint32_t(g_fds.size() - 1 + kFirstHandle), kDosOk};
}

std::string upper(std::string s) {
  for (char& c : s) if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// One field of a DOS pattern: '*' matches the rest, '?' one character or the end.
bool field_matches(const std::string& pat, const std::string& s) {
  size_t i = 0;
  for (char c : pat) {
    if (c == '*') return true;
    if (c == '?') { if (i < s.size()) ++i; continue; }
    if (i >= s.size() || s[i] != c) return false;
    ++i;
  }
  return i == s.size();
}

void split_name(const std::string& name, std::string* base, std::string* ext) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) { *base = name; ext->clear(); return; }
  *base = name.substr(0, dot);
  *ext = name.substr(dot + 1);
}

}  // namespace

std::string host_path(const char* dos_path) {
  std::string out;
  uint16_t error = 0;
  return map_path(dos_path, &out, &error) ? out : std::string();
}

DosResult dos_open(const char* path, DosAccess access) {
  std::string host;
  uint16_t error = 0;
  if (!map_path(path, &host, &error)) return fail(error);
  if (!host::is_regular_file(host)) {
    host::EntryInfo entry;
    int err = host::entry_info(host, true, &entry);
    return fail(err == 0 ? uint16_t(kDosAccessDenied) : dos_error_of(err));
  }
  host::OpenMode mode = access == DosAccess::read    ? host::OpenMode::read
                        : access == DosAccess::write ? host::OpenMode::write
                                                     : host::OpenMode::read_write;
  host::FileResult r = host::open_file(host, mode);
  if (!r.ok()) return fail(dos_error_of(r.error));
  return new_handle(int(r.value));
}

DosResult dos_create(const char* path) {
  std::string host;
  uint16_t error = 0;
  if (!map_path(path, &host, &error)) return fail(error);
  host::FileResult r = host::create_file(host);
  if (!r.ok()) return fail(dos_error_of(r.error));
  return new_handle(int(r.value));
}

DosResult dos_close(uint16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return fail(kDosInvalidHandle);
  g_fds[handle - kFirstHandle] = -1;
  return result_of(host::close_file(fd));
}

DosResult dos_read(uint16_t handle, uint8_t* buf, uint16_t n) {
  int fd = fd_of(handle);
  if (fd < 0) return fail(kDosInvalidHandle);
  size_t got = 0;
  while (got < n) {
    host::FileResult r = host::read_some(fd, buf + got, n - got);
    if (!r.ok()) return got ? DosResult{uint32_t(got), kDosOk} : fail(kDosAccessDenied);
    if (r.value == 0) break;
    got += size_t(r.value);
  }
  return DosResult{uint32_t(got), kDosOk};
}

DosResult dos_write(uint16_t handle, const uint8_t* buf, uint16_t n) {
  constexpr uint16_t kStandardError = 2;
  int fd = handle == kStandardError ? 2 : fd_of(handle);
  if (fd < 0) return fail(kDosInvalidHandle);
  if (n == 0) return result_of(host::truncate_at_position(fd));
  size_t put = 0;
  while (put < n) {
    host::FileResult r = host::write_some(fd, buf + put, n - put);
    if (!r.ok() || r.value == 0) break;  // a full disk shows as a short count, as DOS reports it
    put += size_t(r.value);
  }
  return DosResult{uint32_t(put), kDosOk};
}

DosResult dos_seek(uint16_t handle, int32_t offset, int whence) {
  int fd = fd_of(handle);
  if (fd < 0) return fail(kDosInvalidHandle);
  host::SeekFrom from = whence == 0   ? host::SeekFrom::start
                        : whence == 1 ? host::SeekFrom::current
                                      : host::SeekFrom::end;
  // From the start the 32 bits are a position (up to 4 GB - 1); from the current
  // position or the end they are a signed distance.
  int64_t distance = whence == 0 ? int64_t(uint32_t(offset)) : int64_t(offset);
  host::FileResult r = host::seek_file(fd, distance, from);
  if (!r.ok() || r.value > int64_t(0xFFFFFFFF)) return fail(kDosAccessDenied);
  return DosResult{uint32_t(r.value), kDosOk};
}

DosResult dos_delete(const char* path) {
  std::string host;
  uint16_t error = 0;
  if (!map_path(path, &host, &error)) return fail(error);
  host::EntryInfo entry;
  if (int err = host::entry_info(host, false, &entry)) return fail(dos_error_of(err));
  if (entry.directory) return fail(kDosAccessDenied);
  return result_of(host::remove_file(host));
}

DosResult dos_replace(const char* from, const char* to) {
  std::string a, b;
  uint16_t error = 0;
  if (!map_path(from, &a, &error) || !map_path(to, &b, &error)) return fail(error);
  host::EntryInfo entry;
  if (int err = host::entry_info(a, false, &entry)) return fail(dos_error_of(err));
  if (host::entry_info(b, false, &entry) == 0 && entry.directory) return fail(kDosAccessDenied);
  return result_of(host::rename_entry(a, b));
}

DosResult dos_rename(const char* from, const char* to) {
  std::string a, b;
  uint16_t error = 0;
  if (!map_path(from, &a, &error) || !map_path(to, &b, &error)) return fail(error);
  host::EntryInfo source;
  if (int err = host::entry_info(a, false, &source)) return fail(dos_error_of(err));
  // DOS refuses to replace an existing file (the same file under another case is fine).
  host::EntryInfo target;
  if (host::entry_info(b, false, &target) == 0 &&
      !(target.inode == source.inode && target.device == source.device))
    return fail(kDosAccessDenied);
  return result_of(host::rename_entry(a, b));
}

DosResult dos_file_time(uint16_t handle, uint16_t* date, uint16_t* time) {
  int fd = fd_of(handle);
  if (fd < 0) return fail(kDosInvalidHandle);
  host::LocalTime t;
  if (int err = host::file_modified_time(fd, &t)) return fail(dos_error_of(err));
  // DOS dates begin in 1980.
  if (t.year < 1980) { *date = (1 << 5) | 1; *time = 0; return DosResult{}; }
  *date = uint16_t(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  *time = uint16_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return DosResult{};
}

DosDateTime dos_now() {
  host::LocalTime t = host::local_time_now();
  return DosDateTime{unsigned(t.year), unsigned(t.month), unsigned(t.day), unsigned(t.hour),
                     unsigned(t.minute), unsigned(t.second), t.hundredths};
}

uint8_t dos_default_drive() { return g_default_drive; }

bool dos_drive_valid(uint8_t drive) { return drive == kDriveC; }

uint8_t dos_select_drive(uint8_t drive) {
  if (dos_drive_valid(drive)) g_default_drive = drive;
  return kLogicalDrives;
}

DosResult dos_current_directory(uint8_t drive, std::string* path) {
  uint8_t d = drive == 0 ? g_default_drive : uint8_t(drive - 1);
  if (!dos_drive_valid(d)) return fail(kDosInvalidDrive);
  std::string s;
  if (int err = host::current_directory(&s)) return fail(dos_error_of(err));
  while (!s.empty() && s.front() == '/') s.erase(s.begin());
  std::replace(s.begin(), s.end(), '/', '\\');
  *path = upper(s);
  return DosResult{};
}

DosResult dos_change_directory(const char* path) {
  std::string host;
  uint16_t error = 0;
  if (!map_path(path, &host, &error)) return fail(error);
  return host::change_directory(host) == 0 ? DosResult{} : fail(kDosPathNotFound);
}

DosResult dos_find_first(const char* pattern, DosSearch* search, std::string* name) {
  search->names.clear();
  search->next = 0;
  std::string p(pattern ? pattern : "");
  size_t cut = p.find_last_of("\\/");
  std::string dir_part, pat;
  if (cut != std::string::npos) {
    dir_part = p.substr(0, cut + 1);
    pat = p.substr(cut + 1);
  } else if (p.size() >= 2 && p[1] == ':') {
    dir_part = p.substr(0, 2);
    pat = p.substr(2);
  } else {
    pat = p;
  }
  std::string host_dir;
  uint16_t error = 0;
  if (dir_part.empty() || dir_part.size() == 2) {
    if (!map_path(dir_part.empty() ? "." : (dir_part + ".").c_str(), &host_dir, &error))
      return fail(error);
  } else if (!map_path(dir_part.c_str(), &host_dir, &error)) {
    return fail(error);
  }
  std::string pbase, pext;
  split_name(upper(pat), &pbase, &pext);
  if (!pat.empty() && pat.back() == '.') { pbase = upper(pat.substr(0, pat.size() - 1)); pext.clear(); }
  std::vector<std::string> files;
  if (!host::regular_files_in(host_dir, &files)) return fail(kDosPathNotFound);
  for (const std::string& n : files) {
    std::string base, ext;
    split_name(upper(n), &base, &ext);
    if (field_matches(pbase, base) && field_matches(pext, ext)) search->names.push_back(upper(n));
  }
  std::sort(search->names.begin(), search->names.end());
  return dos_find_next(search, name);
}

DosResult dos_find_next(DosSearch* search, std::string* name) {
  if (search->next >= search->names.size()) return fail(kDosNoMoreFiles);
  *name = search->names[search->next++];
  return DosResult{};
}

void dos_close_all_handles() {
  for (int& fd : g_fds)
    if (fd >= 0) { host::close_file(fd); fd = -1; }
}

}  // namespace seglisp::platform

// The emulated PC: its memory and the DOS services the kernel calls. The kernel reaches
// the machine only through pc/, and pc/ reaches Linux only through host/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/console.h"

namespace seglisp::platform {

// ---- Memory (memory.cpp) ----
constexpr size_t kMemoryBytes = 1 << 20;
constexpr uint16_t kConventionalTop = 0xA000;  // paragraph where video memory starts
// 1 MiB plus a 64 KB guard, so that any segment:offset with a 16-bit offset is in range.
// The first use powers the machine on (ROM, vectors, BIOS data area); after that the
// base is one load, for the video services that touch memory at every character.
extern uint8_t* g_memory_base;
uint8_t* memory_at_power_on();
inline uint8_t* memory() { return g_memory_base ? g_memory_base : memory_at_power_on(); }
inline uint8_t* at(uint16_t segment, uint16_t offset) {
  return memory() + (size_t(segment) << 4) + offset;
}
inline uint8_t* paragraph(uint16_t para) { return memory() + (size_t(para) << 4); }
// Fills `cells` character cells of text memory from p on with the character and the
// attribute, four cells to a store.
inline void fill_cells(uint8_t* p, size_t cells, uint8_t character, uint8_t attribute) {
  const uint64_t pair = uint64_t(attribute) << 8 | character;
  const uint64_t four = pair * 0x0001000100010001ull;
  size_t i = 0;
  for (; i + 4 <= cells; i += 4) __builtin_memcpy(p + 2 * i, &four, 8);
  for (; i < cells; ++i) {
    p[2 * i] = character;
    p[2 * i + 1] = attribute;
  }
}
// Zeroes `bytes` bytes of the memory from paragraph `para` on; the pages that nothing
// touches afterwards are never written.
void clear_memory(uint16_t para, size_t bytes);

// ---- The host asking the program to end (a termination signal) ----
// The signal's number, or 0. The kernel then closes its files as SYSTEM does and leaves;
// a console waiting for a key returns at once when the request comes.
int host_termination_request();

// ---- Keyboard through DOS (dos_keyboard.cpp) ----
// The keys the host delivered wait in the keyboard's own buffer, which never drops one.
// 06h with DL = FFh: the next key without waiting, or -1 when none is pending. An
// extended key comes as 0 and then (on the next call) its scan code.
int dos_direct_console_input();
// 07h: waits for the next key, without echo or break check; -1 at the end of input.
int dos_console_input_no_echo();
// True when a key is pending (0Bh).
bool dos_key_pending();
// Waits up to `ms` milliseconds for a key: true when one is pending, or when the input
// ended or the program is asked to end (the next read tells); on a plain stream at once.
bool dos_wait_for_key(unsigned ms);

// ---- Console line history (console_history.cpp) ----
// The lines accepted at the console in earlier runs, oldest first, from a file in the
// user's home directory; none when the history is turned off or the file is missing.
std::vector<std::string> console_history_load();
// Adds a line to the file. A file that cannot be written is ignored.
void console_history_add(const std::string& line);

// ---- Settings from the command line ----
struct Settings {
  int machine_type = 0;          // 0 = detect
  unsigned memory_kb = 640;      // usable DOS memory
  std::string command_tail;      // words after the options, joined by blanks
  bool show_banner = true;
  bool ask_machine = false;      // the ROM does not tell the machine: the loader asks
  std::string printer;           // file that printer output is added to, or "|command"
  // --batch: an error ends the program with status 1, its break header on standard
  // error, instead of a break loop that would read the following input as keys.
  bool batch = false;
  // --script FILE: batch, and the program ends once the named files are loaded.
  bool script = false;
  bool png_at_exit = false;      // --png: a picture of the screen when the program ends
  bool history = true;           // keep console lines across runs (~/.seglisp_history)
  // The host folder that the root of drive C: names; empty for the host's root. A
  // confined root also refuses ".." and the running of programs (the fuzz targets).
  std::string file_root;
};
Settings& settings();


// ---- DOS files, directories, date and time (dos_files.cpp) ----
// DOS names map to host files: drive C: is the host root, the default directory is the
// host's current directory, names are found case-insensitively, new files get the name
// as DOS gives it. Every service returns a status with a DOS error code and never throws.
enum DosError : uint16_t {
  kDosOk = 0, kDosFileNotFound = 2, kDosPathNotFound = 3, kDosTooManyHandles = 4,
  kDosAccessDenied = 5, kDosInvalidHandle = 6, kDosInvalidDrive = 15, kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
};
struct DosResult {
  uint32_t value = 0;  // handle, byte count or position
  uint16_t error = kDosOk;
  bool ok() const { return error == kDosOk; }
};
enum class DosAccess : uint8_t { read = 0, write = 1, read_write = 2 };
DosResult dos_open(const char* path, DosAccess access);      // 3Dh
DosResult dos_create(const char* path);                      // 3Ch (truncates)
DosResult dos_close(uint16_t handle);                        // 3Eh
DosResult dos_read(uint16_t handle, uint8_t* buf, uint16_t n);         // 3Fh
DosResult dos_write(uint16_t handle, const uint8_t* buf, uint16_t n);  // 40h; n = 0 truncates
DosResult dos_seek(uint16_t handle, int32_t offset, int whence);       // 42h; whence 0/1/2 (0: unsigned)
DosResult dos_delete(const char* path);                      // 41h
DosResult dos_rename(const char* from, const char* to);      // 56h (fails if `to` exists)
// The host's rename: `from` takes the place of `to` in one step (a file written whole
// under a temporary name replaces the old one; no state in between loses both).
DosResult dos_replace(const char* from, const char* to);
// 5700h: the DOS date and time words of an open file.
DosResult dos_file_time(uint16_t handle, uint16_t* date, uint16_t* time);
struct DosDateTime {
  unsigned year, month, day, hour, minute, second, hundredths;
};
DosDateTime dos_now();                                        // 2Ah and 2Ch
uint8_t dos_default_drive();                                  // 19h: 0 = A
uint8_t dos_select_drive(uint8_t drive);                      // 0Eh: number of drives
bool dos_drive_valid(uint8_t drive);
DosResult dos_current_directory(uint8_t drive, std::string* path);  // 47h; drive 0 = default
DosResult dos_change_directory(const char* path);             // 3Bh
// 4Eh / 4Fh for normal files. The search state stands for the transfer area.
struct DosSearch {
  std::vector<std::string> names;
  size_t next = 0;
};
DosResult dos_find_first(const char* pattern, DosSearch* search, std::string* name);
DosResult dos_find_next(DosSearch* search, std::string* name);
// The host path a DOS path names (for the services above and for program execution).
std::string host_path(const char* dos_path);
// Closes every handle opened through these services (end of the program, RESTART).
void dos_close_all_handles();

// ---- Programs and the environment (dos_exec.cpp) ----
// 4B00h: runs a host program with its arguments; the exit status, or an error when it
// could not be run. Console output is flushed first.
DosResult dos_execute(const std::string& program, const std::vector<std::string>& args);
// The host environment as DOS environment strings (NAME=value), COMSPEC added when the
// host has none.
std::vector<std::string> dos_environment_strings();

}  // namespace seglisp::platform

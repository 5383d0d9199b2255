// File names, the file records in the kernel segment and byte access through their block
// buffers.
//
// Records lie back to back from the end of the ALLOCATE area (system word 0x30) up to the
// top of the file-record area (word 0x36). Each buffers one aligned 256-byte block of its
// file; a modified block is written back before another block is read, when the file is
// closed, and before the length of the file is taken from the host. Only the bytes up to
// the file length are ever written back, so a buffer's tail past the end of the file is
// never seen.
#include <cstring>

#include "io/console.h"
#include "io/files_internal.h"
#include "memory/core/throw.h"
#include "memory/core/kernel_symbols.h"
#include "memory/held_record.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/pc.h"

namespace seglisp {

using platform::DosAccess;

// ---- File names ----

namespace {
bool is_white(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
uint8_t upcase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }
}  // namespace

bool parse_file_name(const uint8_t* s, size_t len, char default_drive, ParsedName* out) {
  *out = ParsedName{};
  size_t i = 0;
  while (i < len && is_white(s[i])) ++i;
  if (i == len || len - i >= 100) return false;
  std::string r;
  if (len - i >= 2 && s[i + 1] == ':') {
    r += char(upcase(s[i]));
    r += ':';
    i += 2;
  } else {
    r += default_drive;
    r += ':';
  }
  while (i < len && s[i] == '.') r += char(s[i++]);
  while (i < len && !is_white(s[i]) && s[i] != '.') r += char(upcase(s[i++]));
  if (i < len && s[i] == '.') {
    r += '.';
    ++i;
    out->extension_given = true;
    out->extension_at = unsigned(r.size());
    for (int k = 0; k < 3 && i < len && !is_white(s[i]); ++k) r += char(upcase(s[i++]));
    while (i < len && !is_white(s[i])) ++i;  // the rest of a long extension is ignored
  } else {
    r += '.';
    out->extension_at = unsigned(r.size());
  }
  if (r.size() + 4 > kNameBufferBytes) return false;
  // The host takes a name as far as its first NUL: a name holding one would name
  // another file.
  if (r.find('\0') != std::string::npos) return false;
  std::memcpy(out->text, r.data(), r.size());
  out->length = unsigned(r.size());
  out->consumed = unsigned(i);
  return true;
}

bool parse_name_arg(Ptr name, ParsedName* out) {
  if (!is_symbol(name)) return false;
  char drive = char('A' + platform::dos_default_drive());
  return parse_file_name(pname_bytes(name), pname_length(name), drive, out);
}

bool is_file_name(Ptr name) {
  ParsedName p;
  return parse_name_arg(name, &p);
}

bool set_extension(ParsedName* name, const char* ext) {
  size_t n = std::strlen(ext);
  if (name->extension_at + n + 4 > kNameBufferBytes) return false;
  std::memset(name->text + name->extension_at, 0, kNameBufferBytes - name->extension_at);
  std::memcpy(name->text + name->extension_at, ext, n);
  name->length = unsigned(name->extension_at + n);
  name->extension_given = true;
  return true;
}

Ptr name_symbol(const char* parsed) {
  std::string_view v(parsed);
  if (!v.empty() && v.back() == '.') v.remove_suffix(1);
  return intern(v);
}

// ---- Records ----

uint8_t* record_bytes(uint16_t record) { return g_seg.kernel + record; }
uint16_t record_word(uint16_t record, uint16_t field) { return load16(record_bytes(record) + field); }
void set_record_word(uint16_t record, uint16_t field, uint16_t v) {
  store16(record_bytes(record) + field, v);
}
uint32_t record_dword(uint16_t record, uint16_t field) {
  return uint32_t(record_word(record, field)) | uint32_t(record_word(record, uint16_t(field + 2))) << 16;
}
void set_record_dword(uint16_t record, uint16_t field, uint32_t v) {
  set_record_word(record, field, uint16_t(v));
  set_record_word(record, uint16_t(field + 2), uint16_t(v >> 16));
}

uint16_t first_record() { return sysvar(sv::ALLOCATE_END); }
uint16_t records_end() { return sysvar(sv::FILE_AREA_TOP); }

uint16_t find_record(const char* parsed) {
  for (long r = long(records_end()) - frec::SIZE; r >= long(first_record()); r -= frec::SIZE)
    if (std::strncmp(reinterpret_cast<const char*>(record_bytes(uint16_t(r))), parsed,
                     kNameBufferBytes) == 0)
      return uint16_t(r);
  return 0;
}

uint16_t find_input_record(Ptr name) {
  ParsedName p;
  if (!parse_name_arg(name, &p)) return 0;
  uint16_t r = find_record(p.text);
  return r && record_byte(r, frec::INPUT) ? r : 0;
}

uint16_t find_output_record(Ptr name) {
  ParsedName p;
  if (!parse_name_arg(name, &p)) return 0;
  uint16_t r = find_record(p.text);
  return r && record_byte(r, frec::OUTPUT) ? r : 0;
}

Ptr record_name_symbol(uint16_t record) {
  char name[kNameBufferBytes + 1] = {};
  std::memcpy(name, record_bytes(record), kNameBufferBytes);
  return name_symbol(name);
}

namespace {

// Room for one more record: the kernel segment ends where the string space begins.
bool reserve_record_space() {
  unsigned kernel_end = unsigned(sysvar(sv::STRING_PARA) - kernel_paragraph()) * 16;
  unsigned top = records_end();
  if (top + frec::SIZE <= kernel_end && top + frec::SIZE <= 0x10000) {
    set_sysvar(sv::FILE_AREA_TOP, uint16_t(top + frec::SIZE));
    return true;
  }
  return grow_kernel(frec::SIZE, 0);
}

uint16_t record_handle(uint16_t r) { return record_word(r, frec::HANDLE); }
uint32_t buffered_block(uint16_t r) {
  return uint32_t(record_byte(r, frec::BLOCK_LO)) | uint32_t(record_word(r, frec::BLOCK_HI)) << 8;
}
bool has_block(uint16_t r) { return record_word(r, frec::BLOCK_HI) != 0xFFFF; }
void set_buffered_block(uint16_t r, uint32_t block) {
  set_record_byte(r, frec::BLOCK_LO, uint8_t(block));
  set_record_word(r, frec::BLOCK_HI, uint16_t(block >> 8));
}
void forget_block(uint16_t r) {
  set_record_byte(r, frec::BLOCK_LO, 0);
  set_record_word(r, frec::BLOCK_HI, 0xFFFF);
  set_record_byte(r, frec::MODIFIED, 0);
}

// Bytes of `block` that lie inside a file of this length.
uint16_t block_bytes(uint32_t block, uint32_t length) {
  uint64_t start = uint64_t(block) << 8;
  if (start >= length) return 0;
  return uint16_t(length - start >= 256 ? 256 : length - start);
}

bool load_block(uint16_t r, uint32_t block) {
  if (has_block(r) && buffered_block(r) == block) return true;
  if (!flush_record(r)) return false;
  uint16_t n = block_bytes(block, record_dword(r, frec::LENGTH));
  uint8_t buf[256] = {};
  if (n) {
    if (!platform::dos_seek(record_handle(r), int32_t(block << 8), 0).ok()) return false;
    platform::DosResult got = platform::dos_read(record_handle(r), buf, n);
    if (!got.ok()) return false;
  }
  std::memcpy(record_bytes(r) + frec::BUFFER, buf, 256);
  set_buffered_block(r, block);
  set_record_byte(r, frec::MODIFIED, 0);
  return true;
}

}  // namespace

uint16_t make_record(const char* parsed, uint16_t handle) {
  if (!reserve_record_space()) return 0;
  uint16_t r = uint16_t(records_end() - frec::SIZE);
  uint8_t* p = record_bytes(r);
  std::memset(p, 0, frec::SIZE);
  std::strncpy(reinterpret_cast<char*>(p), parsed, kNameBufferBytes - 1);
  set_record_word(r, frec::HANDLE, handle);
  forget_block(r);
  platform::DosResult end = platform::dos_seek(handle, 0, 2);
  set_record_dword(r, frec::LENGTH, end.ok() ? end.value : 0);
  set_record_word(r, frec::FLAG, NIL);
  return r;
}

void remove_record(uint16_t record) {
  uint16_t top = records_end();
  std::memmove(record_bytes(record), record_bytes(uint16_t(record + frec::SIZE)),
               size_t(top - record - frec::SIZE));
  set_sysvar(sv::FILE_AREA_TOP, uint16_t(top - frec::SIZE));
  move_record_references(uint16_t(record + frec::SIZE), -int(frec::SIZE), record);
}

bool flush_record(uint16_t r) {
  if (!has_block(r) || !record_byte(r, frec::MODIFIED)) return true;
  uint32_t block = buffered_block(r);
  uint16_t n = block_bytes(block, record_dword(r, frec::LENGTH));
  if (n) {
    if (!platform::dos_seek(record_handle(r), int32_t(block << 8), 0).ok()) return false;
    platform::DosResult put = platform::dos_write(record_handle(r), record_bytes(r) + frec::BUFFER, n);
    if (!put.ok() || put.value != n) return false;
  }
  set_record_byte(r, frec::MODIFIED, 0);
  return true;
}

int read_file_byte(uint16_t r) {
  uint32_t pos = record_dword(r, frec::READ_POS);
  if (pos >= record_dword(r, frec::LENGTH)) return -1;
  if (!load_block(r, pos >> 8)) return -1;
  set_record_dword(r, frec::READ_POS, pos + 1);
  return record_bytes(r)[frec::BUFFER + (pos & 0xFF)];
}

namespace {
bool put_at_write_position(uint16_t r, uint8_t b) {
  uint32_t pos = record_dword(r, frec::WRITE_POS);
  if (!load_block(r, pos >> 8)) return false;
  record_bytes(r)[frec::BUFFER + (pos & 0xFF)] = b;
  set_record_byte(r, frec::MODIFIED, 1);
  set_record_dword(r, frec::WRITE_POS, pos + 1);
  if (pos + 1 > record_dword(r, frec::LENGTH)) set_record_dword(r, frec::LENGTH, pos + 1);
  return true;
}
}  // namespace

bool write_file_byte(uint16_t r, uint8_t b) {
  uint32_t target = record_dword(r, frec::WRITE_POS);
  uint32_t length = record_dword(r, frec::LENGTH);
  if (target > length) {
    // A gap after the end of the file is filled with end-of-file bytes. A gap can be
    // gigabytes long: the keyboard is looked at every 64 KB, and ESC stops the fill
    // ("Console Interrupt") with the file as far as it was filled.
    set_record_dword(r, frec::WRITE_POS, length);
    while (record_dword(r, frec::WRITE_POS) < target) {
      if (!put_at_write_position(r, 0x1A)) {
        set_record_dword(r, frec::WRITE_POS, target);
        return false;
      }
      if ((record_dword(r, frec::WRITE_POS) & 0xFFFF) == 0) {
        console_poll_keyboard();
        if (sysbyte(sv::CONSOLE_BREAK_REQ)) {
          set_sysbyte(sv::CONSOLE_BREAK_REQ, 0);
          error_throw(ERR_CONSOLE_INTERRUPT);
        }
      }
    }
  }
  return put_at_write_position(r, b);
}

// ---- Closing ----

void temporary_file_name(const char* parsed, unsigned variant, char* out) {
  std::memcpy(out, parsed, kNameBufferBytes);
  char* dot = std::strrchr(out, '.');
  if (!dot) return;
  char* ext = dot + 1;
  if (ext[0] == 0) ext[1] = 0;
  ext[0] = '$';
  if (variant) {
    if (ext[1] == 0) ext[2] = 0;
    ext[1] = char('0' + variant % 10);
  }
}

namespace {

// The temporary name of an output record (its variant is kept in a reserved byte).
void temporary_name(uint16_t r, char* out) {
  char name[kNameBufferBytes + 1] = {};
  std::memcpy(name, record_bytes(r), kNameBufferBytes);
  temporary_file_name(name, record_byte(r, frec::TEMP_VARIANT), out);
}

// Another output open through the temporary-file scheme already uses this name.
bool temporary_in_use(const char* temp) {
  for (uint16_t r = first_record(); r < records_end(); r = uint16_t(r + frec::SIZE)) {
    if (!record_byte(r, frec::OUTPUT) || record_word(r, frec::FLAG) != NIL) continue;
    char other[kNameBufferBytes + 4] = {};
    temporary_name(r, other);
    if (std::strcmp(other, temp) == 0) return true;
  }
  return false;
}

void backup_name(const char* parsed, char* out) {
  std::memcpy(out, parsed, kNameBufferBytes);
  char* dot = std::strrchr(out, '.');
  if (dot) std::strcpy(dot + 1, "BAK");
}

void deselect(uint16_t which, Ptr variable, uint16_t record) {
  if (sysvar(which) == record) {
    set_sysvar(which, 0);
    set_value(variable, NIL);
  }
}

}  // namespace

uint16_t open_output_record(const char* parsed, bool in_place) {
  if (uint16_t old = find_record(parsed); old && record_byte(old, frec::OUTPUT)) {
    if (close_output(old) == CloseResult::disk_full) error_throw(ERR_DISK_FULL);
  }
  uint16_t r = find_record(parsed);
  if (r) {
    // Open for input: written in the same file, which needs write access.
    in_place = true;
    platform::DosResult h = platform::dos_open(parsed, platform::DosAccess::read_write);
    if (!h.ok()) return 0;
    platform::dos_close(record_word(r, frec::HANDLE));
    set_record_word(r, frec::HANDLE, uint16_t(h.value));
    set_record_word(r, frec::BLOCK_HI, 0xFFFF);
    set_record_byte(r, frec::MODIFIED, 0);
  } else {
    platform::DosResult h;
    unsigned variant = 0;
    if (!in_place) {
      // Written to the temporary file, which close_output renames; the backup it will
      // make goes first. A temporary name that another open output uses already (FOO.A
      // and FOO.B both give FOO.$) is not shared: the next variant is taken.
      char temp[kNameBufferBytes + 4] = {};
      temporary_file_name(parsed, 0, temp);
      while (temporary_in_use(temp) && variant < 9) temporary_file_name(parsed, ++variant, temp);
      if (temporary_in_use(temp)) return 0;
      h = platform::dos_open(temp, platform::DosAccess::read_write);
      if (h.error == platform::kDosFileNotFound) {
        char backup[kNameBufferBytes + 4] = {};
        backup_name(parsed, backup);
        platform::dos_delete(backup);
        h = platform::dos_create(temp);
      }
    } else {
      h = platform::dos_open(parsed, platform::DosAccess::read_write);
      if (h.error == platform::kDosFileNotFound) h = platform::dos_create(parsed);
    }
    if (!h.ok()) return 0;
    r = make_record(parsed, uint16_t(h.value));
    if (!r) { platform::dos_close(uint16_t(h.value)); return 0; }
    set_record_byte(r, frec::TEMP_VARIANT, uint8_t(variant));
  }
  // The stored flag decides the closing: NIL renames through the temporary file.
  set_record_word(r, frec::FLAG, in_place ? T : NIL);
  set_record_byte(r, frec::OUTPUT, 0xFF);
  set_record_dword(r, frec::WRITE_POS, 0);
  set_record_word(r, frec::LINE_LENGTH, frec::kDefaultLineLength);
  set_record_word(r, frec::OUT_COL, 0);
  set_record_word(r, frec::PENDING, 0);
  return r;
}

void close_input(uint16_t r) {
  set_record_byte(r, frec::INPUT, 0);
  deselect(sv::CUR_INPUT, sym::INPUT_FILE, r);
  if (!record_byte(r, frec::OUTPUT)) {
    platform::dos_close(record_handle(r));
    remove_record(r);
  }
}

CloseResult close_output(uint16_t r, bool abandon) {
  bool ok = !abandon && flush_record(r);
  bool renamed = true;
  uint16_t h = record_handle(r);
  if (ok) {
    ok = platform::dos_seek(h, int32_t(record_dword(r, frec::WRITE_POS)), 0).ok() &&
         platform::dos_write(h, nullptr, 0).ok();
  }
  platform::dos_close(h);
  char name[kNameBufferBytes + 1] = {};
  std::memcpy(name, record_bytes(r), kNameBufferBytes);
  bool still_input = record_byte(r, frec::INPUT);
  if (record_word(r, frec::FLAG) == NIL) {
    char temp[kNameBufferBytes + 4] = {}, backup[kNameBufferBytes + 4] = {};
    temporary_name(r, temp);
    backup_name(name, backup);
    if (!ok || record_dword(r, frec::WRITE_POS) == 0) {
      // Nothing (or not everything) was written: the old file stays as it was.
      platform::dos_delete(temp);
    } else {
      // The old file becomes the backup only if the temporary one then takes its name;
      // when that fails (the temporary file vanished) the old file gets its name back.
      bool backed_up = platform::dos_rename(name, backup).ok();
      renamed = platform::dos_rename(temp, name).ok();
      if (!renamed && backed_up) platform::dos_rename(backup, name);
    }
  }
  set_record_byte(r, frec::OUTPUT, 0);
  deselect(sv::CUR_OUTPUT, sym::OUTPUT_FILE, r);
  if (still_input) {
    platform::DosResult h2 = platform::dos_open(name, DosAccess::read_write);
    if (h2.error == platform::kDosAccessDenied) h2 = platform::dos_open(name, DosAccess::read);
    if (h2.ok()) {
      set_record_word(r, frec::HANDLE, uint16_t(h2.value));
      platform::DosResult end = platform::dos_seek(uint16_t(h2.value), 0, 2);
      set_record_dword(r, frec::LENGTH, end.ok() ? end.value : 0);
      forget_block(r);
      return !ok ? CloseResult::disk_full : CloseResult::closed;
    }
    // The file cannot be opened again: its input side ends too.
    set_record_byte(r, frec::INPUT, 0);
    deselect(sv::CUR_INPUT, sym::INPUT_FILE, r);
  }
  remove_record(r);
  if (!ok) return CloseResult::disk_full;
  return renamed ? CloseResult::closed : CloseResult::not_renamed;
}

void close_all_files() {
  while (records_end() > first_record()) {
    uint16_t r = first_record();
    if (record_byte(r, frec::OUTPUT)) {
      close_output(r);
    } else if (record_byte(r, frec::INPUT)) {
      close_input(r);
    } else {
      platform::dos_close(record_handle(r));
      remove_record(r);
    }
    // close_output may keep a record that is still open for input.
    if (records_end() > first_record() && first_record() == r && record_byte(r, frec::INPUT) &&
        !record_byte(r, frec::OUTPUT))
      close_input(r);
  }
  set_sysvar(sv::CUR_INPUT, 0);
  set_sysvar(sv::CUR_OUTPUT, 0);
  if (sym::INPUT_FILE) set_value(sym::INPUT_FILE, NIL);
  if (sym::OUTPUT_FILE) set_value(sym::OUTPUT_FILE, NIL);
}

}  // namespace seglisp

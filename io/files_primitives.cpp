// The file primitives: opening, selecting and closing files, positions, line length,
// names on the disk, dates, drives, directories and the clock.
//
// Every primitive returns NIL when its name argument is not a symbol or does not parse,
// and when DOS refuses; only a write that the disk cannot hold throws ("Disk Full").

#include "io/files_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/primitive.h"
#include "memory/core/throw.h"
#include "memory/memory.h"
#include "numbers/number.h"
#include "pc/pc.h"

namespace seglisp {

using platform::DosAccess;
using platform::DosResult;

namespace {

Ptr truth(bool b) { return b ? T : NIL; }

// A file position argument: an integer 0 .. 2^32 - 1.
bool position_arg(Ptr p, uint32_t* out) {
  // The output is written only on success. The position primitives take false as a request to
  // report the position, so -1, NIL or a name as argument reads the position and changes nothing.
  if (!is_integer(p)) return false;
  std::optional<int64_t> v = int_value(p);
  if (!v || *v < 0 || *v > int64_t(0xFFFFFFFF)) return false;
  *out = uint32_t(*v);
  return true;
}

// Makes an already open record current. The system word and the variable have to change together:
// reading_record and writing_record ignore the selection while the variable is NIL.
void select(uint16_t which, Ptr variable, uint16_t record) {
  set_sysvar(which, record);
  Ptr name = record_name_symbol(record);
  set_value(variable, name);
}

// Opens for input with read/write access, falling back to read-only when DOS denies it.
DosResult open_for_reading(const char* name) {
  // Only an access-denied error leads to the second try; a file that does not exist comes back
  // with its first error.
  DosResult h = platform::dos_open(name, DosAccess::read_write);
  if (h.error == platform::kDosAccessDenied) h = platform::dos_open(name, DosAccess::read);
  return h;
}

// NIL stands for the selected record, which is 0 while the console is selected, so callers must
// test for 0. The selection word is used even while *INPUT-FILE* or *OUTPUT-FILE* is bound to NIL.
uint16_t record_or_current(Ptr name, bool output) {
  if (name == NIL) return output ? current_output_record() : current_input_record();
  return output ? find_output_record(name) : find_input_record(name);
}

// Walks from the last record down and puts each name in front, so the list comes out in record
// order: records A, B give (A B). The offset is a signed long because stepping below the first
// record could wrap a uint16_t and the loop would not end.
Ptr file_list(uint16_t flag_field) {
  Protect list(NIL);
  for (long r = long(records_end()) - frec::SIZE; r >= long(first_record()); r -= frec::SIZE) {
    if (!record_byte(uint16_t(r), flag_field)) continue;
    // The name symbol is made in a statement of its own because this allocates; the protected list
    // is read again only afterwards.
    Ptr name = record_name_symbol(uint16_t(r));
    list.set(0, cons(name, list[0]));
  }
  return list[0];
}

// Conses from the seconds back to the year, which leaves the year at the head.
Ptr date_list(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
  const unsigned parts[6] = {y, mo, d, h, mi, s};
  Protect list(NIL);
  for (int i = 5; i >= 0; --i) {
    Ptr n = make_int(parts[i]);
    list.set(0, cons(n, list[0]));
  }
  return list[0];
}

// A drive argument: a symbol whose first character is a letter; -1 otherwise.
int drive_arg(Ptr p) {
  // NIL is itself a symbol and would otherwise pass as drive N. Only the first character counts,
  // so BACKUP gives 1, the number of drive B.
  if (!is_symbol(p) || p == NIL || pname_length(p) == 0) return -1;
  uint8_t c = pname_bytes(p)[0];
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

}  // namespace

// A record that exists already is reused, whichever direction it is open for, and only rewound. If
// it is an output going to a temporary file, input reads through that same handle and buffer and
// sees what has been written so far.
uint16_t open_input_record(const char* parsed) {
  uint16_t r = find_record(parsed);
  if (!r) {
    DosResult h = open_for_reading(parsed);
    if (!h.ok()) return 0;
    r = make_record(parsed, uint16_t(h.value));
    // No record owns the handle yet, so it must be closed here or it would stay open.
    if (!r) { platform::dos_close(uint16_t(h.value)); return 0; }
  }
  set_record_byte(r, frec::INPUT, 0xFF);
  set_record_dword(r, frec::READ_POS, 0);
  // A character given back before the rewind would otherwise be delivered ahead of byte 0.
  set_record_byte(r, frec::UNREAD, 0);
  set_record_word(r, frec::IN_COL, 0);
  set_record_word(r, frec::IN_COL_PREV, 0);
  return r;
}

Ptr prim_open_input_file(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  uint16_t r = open_input_record(p.text);
  if (!r) return NIL;
  select(sv::CUR_INPUT, sym::INPUT_FILE, r);
  return value(sym::INPUT_FILE);
}

Ptr prim_close_input_file(Args a) {
  uint16_t r = record_or_current(a[0], false);
  if (!r || !record_byte(r, frec::INPUT)) return NIL;
  close_input(r);
  return T;
}

Ptr prim_input_file(Args a) {
  if (a[0] == NIL) {
    uint16_t r = current_input_record();
    return r ? record_name_symbol(r) : NIL;
  }
  // A name selects a file that is already open for input; nothing is opened, and the read position
  // stays where it was.
  uint16_t r = find_input_record(a[0]);
  if (!r) return NIL;
  select(sv::CUR_INPUT, sym::INPUT_FILE, r);
  return value(sym::INPUT_FILE);
}

Ptr prim_input_file_p(Args a) { return truth(find_input_record(a[0]) != 0); }
Ptr prim_input_files(Args) { return file_list(frec::INPUT); }

Ptr prim_open_output_file(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  // Any second argument but NIL asks for writing in place. An output already open on this name is
  // closed first, which can throw "Disk Full" from inside this call.
  uint16_t r = open_output_record(p.text, a[1] != NIL);
  if (!r) return NIL;
  select(sv::CUR_OUTPUT, sym::OUTPUT_FILE, r);
  return value(sym::OUTPUT_FILE);
}

Ptr prim_close_output_file(Args a) {
  uint16_t r = record_or_current(a[0], true);
  if (!r || !record_byte(r, frec::OUTPUT)) return NIL;
  // The output side is closed whatever the result, so the throw below leaves no half-closed record
  // behind.
  switch (close_output(r)) {
    case CloseResult::closed: return T;
    case CloseResult::not_renamed: return NIL;
    case CloseResult::disk_full: error_throw(ERR_DISK_FULL);
  }
  return NIL;
}

Ptr prim_output_file(Args a) {
  if (a[0] == NIL) {
    uint16_t r = current_output_record();
    return r ? record_name_symbol(r) : NIL;
  }
  uint16_t r = find_output_record(a[0]);
  if (!r) return NIL;
  select(sv::CUR_OUTPUT, sym::OUTPUT_FILE, r);
  return value(sym::OUTPUT_FILE);
}

Ptr prim_output_file_p(Args a) { return truth(find_output_record(a[0]) != 0); }
Ptr prim_output_files(Args) { return file_list(frec::OUTPUT); }

Ptr prim_file_read_position(Args a) {
  uint16_t r = record_or_current(a[1], false);
  if (!r) return NIL;
  uint32_t pos;
  if (position_arg(a[0], &pos)) {
    set_record_dword(r, frec::READ_POS, pos);
    // A character given back belongs to the old position and must not be delivered at the new one.
    set_record_byte(r, frec::UNREAD, 0);
    return T;
  }
  uint32_t at = record_dword(r, frec::READ_POS);
  // A character given back has already moved the read position past itself: at 10 with the flag
  // set, the answer is 9. The test of at keeps 0 from wrapping to 2^32 - 1.
  if (record_byte(r, frec::UNREAD) && at) --at;
  return make_int(at);
}

Ptr prim_file_write_position(Args a) {
  uint16_t r = record_or_current(a[1], true);
  if (!r) return NIL;
  uint32_t pos;
  if (position_arg(a[0], &pos)) {
    // The position also decides where the file ends: close_output seeks here and writes zero
    // bytes, which sets the length in DOS. Closing at 100 cuts a 500-byte file to 100 bytes;
    // closing at 0 under the temporary-file scheme drops the new version and keeps the old. A
    // position past the end is only stored; the next write_file_byte fills the gap.
    set_record_dword(r, frec::WRITE_POS, pos);
    return T;
  }
  return make_int(record_dword(r, frec::WRITE_POS));
}

Ptr prim_file_line_length(Args a) {
  uint16_t r = record_or_current(a[1], true);
  if (!r) return NIL;
  // Zero is refused with NIL and 1 to 65535 is stored. Anything else, such as NIL or a negative
  // number, reports the present length.
  if (is_small_int(a[0]) && !is_negative_number(a[0])) {
    std::optional<int64_t> n = int_value(a[0]);
    if (n && *n == 0) return NIL;
    if (n && *n <= 0xFFFF) {
      set_record_word(r, frec::LINE_LENGTH, uint16_t(*n));
      return T;
    }
  }
  return make_int(record_word(r, frec::LINE_LENGTH));
}

Ptr prim_file_length(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  // Only open files have a length here; a closed one gives NIL even if it is on the disk. Bytes
  // still waiting in the block buffer are counted, since each write past the end raises the
  // record's length at once.
  uint16_t r = find_record(p.text);
  return r ? make_int(record_dword(r, frec::LENGTH)) : NIL;
}

Ptr prim_rename_file(Args a) {
  ParsedName from, to;
  if (!parse_name_arg(a[0], &from) || !parse_name_arg(a[1], &to)) return NIL;
  return truth(platform::dos_rename(from.text, to.text).ok());
}

Ptr prim_delete_file(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  return truth(platform::dos_delete(p.text).ok());
}

Ptr prim_probe_file(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  // The test is whether DOS opens the file for reading, so an existing file that it refuses to
  // open gives NIL too.
  DosResult h = platform::dos_open(p.text, DosAccess::read);
  if (!h.ok()) return NIL;
  platform::dos_close(uint16_t(h.value));
  return T;
}

Ptr prim_file_date(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  DosResult h = platform::dos_open(p.text, DosAccess::read);
  if (!h.ok()) return NIL;
  uint16_t date = 0, time = 0;
  DosResult t = platform::dos_file_time(uint16_t(h.value), &date, &time);
  // Closed before the result is looked at, so a failure does not leave the handle open.
  platform::dos_close(uint16_t(h.value));
  if (!t.ok()) return NIL;
  // DOS packs the year since 1980, month and day into 7, 4 and 5 bits, and hour, minute and
  // two-second units into 5, 6 and 5. A time word of 0x63CA gives 12, 30 and 10 * 2 = 20 seconds.
  return date_list(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F, time >> 11,
                   (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

Ptr prim_get_decoded_time(Args) {
  platform::DosDateTime t = platform::dos_now();
  return date_list(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

Ptr prim_default_drive(Args a) {
  if (a[0] == NIL) {
    char letter = char('A' + platform::dos_default_drive());
    return intern(std::string_view(&letter, 1));
  }
  int d = drive_arg(a[0]);
  if (d < 0 || !platform::dos_drive_valid(uint8_t(d))) return NIL;
  uint8_t count = platform::dos_select_drive(uint8_t(d));
  return d < count ? make_int(count) : NIL;
}

Ptr prim_default_path(Args a) {
  int d = a[0] == NIL ? -1 : drive_arg(a[0]);
  // An argument that names no drive is rejected here, because -1 means the default drive below.
  if (a[0] != NIL && d < 0) return NIL;
  if (a[1] == NIL) {
    std::string path;
    // This call counts drives from 1 for A, with 0 for the default drive, while drive_arg counts
    // from 0: B is 1 there and 2 here.
    if (!platform::dos_current_directory(uint8_t(d < 0 ? 0 : d + 1), &path).ok()) return NIL;
    return intern(path);
  }
  if (!is_symbol(a[1])) return NIL;
  std::string path(reinterpret_cast<const char*>(pname_bytes(a[1])), pname_length(a[1]));
  if (path.size() > 100) path.resize(100);
  if (path.find('\0') != std::string::npos) return NIL;  // would name another folder
  // With a drive the path starts at its root, so B and LISP give B:\LISP. Without one it is passed
  // on as given and may be relative.
  if (d >= 0) path = std::string(1, char('A' + d)) + ":\\" + path;
  return truth(platform::dos_change_directory(path.c_str()).ok());
}

Ptr prim_directory(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  platform::DosSearch search;
  std::string name;
  Protect list(NIL);
  // Wildcards pass through parse_file_name unchanged, so *.LSP works as a pattern. Names are put
  // in front as they are found, so the list runs in the reverse of the search order; no match
  // gives NIL.
  for (DosResult r = platform::dos_find_first(p.text, &search, &name); r.ok();
       r = platform::dos_find_next(&search, &name)) {
    Ptr n = intern(name);
    list.set(0, cons(n, list[0]));
  }
  return list[0];
}

namespace {
constexpr Primitive kFileTable[] = {
    {"OPEN-INPUT-FILE", prim_open_input_file},
    {"CLOSE-INPUT-FILE", prim_close_input_file},
    {"INPUT-FILE", prim_input_file},
    {"INPUT-FILE-P", prim_input_file_p},
    {"INPUT-FILES", prim_input_files},
    {"OPEN-OUTPUT-FILE", prim_open_output_file},
    {"CLOSE-OUTPUT-FILE", prim_close_output_file},
    {"OUTPUT-FILE", prim_output_file},
    {"OUTPUT-FILE-P", prim_output_file_p},
    {"OUTPUT-FILES", prim_output_files},
    {"FILE-READ-POSITION", prim_file_read_position},
    {"FILE-WRITE-POSITION", prim_file_write_position},
    {"FILE-LINE-LENGTH", prim_file_line_length},
    {"FILE-LENGTH", prim_file_length},
    {"RENAME-FILE", prim_rename_file},
    {"DELETE-FILE", prim_delete_file},
    {"PROBE-FILE", prim_probe_file},
    {"FILE-DATE", prim_file_date},
    {"DEFAULT-DRIVE", prim_default_drive},
    {"DEFAULT-PATH", prim_default_path},
    {"DIRECTORY", prim_directory},
    {"GET-DECODED-TIME", prim_get_decoded_time},
};
}  // namespace

const std::span<const Primitive> kFilePrimitives = kFileTable;

}  // namespace seglisp

// File names and file records, shared by the files of io/ that open, read, write and
// close files (and by their unit tests).
#pragma once
#include <cstdint>
#include <string>

#include "io/files.h"

namespace seglisp {

// ---- File names ----
constexpr unsigned kNameBufferBytes = 80;
struct ParsedName {
  char text[kNameBufferBytes] = {};  // zero-terminated, followed by three more zeros
  unsigned length = 0;               // characters before the terminator
  unsigned extension_at = 0;         // index after the last '.'
  bool extension_given = false;
  unsigned consumed = 0;             // characters of the source text the parse used
};
// Parses a DOS file name from text (the rules of the name buffer); false when rejected.
bool parse_file_name(const uint8_t* bytes, size_t len, char default_drive, ParsedName* out);
// Parses the print name of a symbol; false for a non-symbol or a rejected name.
bool parse_name_arg(Ptr name, ParsedName* out);
// Replaces (or adds) the extension; false when the result would not fit.
bool set_extension(ParsedName* name, const char* ext);
// The name symbol for a parsed name: a final '.' is dropped. Allocates.
Ptr name_symbol(const char* parsed);

// ---- File records (kernel-segment offsets) ----
namespace frec {
constexpr uint16_t SIZE = 0x180, NAME = 0x00, INPUT = 0x50, OUTPUT = 0x51, HANDLE = 0x52,
                   FLAG = 0x54, UNREAD = 0x56, LAST = 0x57, PENDING = 0x58, IN_COL = 0x5A,
                   IN_COL_PREV = 0x5C, OUT_COL = 0x5E, LINE_LENGTH = 0x60, MODIFIED = 0x62,
                   BLOCK_LO = 0x63, BLOCK_HI = 0x64, READ_POS = 0x66, WRITE_POS = 0x6A,
                   LENGTH = 0x6E, BUFFER = 0x72, TEMP_VARIANT = 0x172;
constexpr uint16_t kDefaultLineLength = 79;
}  // namespace frec

// The temporary file an output goes to before it replaces the file: the first extension
// character becomes '$' (FOO.LSP: FOO.$SP); a variant from 1 on also puts a digit in the
// second place (FOO.$1P), which keeps FOO.A and FOO.B, open at once, apart.
void temporary_file_name(const char* parsed, unsigned variant, char* out);

uint8_t* record_bytes(uint16_t record);
uint16_t record_word(uint16_t record, uint16_t field);
void set_record_word(uint16_t record, uint16_t field, uint16_t v);
uint32_t record_dword(uint16_t record, uint16_t field);
void set_record_dword(uint16_t record, uint16_t field, uint32_t v);
inline uint8_t record_byte(uint16_t record, uint16_t field) { return record_bytes(record)[field]; }
inline void set_record_byte(uint16_t record, uint16_t field, uint8_t v) { record_bytes(record)[field] = v; }

uint16_t first_record();
uint16_t records_end();
// The most recently made record with this parsed name, or 0.
uint16_t find_record(const char* parsed);
// Appends a record for an open handle (name, handle, no block, length); 0 when the
// kernel segment has no room. May collect (grows the kernel segment).
uint16_t make_record(const char* parsed, uint16_t handle);
// Removes a record, moving later ones down and adjusting the current references.
void remove_record(uint16_t record);

// Byte access at the read and write positions through the block buffer.
int read_file_byte(uint16_t record);           // -1 at the end of the file
bool write_file_byte(uint16_t record, uint8_t b);  // false: a write-back failed
bool flush_record(uint16_t record);             // writes back a modified block

// Closing one direction. Output reports what became of the data: a failed write-back
// leaves the old contents under the temporary-file scheme.
enum class CloseResult { closed, disk_full, not_renamed };
// Opens a file for output without selecting it: in place (`in_place`, or a file open for
// input) or through the temporary file that close_output renames. An output already open
// on it is closed first ("Disk Full" when that fails). The record, or 0.
uint16_t open_output_record(const char* parsed, bool in_place);
void close_input(uint16_t record);
// abandon: a write has failed; nothing more is written back, the temporary file is
// deleted so that the previous version stays under the name, and the record's output
// side is closed.
CloseResult close_output(uint16_t record, bool abandon = false);
// Opens (or rewinds) a file for input without selecting it; the record or 0.
uint16_t open_input_record(const char* parsed);


}  // namespace seglisp

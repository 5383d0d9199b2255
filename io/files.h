// Open files: file names, the file records in the kernel segment, and the character-level
// hooks through which the reader and the printer use a file as their source or
// destination.
//
// A record reference is the kernel-segment offset of a 0x180-byte file record; 0 means
// the console. The current input and output references are system words 0x32 and 0x34.
// A reference stays valid until the next open or close (records move down when an
// earlier one is removed, and the references in 0x32/0x34 are adjusted with them).
#pragma once
#include <cstdint>

#include "memory/core/kernel_symbols.h"
#include "memory/core/primitive.h"
#include "memory/core/throw.h"
#include "memory/memory.h"

namespace seglisp {

// ---- Input side (the file half of the character delivery routine) ----
// The next character delivered from the record: the unread flag, the input columns, the
// end-of-file byte 0x1A, *TAB-EXPAND*, the input mask and *INPUT-ECHO* are applied here
// (raw = READ-BYTE's mode: no 0x1A check, no TAB expansion, no mask, echo still done).
// Returns 0..255, or -1 at the end of input (the caller throws End-Of-File). The echo
// writes through out_char, so this may allocate and may throw.
int file_next_char(uint16_t record, bool raw = false);
// Gives the last character back: the unread flag is set and the input column goes back
// to the column before that character. Giving back twice repeats it once.
void file_unread_char(uint16_t record);
// LISTEN on a file: a character can be delivered that is not the end-of-file byte.
// Leaves the input column and everything else as it was.
bool file_listen(uint16_t record);

// ---- Output side (the file half of the character output routine) ----
// Steps for one character c (already case-converted) written to a file: the output
// column, the line break (CR LF) at the line length under *AUTO-NEWLINE*, blank
// compression under *BLANK-COMPRESS*, the byte written at the
// write position. The *OUTPUT-ECHO* to the console is the caller's. A write that the
// disk cannot hold throws to the tag "Disk Full".
void file_put_char(uint16_t record, uint8_t c);
// WRITE-BYTE: the byte at the write position, columns and pending spaces untouched;
// throws "Disk Full" on failure.
void file_put_raw(uint16_t record, uint8_t b);
unsigned file_output_column(uint16_t record);
unsigned file_line_length(uint16_t record);

// ---- Records by name ----
// The record of a file of this name (a symbol, parsed as a file name) open for input or
// for output, or 0. Does not allocate.
// True when the argument is a symbol whose print name parses as a DOS file name.
bool is_file_name(Ptr name);
uint16_t find_input_record(Ptr name);
uint16_t find_output_record(Ptr name);
// The name symbol of a record (A:FOO.LSP). Allocates.
Ptr record_name_symbol(uint16_t record);

// Current selections (0 = console).
inline uint16_t current_input_record() { return sysvar(sv::CUR_INPUT); }
inline uint16_t current_output_record() { return sysvar(sv::CUR_OUTPUT); }
// The records the reader and the printer use: the selection only while *INPUT-FILE*
// (*OUTPUT-FILE*) is not NIL, so binding the variable to NIL switches to the console
// without closing anything.
inline uint16_t reading_record() {
  uint16_t r = current_input_record();
  return r && value(sym::INPUT_FILE) != NIL ? r : 0;
}
inline uint16_t writing_record() {
  uint16_t r = current_output_record();
  return r && value(sym::OUTPUT_FILE) != NIL ? r : 0;
}

// Closes every open file, flushing output, and returns both selections to the console
// (kernel start, exit, SAVE and LOAD of an image). Output that cannot be flushed is lost
// silently here; the files stay consistent.
void close_all_files();

// The file primitives (OPEN-INPUT-FILE .. GET-DECODED-TIME), registered with the other
// primitives of io/.
extern const std::span<const Primitive> kFilePrimitives;

}  // namespace seglisp

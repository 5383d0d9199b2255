// The file halves of character delivery and character output: the unread flag, the
// input and output columns, TAB expansion, the end-of-file byte, the input mask, blank
// compression, the line length and the echoes, all kept in the file record.
#include <cstring>

#include "io/files_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "text/text.h"

namespace seglisp {

namespace {

constexpr uint8_t kEndOfFileChar = 0x1A;

bool is_set(Ptr variable) { return value(variable) != NIL; }

uint16_t column_after(uint16_t col, uint8_t c) {
  switch (c) {
    case '\t': return uint16_t((col + 8) & ~7);
    case '\r': return 0;
    case 0x08: return col ? uint16_t(col - 1) : 0;
    case '\n': return col;
    default: return uint16_t(col + 1);
  }
}

// A file the disk cannot hold is given up at once: its old version stays (the
// temporary-file scheme), output returns to the console, and the program sees one
// "Disk Full" throw instead of one for every later character.
[[noreturn]] void disk_full(uint16_t r) {
  close_output(r, true);
  error_throw(ERR_DISK_FULL);
}

void put(uint16_t r, uint8_t b) {
  if (!write_file_byte(r, b)) disk_full(r);
}

}  // namespace

int file_next_char(uint16_t r, bool raw) {
  bool again = record_byte(r, frec::UNREAD);
  int c;
  if (again) {
    set_record_byte(r, frec::UNREAD, 0);
    c = record_byte(r, frec::LAST);
  } else {
    c = read_file_byte(r);
    if (c < 0) return -1;
    set_record_byte(r, frec::LAST, uint8_t(c));
  }
  uint16_t col = record_word(r, frec::IN_COL);
  set_record_word(r, frec::IN_COL_PREV, col);
  col = c == '\t' ? uint16_t(col + 1) : column_after(col, uint8_t(c));
  set_record_word(r, frec::IN_COL, col);
  if (!raw) {
    if (c == kEndOfFileChar) {
      file_unread_char(r);  // the file stays at its end
      return -1;
    }
    if (c == '\t' && value(sym::TAB_EXPAND) != NIL) {
      if (col % 8 != 0) set_record_byte(r, frec::UNREAD, 1);
      c = ' ';
    }
    c &= kernel_word(kvar::INPUT_MASK) & 0xFF;
  }
  if (!again && is_set(builtin_atom("*INPUT-ECHO*"))) out_char(uint8_t(c));
  return c;
}

void file_unread_char(uint16_t r) {
  if (record_byte(r, frec::UNREAD)) return;
  set_record_byte(r, frec::UNREAD, 1);
  set_record_word(r, frec::IN_COL, record_word(r, frec::IN_COL_PREV));
}

bool file_listen(uint16_t r) {
  if (record_byte(r, frec::UNREAD)) return record_byte(r, frec::LAST) != kEndOfFileChar;
  uint32_t pos = record_dword(r, frec::READ_POS);
  int c = read_file_byte(r);
  set_record_dword(r, frec::READ_POS, pos);
  return c >= 0 && c != kEndOfFileChar;
}

void file_put_char(uint16_t r, uint8_t c) {
  uint16_t col = column_after(record_word(r, frec::OUT_COL), c);
  if (value(sym::AUTO_NEWLINE) != NIL && col > record_word(r, frec::LINE_LENGTH)) {
    file_put_char(r, '\r');
    file_put_char(r, '\n');
    col = column_after(record_word(r, frec::OUT_COL), c);
  }
  set_record_word(r, frec::OUT_COL, col);
  uint16_t pending = record_word(r, frec::PENDING);
  if (c == ' ' && is_set(builtin_atom("*BLANK-COMPRESS*"))) {
    ++pending;
    if (col % 8 != 0) {
      set_record_word(r, frec::PENDING, pending);
      return;
    }
    set_record_word(r, frec::PENDING, 0);
    put(r, pending == 1 ? ' ' : '\t');
    return;
  }
  set_record_word(r, frec::PENDING, 0);
  for (; pending; --pending) put(r, ' ');
  put(r, c);
}

void file_put_raw(uint16_t r, uint8_t b) { put(r, b); }

unsigned file_output_column(uint16_t r) { return record_word(r, frec::OUT_COL); }
unsigned file_line_length(uint16_t r) { return record_word(r, frec::LINE_LENGTH); }

}  // namespace seglisp

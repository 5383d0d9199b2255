// The ROM's interrupt functions: the registers decoded into calls of the typed DOS and
// BIOS services, and their results encoded back. DOS functions report failure with the
// carry flag and the DOS error code in AX; a function DOS does not have gets error 1.
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/vga.h"
#include "pc/bus.h"
#include "pc/interrupts.h"

namespace seglisp::platform {
namespace {

// Turns the registers of a software interrupt into calls of the DOS and BIOS services and writes
// the answers back into the same registers. serve_rom_interrupt picks the group by interrupt
// number, and most groups then switch on AH. Strings and buffers cross between emulated and host
// memory through asciiz, get_bytes and put_bytes, one bus access per byte. The file services
// answer with a DosResult, which result turns into the carry flag and, on failure, an error in AX.
// The file search is the one state kept here between calls.
constexpr uint16_t kInvalidFunction = 1;
constexpr size_t kPathMax = 128;

// ---- Memory at a register pair ----
std::string asciiz(uint16_t seg, uint16_t off, size_t max = kPathMax) {
  std::string s;
  for (size_t i = 0; i < max; ++i) {
    // The sum is cut to 16 bits, so a string that passes offset FFFFh goes on at offset 0 of the
    // same segment.
    uint8_t b = bus_read8(linear_address(seg, uint16_t(off + i)));
    if (b == 0) break;
    s += char(b);
  }
  return s;
}

// Copies byte by byte because the target may wrap: two bytes at offset FFFFh land at FFFFh and
// 0000h of the segment, which one memcpy could not do.
void put_bytes(uint16_t seg, uint16_t off, const void* src, size_t n) {
  auto* p = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < n; ++i) bus_write8(linear_address(seg, uint16_t(off + i)), p[i]);
}

void get_bytes(uint16_t seg, uint16_t off, void* dst, size_t n) {
  auto* p = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < n; ++i) p[i] = bus_read8(linear_address(seg, uint16_t(off + i)));
}

// ---- Results ----
void ok(Registers& r) { r.set_flag(kCarryFlag, false); }
void fail(Registers& r, uint16_t error) {
  r.ax = error;
  r.set_flag(kCarryFlag, true);
}
// Leaves AX alone on success, so a handler stores its own value there; on failure the error code
// replaces AX.
void result(Registers& r, const DosResult& d) {
  if (d.ok()) ok(r);
  else fail(r, d.error);
}

// ---- DOS: console ----
void dos_input(Registers& r, bool echo) {
  uint8_t c = dos_read_char();
  if (echo) dos_console_out(c);
  r.set_al(c);
}

void dos_direct_console(Registers& r) {
  if (r.dl() != 0xFF) {
    dos_console_out(r.dl());
    r.set_al(r.dl());
    return;
  }
  // Asked first, so that dos_read_char is called only when a character is there. The zero flag
  // tells "none" from a zero byte that was read, as AL is 0 in both cases.
  bool none = !dos_char_waiting();
  r.set_flag(kZeroFlag, none);
  r.set_al(none ? 0 : dos_read_char());
}

void dos_print_string(Registers& r) {
  // The bound ends the output after 65535 bytes when no '$' turns up.
  for (uint16_t i = 0; i < 0xFFFF; ++i) {
    uint8_t b = bus_read8(linear_address(r.ds, uint16_t(r.dx + i)));
    if (b == '$') break;
    dos_console_out(b);
  }
  r.set_al('$');
}

// Buffered input: DS:DX holds the room, the count read, then the line and its CR.
void dos_buffered_input(Registers& r) {
  uint8_t room = bus_read8(linear_address(r.ds, r.dx));
  if (room == 0) return;
  // The room includes the CR: with room 10 the line is asked for with at most 9 characters, and
  // the count at DX + 1 leaves the CR out. Room 0 has no place even for the CR, so it returned
  // above.
  std::string line = dos_edit_line(size_t(room - 1));
  put_bytes(r.ds, uint16_t(r.dx + 2), line.data(), line.size());
  bus_write8(linear_address(r.ds, uint16_t(r.dx + 2 + line.size())), '\r');
  bus_write8(linear_address(r.ds, uint16_t(r.dx + 1)), uint8_t(line.size()));
}

void dos_flush_and_input(Registers& r) {
  dos_flush_input();
  switch (r.al()) {
    case 0x01: dos_input(r, true); break;
    case 0x06: dos_direct_console(r); break;
    case 0x07: case 0x08: dos_input(r, false); break;
    case 0x0A: dos_buffered_input(r); break;
    default: r.set_al(0); break;
  }
}

// ---- DOS: files ----
constexpr uint16_t kStdin = 0, kStdout = 1, kStderr = 2;

void dos_read_handle(Registers& r) {
  if (r.bx == kStdin) {
    std::string bytes = dos_read_console_bytes(r.cx);
    put_bytes(r.ds, r.dx, bytes.data(), bytes.size());
    r.ax = uint16_t(bytes.size());
    ok(r);
    return;
  }
  // The data goes through a host buffer because the target may wrap in its segment. Only the bytes
  // really read are copied out, so a short read leaves the rest of the caller's buffer as it was.
  std::string buf(r.cx, '\0');
  DosResult d = dos_read(r.bx, reinterpret_cast<uint8_t*>(buf.data()), r.cx);
  if (d.ok()) {
    put_bytes(r.ds, r.dx, buf.data(), d.value);
    r.ax = uint16_t(d.value);
  }
  result(r, d);
}

void dos_write_handle(Registers& r) {
  std::string buf(r.cx, '\0');
  get_bytes(r.ds, r.dx, buf.data(), r.cx);
  if (r.bx == kStdout || r.bx == kStderr) {
    for (char c : buf) dos_console_out(uint8_t(c));
    r.ax = r.cx;
    ok(r);
    return;
  }
  // Handles 1 and 2 have returned by now, so this turns away 0, 3 and 4. A count of 0 still goes
  // on to dos_write, where it truncates the file.
  if (r.bx < 5) return fail(r, kDosAccessDenied);
  DosResult d = dos_write(r.bx, reinterpret_cast<const uint8_t*>(buf.data()), r.cx);
  if (d.ok()) r.ax = uint16_t(d.value);
  result(r, d);
}

void dos_open_handle(Registers& r, bool create) {
  std::string path = asciiz(r.ds, r.dx);
  // Only the low two bits of AL choose the access: 42h opens as 2, read and write. DosAccess has
  // no member 3, so 3 is taken as 2.
  uint8_t mode = r.al() & 3;
  DosResult d = create ? dos_create(path.c_str())
                       : dos_open(path.c_str(), DosAccess(mode == 3 ? 2 : mode));
  if (d.ok()) r.ax = uint16_t(d.value);
  result(r, d);
}

void dos_seek_handle(Registers& r) {
  if (r.al() > 2) return fail(r, kInvalidFunction);
  // CX:DX is one signed 32-bit number: FFFFh:FFF0h is -16. It is formed before DX is overwritten
  // with the high half of the new position.
  int32_t offset = int32_t(uint32_t(r.cx) << 16 | r.dx);
  DosResult d = dos_seek(r.bx, offset, r.al());
  if (d.ok()) {
    r.ax = uint16_t(d.value);
    r.dx = uint16_t(d.value >> 16);
  }
  result(r, d);
}

// IOCTL 00h: the standard handles are the console device, the others disk files.
void dos_ioctl(Registers& r) {
  if (r.al() != 0) return fail(r, kInvalidFunction);
  if (r.bx <= kStderr) {
    r.dx = 0x80D3;
    return ok(r);
  }
  // Seeking by 0 from the current position moves nothing; its error tells whether the handle can
  // be used.
  DosResult d = dos_seek(r.bx, 0, 1);
  if (!d.ok()) return fail(r, d.error);
  r.dx = dos_default_drive();
  ok(r);
}

void dos_get_directory(Registers& r) {
  std::string path;
  DosResult d = dos_current_directory(r.dl(), &path);
  if (d.ok()) {
    // With the zero byte, at most 64 bytes are written at DS:SI.
    if (path.size() > 63) path.resize(63);
    put_bytes(r.ds, r.si, path.c_str(), path.size() + 1);
  }
  result(r, d);
}

// ---- DOS: finding files, through the transfer area ----
DosSearch g_search;

void fill_transfer_area(const std::string& name) {
  Dta dta = dos_transfer_area();
  uint8_t entry[43] = {};
  entry[0x15] = 0x20;  // archive
  DosResult h = dos_open(name.c_str(), DosAccess::read);
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
  if (h.ok()) {
    DosResult end = dos_seek(uint16_t(h.value), 0, 2);
    if (end.ok()) size = end.value;
    dos_file_time(uint16_t(h.value), &date, &time);
    dos_close(uint16_t(h.value));
  }
  std::memcpy(entry + 0x16, &time, 2);
  std::memcpy(entry + 0x18, &date, 2);
  std::memcpy(entry + 0x1A, &size, 4);
  // At most 12 bytes, the length of an 8.3 name: 1Eh + 12 is 42, the last byte of the entry, which
  // stays 0 and ends the name.
  std::memcpy(entry + 0x1E, name.c_str(), name.size() < 12 ? name.size() : 12);
  put_bytes(dta.segment, dta.offset, entry, sizeof entry);
}

// The place in the search is kept in g_search, not in the transfer area, so there is one search at
// a time and a new 4Eh takes the place of the last.
void dos_find(Registers& r, bool first) {
  std::string name;
  DosResult d = first ? dos_find_first(asciiz(r.ds, r.dx).c_str(), &g_search, &name)
                      : dos_find_next(&g_search, &name);
  if (d.ok()) {
    // The names are found in the directory being searched; the transfer area keeps the
    // name alone, as DOS does.
    fill_transfer_area(name);
    r.ax = 0;
  }
  result(r, d);
}

void dos_file_date_time(Registers& r) {
  if (r.al() != 0) return fail(r, kInvalidFunction);
  uint16_t date = 0, time = 0;
  DosResult d = dos_file_time(r.bx, &date, &time);
  if (d.ok()) {
    r.cx = time;
    r.dx = date;
  }
  result(r, d);
}

// ---- DOS: date, time, version, vectors ----
void dos_get_date(Registers& r) {
  DosDateTime t = dos_now();
  r.cx = uint16_t(t.year);
  r.set_dh(uint8_t(t.month));
  r.set_dl(uint8_t(t.day));
  r.set_al(uint8_t(day_of_week(t.year, t.month, t.day)));
}

void dos_get_time(Registers& r) {
  DosDateTime t = dos_now();
  r.set_ch(uint8_t(t.hour));
  r.set_cl(uint8_t(t.minute));
  r.set_dh(uint8_t(t.second));
  r.set_dl(uint8_t(t.hundredths));
}

// A failed service shows only in the registers; the outcome stays done except for 00h and 4Ch,
// which end the program.
InterruptResult dos_function(Registers& r) {
  switch (r.ah()) {
    case 0x00: return {Outcome::terminate, 0};
    case 0x01: dos_input(r, true); break;
    case 0x02: dos_console_out(r.dl()); r.set_al(r.dl()); break;
    case 0x06: dos_direct_console(r); break;
    case 0x07: case 0x08: dos_input(r, false); break;
    case 0x09: dos_print_string(r); break;
    case 0x0A: dos_buffered_input(r); break;
    case 0x0B: r.set_al(dos_char_waiting() ? 0xFF : 0); break;
    case 0x0C: dos_flush_and_input(r); break;
    case 0x0E: r.set_al(dos_select_drive(r.dl())); break;
    case 0x19: r.set_al(dos_default_drive()); break;
    case 0x1A: set_dos_transfer_area({r.ds, r.dx}); break;
    case 0x25: set_vector(r.al(), r.ds, r.dx); break;
    case 0x2A: dos_get_date(r); break;
    case 0x2B: case 0x2D: r.set_al(0xFF); break;  // the host's clock is not set from here
    case 0x2C: dos_get_time(r); break;
    case 0x2F: { Dta d = dos_transfer_area(); r.es = d.segment; r.bx = d.offset; } break;
    case 0x30: r.ax = kDosVersion; r.bx = 0; r.cx = 0; break;
    case 0x33: if (r.al() == 0) r.set_dl(0); break;  // break checking stays off
    case 0x35: r.es = vector_segment(r.al()); r.bx = vector_offset(r.al()); break;
    case 0x3B: result(r, dos_change_directory(asciiz(r.ds, r.dx).c_str())); break;
    case 0x3C: dos_open_handle(r, true); break;
    case 0x3D: dos_open_handle(r, false); break;
    // Closing handles 0 to 4 reports success and closes nothing.
    case 0x3E: result(r, r.bx < 5 ? DosResult{} : dos_close(r.bx)); break;
    case 0x3F: dos_read_handle(r); break;
    case 0x40: dos_write_handle(r); break;
    case 0x41: result(r, dos_delete(asciiz(r.ds, r.dx).c_str())); break;
    case 0x42: dos_seek_handle(r); break;
    case 0x44: dos_ioctl(r); break;
    case 0x47: dos_get_directory(r); break;
    case 0x4C: return {Outcome::terminate, r.al()};
    case 0x4E: dos_find(r, true); break;
    case 0x4F: dos_find(r, false); break;
    case 0x51: case 0x62: r.bx = dos_psp(); break;
    case 0x56: result(r, dos_rename(asciiz(r.ds, r.dx).c_str(), asciiz(r.es, r.di).c_str())); break;
    case 0x57: dos_file_date_time(r); break;
    default: fail(r, kInvalidFunction); break;
  }
  return {};
}

// ---- BIOS ----
void bios_video(Registers& r) {
  switch (r.ah()) {
    case 0x00: bios_set_video_mode(r.al()); break;
    case 0x01: bios_set_cursor_shape(r.ch(), r.cl()); break;
    case 0x02: bios_set_cursor_position(r.bh(), r.dh(), r.dl()); break;
    case 0x03: {
      CursorShape s = bios_cursor_shape();
      CursorPosition p = bios_cursor_position(r.bh());
      r.set_ch(s.start);
      r.set_cl(s.end);
      r.set_dh(p.row);
      r.set_dl(p.column);
    } break;
    case 0x05: bios_select_page(r.al()); break;
    case 0x06: case 0x07:
      bios_scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08: r.ax = bios_read_cell(r.bh()); break;
    case 0x09: bios_write_cell(r.al(), r.bl(), r.bh(), r.cx); break;
    case 0x0A:
      // In text modes the attribute in the cells is kept; in graphics modes BL is passed on as the
      // colour.
      if (is_text_mode(bios_video_mode())) bios_write_character(r.al(), r.bh(), r.cx);
      else bios_write_cell(r.al(), r.bl(), r.bh(), r.cx);
      break;
    case 0x0B: bios_set_palette(r.bh(), r.bl()); break;
    case 0x0C: bios_write_pixel(r.bh(), r.cx, r.dx, r.al()); break;
    case 0x0D: {
      int c = bios_read_pixel(r.bh(), r.cx, r.dx);
      r.set_al(c < 0 ? 0 : uint8_t(c));
    } break;
    case 0x0E: bios_teletype(r.al(), r.bh()); break;
    case 0x0F:
      r.set_al(bios_video_mode());
      r.set_ah(uint8_t(bios_screen_columns()));
      r.set_bh(bios_active_page());
      break;
    case 0x10: bios_palette_services(r); break;
    case 0x12: case 0x1A: bios_video_configuration(r); break;
    default: break;
  }
}

void bios_keyboard(Registers& r) {
  switch (r.ah()) {
    case 0x00: case 0x10: r.ax = bios_read_key(); break;
    case 0x01: case 0x11: {
      int k = bios_peek_key();
      // With no key waiting, AX keeps its old value, so the caller must test the zero flag first.
      r.set_flag(kZeroFlag, k < 0);
      if (k >= 0) r.ax = uint16_t(k);
    } break;
    case 0x02: case 0x12: r.set_al(bios_shift_flags()); break;
    default: break;
  }
}

void bios_time(Registers& r) {
  switch (r.ah()) {
    case 0x00: {
      uint32_t ticks = bios_ticks_since_midnight();
      r.cx = uint16_t(ticks >> 16);
      r.dx = uint16_t(ticks);
      r.set_al(0);
    } break;
    case 0x02: {
      DosDateTime t = dos_now();
      // The clock answers in packed decimal: 14:05 gives CH = 14h and CL = 05h. In 04h the year
      // 2024 comes as 20h and 24h.
      r.set_ch(bcd(t.hour));
      r.set_cl(bcd(t.minute));
      r.set_dh(bcd(t.second));
      r.set_dl(0);
      r.set_flag(kCarryFlag, false);
    } break;
    case 0x04: {
      DosDateTime t = dos_now();
      r.set_ch(bcd(t.year / 100));
      r.set_cl(bcd(t.year % 100));
      r.set_dh(bcd(t.month));
      r.set_dl(bcd(t.day));
      r.set_flag(kCarryFlag, false);
    } break;
    default: break;  // the clock is the host's and is not set from here
  }
}

}  // namespace

// n is the number of the ROM entry, which issue_interrupt takes from the vector: if vector 15h
// points at the entry of 16h, the keyboard service answers. A number without a case returns done
// with the registers unchanged.
InterruptResult serve_rom_interrupt(uint8_t n, Registers& r) {
  switch (n) {
    case 0x00: case 0x06: return {Outcome::faulted, 0};  // divide error, invalid opcode
    case 0x10: bios_video(r); break;
    case 0x11: r.ax = bios_equipment(); break;
    case 0x12: r.ax = bios_memory_kb(); break;
    case 0x16: bios_keyboard(r); break;
    case 0x1A: bios_time(r); break;
    case 0x20: return {Outcome::terminate, 0};
    case 0x21: return dos_function(r);
    default: break;  // the ROM's entry returns at once
  }
  return {};
}

}  // namespace seglisp::platform

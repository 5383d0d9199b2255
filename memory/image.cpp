// SAVE and LOAD of memory images, and starting from an image.
//
// Both kinds of image hold the heap squeezed (memory/squeeze and expand): one piece from
// kernel offset 0x9A50 whose size follows from the segment size table. A data image is
// the 26-byte size table, the 0x1000-byte atom hash table and that piece; an executable
// image is the loader bytes (program-prefix offsets 0x100..0x20BF), the kernel segment up
// to 0x9A50 and the piece.
//
// A data image is read whole and checked (signature, a size table that describes a heap,
// enough bytes for that heap, memory to hold it) before anything in memory changes.
#include "memory/image.h"

#include <strings.h>

#include <cstring>
#include <optional>
#include <vector>

#include "eval/top_level.h"
#include "io/console.h"
#include "io/files_internal.h"
#include "memory/code_epoch.h"
#include "memory/collect_internal.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "pc/pc.h"
#include "text/text.h"

namespace seglisp {

using platform::DosAccess;
using platform::DosResult;

namespace {

constexpr size_t kSizeTableBytes = 26;
constexpr size_t kHashTableBytes = 0x1000;
constexpr size_t kLoaderBytes = 0x1FC0;
constexpr size_t kKernelBytes = kAllocateBase;  // 0x9A50
constexpr uint16_t kLoaderOffset = 0x100;
constexpr uint16_t kRecallLength = 0xA8;
constexpr uint16_t kMaxWritePiece = 0xF000;
constexpr uint16_t kReadPiece = 0xFF00;
constexpr uint16_t kFirstRunFlag = 0xA5C;  // program-prefix offsets in the loader
constexpr uint16_t kKernelEntry = 0xA5D;
constexpr uint16_t kKernelEntryOffset = 0x440;

struct SizeTable {
  uint16_t w[13];
  uint16_t K() const { return w[1]; }
  uint16_t S() const { return w[2]; }
  uint16_t A() const { return w[3]; }
  uint16_t C() const { return w[4]; }
  uint16_t n() const { return w[5]; }
  uint32_t code_paragraphs() const {
    uint32_t sum = 0;
    for (unsigned i = 0; i < kMaxCodeSpaces; ++i) sum += w[6 + i];
    return sum;
  }
  // Paragraphs of the squeezed heap in a file, the extra paragraph included.
  uint32_t heap_paragraphs() const {
    return uint32_t(K() - kKernelParagraphs) + 2u * C() + 2u * A() + S() + code_paragraphs() + 1;
  }
};

SizeTable read_table(const uint8_t* bytes) {
  SizeTable t;
  for (int i = 0; i < 13; ++i) t.w[i] = load16(bytes + 2 * i);
  return t;
}

// A table that can describe a heap of this kernel: the signature, a kernel tail inside
// 64 KB, segments no larger than 64 KB, 1 to 6 code spaces and nothing after the last.
bool table_plausible(const SizeTable& t) {
  if (t.w[0] != kSizeTableSignature) return false;
  if (t.K() < kKernelParagraphs || t.K() > 0x1000) return false;
  if (t.S() == 0 || t.S() > 0x1000 || t.A() == 0 || t.A() > 0x1000 || t.C() == 0 ||
      t.C() > 0x1000)
    return false;
  if (t.n() < 1 || t.n() > kMaxCodeSpaces) return false;
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i) {
    uint16_t p = t.w[6 + i];
    if (i < t.n() ? (p == 0 || p > 0x1000) : p != 0) return false;
  }
  return true;
}

// The squeezed heap must fit between the kernel's code and the top of usable memory,
// and the sizing must find room to lay it out again.
bool memory_holds(const SizeTable& t) {
  uint32_t end = uint32_t(kernel_paragraph()) + kKernelParagraphs + t.heap_paragraphs();
  if (end > gc::memory_top_paragraph()) return false;
  gc::HeapSizes s;
  s.kernel_paras = t.K(); s.string_paras = t.S(); s.atom_paras = t.A(); s.cons_paras = t.C(); s.code_spaces = t.n();
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i) s.code_paras[i] = t.w[6 + i];
  s.cons_boundary_words = t.w[12];
  gc::SizingResult r;
  return gc::compute_sizes(s, r);
}

uint8_t* heap_base() { return g_seg.kernel + kAllocateBase; }

struct PendingImage {
  bool ready = false;
  std::vector<uint8_t> bytes;  // size table, hash table, heap
  std::string tail;
};
PendingImage g_pending;

// Discards what the console holds for the reader, so that an image starts clean.
void discard_console_state() {
  console_discard_typeahead();
  console_discard_line();
  set_sysvar(kRecallLength, 0);
}

// The squeezed heap's own words must agree with the size table exactly as a squeeze
// leaves them (memory/squeeze.cpp): the pointer boundaries against A and C, the saved
// gaps, the code tops against each Pi, W, and the string space against S. Only then are
// the lengths the expansion moves inside the heap.
bool heap_agrees(const SizeTable& t, const uint8_t* heap) {
  const uint32_t S = t.S(), A = t.A(), C = t.C(), n = t.n();
  if (16 * C < 0x100) return false;  // the system-variable block
  const uint8_t* sysvars = heap + 16 * (uint32_t(t.K() - kKernelParagraphs) + S + 2 * A);
  auto var = [&](uint16_t off) -> uint32_t { return load16(sysvars + off); };
  const uint32_t ae = var(sv::ATOM_END), nb = var(sv::NUMBER_BOTTOM), cb = var(sv::CONS_BOUNDARY),
                 ct = var(sv::CONS_TOP), pgap = var(sv::PTR_GAP_SAVED);
  if ((ae | nb | cb | ct) & 1) return false;
  if (!(kFirstCollectableAtom <= ae && ae <= nb && nb <= cb && cb <= ct && ct <= 0xFFFE)) return false;
  if (pgap != ((nb - ae) & ~15u) || 16 * A != cb - pgap || C != (ct - pgap + 15) / 16) return false;
  const uint32_t msp = var(sv::SAVED_MACHINE_SP), arg_top = var(sv::SAVED_ARG_TOP),
                 cgap = var(sv::CODE_GAP_SAVED), cs = var(sv::CODE_START);
  if (!(kArgStackBase <= arg_top && arg_top <= msp && msp <= cs && cb <= cs) || cgap != msp - arg_top)
    return false;
  if ((arg_top | msp | cs) & 1) return false;
  if ((var(sv::CODE_SPACE_INDEX) & 1) || var(sv::CODE_SPACE_INDEX) / 2 >= n) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t top = i + 1 == n ? var(sv::CODE_TOP) : var(uint16_t(sv::CODE_SPACE_TOP + 2 * i));
    if (top < cs) return false;
    uint32_t end = top + 2 > 0x10000 ? 0x10000 : top + 2;
    if (t.w[6 + i] != (end - cgap + 15) / 16) return false;
  }
  const int32_t w = (int32_t(cb - pgap) + 1) / 2 - (int32_t(cs - cgap) + 1) / 2;
  if (t.w[12] != uint16_t(w)) return false;
  // Print names from the start of the string space, digit words at its end.
  const uint32_t nsp = var(sv::NUM_SPACE_PTR), names = var(sv::STRING_FREE);
  if (nsp > 0xFFFE || (nsp & 1) || 16 * S + nsp + 2 < 0x10000 + names) return false;
  // The kernel tail: ALLOCATE blocks, then the file-record area, which SAVE leaves empty
  // with both selections on the console: no record of an image is ever used.
  const uint32_t alloc_end = var(sv::ALLOCATE_END), records = var(sv::FILE_AREA_TOP);
  return kAllocateBase <= alloc_end && alloc_end == records && records <= 16u * t.K() &&
         var(sv::CUR_INPUT) == 0 && var(sv::CUR_OUTPUT) == 0;
}

// The state of the running system that placing and expanding an image changes: the
// emulated memory and the stack registers.
struct SystemCopy {
  std::vector<uint8_t> memory;
  StackRegisters stacks;
  SystemCopy()
      : memory(platform::memory(), platform::memory() + platform::kMemoryBytes), stacks(g_stk) {}
  void restore() const {
    std::memcpy(platform::memory(), memory.data(), memory.size());
    g_stk = stacks;
    refresh_bases();
    gc::forget_atom_index();
    note_code_rewritten();
  }
};

// Places an image with `place` and expands it; then the heap check. False, with the
// running system as it was, when either fails. A trial puts the system back in any case
// (LOAD checks before it lets the old heap go). The image built into the program keeps
// nothing to put back, as the start-up gives up when it is refused; its heap, which the
// build made, is checked in torture mode and in checking (debug) builds only.
enum class Placing { keep_on_failure, trial, built_in };
template <class Place>
bool place_checked(Place place, Placing how) {
  note_definitions_may_change();
  const bool trial = how == Placing::trial;
  std::optional<SystemCopy> before;
  if (how != Placing::built_in) before.emplace();
#ifdef SEGLISP_CHECK_GUARDS
  const bool check = true;
#else
  const bool check = how != Placing::built_in || gc_torture_on();
#endif
  bool ok = true;
  try {
    place();
    // Nothing of an image may run before its heap is checked: the statistics line
    // would go through the image's own output files.
    expand(0, false);
    ok = !check || verify_heap().empty();
  } catch (InsufficientMemory&) {
    ok = false;
  }
  if ((!ok || trial) && before) before->restore();
  if (ok && !trial) {
    record_free_amounts();
    if (value(sym::GCSTAT) != NIL) print_gc_statistics("RA: ");
  }
  return ok;
}

// Copies a data image into memory (size table, hash table, squeezed heap).
void place_data_image(const uint8_t* bytes) {
  std::memcpy(g_seg.kernel + kpos::SIZE_TABLE, bytes, kSizeTableBytes);
  std::memcpy(g_seg.psp + kHashTableOffset, bytes + kSizeTableBytes, kHashTableBytes);
  SizeTable t = read_table(bytes);
  std::memcpy(heap_base(), bytes + kSizeTableBytes + kHashTableBytes,
              size_t(t.heap_paragraphs()) * 16);
}

// A file that is a whole data image of exactly the length its table gives, whose heap
// agrees with the table and fits the memory.
bool data_image_ok(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSizeTableBytes + kHashTableBytes) return false;
  SizeTable t = read_table(bytes.data());
  if (!table_plausible(t)) return false;
  if (bytes.size() != kSizeTableBytes + kHashTableBytes + size_t(t.heap_paragraphs()) * 16)
    return false;
  return heap_agrees(t, bytes.data() + kSizeTableBytes + kHashTableBytes) && memory_holds(t);
}

bool write_all(uint16_t handle, const uint8_t* p, size_t n) {
  while (n) {
    uint16_t piece = uint16_t(n > kMaxWritePiece ? kMaxWritePiece : n);
    DosResult r = platform::dos_write(handle, p, piece);
    if (!r.ok() || r.value != piece) return false;
    p += piece;
    n -= piece;
  }
  return true;
}

// Reads a whole file in pieces until a read returns fewer bytes than asked.
bool read_all(uint16_t handle, std::vector<uint8_t>* out, size_t limit) {
  for (;;) {
    size_t at = out->size();
    out->resize(at + kReadPiece);
    DosResult r = platform::dos_read(handle, out->data() + at, kReadPiece);
    if (!r.ok()) return false;
    out->resize(at + r.value);
    if (r.value < kReadPiece) return true;
    if (out->size() > limit) return false;
  }
}

// The loader bytes of an executable image: as in memory, except that the loader's own
// machine type and calibration are 0, so that the program detects and measures again
// when it starts, and the first-run flag and the kernel's far entry are set.
bool write_loader_bytes(uint16_t handle) {
  std::vector<uint8_t> loader(g_seg.psp + kLoaderOffset, g_seg.psp + kLoaderOffset + kLoaderBytes);
  auto at = [&](uint16_t psp_offset) { return loader.data() + (psp_offset - kLoaderOffset); };
  *at(kvar::MACHINE_TYPE) = 0;
  store16(at(kvar::CALIBRATION), 0);
  *at(kFirstRunFlag) = 0xFF;
  store16(at(kKernelEntry), kKernelEntryOffset);
  store16(at(kKernelEntry + 2), kernel_paragraph());
  return write_all(handle, loader.data(), loader.size());
}

Ptr save_image(Args a) {
  close_all_files();
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  bool executable = p.extension_given && std::strcmp(p.text + p.extension_at, "COM") == 0;
  if (!executable && !set_extension(&p, "SYS")) return NIL;
  // The image is written under the temporary name and replaces the old file only when
  // it is whole: a failed SAVE leaves the old image as it was.
  char temp[kNameBufferBytes + 4] = {};
  temporary_file_name(p.text, 0, temp);
  DosResult h = platform::dos_create(temp);
  if (!h.ok()) return NIL;
  uint16_t handle = uint16_t(h.value);
  collect("save");
  discard_console_state();
  squeeze();
  set_kernel_word(kpos::SIZE_TABLE, kSizeTableSignature);
  SizeTable t = read_table(g_seg.kernel + kpos::SIZE_TABLE);
  bool ok;
  if (executable) {
    ok = write_loader_bytes(handle) &&
         write_all(handle, g_seg.kernel, kKernelBytes);
  } else {
    ok = write_all(handle, g_seg.kernel + kpos::SIZE_TABLE, kSizeTableBytes) &&
         write_all(handle, g_seg.psp + kHashTableOffset, kHashTableBytes);
  }
  ok = ok && write_all(handle, heap_base(), size_t(t.heap_paragraphs()) * 16);
  expand();
  record_free_amounts();
  ok = platform::dos_close(handle).ok() && ok;
  if (ok && platform::dos_replace(temp, p.text).ok()) return T;
  platform::dos_delete(temp);
  return NIL;
}

Ptr load_data_image(uint16_t handle, Ptr name_arg, unsigned consumed) {
  std::vector<uint8_t> bytes;
  bool read = read_all(handle, &bytes, size_t(0x10) << 20);
  platform::dos_close(handle);
  if (!read || !data_image_ok(bytes)) return NIL;
  // The image is laid out and checked on the side; the running system stays as it is.
  if (!place_checked([&] { place_data_image(bytes.data()); }, Placing::trial)) return NIL;
  // The rest of the argument after the file name becomes the image's command tail.
  Ptr n = name_arg;
  size_t len = pname_length(n);
  std::string tail;
  if (consumed < len) tail.assign(reinterpret_cast<const char*>(pname_bytes(n)) + consumed, len - consumed);
  if (tail.size() > 126) tail.resize(126);
  close_all_files();
  g_pending.bytes = std::move(bytes);
  g_pending.tail = tail;
  g_pending.ready = true;
  throw ImageRestart{};
}

Ptr load_source(const ParsedName& p, Args a) {
  uint16_t r = open_input_record(p.text);
  if (!r) return NIL;
  Protect keep(record_name_symbol(r), NIL);  // the file's name, then the end marker
  keep.set(1, cons(NIL, NIL));
  if (value(sym::LOAD_VERBOSE) != NIL) {
    out_fresh_line();
    out_text(";Loading ");
    print_object(keep[0], false);
  }
  bool print = a[1] != NIL;
  try {
    while (find_input_record(keep[0])) {
      if (print) out_fresh_line();
      if (read_eval_print_step(keep[0], keep[1], print, false) == 0) break;
    }
  } catch (ThrowSignal&) {
    if (uint16_t open = find_input_record(keep[0])) close_input(open);
    throw;
  }
  if (print || value(sym::LOAD_VERBOSE) != NIL) out_fresh_line();
  if (uint16_t open = find_input_record(keep[0])) close_input(open);
  return T;
}

Ptr prim_save(Args a) { return save_image(a); }

Ptr prim_load(Args a) {
  ParsedName p;
  if (!parse_name_arg(a[0], &p)) return NIL;
  if (!p.extension_given) {
    ParsedName image = p;
    if (set_extension(&image, "SYS")) {
      DosResult h = platform::dos_open(image.text, DosAccess::read);
      if (h.ok()) return load_data_image(uint16_t(h.value), a[0], p.consumed);
    }
    if (!set_extension(&p, "LSP")) return NIL;
    return load_source(p, a);
  }
  if (std::strcmp(p.text + p.extension_at, "SYS") == 0) {
    DosResult h = platform::dos_open(p.text, DosAccess::read);
    if (!h.ok()) return NIL;
    return load_data_image(uint16_t(h.value), a[0], p.consumed);
  }
  return load_source(p, a);
}

constexpr Primitive kTable[] = {{"SAVE", prim_save}, {"LOAD", prim_load}};

}  // namespace

const std::span<const Primitive> kImagePrimitives = kTable;

bool install_pending_image() {
  if (!g_pending.ready) return false;
  g_pending.ready = false;
  std::vector<uint8_t> bytes = std::move(g_pending.bytes);
  // Checked by LOAD already; the same bytes lay out the same way again.
  if (!place_checked([&] { place_data_image(bytes.data()); }, Placing::keep_on_failure)) return false;
  size_t n = g_pending.tail.size();
  g_seg.kernel[0x80] = uint8_t(n);
  std::memcpy(g_seg.kernel + 0x81, g_pending.tail.data(), n);
  g_seg.kernel[0x81 + n] = '\r';
  return true;
}

bool start_from_data_image(std::span<const uint8_t> bytes) {
  return data_image_ok(bytes) &&
         place_checked([&] { place_data_image(bytes.data()); }, Placing::built_in);
}

ExecutableStart start_from_executable_image(const std::string& host_path) {
  std::string dos = host_path;
  DosResult h = platform::dos_open(dos.c_str(), DosAccess::read);
  if (!h.ok()) return ExecutableStart::missing;
  std::vector<uint8_t> bytes;
  bool read = read_all(uint16_t(h.value), &bytes, size_t(0x10) << 20);
  platform::dos_close(uint16_t(h.value));
  if (!read || bytes.size() < kLoaderBytes + kKernelBytes) return ExecutableStart::refused;
  SizeTable t = read_table(bytes.data() + kLoaderBytes + kpos::SIZE_TABLE);
  if (!table_plausible(t) ||
      bytes.size() != kLoaderBytes + kKernelBytes + size_t(t.heap_paragraphs()) * 16)
    return ExecutableStart::refused;
  const uint8_t* heap = bytes.data() + kLoaderBytes + kKernelBytes;
  if (!heap_agrees(t, heap) || !memory_holds(t)) return ExecutableStart::refused;
  // The kernel variables 0x100..0x3FF come from the loader at every start, so the
  // image's copy of them is left to the start-up.
  bool ok = place_checked(
      [&] {
        std::memcpy(g_seg.psp + kLoaderOffset, bytes.data(), kLoaderBytes);
        std::memcpy(g_seg.kernel + 0x400, bytes.data() + kLoaderBytes + 0x400, kKernelBytes - 0x400);
        std::memcpy(heap_base(), heap, size_t(t.heap_paragraphs()) * 16);
      },
      Placing::keep_on_failure);
  return ok ? ExecutableStart::started : ExecutableStart::refused;
}

}  // namespace seglisp

namespace seglisp {

std::string start_from_executable_in_tail(const std::string& tail) {
  size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return tail;
  size_t end = tail.find(' ', start);
  if (end == std::string::npos) end = tail.size();
  std::string word = tail.substr(start, end - start);
  if (word.size() < 5 || strcasecmp(word.c_str() + word.size() - 4, ".COM") != 0) return tail;
  switch (start_from_executable_image(word)) {
    case ExecutableStart::missing: return tail;
    case ExecutableStart::refused: throw ImageRefused{word};
    case ExecutableStart::started: break;
  }
  return tail.substr(end);
}

}  // namespace seglisp

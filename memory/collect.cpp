// The collection: mark, sweep and compact atoms, numbers and conses in place, relocate
// every pointer, then resize the segments when the free space is badly balanced against
// recent demand. A collection runs to completion; it returns with every area above its
// minimum or throws "Memory Full" with the heap complete and consistent.
#include <cstdio>
#include <string>

#include "memory/collect_internal.h"
#include "memory/core/kernel_symbols.h"
#include "memory/core/throw.h"

namespace seglisp {

namespace gc {

namespace {
// Installed at start-up: keys typed during a collection go to the type-ahead ring (no
// allocation), and the statistics lines go to the current output.
void (*g_poll)() = nullptr;
void (*g_write_statistics)(const std::string& line, bool fresh_line) = nullptr;

void poll_console() {
  if (g_poll) g_poll();
}

uint32_t number_need() { return kernel_word(kword::NUMBER_NEED); }
uint32_t pointer_gap() { return uint32_t(number_bottom() - atom_end()); }
uint32_t free_cons_bytes() { return cons_limit_bytes() - sysvar(sv::CONS_TOP); }
uint32_t free_code_bytes() { return last_code_size_bytes() - sysvar(sv::CODE_TOP); }
uint32_t free_stack_bytes() {
  return g_stk.msp > g_stk.top ? uint32_t(g_stk.msp - g_stk.top) : 0;
}

}  // namespace

void set_poll(void (*poll)()) { g_poll = poll; }

void init_fractions_once() {
  if (kernel_word(kword::FRACTIONS_SET)) return;
  set_kernel_word(kword::FRACTION_GAP, 0x4000);
  set_kernel_word(kword::FRACTION_STRING, 0x2000);
  set_kernel_word(kword::FRACTIONS_SET, 1);
}

uint32_t pending_token_bytes() {
  if (!sysbyte(sv::TOKEN_PENDING)) return 0;
  return uint32_t(load16(g_seg.names + sysvar(sv::STRING_FREE))) + 2;
}

uint32_t string_gap_bytes() {
  // Absolute addresses, because the two windows need not overlap.
  int64_t names_end = (int64_t(sysvar(sv::STRING_PARA)) << 4) + sysvar(sv::STRING_FREE) +
                      pending_token_bytes();
  int64_t digits = (int64_t(sysvar(sv::NUM_WINDOW_PARA)) << 4) + sysvar(sv::NUM_SPACE_PTR);
  return digits > names_end ? uint32_t(digits - names_end) : 0;
}

uint32_t free_print_name_bytes() {
  int64_t n = int64_t(sysvar(sv::PN_LIMIT)) - sysvar(sv::STRING_FREE) - pending_token_bytes();
  return n > 0 ? uint32_t(n) : 0;
}

uint32_t free_digit_bytes() {
  int64_t n = int64_t(sysvar(sv::NUM_SPACE_PTR)) - sysvar(sv::NUM_FLOOR);
  return n > 0 ? uint32_t(n) : 0;
}

bool reserve_released() { return kernel_word(kword::RESERVE_RELEASED) != 0; }

bool thresholds_met() {
  return pointer_gap() >= kAtomReserve / 4 && free_cons_bytes() >= kConsReserve / 2 &&
         free_print_name_bytes() >= kPrintNameReserve && free_digit_bytes() >= number_need() &&
         free_code_bytes() >= kCodeReserve && free_stack_bytes() >= kStackReserve;
}

void update_demand_fractions() {
  init_fractions_once();
  auto h = [](uint32_t last, uint32_t now) { return ((last > now ? last - now : 0) + 1) / 2; };
  uint32_t cons_last = sysvar(sv::FREE_CONS), gap_last = sysvar(sv::FREE_PTR_GAP),
           str_last = sysvar(sv::FREE_STRING_HALF);
  uint32_t cons_now = free_cons_bytes(), gap_now = pointer_gap(),
           str_now = string_gap_bytes() / 2;
  uint32_t dc = (h(cons_last, cons_now) + 1) / 2;
  uint32_t da = h(gap_last, gap_now);
  uint32_t ds = (h(str_last, str_now) + 1) / 2;
  bool fell = cons_now < cons_last / 2 || gap_now < gap_last / 2 || str_now < str_last / 2;
  uint32_t t = dc + da + ds;
  if (t == 0) return;
  if (!fell && thresholds_met()) return;
  auto share = [t](uint32_t d) {
    return d >= t ? uint16_t(0xFFFF) : uint16_t((uint64_t(d) << 16) / t);
  };
  set_kernel_word(kword::FRACTION_GAP, share(da));
  set_kernel_word(kword::FRACTION_STRING, share(ds));
}

uint16_t memory_top_paragraph() {
  uint32_t top = load16(g_seg.psp + 2);
  if (top == 0) {
    top = uint32_t(psp_paragraph()) + platform::settings().memory_kb * 64u;
    if (top > platform::kConventionalTop) top = platform::kConventionalTop;
  }
  uint16_t cap = kernel_word(kword::EXECUTE_CAP);
  if (cap != 0 && cap != 0xFFFF && cap < top) top = cap;
  uint16_t limit = kernel_word(kword::MEMORY_LIMIT);
  if (limit != 0 && limit < top) top = limit;
  return uint16_t(top);
}

// Pair: free / total, 4 hexadecimal digits each, 5 once the total reaches 65,536.
std::string statistics_line(const char* tag, uint16_t count) {
  uint32_t kernel_abs = uint32_t(kernel_paragraph()) << 4;
  uint32_t fc_abs = uint32_t(sysvar(sv::FC_PARA)) << 4;
  uint32_t cb = cons_boundary(), cs = sysvar(sv::CODE_START);
  uint32_t free_[5], total[5];
  free_[0] = pointer_gap() * 4;
  total[0] = (cb - 0x100) * 4;
  free_[1] = string_gap_bytes();
  total[1] = fc_abs - (kernel_abs + sysvar(sv::ALLOCATE_END));
  free_[2] = 2 * free_cons_bytes() + free_code_bytes();
  total[2] = 2 * (cons_limit_bytes() - cb) + (last_code_size_bytes() - cs);
  free_[3] = free_stack_bytes();
  total[3] = cs - kArgStackBase;
  free_[4] = free_[0] + free_[1] + free_[2] + free_[3] + 2;
  total[4] = total[0] + total[1] + total[2] + total[3];
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "%s%04X", tag, unsigned(count));
  std::string line(buf, size_t(n));
  for (int i = 0; i < 5; ++i) {
    int digits = total[i] >= 0x10000 ? 5 : 4;
    n = std::snprintf(buf, sizeof buf, "  %0*X/%0*X", digits, unsigned(free_[i]), digits,
                      unsigned(total[i]));
    line.append(buf, size_t(n));
  }
  return line;
}

void write_statistics(const char* tag, uint16_t count, bool fresh_line) {
  if (g_write_statistics) g_write_statistics(statistics_line(tag, count), fresh_line);
}

}  // namespace gc

using namespace gc;

void set_collection_poll(void (*poll)()) { gc::set_poll(poll); }
void set_statistics_writer(void (*write)(const std::string& line, bool fresh_line)) {
  g_write_statistics = write;
}

uint32_t free_total_bytes() {
  return pointer_gap() * 4 + string_gap_bytes() + free_code_bytes() + 2 * free_cons_bytes() +
         free_stack_bytes();
}

void record_free_amounts() {
  init_fractions_once();
  set_sysvar(sv::FREE_PTR_GAP, uint16_t(pointer_gap()));
  set_sysvar(sv::FREE_STRING_HALF, uint16_t(string_gap_bytes() / 2));
  set_sysvar(sv::FREE_CONS, uint16_t(free_cons_bytes()));
}

void print_gc_statistics(const char* tag, bool fresh_line) {
  bool ra = tag[0] == 'R';
  write_statistics(tag, sysvar(ra ? sv::REALLOC_COUNT : sv::GC_COUNT), fresh_line);
}

// Allocates nothing, but moves every atom, number and cons, and with a resize every
// code word. The token-pending flag keeps the token buffer alive across it.
void collect(const char* reason) {
  (void)reason;
  if (!heap_boundaries_sound()) throw HeapDamaged{};
  // In torture mode a fault found here was written by the code that ran since the last
  // collection, which is the caller of this allocation.
  if (gc_torture_on()) verify_or_abort("before a collection");
  set_sysbyte(sv::POLL_COUNTDOWN, 1);
  set_sysbyte(sv::GC_HAPPENED, 1);
  set_sysvar(sv::GC_COUNT, uint16_t(sysvar(sv::GC_COUNT) + 1));
  note_numbers_collected();
  bool stat = value(sym::GCSTAT) != NIL;
  if (stat) print_gc_statistics("GC: ", true);
  poll_console();
  update_demand_fractions();

  const bool index_in_sync = atom_index_in_sync();
  Relocation r{};
  r.old_atom_end = atom_end();
  r.old_number_bottom = number_bottom();
  r.old_cons_top = sysvar(sv::CONS_TOP);
  r.cons_boundary = cons_boundary();
  mark_roots();
  poll_console();
  sweep_atoms();
  r.first_freed = sysvar(sv::SWEEP_FIRST_FREED);
  // Freed atoms let the others move down.
  if (r.first_freed < r.old_atom_end) note_definitions_may_change();
  r.numbers_moved_top = compact_numbers();
  r.new_cons_top = compact_conses();
  poll_console();
  relocate_pointers(r);
  finish_atoms_and_numbers(r);
  note_numbers_collected();  // again: nothing recorded while the numbers moved holds
  if (index_in_sync && r.first_freed >= r.old_atom_end) keep_atom_index();
  else forget_atom_index();
  poll_console();
  if (verify_wanted()) verify_or_abort("after a collection");
  if (stat) print_gc_statistics("GC: ");

  bool resize = gc_torture() || !thresholds_met() || resize_wanted();
  // No kernel return offsets sit on the emulated machine stack: every word there is the
  // condensed evaluator's, so none is protected from relocation.
  if (resize && try_resize(0)) {
    poll_console();
    if (verify_wanted()) verify_or_abort("after a resize");
  }
  record_quiet_heap(r.first_freed, r.old_atom_end);
  record_free_amounts();
  // A reserve let go after a "Memory Full" is taken back once a collection frees it.
  if (reserve_released() && free_cons_bytes() >= kConsReserve / 2 + kFullConsReserve)
    set_kernel_word(kword::RESERVE_RELEASED, 0);
  bool ok = thresholds_met();
  set_kernel_word(kword::NUMBER_NEED, 0);
  if (!ok) {
    // The token being read is abandoned with the throw.
    set_sysbyte(sv::TOKEN_PENDING, 0);
    error_throw(ERR_MEMORY_FULL);
  }
}

void release_memory_reserve() { set_kernel_word(kword::RESERVE_RELEASED, 1); }

// The caller (the stack check) has set the poll countdown and printed the "RA: " line.
bool reorganize_for_stack() {
  if (try_resize(0) && verify_wanted()) verify_or_abort("after a stack reorganisation");
  record_free_amounts();
  return free_stack_bytes() >= kStackReserve;
}

}  // namespace seglisp

// Segment sizing: how a squeezed heap is spread over the usable memory, driven by the
// demand fractions (the shares of recent allocation that went to the pointer gap and to
// the string space), and the collector's decision to resize. All sizes in paragraphs.
#include <algorithm>

#include "memory/collect_internal.h"

namespace seglisp::gc {

namespace {

constexpr int32_t kMaxSegment = 0x1000;   // 64 KB
constexpr int32_t kMaxString = 0x2000;    // 128 KB
constexpr int kCodeStartRounds = 256;     // the code-start check converges long before

uint16_t size_word(unsigned i) { return kernel_word(uint16_t(kpos::SIZE_TABLE + 2 * i)); }

}  // namespace

HeapSizes read_size_table() {
  HeapSizes s;
  s.kernel_paras = size_word(1);
  s.string_paras = size_word(2);
  s.atom_paras = size_word(3);
  s.cons_paras = size_word(4);
  s.code_spaces = std::clamp<unsigned>(size_word(5), 1, kMaxCodeSpaces);
  for (unsigned i = 0; i < kMaxCodeSpaces; ++i) s.code_paras[i] = size_word(6 + i);
  s.cons_boundary_words = int16_t(size_word(12));
  return s;
}

void write_size_table(const HeapSizes& s) {
  const uint16_t words[13] = {kSizeTableSignature, uint16_t(s.kernel_paras), uint16_t(s.string_paras),
                              uint16_t(s.atom_paras), uint16_t(s.cons_paras), uint16_t(s.code_spaces),
                              uint16_t(s.code_spaces > 0 ? s.code_paras[0] : 0), uint16_t(s.code_spaces > 1 ? s.code_paras[1] : 0),
                              uint16_t(s.code_spaces > 2 ? s.code_paras[2] : 0), uint16_t(s.code_spaces > 3 ? s.code_paras[3] : 0),
                              uint16_t(s.code_spaces > 4 ? s.code_paras[4] : 0), uint16_t(s.code_spaces > 5 ? s.code_paras[5] : 0),
                              uint16_t(s.cons_boundary_words)};
  for (unsigned i = 0; i < 13; ++i) set_kernel_word(uint16_t(kpos::SIZE_TABLE + 2 * i), words[i]);
}

HeapSizes squeezed_sizes_of_live_heap() {
  HeapSizes s;
  s.kernel_paras = read_size_table().kernel_paras;
  uint32_t gap = uint32_t(number_bottom() - atom_end()) & ~15u;
  uint32_t code_gap = g_stk.msp - g_stk.top;
  uint32_t f = (string_gap_bytes() / 2) / 8;
  s.string_paras = int32_t(sysvar(sv::NUM_WINDOW_PARA)) - int32_t(f) + 0x1000 - int32_t(sysvar(sv::STRING_PARA));
  s.atom_paras = int32_t((cons_boundary() - gap) / 16);
  s.cons_paras = int32_t((sysvar(sv::CONS_TOP) - gap + 15) / 16);
  s.code_spaces = code_space_count();
  for (unsigned i = 0; i < s.code_spaces; ++i)
    s.code_paras[i] = int32_t((uint32_t(code_space_top(i)) + 2 - code_gap + 15) / 16);
  int32_t cb_sq = int32_t(cons_boundary() - gap);
  int32_t cs_sq = int32_t(sysvar(sv::CODE_START)) - int32_t(code_gap);
  s.cons_boundary_words = (cb_sq + 1) / 2 - (cs_sq + 1) / 2;
  return s;
}

namespace {

// The demand fractions (in 1/65536) and the number space's need in bytes, as the
// collector keeps them in the kernel words.
struct Demand {
  int64_t fa, fs, need, denom;
};

constexpr int64_t kOne = 0x10000;

Demand read_demand() {
  init_fractions_once();
  Demand d;
  d.fa = kernel_word(kword::FRACTION_GAP);
  d.fs = kernel_word(kword::FRACTION_STRING);
  d.need = kernel_word(kword::NUMBER_NEED);
  d.denom = std::max<int64_t>(kOne - d.fa / 2 - d.fs, 1);
  return d;
}

// The sizes being worked out. M, the segments, the data share and the non-string share
// are in paragraphs; the code gap and the cons-boundary growth b in bytes; W in words.
struct Sizing {
  int64_t M = 0;
  unsigned n = 0;
  int64_t A = 0, C = 0, S = 0, W = 0;
  int64_t P[kMaxCodeSpaces] = {};
  int64_t maxdata = 0, code_gap = 0, data = 0, ns = 0, b = 0;

  int64_t sum_p() const {
    int64_t t = 0;
    for (unsigned i = 0; i < n; ++i) t += P[i];
    return t;
  }
  int64_t pointer_and_string_paras() const { return 2 * C + 2 * A + S; }
};

// The squeezed sizes, each code space with a paragraph of headroom, and the memory above
// the kernel (negative when even the kernel does not fit).
Sizing start_sizing(const HeapSizes& in) {
  Sizing s;
  s.M = int64_t(memory_top_paragraph()) - (int64_t(kernel_paragraph()) + in.kernel_paras);
  s.n = in.code_spaces;
  s.A = in.atom_paras;
  s.C = in.cons_paras;
  s.S = in.string_paras;
  s.W = in.cons_boundary_words;
  for (unsigned i = 0; i < s.n; ++i) s.P[i] = in.code_paras[i] + 0x10;
  return s;
}

// The ceiling of the data segments and the first try at the code gap (in paragraphs);
// false when the squeezed heap alone does not fit.
bool first_code_gap(Sizing& s, const Demand& d, int64_t* gap) {
  const int64_t G = (kMaxSegment - s.C) * d.fa / d.denom;
  s.maxdata = 0x4000 + 2 * s.A + std::max<int64_t>(0x10, G);
  const int64_t avail = std::min(s.M, s.maxdata + s.sum_p() + 0x1000);
  *gap = std::max<int64_t>(avail / 32, 0x41);
  const int64_t spare = avail - (s.pointer_and_string_paras() + s.sum_p());
  if (spare < 0) return false;
  *gap = std::min(*gap, spare);
  return true;
}

// Adds the gap to every code space (as far as each can grow) and gives the data segments
// what is left, up to their ceiling.
bool widen_code_spaces(Sizing& s, int64_t gap) {
  for (unsigned i = 0; i < s.n; ++i) gap = std::min(gap, kMaxSegment - s.P[i]);
  gap = std::max<int64_t>(gap, 0);
  for (unsigned i = 0; i < s.n; ++i) s.P[i] += gap;
  s.code_gap += 16 * gap;
  s.data = s.M - s.sum_p();
  if (s.data < 0) return false;
  s.data = std::min(s.data, s.maxdata);
  return true;
}

// Shares the free data space between the strings and the rest by the demand fractions,
// and derives the growth of the cons boundary from the pointer-gap share.
bool share_free_space(Sizing& s, const Demand& d) {
  const int64_t x = std::max<int64_t>(std::max<int64_t>(s.data - 0x2000, 0), 0x60);
  const int64_t free = s.data - s.pointer_and_string_paras();
  if (free < 0) return false;
  int64_t nonstr = std::max(x, free * (kOne - d.fs) / kOne);
  const int64_t smin = (std::max<int64_t>(0x100, d.need) + 15) / 16 + 1;
  if (free - smin < 0) return false;
  nonstr = std::min(nonstr, free - smin);
  const int64_t q = 2 * (kMaxSegment - s.C) * (kOne - d.fs) / d.denom;
  s.ns = std::min(q, nonstr);
  int64_t ag = d.fs == 0 ? s.ns * d.fa / kOne : (s.ns * d.fa + (kOne - d.fs) / 2) / (kOne - d.fs);
  ag = std::max<int64_t>(ag, 0x20);
  ag = std::min(ag, std::max<int64_t>(s.ns - 0x40, 0));
  s.b = (4 * ag) & ~int64_t(15);
  return true;
}

enum class CodeStart { kept, widen, lost };

// The code start must stay above the cons boundary: a code gap too small for the
// boundary's growth is widened (a new *gap) while the code spaces have room, else the
// growth is cut back.
CodeStart keep_code_start(Sizing& s, int round, int64_t* gap) {
  const int64_t half = s.b / 2 + s.W;
  if (half < 0 || half >= 0x8000) return CodeStart::kept;
  const int64_t e = s.b + 2 * s.W - s.code_gap;
  if (e <= 0) return CodeStart::kept;
  bool room = std::all_of(s.P, s.P + s.n, [](int64_t p) { return p < kMaxSegment; });
  if (room && round < kCodeStartRounds) {
    const int64_t c = (e + 1) / 2;
    *gap = ((c + 1) / 2 + c + 15) / 16;
    return CodeStart::widen;
  }
  s.b -= e;
  s.ns -= e / 8;
  // The code start cannot be kept above the cons boundary: the heap does not fit.
  return s.b < 0 ? CodeStart::lost : CodeStart::kept;
}

bool settle_code_gap(Sizing& s, const Demand& d, int64_t gap) {
  for (int round = 0;; ++round) {
    if (!widen_code_spaces(s, gap) || !share_free_space(s, d)) return false;
    const CodeStart k = keep_code_start(s, round, &gap);
    if (k != CodeStart::widen) return k == CodeStart::kept;
  }
}

// Grows the pointer, cons and string segments by their shares and gives the last code
// space what remains; false when the result exceeds the memory.
bool grow_segments(Sizing& s) {
  // The CAR and CDR segments must hold the gap as well as every cons.
  s.b = std::min(s.b, 16 * (kMaxSegment - s.C));
  s.A += s.b / 16;
  int64_t grow_c = std::min(s.ns / 2 - s.b / 16, kMaxSegment - s.C);
  s.C += std::max<int64_t>(grow_c, s.b / 16);
  const int64_t grow_s = std::min(s.data - s.pointer_and_string_paras(), kMaxString - s.S);
  s.S += std::max<int64_t>(grow_s, 0);
  const int64_t left = std::min(s.M, s.maxdata + 0x1000 + s.sum_p()) -
                       (s.pointer_and_string_paras() + s.sum_p());
  s.P[s.n - 1] += std::max<int64_t>(0, std::min(left, kMaxSegment - s.P[s.n - 1]));
  return s.pointer_and_string_paras() + s.sum_p() <= s.M;
}

void store_result(const HeapSizes& in, const Sizing& s, SizingResult& out) {
  out.sizes = in;
  out.sizes.string_paras = int32_t(s.S);
  out.sizes.atom_paras = int32_t(s.A);
  out.sizes.cons_paras = int32_t(s.C);
  for (unsigned i = 0; i < s.n; ++i) out.sizes.code_paras[i] = int32_t(s.P[i]);
  out.code_gap_bytes = uint32_t(s.code_gap);
}

}  // namespace

bool compute_sizes(const HeapSizes& in, SizingResult& out) {
  const Demand d = read_demand();
  Sizing s = start_sizing(in);
  if (s.M < 0) return false;
  int64_t gap = 0;
  if (!first_code_gap(s, d, &gap) || !settle_code_gap(s, d, gap) || !grow_segments(s))
    return false;
  store_result(in, s, out);
  return true;
}

namespace {

bool outside_band(int64_t current, int64_t wanted) {
  int64_t upper = (wanted / 3) * 4;
  if (upper <= 0xFFFF && current >= upper) return true;
  return current < (wanted * 3) / 4;
}

}  // namespace

bool resize_wanted() {
  SizingResult r;
  if (!compute_sizes(squeezed_sizes_of_live_heap(), r)) return false;
  const unsigned n = code_space_count();
  int64_t string_now = int64_t(sysvar(sv::FC_PARA)) - sysvar(sv::STRING_PARA);
  return outside_band(string_now, r.sizes.string_paras) ||
         outside_band(cons_limit_bytes() / 16, r.sizes.cons_paras) ||
         outside_band(last_code_size_bytes() / 16, r.sizes.code_paras[n - 1]) ||
         outside_band(cons_boundary() / 16, r.sizes.atom_paras) ||
         outside_band(int64_t(g_stk.msp) - g_stk.top, r.code_gap_bytes);
}

bool try_resize(unsigned protected_bytes) {
  uint16_t free_pointer_space =
      uint16_t(number_bottom() - atom_end() - sysvar(sv::CONS_TOP));
  if (free_pointer_space < kMinFreePointerSpace) return false;
  // A resize the memory cannot hold is skipped: the heap stays as it is and the threshold
  // check decides, instead of ending the program.
  SizingResult r;
  if (!compute_sizes(squeezed_sizes_of_live_heap(), r)) return false;
  squeeze();
  expand(protected_bytes);
  return true;
}

}  // namespace seglisp::gc

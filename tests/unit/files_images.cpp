// SAVE and LOAD of memory images: the file layouts, round trips that keep every pointer,
// and images that are refused without changing anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "host_files_fixture.h"
#include "io/files_internal.h"
#include "memory/image.h"
#include "memory/layout.h"
#include "memory/memory.h"
#include "memory/startup.h"
#include "numbers/number.h"

using namespace seglisp;
namespace fs = std::filesystem;

namespace {

class ImagesTest : public seglisp::test_support::HostFilesTest {
 protected:
  ImagesTest() : HostFilesTest("/tmp/seglisp-images-XXXXXX") {}
  // LOAD of a data image: true when it was accepted (and is then put in place).
  bool load_image(const char* name) {
    try {
      Ptr r = prim("LOAD", sym(name));
      EXPECT_EQ(r, NIL) << "an accepted image does not return";
      return false;
    } catch (ImageRestart&) {
      g_stk.top = kArgStackBase;
      EXPECT_TRUE(install_pending_image());
      return true;
    }
  }
  static std::vector<uint8_t> bytes_of(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void write_bytes(const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  static uint32_t heap_bytes(const uint8_t* table) {
    auto w = [&](int i) { return uint32_t(load16(table + 2 * i)); };
    uint32_t paras = w(1) - kKernelParagraphs + 2 * w(4) + 2 * w(3) + w(2) + 1;
    for (int i = 0; i < 6; ++i) paras += w(6 + i);
    return paras * 16;
  }

};

TEST_F(ImagesTest, a_data_image_round_trip_keeps_every_pointer_and_offset) {
  // Built step by step, every new object kept by an atom before the next allocation.
  Ptr hello = intern("HELLO");
  set_value(hello, T);
  set_value(hello, cons(intern("WORLD"), NIL));
  Ptr seven = make_int(7);
  set_value(hello, cons(seven, value(hello)));
  Ptr big = intern("BIG");
  set_value(big, T);
  set_value(big, make_int(int64_t(1) << 60));
  set_value(intern("ROUND"), T);  // the file name, made before the pointers are noted
  collect("test");
  uint16_t hello_name = pname_offset(hello);
  uint16_t list_rel = uint16_t(value(hello) - cons_boundary());
  uint16_t content[2] = {fcell(value(big)), pname_offset(value(big))};
  Ptr atom_end_before = atom_end();

  ASSERT_EQ(prim("SAVE", find_atom("ROUND")), T);
  set_value(hello, NIL);
  set_value(intern("MADE-AFTER-SAVE"), T);
  ASSERT_TRUE(load_image("ROUND"));

  EXPECT_EQ(find_atom("HELLO"), hello);
  EXPECT_EQ(find_atom("MADE-AFTER-SAVE"), 0);
  EXPECT_EQ(atom_end(), atom_end_before);
  EXPECT_EQ(pname_offset(hello), hello_name);
  ASSERT_TRUE(is_cons(value(hello)));
  EXPECT_EQ(uint16_t(value(hello) - cons_boundary()), list_rel);
  EXPECT_EQ(int_value(car(value(hello))), 7);
  EXPECT_EQ(car(cdr(value(hello))), find_atom("WORLD"));
  Ptr restored = value(big);
  EXPECT_EQ(int_value(restored), int64_t(1) << 60);
  EXPECT_EQ(fcell(restored), content[0]);
  EXPECT_EQ(pname_offset(restored), content[1]);
  EXPECT_EQ(verify_heap(), "");
}

TEST_F(ImagesTest, save_chooses_the_image_kind_by_extension) {
  // Both names exist (and stay, having values) before the first image is written.
  set_value(intern("data.lsp"), T);
  set_value(intern("prog.com"), T);
  ASSERT_EQ(prim("SAVE", find_atom("data.lsp")), T);
  EXPECT_FALSE(fs::exists("DATA.LSP"));
  std::vector<uint8_t> data = bytes_of("DATA.SYS");
  ASSERT_GT(data.size(), 26u + 0x1000);
  EXPECT_EQ(load16(data.data()), kSizeTableSignature);
  EXPECT_EQ(data.size(), 26u + 0x1000 + heap_bytes(data.data()));

  ASSERT_EQ(prim("SAVE", find_atom("prog.com")), T);
  std::vector<uint8_t> exe = bytes_of("PROG.COM");
  ASSERT_GT(exe.size(), 0xBA10u);
  const uint8_t* table = exe.data() + 0x1FC0 + kpos::SIZE_TABLE;
  EXPECT_EQ(load16(table), kSizeTableSignature);
  EXPECT_EQ(exe.size(), 0xBA10u + heap_bytes(table));
  // The loader detects the machine again at its next start; it has run once.
  EXPECT_EQ(exe[kvar::MACHINE_TYPE - 0x100], 0);
  EXPECT_EQ(load16(exe.data() + kvar::CALIBRATION - 0x100), 0);
  EXPECT_EQ(exe[0xA5C - 0x100], 0xFF);
  EXPECT_EQ(load16(exe.data() + 0xA5D - 0x100), 0x440);
  // The loader bytes carry the atom hash table at its program-prefix offset.
  EXPECT_EQ(0, std::memcmp(exe.data() + (kHashTableOffset - 0x100), data.data() + 26, 0x1000));

  EXPECT_EQ(prim("SAVE", num(3)), NIL);
  fs::create_directory("BUSY.SYS");
  EXPECT_EQ(prim("SAVE", sym("busy")), NIL);
}

TEST_F(ImagesTest, an_executable_image_starts_where_it_was_saved) {
  set_value(intern("KEPT"), T);
  set_value(find_atom("KEPT"), intern("SAVED-VALUE"));
  ASSERT_EQ(prim("SAVE", sym("start.com")), T);
  set_value(find_atom("KEPT"), NIL);
  EXPECT_EQ(start_from_executable_in_tail(" START.COM rest of tail"), " rest of tail");
  EXPECT_EQ(text(value(find_atom("KEPT"))), "SAVED-VALUE");
  EXPECT_EQ(start_from_executable_in_tail(" NOSUCH.COM x"), " NOSUCH.COM x");
  EXPECT_EQ(verify_heap(), "");
}

TEST_F(ImagesTest, text_after_the_image_name_becomes_the_command_tail) {
  ASSERT_EQ(prim("SAVE", sym("tail")), T);
  ASSERT_TRUE(load_image("TAIL.SYS NEXT.LSP"));
  EXPECT_EQ(g_seg.kernel[0x80], 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g_seg.kernel + 0x81), 9), " NEXT.LSP");
}

TEST_F(ImagesTest, a_bare_name_prefers_the_data_image_over_the_source) {
  std::ofstream("BOTH.LSP") << "(SETQ FROM-SOURCE T)";
  ASSERT_EQ(prim("SAVE", sym("both")), T);
  EXPECT_TRUE(load_image("both"));
  fs::remove("BOTH.SYS");
  EXPECT_FALSE(load_image("both.sys"));
}

// Each damaged image is refused with NIL, and memory and open files are as they were.
TEST_F(ImagesTest, damaged_images_are_refused_without_changing_anything) {
  ASSERT_EQ(prim("SAVE", sym("good")), T);
  std::vector<uint8_t> good = bytes_of("GOOD.SYS");
  std::vector<uint8_t> bad_signature = good, truncated = good, bad_table = good, too_big = good;
  bad_signature[1] ^= 0xFF;
  truncated.resize(good.size() - 40);
  store16(bad_table.data() + 10, 9);  // nine code spaces
  // Full segments and six full code spaces need more memory than there is.
  for (int i : {2, 3, 4}) store16(too_big.data() + 2 * i, 0x1000);
  store16(too_big.data() + 10, 6);
  for (int i = 0; i < 6; ++i) store16(too_big.data() + 12 + 2 * i, 0x1000);
  too_big.resize(26 + 0x1000 + heap_bytes(too_big.data()));
  const std::pair<const char*, const std::vector<uint8_t>*> cases[] = {
      {"SIGN.SYS", &bad_signature}, {"SHORT.SYS", &truncated}, {"TABLE.SYS", &bad_table},
      {"HUGE.SYS", &too_big}};
  std::ofstream("OPEN.LSP") << "(1 2)";
  set_value(intern("MARKER"), T);
  ASSERT_NE(prim("OPEN-INPUT-FILE", sym("open.lsp")), NIL);
  std::vector<uint8_t> empty;
  write_bytes("EMPTY.SYS", empty);
  for (auto [name, bytes] : cases) {
    write_bytes(name, *bytes);
    EXPECT_FALSE(load_image(name)) << name;
    EXPECT_EQ(value(find_atom("MARKER")), T) << name;
    EXPECT_EQ(prim("INPUT-FILE-P", sym("open.lsp")), T) << name;
  }
  EXPECT_FALSE(load_image("EMPTY.SYS"));
  EXPECT_FALSE(load_image("MISSING.SYS"));
  EXPECT_EQ(verify_heap(), "");
}

// Images whose table passes the first look but disagrees with the file's length or with
// the heap it describes, and a heap that the heap check refuses: NIL, nothing changed.
TEST_F(ImagesTest, images_that_disagree_with_their_table_or_fail_the_heap_check_are_refused) {
  set_value(intern("MARKER"), T);
  set_value(find_atom("MARKER"), cons(T, NIL));  // at least one cons in the image
  ASSERT_EQ(prim("SAVE", sym("good")), T);
  const std::vector<uint8_t> good = bytes_of("GOOD.SYS");
  const size_t heap = 26 + 0x1000;
  const uint8_t* t = good.data();
  const size_t car_seg = heap + 16 * (load16(t + 2) - kKernelParagraphs + load16(t + 4) + 2 * load16(t + 6));
  struct Case {
    const char* name;
    void (*mutate)(std::vector<uint8_t>&, size_t car_seg);
  };
  const Case cases[] = {
      {"LONG.SYS", [](std::vector<uint8_t>& b, size_t) { b.resize(b.size() + 16); }},
      {"LONGER.SYS", [](std::vector<uint8_t>& b, size_t) { b.resize(b.size() + 0x10000); }},
      {"CONS.SYS",  // one more cons paragraph, the file as long as the table then says
       [](std::vector<uint8_t>& b, size_t) {
         store16(b.data() + 8, uint16_t(load16(b.data() + 8) + 1));
         b.resize(b.size() + 32);
       }},
      {"CODE.SYS",
       [](std::vector<uint8_t>& b, size_t) {
         store16(b.data() + 12, uint16_t(load16(b.data() + 12) - 1));
         b.resize(b.size() - 16);
       }},
      {"W.SYS", [](std::vector<uint8_t>& b, size_t) { b[24] ^= 1; }},
      {"GAP.SYS", [](std::vector<uint8_t>& b, size_t c) { b[c + sv::CODE_GAP_SAVED] ^= 0x10; }},
      {"TOP.SYS", [](std::vector<uint8_t>& b, size_t c) { b[c + sv::CONS_TOP + 1] ^= 0x80; }},
      {"START.SYS", [](std::vector<uint8_t>& b, size_t c) { store16(b.data() + c + sv::CODE_START, 2); }},
      // An odd first collectable atom: the sweep would step between the atoms and leave
      // the marks of the atoms after it set.
      {"FIRST.SYS", [](std::vector<uint8_t>& b, size_t c) { b[c + sv::FIRST_COLLECTABLE] |= 1; }},
      // SAVE closes every file: a record or a selection in an image is damage, and the
      // collection line of the expansion would have been written through it.
      {"OUTPUT.SYS", [](std::vector<uint8_t>& b, size_t c) { store16(b.data() + c + sv::CUR_OUTPUT, 0x1840); }},
      {"INPUT.SYS", [](std::vector<uint8_t>& b, size_t c) { store16(b.data() + c + sv::CUR_INPUT, 0x1840); }},
      {"RECORDS.SYS",
       [](std::vector<uint8_t>& b, size_t c) {
         store16(b.data() + c + sv::FILE_AREA_TOP, uint16_t(load16(b.data() + c + sv::FILE_AREA_TOP) + 2));
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.mutate(b, car_seg);
    write_bytes(c.name, b);
    EXPECT_FALSE(load_image(c.name)) << c.name;
    EXPECT_TRUE(is_cons(value(find_atom("MARKER")))) << c.name;
  }
  // A heap that agrees with its table but holds a cons whose CAR is no object: only the
  // heap check on the expanded copy finds it.
  std::vector<uint8_t> b = good;
  const uint16_t cb = load16(b.data() + car_seg + sv::CONS_BOUNDARY);
  const uint16_t pgap = load16(b.data() + car_seg + sv::PTR_GAP_SAVED);
  store16(b.data() + car_seg + (cb - pgap), 0x0001);
  write_bytes("HEAP.SYS", b);
  EXPECT_FALSE(load_image("HEAP.SYS"));
  EXPECT_TRUE(is_cons(value(find_atom("MARKER"))));
  EXPECT_EQ(verify_heap(), "");
  EXPECT_TRUE(load_image("GOOD.SYS"));
}

// `seglisp NAME.COM` with a file that is not an executable image says so (start-up ends
// with a message and exit status 1) instead of reading it as Lisp source.
TEST_F(ImagesTest, a_command_line_image_that_is_not_one_is_refused) {
  ASSERT_EQ(prim("SAVE", sym("start.com")), T);
  std::vector<uint8_t> exe = bytes_of("START.COM");
  std::vector<uint8_t> cut(exe.begin(), exe.begin() + exe.size() / 2);
  write_bytes("CUT.COM", cut);
  std::ofstream("TEXT.COM") << "(SETQ X 1)\n";
  std::vector<uint8_t> flipped = exe;
  flipped[0x1FC0 + kpos::SIZE_TABLE + 8] ^= 0x04;  // C
  write_bytes("FLIP.COM", flipped);
  set_value(intern("MARKER"), T);
  for (const char* name : {"CUT.COM", "TEXT.COM", "FLIP.COM"}) {
    EXPECT_THROW(start_from_executable_in_tail(std::string(" ") + name), ImageRefused) << name;
    EXPECT_EQ(value(find_atom("MARKER")), T) << name;
  }
  EXPECT_EQ(verify_heap(), "");
}

}  // namespace

namespace {

TEST_F(ImagesTest, allocate_blocks_travel_with_the_image_and_open_files_move_past_them) {
  std::ofstream("READ.LSP") << "abcdef";
  ASSERT_NE(prim("OPEN-INPUT-FILE", sym("read.lsp")), NIL);
  EXPECT_EQ(file_next_char(current_input_record()), 'a');
  Ptr block = prim("ALLOCATE", num(40));
  ASSERT_TRUE(is_integer(block));
  uint16_t at = uint16_t(*int_value(block));
  EXPECT_EQ(at, kAllocateBase);
  EXPECT_EQ(current_input_record(), first_record());
  EXPECT_EQ(file_next_char(current_input_record()), 'b');  // the record moved whole
  for (int i = 0; i < 40; ++i) g_seg.kernel[at + i] = uint8_t(i + 1);
  ASSERT_EQ(prim("SAVE", sym("blocks")), T);  // closes the file first
  EXPECT_EQ(prim("INPUT-FILES"), NIL);
  for (int i = 0; i < 40; ++i) g_seg.kernel[at + i] = 0;
  ASSERT_TRUE(load_image("BLOCKS"));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(g_seg.kernel[at + i], i + 1) << i;
  EXPECT_EQ(int_value(prim("ALLOCATE")), at + 48);
  EXPECT_EQ(verify_heap(), "");
}

}  // namespace

namespace {

TEST_F(ImagesTest, condensed_definitions_keep_their_offsets_from_the_code_start) {
  std::ofstream("DEFS.LSP") << "(DEFUN TRIPLE (X) (* 3 X)) (DEFUN QUAD (X) (* 4 X))";
  ASSERT_EQ(prim("LOAD", sym("defs.lsp")), T);
  auto offsets = [] {
    std::vector<int> out;
    for (const char* f : {"TRIPLE", "QUAD"}) {
      uint16_t cell = fcell(find_atom(f));
      out.push_back(cell & 1 || cell < cons_boundary() ? -1 : int(cell - sysvar(sv::CODE_START)));
    }
    return out;
  };
  std::vector<int> before = offsets();
  if (before[0] < 0) GTEST_SKIP() << "DEFUN does not condense in this build";
  ASSERT_EQ(prim("SAVE", sym("defs")), T);
  ASSERT_TRUE(load_image("DEFS"));
  EXPECT_EQ(offsets(), before);
  EXPECT_EQ(verify_heap(), "");
}

}  // namespace

// File names, file records and the file primitives, on real files in a fresh temporary
// directory per test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "eval/eval.h"
#include "host_files_fixture.h"
#include "io/files_internal.h"
#include "memory/held_record.h"
#include "memory/memory.h"
#include "memory/startup.h"
#include "numbers/number.h"
#include "pc/pc.h"
#include "scripted_console.h"

using namespace seglisp;
namespace fs = std::filesystem;

namespace {

// Drives the Lisp file primitives through prim and checks each result against the returned Lisp
// value, the host file read back with standard streams, and the record table between first_record
// and records_end. Text goes out one character at a time through the current output record and
// comes back from a record until a negative character marks the end. Record offsets are plain
// numbers that shift when an earlier record closes or an ALLOCATE takes space, so tests fetch the
// current record again after such steps. Several tests change process-wide state (time zone,
// file-size limit, console), which has to be put back for the tests that follow.
class FilesTest : public seglisp::test_support::HostFilesTest {
 protected:
  FilesTest() : HostFilesTest("/tmp/seglisp-files-XXXXXX") {}
  // A file that cannot be opened reads as an empty string, so comparing with "" cannot tell a
  // missing file from an empty one; tests use fs::exists for that.
  static std::string host_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void make_file(const std::string& name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a primitive looks at it. An existing file is truncated.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static void write_text(const std::string& s) {
    // The cast keeps bytes above 127 from reaching the record as negative values where char is
    // signed.
    for (char c : s) file_put_char(current_output_record(), uint8_t(c));
  }
  static std::string read_rest(uint16_t r) {
    std::string s;
    // The int result keeps the end marker, a negative number, apart from byte 0xFF. The offset r
    // is fixed for the whole loop, so records must not move while it runs.
    for (int c; (c = file_next_char(r)) >= 0;) s += char(c);
    return s;
  }
  // A result that is not an integer, such as the NIL of a refused call, becomes -1 and fails the
  // comparison instead of dereferencing an empty optional. A genuine -1 would look the same.
  static int64_t integer(Ptr p) { return int_value(p).value_or(-1); }

};

struct NameCase {
  const char* input;
  const char* parsed;  // nullptr: rejected
  // Tells whether a dot was typed, not whether anything followed it: "foo." gives true, while
  // "b:x" gives false although its parsed form also ends in a dot.
  bool extension_given;
};

TEST_F(FilesTest, file_names_parse_into_the_dos_form) {
  // The cases show the rules together: leading blanks are skipped, the default drive is put in
  // front when none is typed, letters are raised, an extension is cut to three characters ("lisp"
  // becomes "LIS"), and a blank ends the name, so "c:abc.de f" stops at C:ABC.DE. The dots of
  // "..\" do not count as an extension.
  const NameCase cases[] = {
      {"foo.lisp", "A:FOO.LIS", true},     {"  b:x", "B:X.", false},
      {"..\\lib\\util.lsp", "A:..\\LIB\\UTIL.LSP", true},
      {"dir\\Name", "A:DIR\\NAME.", false}, {"foo.", "A:FOO.", true},
      {"c:abc.de f", "C:ABC.DE", true},     {"", nullptr, false},
      {" \t\r\n", nullptr, false},
  };
  for (const NameCase& c : cases) {
    ParsedName p;
    bool ok = parse_file_name(reinterpret_cast<const uint8_t*>(c.input), std::strlen(c.input),
                              'A', &p);
    // ASSERT rather than EXPECT, because the lines below read p and c.parsed, which hold nothing
    // to compare when the verdict is wrong.
    ASSERT_EQ(ok, c.parsed != nullptr) << c.input;
    if (!ok) continue;
    EXPECT_STREQ(p.text, c.parsed) << c.input;
    EXPECT_EQ(p.extension_given, c.extension_given) << c.input;
    for (unsigned i = p.length; i < p.length + 4; ++i) EXPECT_EQ(p.text[i], 0);
  }
  std::string long_name(99, 'x'), too_long(100, 'x');
  ParsedName p;
  EXPECT_FALSE(parse_file_name(reinterpret_cast<const uint8_t*>(too_long.data()), 100, 'A', &p));
  // 99 characters parse only when they fit the 80-byte buffer with its four zeros.
  EXPECT_FALSE(parse_file_name(reinterpret_cast<const uint8_t*>(long_name.data()), 99, 'A', &p));
  std::string fits(73, 'y');  // A: + 73 + '.' + four zeros = 80
  EXPECT_TRUE(parse_file_name(reinterpret_cast<const uint8_t*>(fits.data()), 73, 'A', &p));
  // One more character needs 2 + 74 + 1 + 4 = 81 bytes, one over the buffer.
  fits += 'y';
  EXPECT_FALSE(parse_file_name(reinterpret_cast<const uint8_t*>(fits.data()), 74, 'A', &p));
  // What follows the name stays for the caller.
  const char* tail = "demo.sys more words";
  ASSERT_TRUE(parse_file_name(reinterpret_cast<const uint8_t*>(tail), std::strlen(tail), 'C', &p));
  // The consumed count is measured in input characters, not in the parsed text: "demo.sys"
  // consumes 8, while "C:DEMO.SYS" is 10 long.
  EXPECT_STREQ(tail + p.consumed, " more words");
  // The symbol for a name without an extension drops the final dot that the parsed form keeps.
  EXPECT_EQ(text(name_symbol("A:FOO.")), "A:FOO");
  EXPECT_EQ(prim("OPEN-INPUT-FILE", num(5)), NIL);
}

TEST_F(FilesTest, output_with_the_default_flag_keeps_the_old_file_as_bak) {
  make_file("FOO.LSP", "old");
  EXPECT_EQ(text(prim("OPEN-OUTPUT-FILE", sym("foo.lsp"))), "C:FOO.LSP");
  // With no flag the output goes to a temporary file, named by replacing the first extension
  // character with '$'. The old file keeps its contents until the close puts the new one in its
  // place.
  EXPECT_TRUE(fs::exists("FOO.$SP"));
  write_text("new text");
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), T);
  EXPECT_EQ(host_file("FOO.LSP"), "new text");
  EXPECT_EQ(host_file("FOO.BAK"), "old");
  EXPECT_FALSE(fs::exists("FOO.$SP"));
  // The Lisp variable and the current record offset are two views of the selection, and the close
  // has to clear both.
  EXPECT_EQ(value(sym::OUTPUT_FILE), NIL);
  EXPECT_EQ(current_output_record(), 0);

  // Opening and closing without writing leaves the file alone and makes no backup.
  fs::remove("FOO.BAK");
  prim("OPEN-OUTPUT-FILE", sym("FOO.LSP"));
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE", sym("FOO.LSP")), T);
  EXPECT_EQ(host_file("FOO.LSP"), "new text");
  EXPECT_FALSE(fs::exists("FOO.BAK"));
  EXPECT_FALSE(fs::exists("FOO.$SP"));
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), NIL);
}

TEST_F(FilesTest, output_with_a_flag_writes_in_place_and_truncates_at_close) {
  make_file("DATA.TXT", "0123456789");
  prim("OPEN-OUTPUT-FILE", sym("data.txt"), T);
  // Two bytes over ten would leave "ab23456789"; the close cuts the remaining eight.
  write_text("ab");
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), T);
  EXPECT_EQ(host_file("DATA.TXT"), "ab");
  EXPECT_FALSE(fs::exists("DATA.BAK"));
}

TEST_F(FilesTest, a_write_position_past_the_end_fills_the_gap_with_end_of_file_bytes) {
  prim("OPEN-OUTPUT-FILE", sym("gap.bin"), T);
  // Setting the position past the end succeeds before anything is filled. The next put then writes
  // bytes 0 to 999 as fill and 'x' at 1000, giving length 1001.
  EXPECT_EQ(prim("FILE-WRITE-POSITION", num(1000)), T);
  file_put_raw(current_output_record(), 'x');
  EXPECT_EQ(integer(prim("FILE-LENGTH", sym("gap.bin"))), 1001);
  EXPECT_EQ(integer(prim("FILE-WRITE-POSITION")), 1001);
  prim("CLOSE-OUTPUT-FILE");
  std::string bytes = host_file("GAP.BIN");
  ASSERT_EQ(bytes.size(), 1001u);
  EXPECT_EQ(bytes, std::string(1000, '\x1A') + "x");
}

TEST_F(FilesTest, one_record_serves_input_and_output_of_the_same_file) {
  make_file("BOTH.LSP", "abcdefgh");
  prim("OPEN-INPUT-FILE", sym("both.lsp"));
  uint16_t r = current_input_record();
  EXPECT_EQ(file_next_char(r), 'a');
  prim("OPEN-OUTPUT-FILE", sym("both.lsp"));
  EXPECT_EQ(current_output_record(), r);
  // The table has grown by a single record although the file is open both ways.
  EXPECT_EQ(records_end() - first_record(), frec::SIZE);
  write_text("XY");
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), T);
  EXPECT_EQ(host_file("BOTH.LSP"), "XY");
  // Closing the output ends only that half of the shared record; the record leaves the table when
  // the input closes as well.
  EXPECT_EQ(prim("INPUT-FILE-P", sym("both.lsp")), T);
  // One character was read before the output was opened, so the read position must go back to 0 to
  // see the whole new text.
  EXPECT_EQ(prim("FILE-READ-POSITION", num(0)), T);
  EXPECT_EQ(read_rest(current_input_record()), "XY");
  EXPECT_EQ(prim("CLOSE-INPUT-FILE"), T);
  EXPECT_EQ(records_end(), first_record());
}

TEST_F(FilesTest, input_opened_on_a_file_being_written_sees_the_new_contents) {
  make_file("NEW.LSP", "old contents");
  prim("OPEN-OUTPUT-FILE", sym("new.lsp"));
  write_text("fresh");
  prim("OPEN-INPUT-FILE", sym("new.lsp"));
  // The output is still open here, so the text comes from the pending new version and not from the
  // old file, which is still in place under its name.
  EXPECT_EQ(read_rest(current_input_record()), "fresh");
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), T);
  EXPECT_EQ(host_file("NEW.LSP"), "fresh");
  EXPECT_EQ(host_file("NEW.BAK"), "old contents");
  EXPECT_FALSE(fs::exists("NEW.$SP"));
  // The input outlives the close that moves the new file to its final name, and rewinding it reads
  // the same text again.
  EXPECT_EQ(prim("FILE-READ-POSITION", num(0)), T);
  EXPECT_EQ(read_rest(current_input_record()), "fresh");
}

TEST_F(FilesTest, selection_primitives_track_the_current_records) {
  make_file("A.LSP", "a");
  make_file("B.LSP", "b");
  EXPECT_EQ(text(prim("OPEN-INPUT-FILE", sym("a.lsp"))), "C:A.LSP");
  EXPECT_EQ(text(prim("OPEN-INPUT-FILE", sym("b.lsp"))), "C:B.LSP");
  EXPECT_EQ(text(value(sym::INPUT_FILE)), "C:B.LSP");
  EXPECT_EQ(prim("OPEN-INPUT-FILE", sym("missing.lsp")), NIL);
  // A failed open leaves the earlier selection as it was.
  EXPECT_EQ(text(value(sym::INPUT_FILE)), "C:B.LSP");
  EXPECT_EQ(prim("INPUT-FILE", sym("c.lsp")), NIL);
  EXPECT_EQ(text(prim("INPUT-FILE")), "C:B.LSP");
  EXPECT_EQ(text(prim("INPUT-FILE", sym("a.lsp"))), "C:A.LSP");
  Ptr list = prim("INPUT-FILES");
  ASSERT_TRUE(is_cons(list));
  EXPECT_EQ(text(car(list)), "C:A.LSP");
  EXPECT_EQ(text(car(cdr(list))), "C:B.LSP");
  // Closing the first record moves the second down; the selection follows it.
  prim("INPUT-FILE", sym("b.lsp"));
  uint16_t before = current_input_record();
  EXPECT_EQ(prim("CLOSE-INPUT-FILE", sym("a.lsp")), T);
  // The table has no holes: removing A slides B down by one record size, and the current offset
  // has to drop by the same amount.
  EXPECT_EQ(current_input_record(), before - frec::SIZE);
  EXPECT_EQ(file_next_char(current_input_record()), 'b');
  EXPECT_EQ(prim("CLOSE-INPUT-FILE", sym("a.lsp")), NIL);
  EXPECT_EQ(prim("CLOSE-INPUT-FILE"), T);
  EXPECT_EQ(value(sym::INPUT_FILE), NIL);
  EXPECT_EQ(prim("INPUT-FILE"), NIL);
}

// A record offset saved across a close or an ALLOCATE (a reading or printing primitive's
// saved selection) follows the records as they move, and a removed one reads 0.
TEST_F(FilesTest, held_records_follow_the_records_as_they_move) {
  make_file("A.LSP", "a");
  make_file("B.LSP", "b");
  make_file("C.LSP", "c");
  prim("OPEN-INPUT-FILE", sym("a.lsp"));
  uint16_t a = current_input_record();
  prim("OPEN-INPUT-FILE", sym("b.lsp"));
  uint16_t b = current_input_record();
  prim("OPEN-INPUT-FILE", sym("c.lsp"));
  // a and b remain plain numbers that nothing updates, while the held copies are adjusted, so the
  // expectations below can compare the two.
  HeldRecord held_a(a), held_b(b);
  {
    HeldRecord held_c(current_input_record());
    EXPECT_EQ(prim("CLOSE-INPUT-FILE", sym("b.lsp")), T);
    // Removing B leaves A, which lies before it, where it was; C, after it, moves down into the
    // freed place, and the holder of B itself reads 0.
    EXPECT_EQ(held_a.get(), a);
    EXPECT_EQ(held_b.get(), 0);
    EXPECT_EQ(held_c.get(), current_input_record());
    EXPECT_EQ(file_next_char(held_c.get()), 'c');
    ASSERT_TRUE(is_number(prim("ALLOCATE", num(32))));
    // The allocated block sits below the records, so each of them moves up by its 32 bytes, and
    // the plain number a no longer names the record.
    EXPECT_EQ(held_a.get(), a + 32);
    EXPECT_EQ(held_c.get(), current_input_record());
  }
  // held_c has ended by now, and the holders that outlive it must still follow their records.
  EXPECT_EQ(file_next_char(held_a.get()), 'a');
  EXPECT_EQ(prim("CLOSE-INPUT-FILE", sym("a.lsp")), T);
  EXPECT_EQ(held_a.get(), 0);
}

TEST_F(FilesTest, read_position_accounts_for_a_character_given_back) {
  make_file("POS.TXT", "hello");
  prim("OPEN-INPUT-FILE", sym("pos.txt"));
  uint16_t r = current_input_record();
  file_next_char(r);
  file_next_char(r);
  EXPECT_EQ(integer(prim("FILE-READ-POSITION")), 2);
  file_unread_char(r);
  // Only one character can be given back: the second call has no effect, so the position goes from
  // 2 to 1 and not to 0.
  file_unread_char(r);
  EXPECT_EQ(integer(prim("FILE-READ-POSITION")), 1);
  EXPECT_EQ(file_next_char(r), 'e');
  EXPECT_EQ(prim("FILE-READ-POSITION", num(4), sym("pos.txt")), T);
  EXPECT_EQ(file_next_char(r), 'o');
  EXPECT_EQ(file_next_char(r), -1);
  // A negative number does not act as a position: the call answers with the current one, 5 at the
  // end of "hello", instead of T.
  EXPECT_EQ(integer(prim("FILE-READ-POSITION", num(-1))), 5);
  EXPECT_EQ(prim("FILE-READ-POSITION", NIL, sym("other.txt")), NIL);
}

TEST_F(FilesTest, input_columns_tab_expansion_and_the_end_of_file_byte) {
  // The literal is split after \x1A because a hex escape takes in each following hex digit and
  // would swallow the 'a' of "after".
  make_file("TAB.TXT", std::string("abc\tx\r\nq\x1A" "after"));
  prim("OPEN-INPUT-FILE", sym("tab.txt"));
  uint16_t r = current_input_record();
  set_value(sym::TAB_EXPAND, T);
  // The tab stands at column 3 and expands to five spaces, up to the stop at column 8.
  EXPECT_EQ(read_rest(r), "abc     x\r\nq");
  // The end stays: every later read ends again, and LISTEN sees nothing.
  EXPECT_EQ(file_next_char(r), -1);
  EXPECT_FALSE(file_listen(r));
  set_value(sym::TAB_EXPAND, NIL);
  // Repositioning also lifts the end condition. Offset 3 is the tab, which now comes through as
  // one character.
  prim("FILE-READ-POSITION", num(3));
  EXPECT_EQ(file_next_char(r), '\t');
  EXPECT_TRUE(file_listen(r));
  EXPECT_EQ(file_next_char(r), 'x');
  // Raw reading passes the end-of-file byte.
  prim("FILE-READ-POSITION", num(8));
  EXPECT_EQ(file_next_char(r, true), 0x1A);
  EXPECT_EQ(file_next_char(r, true), 'a');
}

TEST_F(FilesTest, line_length_and_blank_compression_on_output) {
  prim("OPEN-OUTPUT-FILE", sym("out.txt"), T);
  EXPECT_EQ(integer(prim("FILE-LINE-LENGTH")), 79);
  EXPECT_EQ(prim("FILE-LINE-LENGTH", num(0)), NIL);
  EXPECT_EQ(prim("FILE-LINE-LENGTH", num(10)), T);
  set_value(sym::AUTO_NEWLINE, T);
  write_text("0123456789AB");
  // The limit of 10 breaks the line after '9', which leaves "AB" on a new line at column 2.
  EXPECT_EQ(file_output_column(current_output_record()), 2u);
  write_text("\r\n");
  set_value(builtin_atom("*BLANK-COMPRESS*"), T);
  write_text("        |");      // eight spaces from column 0: one TAB
  write_text("\r\n   x");       // short runs stay spaces
  // The spaces cannot be written yet: they become a TAB if the run reaches column 8 and stay
  // spaces if something else comes first.
  write_text("\r\n       ");    // seven spaces end at column 7: still held
  write_text(" ");              // the eighth ends at column 8
  write_text("\r\n1234567 y");  // one space ending at column 8 is a space
  prim("CLOSE-OUTPUT-FILE");
  EXPECT_EQ(host_file("OUT.TXT"), "0123456789\r\nAB\r\n\t|\r\n   x\r\n\t\r\n1234567 y");
}

TEST_F(FilesTest, names_are_found_case_insensitively_and_created_as_dos_gives_them) {
  make_file("Mixed.Lsp", "(1)");
  EXPECT_EQ(prim("PROBE-FILE", sym("mixed.lsp")), T);
  EXPECT_EQ(prim("PROBE-FILE", sym("nothere.lsp")), NIL);
  EXPECT_EQ(prim("RENAME-FILE", sym("MIXED.LSP"), sym("other.lsp")), T);
  EXPECT_TRUE(fs::exists("OTHER.LSP"));
  make_file("TAKEN.LSP", "");
  // A rename onto an existing name is refused and the source stays, which is why the delete below
  // still finds it.
  EXPECT_EQ(prim("RENAME-FILE", sym("other.lsp"), sym("taken.lsp")), NIL);
  EXPECT_EQ(prim("DELETE-FILE", sym("other.lsp")), T);
  EXPECT_EQ(prim("DELETE-FILE", sym("other.lsp")), NIL);
  EXPECT_EQ(prim("PROBE-FILE", sym("a:taken.lsp")), NIL);  // only drive C exists
}

// Each component: the spelling DOS gives, else the lower-case one, else any other that
// equals it ignoring case; a component found nowhere keeps DOS's spelling.
TEST_F(FilesTest, each_path_component_prefers_the_exact_then_the_lower_case_spelling) {
  // The two directories differ only in case, so this needs a host file system that tells them
  // apart.
  fs::create_directories("Sub/inner");
  fs::create_directories("sub");
  make_file("Sub/inner/Both.Txt", "");
  make_file("Sub/inner/both.txt", "");
  make_file("Sub/inner/BOTH.TXT", "");
  make_file("Sub/inner/Only.Txt", "");
  make_file("sub/Late.Txt", "");
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"SUB\\INNER\\BOTH.TXT", "sub/INNER"},  // sub/ exists: its inner does not
      {"Sub\\INNER\\BOTH.TXT", "Sub/inner/BOTH.TXT"},
      {"Sub\\INNER\\both.TXT", "Sub/inner/both.txt"},
      {"Sub\\inner\\Both.Txt", "Sub/inner/Both.Txt"},
      {"Sub\\INNER\\ONLY.TXT", "Sub/inner/Only.Txt"},
      {"SUB\\LATE.TXT", "sub/Late.Txt"},
      {"SUB\\NEW.TXT", "sub/NEW.TXT"},
  };
  for (const Case& c : cases) {
    std::string host = platform::host_path(c.dos);
    // Only the leading part is compared, so a case may leave the rest of the path open. The first
    // one shows that there is no turning back: once "sub" is chosen, the INNER that exists under
    // "Sub" is not looked for.
    EXPECT_EQ(host.substr(0, std::strlen(c.host)), c.host) << c.dos;
  }
}

TEST_F(FilesTest, directory_matches_dos_patterns) {
  for (const char* n : {"ONE.LSP", "TWO.LSP", "three.txt", "NOEXT", "LONGNAME.LISP"})
    make_file(n, "");
  fs::create_directory("SUB.LSP");
  // The names are joined in the order of the list, so the expectations also fix that order, which
  // here runs backwards through the alphabet. The directory SUB.LSP is left out, and "*" matches
  // only names without an extension.
  auto names = [&](const char* pattern) {
    std::string out;
    for (Ptr l = prim("DIRECTORY", sym(pattern)); is_cons(l); l = cdr(l)) out += text(car(l)) + " ";
    return out;
  };
  EXPECT_EQ(names("*.lsp"), "TWO.LSP ONE.LSP ");
  EXPECT_EQ(names("*"), "NOEXT ");
  EXPECT_EQ(names("*.*"), "TWO.LSP THREE.TXT ONE.LSP NOEXT LONGNAME.LISP ");
  EXPECT_EQ(names("?NE.*"), "ONE.LSP ");
  EXPECT_EQ(names("T*.T?T"), "THREE.TXT ");
  EXPECT_EQ(names("none.*"), "");
}

TEST_F(FilesTest, file_date_decodes_the_dos_time_stamp) {
  const char* tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string old_tz = tz ? tz : "";
  bool had_tz = tz != nullptr;
  setenv("TZ", "UTC", 1);
  tzset();
  make_file("STAMP.LSP", "");
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 87 and 10 mean November 1987. DOS stamps hold
  // seconds in steps of two, so the even 22 comes back exactly.
  tm.tm_year = 87; tm.tm_mon = 10; tm.tm_mday = 5; tm.tm_hour = 14; tm.tm_min = 30; tm.tm_sec = 22;
  utimbuf times{timegm(&tm), timegm(&tm)};
  ASSERT_EQ(utime("STAMP.LSP", &times), 0);
  Ptr d = prim("FILE-DATE", sym("stamp.lsp"));
  std::string got;
  for (; is_cons(d); d = cdr(d)) got += std::to_string(integer(car(d))) + " ";
  EXPECT_EQ(got, "1987 11 5 14 30 22 ");
  EXPECT_EQ(prim("FILE-DATE", sym("none.lsp")), NIL);
  // An unset TZ and an empty one mean different things, hence the separate flag.
  if (had_tz) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
  tzset();
  Ptr now = prim("GET-DECODED-TIME");
  EXPECT_GE(integer(car(now)), 2024);
}

TEST_F(FilesTest, drives_and_paths) {
  EXPECT_EQ(text(prim("DEFAULT-DRIVE")), "C");
  // Given a letter, the call answers with the drive's number counted from A = 1; for a drive that
  // does not exist it returns NIL and the default stays.
  EXPECT_EQ(integer(prim("DEFAULT-DRIVE", sym("c"))), 3);
  EXPECT_EQ(prim("DEFAULT-DRIVE", sym("Q")), NIL);
  EXPECT_EQ(text(prim("DEFAULT-DRIVE")), "C");
  fs::create_directory("sub");
  make_file("sub/inner.lsp", "x");
  EXPECT_EQ(prim("DEFAULT-PATH", NIL, sym("SUB")), T);
  EXPECT_EQ(prim("PROBE-FILE", sym("INNER.LSP")), T);
  std::string cwd = text(prim("DEFAULT-PATH"));
  EXPECT_EQ(cwd.substr(cwd.size() - 4), "\\SUB");
  // Goes back up, as the default path was moved into the subdirectory above.
  EXPECT_EQ(prim("DEFAULT-PATH", NIL, sym("..")), T);
  EXPECT_EQ(prim("DEFAULT-PATH", NIL, sym("nowhere")), NIL);
  EXPECT_EQ(prim("DEFAULT-PATH", sym("A")), NIL);
}

// A file-size limit makes the host refuse writes as a full disk would.
TEST_F(FilesTest, a_full_disk_throws_once_and_gives_the_file_up_keeping_the_old_one) {
  make_file("KEEP.LSP", "precious");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  prim("OPEN-OUTPUT-FILE", sym("keep.lsp"));
  // Only the soft limit drops. Keeping the hard limit lets an unprivileged process raise the soft
  // one again. A write past the limit fails only while SIGXFSZ is ignored or handled, since by
  // default that signal ends the process.
  rlimit small{2048, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int throws = 0;
  // The failed write gives the file up, so the current record becomes 0 and ends the loop; 10000
  // is only a bound well above the 2048-byte limit.
  for (int i = 0; i < 10000 && current_output_record(); ++i) {
    try {
      file_put_raw(current_output_record(), 'z');
    } catch (ThrowSignal&) {
      ++throws;
      EXPECT_EQ(throw_tag(), ERR_DISK_FULL);
      take_throw();
    }
  }
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(throws, 1);
  EXPECT_EQ(value(sym::OUTPUT_FILE), NIL);
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), NIL);  // nothing is open any more
  // The output went to the temporary file, so the refused write never touched the old contents.
  EXPECT_EQ(host_file("KEEP.LSP"), "precious");
  EXPECT_FALSE(fs::exists("KEEP.$SP"));
  EXPECT_EQ(records_end(), first_record());
}

TEST_F(FilesTest, many_open_files_each_get_a_record_until_dos_runs_out) {
  int opened = 0;
  // The loop stops at the first refused open, and the table must then hold one record for each
  // successful one.
  for (int i = 0; i < 60; ++i) {
    std::string n = "F" + std::to_string(i) + ".TXT";
    if (prim("OPEN-OUTPUT-FILE", sym(n.c_str()), T) == NIL) break;
    ++opened;
  }
  EXPECT_GE(opened, 15);
  EXPECT_EQ(records_end() - first_record(), opened * frec::SIZE);
  close_all_files();
  EXPECT_EQ(records_end(), first_record());
  EXPECT_EQ(prim("OUTPUT-FILES"), NIL);
}

}  // namespace

namespace {

// Positions are 32-bit unsigned: a file of 3 GB (sparse, so it takes no disk space) is
// read and written at 2^31 and above.
TEST_F(FilesTest, positions_past_two_gigabytes_read_and_write) {
  // 2147483653 does not fit a signed 32-bit integer, so a position kept in one would turn negative
  // here.
  const uint64_t at = (uint64_t(1) << 31) + 5;
  {
    std::ofstream("BIG.DAT", std::ios::binary);
  }
  fs::resize_file("BIG.DAT", uint64_t(3) << 30);
  {
    // Both modes are needed: opening with out alone would truncate the file and lose its 3 GB
    // length.
    std::fstream f("BIG.DAT", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(at));
    f.write("ab", 2);
  }
  ASSERT_NE(prim("OPEN-INPUT-FILE", sym("big.dat")), NIL);
  EXPECT_EQ(prim("FILE-READ-POSITION", num(int64_t(at))), T);
  EXPECT_EQ(file_next_char(current_input_record()), 'a');
  EXPECT_EQ(integer(prim("FILE-READ-POSITION")), int64_t(at) + 1);
  EXPECT_EQ(integer(prim("FILE-LENGTH", sym("big.dat"))), int64_t(3) << 30);
  prim("CLOSE-INPUT-FILE", sym("big.dat"));

  ASSERT_NE(prim("OPEN-OUTPUT-FILE", sym("big.dat"), T), NIL);
  // One past the 'a', so 'Z' replaces the 'b' and the bytes read back at the end are "aZ".
  EXPECT_EQ(prim("FILE-WRITE-POSITION", num(int64_t(at) + 1)), T);
  file_put_raw(current_output_record(), 'Z');
  EXPECT_EQ(integer(prim("FILE-WRITE-POSITION")), int64_t(at) + 2);
  // The close cuts a file written in place, as the DATA.TXT test shows, so the position returns to
  // the full length before it; the size check at the end depends on this.
  EXPECT_EQ(prim("FILE-WRITE-POSITION", num(int64_t(3) << 30)), T);  // the end, no gap
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), T);
  std::ifstream f("BIG.DAT", std::ios::binary);
  f.seekg(std::streamoff(at));
  char got[2] = {};
  f.read(got, 2);
  EXPECT_EQ(std::string(got, 2), "aZ");
  EXPECT_EQ(fs::file_size("BIG.DAT"), uint64_t(3) << 30);
}

}  // namespace

namespace {

// Filling a gap of gigabytes looks at the keyboard: ESC stops it ("Console Interrupt")
// with the file as far as it was filled, and the record usable.
TEST_F(FilesTest, escape_stops_the_fill_of_a_gap_of_gigabytes) {
  set_value(sym::INTERRUPT_HOOK, T);
  install_scripted_console().type("\x1b");  // typed ahead: the first look sees it
  ASSERT_NE(prim("OPEN-OUTPUT-FILE", sym("gap.dat"), T), NIL);
  // 4000000000 still fits an unsigned 32-bit position. The call only notes it; the fill, and with
  // it the interrupt, comes with the put below.
  EXPECT_EQ(prim("FILE-WRITE-POSITION", num(4000000000)), T);
  bool interrupted = false;
  try {
    file_put_raw(current_output_record(), 'x');
  } catch (ThrowSignal&) {
    interrupted = throw_tag() == ERR_CONSOLE_INTERRUPT;
    take_throw();
  }
  // Removes the scripted console before the checks, so a failure here cannot leave it installed
  // for later tests.
  platform::install_console(nullptr);
  EXPECT_TRUE(interrupted);
  // After the interrupt the write position is no longer the requested one but the end of what was
  // filled, and the close must leave the file at just that size, without the 'x'.
  int64_t reached = integer(prim("FILE-WRITE-POSITION"));
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 1 << 20);
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), T);
  EXPECT_EQ(fs::file_size("GAP.DAT"), uint64_t(reached));
}

}  // namespace


namespace {

// Two outputs whose names differ only after the first extension character have
// temporary files of their own, and each file gets its own text.
TEST_F(FilesTest, outputs_whose_temporary_names_would_coincide_keep_their_own_data) {
  make_file("FOO.A", "old a");
  // Both names turn into FOO.$, since the '$' replaces their only extension character; the second
  // open finds it taken and gets FOO.$1.
  ASSERT_NE(prim("OPEN-OUTPUT-FILE", sym("foo.a")), NIL);
  write_text("text of a");
  ASSERT_NE(prim("OPEN-OUTPUT-FILE", sym("foo.b")), NIL);
  write_text("text of b");
  EXPECT_TRUE(fs::exists("FOO.$"));
  EXPECT_TRUE(fs::exists("FOO.$1"));
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE", sym("foo.a")), T);
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE", sym("foo.b")), T);
  EXPECT_EQ(host_file("FOO.A"), "text of a");
  // FOO.B had no earlier version, so the one backup name the two files share belongs to FOO.A.
  EXPECT_EQ(host_file("FOO.BAK"), "old a");
  EXPECT_EQ(host_file("FOO.B"), "text of b");
  EXPECT_FALSE(fs::exists("FOO.$"));
  EXPECT_FALSE(fs::exists("FOO.$1"));
}

// When the temporary file is gone by the time of the close, the old file keeps its name
// (no BAK takes it away) and the close reports NIL.
TEST_F(FilesTest, a_vanished_temporary_file_leaves_the_old_file_in_place) {
  make_file("KEEP.LSP", "precious");
  ASSERT_NE(prim("OPEN-OUTPUT-FILE", sym("keep.lsp")), NIL);
  // Something must be written: a close without output changes nothing and returns T, so it would
  // not notice the missing file.
  write_text("new");
  fs::remove("KEEP.$SP");
  EXPECT_EQ(prim("CLOSE-OUTPUT-FILE"), NIL);
  EXPECT_EQ(host_file("KEEP.LSP"), "precious");
  EXPECT_FALSE(fs::exists("KEEP.BAK"));
}

// A SAVE that cannot be written whole leaves the image that was there.
TEST_F(FilesTest, a_failed_save_keeps_the_old_image) {
  ASSERT_EQ(prim("SAVE", sym("img")), T);
  std::string before = host_file("IMG.SYS");
  // The image must be larger than the limit set below, or the second SAVE would succeed and show
  // nothing.
  ASSERT_GT(before.size(), 4096u);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small{4096, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is lifted, so that the checks and their
  // messages are not subject to it.
  Ptr r = prim("SAVE", sym("img"));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r, NIL);
  EXPECT_EQ(host_file("IMG.SYS"), before);
  EXPECT_FALSE(fs::exists("IMG.$YS"));
  EXPECT_EQ(verify_heap(), "");
}

}  // namespace

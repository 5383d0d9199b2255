// The reader tables as the cold start leaves them, and the built-in atoms the text
// subsystem names by pointer.
#include <gtest/gtest.h>

#include <string>

#include "memory/startup.h"
#include "text/text_internal.h"

using namespace seglisp;
using namespace seglisp::text;

namespace {

// Checks the character attribute table, the handler words and the named atoms as fresh_start
// leaves them. It runs before each test, so no test sees tables changed by another.
class TextTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
};

TEST_F(TextTablesTest, standard_attribute_table_holds_every_row) {
  struct Row {
    uint8_t attribute;
    std::string chars;
  };
  const Row rows[] = {
      {0x01, "\t\n\f\r "},
      {0x10, "\x1b"},
      {0x08, "!#$%&*+-./:<=>?@[^_`{}~"},
      {0x28, "\"'(),]"},
      {0x80, ";"},
      {0x0A, "\\"},
      {0x0C, "|"},
  };
  unsigned listed = 0;
  for (const Row& r : rows) {
    for (char c : r.chars) {
      EXPECT_EQ(attribute(uint8_t(c)), r.attribute) << "code " << int(uint8_t(c));
      ++listed;
    }
  }
  // The listed codes all have nonzero attributes and none is listed twice, so the two counts add
  // up to 256 only if every other code has attribute zero.
  unsigned zero = 0;
  for (unsigned c = 0; c < 256; ++c) zero += attribute(uint8_t(c)) == 0;
  EXPECT_EQ(zero + listed, 256u);
}

TEST_F(TextTablesTest, tables_lie_below_the_first_symbol_of_their_segments) {
  EXPECT_EQ(g_seg.cdr[';'], attr::COMMENT);
  // Handler entries are 16-bit words, so a code's entry lies at twice the code: '(' is 28h and its
  // word is at offset 50h.
  EXPECT_EQ(load16(g_seg.fcell + 2 * '('), handler_word(kListHandler));
  EXPECT_EQ(load16(g_seg.fcell + 2 * '"'), handler_word(kStringHandler));
  // Codes 128..255 hold the default handler in the print-name segment.
  for (unsigned c = 128; c < 256; ++c)
    EXPECT_EQ(load16(g_seg.pname + 2 * (c - 128)), handler_word(kDefaultHandler));
}

TEST_F(TextTablesTest, named_builtin_atoms_have_their_names) {
  EXPECT_EQ(atom::COMMENT, find_atom("COMMENT"));
  EXPECT_EQ(atom::SLASH, find_atom("/"));
  EXPECT_EQ(atom::OUTPUT_ECHO, find_atom("*OUTPUT-ECHO*"));
  EXPECT_EQ(atom::READ_STRINGS, find_atom("*READ-STRINGS*"));
  EXPECT_EQ(atom::STRING_INDEX, find_atom("*STRING-INDEX*"));
}

}  // namespace

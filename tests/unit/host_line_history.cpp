// The history file: appended line by line, read back oldest first, trimmed to its limit,
// and no trouble when it cannot be read or written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/line_history.h"

namespace seglisp::host {
namespace {

TEST(LineHistoryTest, keeps_lines_in_order_and_trims_to_the_limit) {
  char dir[] = "/tmp/seglisp-history-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/h";
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(append_history(path, "line " + std::to_string(i)));
  EXPECT_EQ(load_history(path, 10), (std::vector<std::string>{"line 0", "line 1", "line 2",
                                                                "line 3", "line 4"}));
  EXPECT_EQ(load_history(path, 2), (std::vector<std::string>{"line 3", "line 4"}));
  EXPECT_EQ(load_history(path, 10).size(), 2u) << "the file was trimmed";
  std::remove(path.c_str());
  std::remove(dir);
}

TEST(LineHistoryTest, a_missing_or_unwritable_file_is_no_error) {
  EXPECT_TRUE(load_history("/nonexistent/dir/h", 10).empty());
  EXPECT_FALSE(append_history("/nonexistent/dir/h", "x"));
  EXPECT_TRUE(load_history("", 10).empty());
  EXPECT_FALSE(append_history("", "x"));
}

}  // namespace
}  // namespace seglisp::host

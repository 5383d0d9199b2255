// A fixture for tests on real host files: each test runs in a fresh temporary directory
// on a fresh start, and calls primitives with arguments made as they are pushed.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "eval/eval.h"
#include "io/files.h"
#include "memory/memory.h"
#include "memory/startup.h"
#include "numbers/number.h"

namespace seglisp::test_support {

class HostFilesTest : public ::testing::Test {
 protected:
  explicit HostFilesTest(const char* dir_template) : m_template(dir_template) {}

  void SetUp() override {
    m_old = std::filesystem::current_path();
    std::string dir = m_template;
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    m_dir = dir;
    std::filesystem::current_path(m_dir);
    fresh_start();  // the cold start with the loader's kernel variables
  }
  void TearDown() override {
    close_all_files();
    std::filesystem::current_path(m_old);
    std::filesystem::remove_all(m_dir);
  }

  // An argument made only when it is pushed, so that a collection caused by making the
  // next one finds it on the argument stack.
  struct Arg {
    enum Kind { kPtr, kSym, kNum } kind = kPtr;
    Ptr p = NIL;
    std::string s;
    int64_t n = 0;
    Arg(Ptr v) : p(v) {}
  };
  static Arg sym(const char* s) { Arg a(NIL); a.kind = Arg::kSym; a.s = s; return a; }
  static Arg num(int64_t v) { Arg a(NIL); a.kind = Arg::kNum; a.n = v; return a; }
  static void push_arg(const Arg& a) {
    Ptr v = a.kind == Arg::kSym ? intern(a.s) : a.kind == Arg::kNum ? make_int(a.n) : a.p;
    push(v);
  }
  // Calls a primitive through its atom's function cell. The result is used at once.
  template <class... P>
  Ptr prim(const char* name, P... args) {
    PrimitiveFn fn = primitive_for_cell(fcell(find_atom(name)));
    EXPECT_NE(fn, nullptr) << name;
    uint16_t base = g_stk.top;
    (push_arg(Arg(args)), ...);
    Ptr r = fn(Args{base, uint16_t(sizeof...(P))});
    g_stk.top = base;
    return r;
  }
  static std::string text(Ptr p) {
    return std::string(reinterpret_cast<const char*>(pname_bytes(p)), pname_length(p));
  }

  std::string m_template;
  std::filesystem::path m_old, m_dir;
};

}  // namespace seglisp::test_support

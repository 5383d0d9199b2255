// The C++ expanders against the library's own, on many forms: the same expansion (EQUAL),
// the same number of conses and the same poll points; and the checks that send a form
// back to the library's expander.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "eval/condensed.h"
#include "eval/eval.h"
#include "eval/native_macros.h"
#include "eval/top_level.h"
#include "memory/memory.h"
#include "memory/startup.h"

using namespace seglisp;

namespace {

Ptr eval_text(const std::string& text) { return eval(call(find_atom("READ-FROM-STRING"), intern(text))); }

class NativeMacrosTest : public ::testing::Test {
 protected:
  // The comparisons count conses between collections, so collections come only where
  // a test asks for them.
  void SetUp() override {
    set_gc_torture(false);
    fresh_start();
    reset_stacks_for_top_level();
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(SEGLISP_LISP_DIR);
    std::ifstream list("load-order.txt");
    for (std::string line; std::getline(list, line);) {
      size_t b = line.find_first_not_of(" \t\r");
      if (b == std::string::npos || line[b] == '#') continue;
      line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
      ASSERT_EQ(call(find_atom("LOAD"), intern(line)), T) << line;
    }
    std::filesystem::current_path(here);
    record_library_macros();
    eval_text("(PROGN (SETQ X (LIST 1 2 3)) (PUT 'MYACC 'NTH 3) (FLAG 'MYACC 'SEEN) (PUT 'MYACC 'CDR 'CDDR))");
  }
  void TearDown() override {
    g_native_macros_enabled = true;
    EXPECT_EQ(verify_heap(), "");
    const char* e = std::getenv("SEGLISP_GC_TORTURE");
    set_gc_torture(e && *e && std::string(e) != "0");
  }

  struct Outcome {
    Ptr expansion;  // 0 when a collection got in the way
    unsigned conses, polls;
    bool native;
    unsigned left;  // the countdown after it
  };
  // MACROEXPAND-1 of the form, with the countdown at `countdown` before it.
  static Outcome expand(const std::string& form, bool native, uint8_t countdown = 100) {
    eval_text("(RECLAIM)");
    Ptr f = eval_text("'" + form);
    push(f);
    g_native_macros_enabled = native;
    const uint16_t collections = sysvar(sv::GC_COUNT), top = sysvar(sv::CONS_TOP);
    const unsigned long made = g_native_macro_expansions;
    set_sysbyte(sv::POLL_COUNTDOWN, countdown);
    Ptr r = call(find_atom("MACROEXPAND-1"), f);
    Outcome o{r, unsigned(sysvar(sv::CONS_TOP) - top) / 2, unsigned(countdown - sysbyte(sv::POLL_COUNTDOWN)),
              g_native_macro_expansions != made, sysbyte(sv::POLL_COUNTDOWN)};
    g_native_macros_enabled = true;
    pop();
    if (sysvar(sv::GC_COUNT) != collections) o.expansion = 0;
    return o;
  }
  static bool equal(Ptr a, Ptr b) { return call(find_atom("EQUAL"), a, b) == T; }
  // The form as a call in a condensed definition, expanded from the code: the same
  // expansion and poll points as the library's expander gives for the call rebuilt as a
  // list. False when the shape is not one made from the code.
  static bool same_from_code(const std::string& form) {
    eval_text("(PUTD 'FROM-CODE '(LAMBDA () " + form + "))");
    const uint16_t def = fcell(find_atom("FROM-CODE"));
    const int space = locate_definition(def);
    const uint16_t p = space_word(unsigned(space), uint16_t(def + 4));
    const uint16_t macro = fcell(find_atom(form.substr(1, form.find_first_of(" )") - 1)));
    const Outcome lisp = expand(form, false);
    Protect keep(lisp.expansion);
    set_sysbyte(sv::POLL_COUNTDOWN, 100);
    const uint16_t collections = sysvar(sv::GC_COUNT);
    const Ptr r = native_expansion_from_code(macro, locate_definition(macro), unsigned(space), p);
    keep_macro_expansion();
    const unsigned polls = 100u - sysbyte(sv::POLL_COUNTDOWN);
    if (r == 0) return false;
    EXPECT_EQ(sysvar(sv::GC_COUNT), collections) << form;
    EXPECT_EQ(polls, lisp.polls) << form;
    EXPECT_TRUE(equal(r, keep[0])) << form;
    return true;
  }
  // The form through both expanders: the same expansion, conses and poll points; `native`
  // says whether the C++ one is expected to take it.
  static void same_both_ways(const std::string& form, bool native = true) {
    Outcome lisp = expand(form, false);
    Protect keep(lisp.expansion);
    Outcome cpp = expand(form, true);
    ASSERT_NE(lisp.expansion, 0) << form;
    ASSERT_NE(cpp.expansion, 0) << form;
    EXPECT_TRUE(equal(keep[0], cpp.expansion)) << form;
    EXPECT_EQ(cpp.conses, lisp.conses) << form;
    EXPECT_EQ(cpp.polls, lisp.polls) << form;
    EXPECT_EQ(cpp.native, native) << form;
    EXPECT_FALSE(lisp.native) << form;
  }
};

// Forms made from parts in every combination up to a size, so that the rows, the counts
// and the shapes meet each other.
TEST_F(NativeMacrosTest, expansions_equal_the_librarys_over_many_forms) {
  const std::vector<std::string> places = {
      "(CAR X)",      "(CDR X)",     "(REST X)",   "(NTH 2 X)",   "(GET 'A 'B)", "(SYMBOL-FUNCTION 'F)",
      "(CADR X)",     "(CDDDR X)",   "(CADADR X)", "(SECOND X)",  "(TENTH X)",   "(MYACC X)",
      "(CAR (CDR X))", "(CAR)"};
  const std::vector<std::string> values = {"5", "(+ A 1)", "'(1 2)"};
  std::vector<std::string> forms;
  for (const std::string& p : places) {
    for (const std::string& v : values) forms.push_back("(SETF " + p + " " + v + ")");
    forms.push_back("(INCF " + p + ")");
    forms.push_back("(DECF " + p + " 3)");
    forms.push_back("(SETF " + p + " 1 Y 2 " + places[(&p - places.data() + 5) % places.size()] + " 3)");
  }
  for (const char* f : {"(SETF)", "(SETF X)", "(SETF X 1)", "(SETF X 1 Y)", "(SETF X 1 Y 2 Z 3)",
                        "(INCF N)", "(INCF N 2)", "(DECF N)", "(DECF N (F X))", "(INCF N NIL)", "(SETF X NIL)",
                        "(LET NIL)", "(LET ((A)) A)", "(LET (A (B 'C)) (F A B))"})
    forms.push_back(f);
  const std::vector<std::string> bindings = {"A", "(B)", "(C 1)", "(D (F X))", "(E 1 (G E))"};
  const std::vector<std::string> bodies = {"", " (PRINT A)", " ((= A 3) 'END) (SETQ Z A) (PRINT Z)"};
  for (unsigned mask = 0; mask < 32; ++mask) {
    std::string letlist;
    for (unsigned i = 0; i < bindings.size(); ++i)
      if (mask & (1u << i)) letlist += (letlist.empty() ? "" : " ") + bindings[i];
    for (const std::string& body : bodies)
      for (const char* m : {"LET", "LET*", "DO", "DO*"}) forms.push_back(std::string("(") + m + " (" + letlist + ")" + body + ")");
  }
  for (const char* header : {"(E L)", "(E L R)", "(E '(1 2) (REVERSE S))", "(E)", "()"})
    for (const std::string& body : bodies)
      for (const char* m : {"DOLIST", "DOTIMES"}) forms.push_back(std::string("(") + m + " " + header + body + ")");
  unsigned from_code = 0;
  for (const std::string& f : forms) {
    same_both_ways(f);
    from_code += same_from_code(f);
  }
  EXPECT_GT(from_code, 40u);
}

// A dotted place, where the library's CADR reads a symbol's value, is left to the library;
// a letlist ending in an atom ends the loop there in both.
TEST_F(NativeMacrosTest, odd_shapes) {
  for (const char* f : {"(SETF (CAR . X) 1)", "(SETF (NTH 1 . X) 2)", "(INCF (CDR . X))"})
    same_both_ways(f, false);
  same_both_ways("(LET (A (B 2) . C) A)");
}

TEST_F(NativeMacrosTest, a_redefined_helper_or_primitive_takes_the_librarys_expander) {
  same_both_ways("(SETF (CADR X) 1)");
  eval_text("(MOVD 'MAKE-SET-FORM 'SAVED-MSF)");
  eval_text("(PUTD 'MAKE-SET-FORM '(LAMBDA (P V) (LIST 'MINE P V)))");
  same_both_ways("(SETF (CADR X) 1)", false);
  Protect mine(eval_text("'(MINE (CAR X) (ADD1 (CAR X)))"));
  const Outcome o = expand("(INCF (CAR X))", true);
  EXPECT_TRUE(equal(o.expansion, mine[0]));
  eval_text("(MOVD 'SAVED-MSF 'MAKE-SET-FORM)");
  same_both_ways("(SETF (CADR X) 1)");

  eval_text("(MOVD 'LIST* 'SAVED-LIST*)");
  eval_text("(MOVD 'LIST 'LIST*)");
  same_both_ways("(LET ((A 1)) A)", false);
  eval_text("(MOVD 'SAVED-LIST* 'LIST*)");
  same_both_ways("(LET ((A 1)) A)");

  // A property the accessor rows read, given by the program.
  eval_text("(PUT 'MYACC 'CAR 'CDR)");
  same_both_ways("(SETF (MYACC X) 1)");
}

// A poll that falls due inside an expansion: made at the same count as the library's
// expander makes it, so the countdown is left the same; with a hook waiting for the poll,
// the library's expander runs and the hook runs inside it.
TEST_F(NativeMacrosTest, a_poll_due_inside_an_expansion_comes_at_the_same_count) {
  const Outcome free = expand("(SETF (CADR X) 1)", true);
  ASSERT_TRUE(free.native);
  for (const char* form : {"(SETF (CADR X) 1)", "(LET ((A 1) (B 2)) A)", "(SETF X 1 (CAR X) 2)"})
    for (unsigned countdown = 1; countdown <= free.polls + 4; ++countdown) {
      const Outcome lisp = expand(form, false, uint8_t(countdown));
      const Outcome cpp = expand(form, true, uint8_t(countdown));
      EXPECT_TRUE(cpp.native) << form << " " << countdown;
      EXPECT_EQ(cpp.left, lisp.left) << form << " " << countdown;
    }
  eval_text("(SETQ HOOKED 0 *GCHOOK* '(LAMBDA () (INCQ HOOKED)))");
  set_sysbyte(sv::GC_HAPPENED, 1);
  EXPECT_FALSE(expand("(SETF (CADR X) 1)", true, uint8_t(free.polls)).native);
  EXPECT_EQ(eval_text("HOOKED"), eval_text("1"));
  eval_text("(SETQ *GCHOOK* NIL)");
}

}  // namespace

namespace {

// Collections inside the C++ expansions (torture mode collects at every cons): each form
// gives the same value as with the library's expanders, inside a condensed definition.
TEST_F(NativeMacrosTest, collections_inside_expansions_lose_nothing) {
  eval_text(
      "(DEFUN RUN (L) (LET ((S 0) (V (LIST 0 0 0))) (DOLIST (E L) (INCF S E) (SETF (CADR V) E) "
      "(INCF (CAR V) (* E E))) (DO ((I 0 (ADD1 I)) (J 10)) ((= I 3) (LIST S V J)) (DECF J I) "
      "(SETF (NTH 2 V) I) (LET* ((K I) (M (* K 2))) (DOTIMES (Q M) (INCF S Q))) "
      "(DO* ((A 1 (ADD1 A)) (B A A)) ((> B 2)) (DECF S B)))))");
  const char* call_text = "(RUN '(1 2 3 4 5))";
  Protect expected(eval_text(call_text));
  const unsigned long made = g_native_macro_expansions;
  set_gc_torture(true);
  for (int i = 0; i < 3; ++i) {
    const Ptr v = eval_text(call_text);
    EXPECT_TRUE(equal(v, expected[0]));
  }
  set_gc_torture(false);
  EXPECT_GT(g_native_macro_expansions, made);
  const Ptr literal = eval_text("'(13 (55 5 2) 7)");
  EXPECT_TRUE(equal(literal, expected[0]));
}

}  // namespace

namespace {

// An expansion's conses go back to the cons area once its evaluation is over, and only when
// nothing could have kept any of them.
TEST_F(NativeMacrosTest, an_expansions_conses_go_back_only_when_nothing_kept_them) {
  auto conses_taken = [](const char* form) {
    Protect f(eval_text(std::string("'") + form));
    // The first poll point after a collection polls: that evaluation takes the library's
    // expander.
    eval_text("(RECLAIM)");
    eval(f[0]);
    const uint16_t top = sysvar(sv::CONS_TOP);
    eval(f[0]);
    return unsigned(sysvar(sv::CONS_TOP) - top) / 2;
  };
  for (const char* f : {"(SETF (CAR X) 5)", "(INCF (CADR X))", "(LET ((A 1) (B 2)) (SETQ Y (+ A B)))",
                        "(DO ((I 0 (ADD1 I))) ((= I 3)) (SETQ Y I))", "(DOLIST (E X) (SETQ Y E))",
                        "(LET ((S 0)) (DOLIST (E X) (INCF S E)) (DOTIMES (I 3) (DECF S I)))"})
    EXPECT_EQ(conses_taken(f), 0u) << f;
  // Inside condensed definitions the form rebuilt from the code goes back too.
  eval_text("(DEFMACRO KEEPM (F) (SETQ KEPT F) NIL)");
  eval_text("(PUTD 'KEEPN '(NLAMBDA L (SETQ KEPT L) 0))");
  for (const char* body : {"(SETF (CAR X) 5)", "(LET ((A 1) (B 2)) (SETQ Y (+ A B)))",
                           "(DO ((I 0 (ADD1 I))) ((= I 3) I) (SETQ Y I))",
                           "(LET ((S 0)) (DOLIST (E X) (INCF S E)) (COND ((> S 1) (SETQ Y S))))",
                           "(LET ((A 1)) (LOOP ((ZEROP A)) (DECQ A)) ((LAMBDA (B) (SETQ Y B)) A))"}) {
    eval_text(std::string("(DEFUN GIVES-BACK () ") + body + ")");
    EXPECT_EQ(conses_taken("(GIVES-BACK)"), 0u) << body;
  }
  // A macro or NLAMBDA of the program's in the rebuilt form may keep what it gets.
  const std::pair<const char*, const char*> keeping[] = {{"(LET ((A 1)) (KEEPM (A B)))", "(A B)"},
                                                         {"(LET ((A 1)) (KEEPN A B))", "(A B)"},
                                                         {"(SETF (CAR X) (KEEPN A B))", "(A B)"}};
  for (auto [body, kept] : keeping) {
    eval_text(std::string("(DEFUN KEEPS () ") + body + ")");
    Protect expected(eval_text(std::string("'") + kept));
    eval_text("(KEEPS)");
    eval_text("(DOTIMES (I 200) (SETQ Y (LIST I I I)))");
    EXPECT_TRUE(equal(eval_text("KEPT"), expected[0])) << body;
    EXPECT_GT(conses_taken("(KEEPS)"), 0u) << body;
  }

  // The body conses: everything stays.
  EXPECT_GT(conses_taken("(LET ((A 1)) (SETQ Y (LIST A)))"), 5u);

  // A function called by the expansion that keeps its form: the form stays.
  eval_text("(MOVD 'RPLACA 'SAVED-RPLACA)");
  eval_text("(PUTD 'RPLACA '(NLAMBDA L (SETQ KEPT L) 0))");
  Protect f(eval_text("'(SETF (CAR X) 5)"));
  eval(f[0]);
  eval_text("(MOVD 'SAVED-RPLACA 'RPLACA)");
  eval_text("(DOTIMES (I 200) (SETQ Y (LIST I I I)))");
  EXPECT_TRUE(equal(eval_text("KEPT"), eval_text("'(X 5)")));

  // What MACROEXPAND gives is the caller's.
  Protect e(eval_text("(MACROEXPAND '(SETF (CAR X) 7))"));
  Protect copy(eval_text("(COPY-TREE (MACROEXPAND '(SETF (CAR X) 7)))"));
  eval(e[0]);
  eval_text("(DOTIMES (I 200) (SETQ Y (LIST I I I)))");
  EXPECT_TRUE(equal(e[0], copy[0]));
  EXPECT_EQ(eval_text("(CAR X)"), eval_text("7"));
}

}  // namespace

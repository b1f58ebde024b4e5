// The state a recovery point restores: the checkpoint of the machine and the
// lexer taken before a nested run and put back where its error is caught, and
// reporters that only print and throw.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/init.h"
#include "driver/lexer.h"
#include "core/errors.h"
#include "driver/eval.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "test_support.h"

std::ostream& operator<<(std::ostream& out, const MachineCheckpoint& c) {
  return out << "{stack " << (c.stack_top - stack) << ", floor " << (c.stack_floor - stack) << ", frames "
             << c.frame_depth << ", pc " << (c.pc - prog) << ", base " << (c.progbase - prog) << ", free "
             << (c.progp - prog) << ", saved base " << (c.saved_progbase ? c.saved_progbase - prog : -1)
             << ", depths " << c.call_depth << "/" << c.loop_depth << "/" << c.construct_depth << ", eval "
             << c.eval_running << "/" << c.eval_call_base << "/" << c.eval_loop_base << ", nesting "
             << c.eval_nesting << "/" << c.inline_nesting << "}";
}

namespace {

class RecoveryCheckpointTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { interpreter_init(); }
  // Every test starts from the idle machine of the run loop.
  void SetUp() override {
    machine_reset();
    g_call_depth = g_loop_depth = g_construct_depth = 0;
    eval_running = eval_call_base = eval_loop_base = 0;
    recovery_eval_active = recovery_inline_active = 0;
    outer_ = lexer_checkpoint();
  }
  void TearDown() override {
    report_at_top();
    machine_reset();
    lexer_restore(outer_);
  }
  LexerCheckpoint outer_;
};

// The lexer fields an outer input depends on.
struct LexerView {
  FILE* input;
  std::string input_name, cur_line;
  size_t pos;
  bool reading_eval;
  int prompt_due, bol, bracket_depth, paren_depth, operator_flag, newline_after_error, statement_counter;
  int64_t line_counter;
  bool operator==(const LexerView&) const = default;
};
LexerView lexer_view() {
  return {lex.input,       lex.input_name,    lex.cur_line,         lex.pos,
          lex.reading_eval, lex.prompt_due,   lex.bol,              lex.bracket_depth,
          lex.paren_depth, lex.operator_flag, lex.newline_after_error, lex.statement_counter,
          lex.line_counter};
}

// An outer input whose statement is running: its line is read up to the end.
void set_outer_lexer() {
  lex.cur_line = "a = [1, eval(t), 3]; b = 2\n";
  lex.pos = 20;
  lex.prompt_due = 0;
  lex.bol = 0;
  lex.newline_after_error = 0;
  lex.line_counter = 42;
  lex.statement_counter = 7;
}

}  // namespace

TEST_F(RecoveryCheckpointTest, RestoreUndoesEveryChangeSinceTheCheckpoint) {
  const MachineCheckpoint before = machine_checkpoint();
  push(new_int(1));
  push(new_int(2));
  stack_floor = stackp;
  pc = progbase + 5;
  code_int(0);
  code_int(0);
  g_loop_depth += 2;
  g_construct_depth += 3;
  eval_running = 1;
  eval_call_base = 4;
  eval_loop_base = 5;
  recovery_eval_active += 2;
  recovery_inline_active += 1;
  ASSERT_NE(machine_checkpoint(), before);
  machine_restore(before);
  MachineCheckpoint after = machine_checkpoint();
  // The free position stays above the words written, which the next reset clears.
  EXPECT_EQ(after.progp, before.progp + 2);
  after.progp = before.progp;
  EXPECT_EQ(after, before);
}

TEST_F(RecoveryCheckpointTest, DefinitionsCompiledSinceTheCheckpointStay) {
  const MachineCheckpoint before = machine_checkpoint();
  // A definition moved the statement-area start up past its body.
  for (int k = 0; k < 6; ++k) code_int(0);
  CodeWord* after_definition = progp;
  progbase = after_definition;
  code_int(0);
  machine_restore(before);
  EXPECT_EQ(progbase, before.progbase);
  EXPECT_GE(progp, after_definition);  // the body is never handed out again
  EXPECT_EQ(saved_progbase, after_definition);
  machine_reset();
  EXPECT_EQ(progbase, after_definition);
  EXPECT_EQ(progp, after_definition);
}

TEST_F(RecoveryCheckpointTest, AReporterOnlyPrintsAndThrows) {
  set_outer_lexer();
  const LexerView lexer_before = lexer_view();
  push(new_int(3));
  g_loop_depth = 2;
  code_int(0);
  const MachineCheckpoint before = machine_checkpoint();
  const std::string err = StderrOfJump([] { execerror("Undefined variable", "q"); });
  EXPECT_EQ(err, "line 7: q, Undefined variable\n");
  EXPECT_EQ(machine_checkpoint(), before);
  EXPECT_EQ(lexer_view(), lexer_before);
}

// A string evaluation that fails at any nesting gives the machine and the lexer
// back exactly as they were; the calls it entered are left for the traceback.
TEST_F(RecoveryCheckpointTest, AFailedEvaluationRestoresItsCheckpoint) {
  struct Case {
    const char* text;
    int frames_left;  // calls still active for the top-level report
  };
  const Case cases[] = {
      {"rc_undefined + 1", 0},
      {"1 +", 0},                                            // parse error
      {"x = [1, 2", 0},                                      // input ends inside a bracket
      {"for (i = 0; i < 3; i++) { if (i == 1) { switch (i) { case 1: rc_nope; } } }", 0},
      {"eval(\"k = 0; while (k < 5) { k++; if (k == 3) { eval(\\\"rc_deep\\\"); } }\")", 0},
      {"Func Integer rc_g(n) Integer n; { return n / (n - n); }"
       " Func Integer rc_f(n) Integer n; { Integer j; j = n; return rc_g(j) + 1; } rc_f(2)",
       2},
      {"Func Integer rc_sw(n) Integer n; { switch (n) { case 1: return n / (n - 1); } return 0; }"
       " Func Integer rc_out(n) Integer n; { return rc_sw(n); } rc_out(1)",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set_outer_lexer();
    push(new_int(9));  // a value of the enclosing statement
    const LexerView lexer_before = lexer_view();
    const MachineCheckpoint before = machine_checkpoint();
    StderrOfJump([&] { eval_string(c.text); });
    EXPECT_EQ(lexer_view(), lexer_before);
    EXPECT_TRUE(lexer_take_error().empty());
    EXPECT_EQ(frame_depth(), before.frame_depth + c.frames_left);
    MachineCheckpoint after = machine_checkpoint();
    if (c.frames_left == 0) {
      // Definitions made by the text stay: the next reset starts after them.
      EXPECT_TRUE(after.saved_progbase == before.saved_progbase || after.saved_progbase > before.progp);
      after.saved_progbase = before.saved_progbase;
      after.progp = before.progp;
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after.pc, before.pc);
      EXPECT_EQ(after.progbase, before.progbase);
      EXPECT_EQ(after.eval_running, before.eval_running);
      EXPECT_EQ(after.eval_nesting, before.eval_nesting);
      // The report unwinds them and the statement's checkpoint is whole again.
      testing::internal::CaptureStderr();
      report_at_top();
      const std::string traceback = testing::internal::GetCapturedStderr();
      EXPECT_NE(traceback.find("Error was found in "), std::string::npos) << traceback;
      EXPECT_EQ(frame_depth(), before.frame_depth);
      machine_restore(before);
      after = machine_checkpoint();
      after.saved_progbase = before.saved_progbase;
      after.progp = before.progp;
      EXPECT_EQ(after, before);
    }
    machine_reset();
    release_all_anonymous();
  }
}

// The functions a failed evaluation defined before its error keep their code.
TEST_F(RecoveryCheckpointTest, AFailedEvaluationKeepsItsDefinitions) {
  StderrOfJump([] { eval_string("Func Integer rc_kept() { return 7; } rc_kept() / 0"); });
  machine_reset();
  StderrOfJump([] { eval_string("Func Integer rc_kept2() { return 8; } 1 +"); });
  machine_reset();
  Symbol* r = eval_string("rc_kept() * 10 + rc_kept2()");
  ASSERT_EQ(r->cls, CLS_INTEGER);
  EXPECT_EQ(r->u.i, 78);
  release_symbol(r);
}

// Object tables: pools, limits, sweeps, marks, names, assignment and the allocator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "core/memory.h"
#include "classes/objtable.h"
#include "core/options.h"
#include "core/errors.h"
#include "system/realtime_flags.h"

namespace {

// Runs f, which must leave through the error path; returns what went to stderr.
template <class F>
std::string StderrOfJump(F f) {
  // The error path leaves by throwing KivoJump, so a call that returns normally leaves jumped
  // false and fails the check. Stdout is captured as well because a report also writes a BEL
  // there, and that would otherwise leak into the test output.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();  // the BEL
  bool jumped = false;
  try {
    f();
  } catch (const KivoJump&) {
    jumped = true;
  }
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(jumped);
  return err;
}

// A released record has its prev link cleared, so these tests use a null prev as the sign that a
// record went back to its pool.
bool InPool(const Matrix* m) { return m->prev == nullptr; }

}  // namespace

TEST(ObjEnvLimit, NegativeGivesDefaultAndNonNumericGivesZero) {
  struct Case {
    const char* value;  // nullptr: unset
    int expected;
  } cases[] = {{nullptr, 1000}, {"-5", 1000}, {"abc", 0}, {"", 0}, {"250", 250}, {"12abc", 12}, {"0", 0}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("KIVO_TEST_LIMIT", c.value, 1);
    else
      unsetenv("KIVO_TEST_LIMIT");
    EXPECT_EQ(ObjEnvLimit("KIVO_TEST_LIMIT", 1000), c.expected) << (c.value ? c.value : "(unset)");
  }
  // Unset again so the variable cannot reach later tests.
  unsetenv("KIVO_TEST_LIMIT");
}

TEST(Memory, ZeroSizeAndMissingBlocks) {
  // A zero-byte request returns null without a report. A null block passed to efree or erealloc is
  // an error, and the report names the call with its arguments.
  EXPECT_EQ(emalloc(0), nullptr);
  EXPECT_EQ(StderrOfJump([] { efree(nullptr); }), "\nefree(0) : Invalid memory free\n");
  EXPECT_EQ(StderrOfJump([] { erealloc(nullptr, 24); }), "\nerealloc(0, 24) : Invalid memory re-allocation\n");
  // Every memory report has this shape: a newline, the call, " : ", the message and a closing
  // newline.
  EXPECT_EQ(MemErrorText("emalloc(64)", "Out of memory !!"), "\nemalloc(64) : Out of memory !!\n");
  void* p = emalloc(8);
  p = erealloc(p, 4096);
  ASSERT_NE(p, nullptr);
  efree(p);
}

TEST(StrSave, CopiesAndHandlesEmptyAndNone) {
  EXPECT_EQ(StrSave(nullptr), nullptr);
  char* e = StrSave("");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[0], '\0');
  efree(e);
  const char* src = "abc";
  char* c = StrSave(src);
  EXPECT_NE(c, src);
  EXPECT_STREQ(c, "abc");
  efree(c);
}

// Only a new name of the same length is written into the old buffer. A different length gets a new
// buffer, and while rt_task_body is set the name is left unchanged.
TEST(ObjSetName, ReusesBufferOnlyForEqualLength) {
  Matrix* m = MatDef("ab", 1, 1);
  char* before = m->name;
  ObjSetName(m, "xy");
  EXPECT_EQ(m->name, before);
  EXPECT_STREQ(m->name, "xy");
  ObjSetName(m, "longer");
  EXPECT_STREQ(m->name, "longer");
  rt_task_body = true;
  ObjSetName(m, "zz");
  rt_task_body = false;
  EXPECT_STREQ(m->name, "longer");
  MatUndef(m);
}

TEST(MatrixPool, SlotKeyIsElementCountAndClass) {
  Matrix* a = MatDef("a", 3, 4);
  double* storage = a->real;
  MatUndef(a);
  EXPECT_TRUE(InPool(a));
  // 3 x 4 and 6 x 2 both hold 12 real elements, so they share a pool slot. The pooled record and
  // its storage come back with the new name and shape.
  Matrix* b = MatDef("b", 6, 2);  // same count, same class: the same record and storage
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->real, storage);
  EXPECT_STREQ(b->name, "b");
  EXPECT_EQ(b->rows, 6);
  MatUndef(b);
  // A complex matrix with the same count is pooled in another slot, so it does not get a's record.
  Matrix* c = C_MatDef("c", 3, 4);  // complex: another slot
  EXPECT_NE(c, a);
  MatUndef(c);
  // The empty real slot lends its record to a constructor of any size.
  Matrix* e = MatDef("", 0, 0);
  MatUndef(e);
  // The 0 x 0 record is reused here for 7 x 13, and MatCount gives 91.
  Matrix* f = MatDef("", 7, 13);
  EXPECT_EQ(f, e);
  EXPECT_EQ(MatCount(f), 91);
  MatUndef(f);
}

TEST(MatrixPool, SlotKeepsAtMostTableMaxPlusOne) {
  MatInit();
  const int rows = 7, cols = 11;  // 77 elements: a slot no other test uses
  // SlotCount is keyed by six times the element count, as in the checks on the large matrices
  // below.
  const size_t slot = 6 * 77;
  int max = MatTable.table_max;
  std::vector<Matrix*> ms;
  // Making table_max + 2 records and releasing them all leaves table_max + 1 in the slot. The one
  // left over is not pooled.
  for (int k = 0; k < max + 2; ++k) ms.push_back(MatDef("", rows, cols));
  int before = MatTable.SlotCount(slot);
  for (Matrix* m : ms) MatUndef(m);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(MatTable.SlotCount(slot), max + 1);
  // Records destroyed with MatDestroy do not go back to the pool, so defining and destroying
  // table_max + 1 of them empties the slot for later tests.
  for (int k = 0; k < max + 1; ++k) MatDestroy(MatDef("", rows, cols));  // drain
  EXPECT_EQ(MatTable.SlotCount(slot), 0);
}

TEST(MatrixPool, TooLargeMatrixIsNotPooled) {
  MatInit();
  // A matrix of MATRIX_SIZE_MAX elements is still pooled. One element more is not.
  const int n = MATRIX_SIZE_MAX;
  Matrix* at_limit = MatDef("", 1, n);
  MatUndef(at_limit);
  EXPECT_EQ(MatTable.SlotCount(6 * static_cast<size_t>(n)), 1);
  Matrix* beyond = MatDef("", 1, n + 1);
  MatUndef(beyond);
  EXPECT_EQ(MatTable.SlotCount(6 * static_cast<size_t>(n + 1)), 0);
  MatDestroy(MatDef("", 1, n));
}

TEST(MatrixPool, RehearsalRefusesPooledRecords) {
  Matrix* a = MatDef("", 2, 9);
  MatUndef(a);
  // While rt_rehearsal is set, MatDef does not take the pooled 18-element record.
  rt_rehearsal = true;
  Matrix* b = MatDef("", 2, 9);
  rt_rehearsal = false;
  EXPECT_NE(b, a);
  MatUndef(b);
}

TEST(Sweep, StopsAtMarkAndSkipsHeldRecords) {
  // Sweeping first clears temporaries left by earlier tests, so only the records below are
  // counted.
  MatSweep();
  Matrix* before = MatDef("", 1, 1);
  Matrix* mark = MatDef("", 0, 0);
  mark->flag = OBJ_MARK;
  Matrix* t1 = MatDef("", 1, 2);
  Matrix* held = MatDef("held", 1, 3);
  held->flag = OBJ_VAR_MATRIX;
  Matrix* t2 = MatDef("", 1, 4);
  // The walk frees t2 and t1, keeps held, and stops at the mark, so before stays even though it is
  // a temporary.
  MatSweep();
  EXPECT_TRUE(InPool(t1));
  EXPECT_TRUE(InPool(t2));
  EXPECT_FALSE(InPool(held));
  EXPECT_FALSE(InPool(before));
  EXPECT_FALSE(InPool(mark));
  // After the function's return its mark becomes a temporary like the rest.
  MatUnmarkFrom(mark);
  EXPECT_EQ(mark->flag, OBJ_TEMPORARY);
  MatSweep();
  EXPECT_TRUE(InPool(before));
  EXPECT_TRUE(InPool(mark));
  EXPECT_FALSE(InPool(held));
  held->flag = OBJ_TEMPORARY;
  MatUndef(held);
}

TEST(Sweep, NothingWhileTaskBodyRuns) {
  Matrix* t = MatDef("", 1, 5);
  // While rt_task_body is set, neither sweep frees anything. The first sweep after it is cleared
  // takes t.
  rt_task_body = true;
  SweepTemporaries();
  MatSweep();
  rt_task_body = false;
  EXPECT_FALSE(InPool(t));
  SweepTemporaries();
  EXPECT_TRUE(InPool(t));
}

TEST(ClassMarks, PopReleasesEverythingCreatedAfterThePush) {
  // Start-up initialises every class before any mark is pushed.
  CompInit();
  MatInit();
  kxStringInit();
  Matrix* outside = MatDef("", 2, 2);
  outside->flag = OBJ_VAR_MATRIX;
  // The push and the pop act on the matrix, complex and string tables together. Records made in
  // between are freed in every table, while outside was made before the push and is kept.
  PushClassMarks();
  Matrix* m = MatDef("", 3, 3);
  Complex* c = CompDef("", 1, 2);
  kxString* s = kxStringFromText("abc");
  PopClassMarks();
  EXPECT_EQ(m->prev, nullptr);
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(s->prev, nullptr);
  EXPECT_NE(outside->prev, nullptr);
  outside->flag = OBJ_TEMPORARY;
  MatUndef(outside);
}

TEST(DuplicateRelease, ReportsAnonymousEmptyRecord) {
  Matrix* m = MatDef("A", 2, 2);
  MatUndef(m);
  Complex* c = CompDef("z", 1, 1);
  CompUndef(c);
  kxString* s = kxStringFromText("x");
  kxStringUndef(s);
  // Releasing a record a second time goes through the error path. The report describes the record
  // by its emptied shape.
  EXPECT_EQ(StderrOfJump([&] { MatUndef(m); }), "\nDuplicate undefining for '(0 x 0)' in MatUndef().\n");
  EXPECT_EQ(StderrOfJump([&] { CompUndef(c); }), "\nDuplicate undefing for '(0,0)' in CompUndef().\n");
  EXPECT_EQ(StderrOfJump([&] { kxStringUndef(s); }),
            "\nDuplicate undefing for '(length=-1)' in kxStringUndef().\n");
  // The pools are intact: the records come back once each.
  EXPECT_EQ(MatDef("", 1, 4), m);
  MatSweep();
}

TEST(MatError, ContextReplacesDescriptionsOfItsReportOnly) {
  Matrix* a = MatDef("A", 2, 3);
  Matrix* b = MatDef("", 4, 5);
  // With no context, the report lists each record with its name and shape.
  EXPECT_EQ(MatErrorText("MatAdd()", "Not same size", a, b),
            "\nNot same size for 'A(2 x 3)' and '(4 x 5)' in MatAdd().\n");
  EXPECT_EQ(StderrOfJump([] { MatDef("A", -1, 3); }),
            "\nMatDef(\"A\", -1, 3) : Not appropriate column or row number in MatDef().\n");
  // The context went with that report: the next one describes its records again.
  EXPECT_EQ(MatErrorText("MatAdd()", "Not same size", a, b),
            "\nNot same size for 'A(2 x 3)' and '(4 x 5)' in MatAdd().\n");
  // A context replaces the record descriptions, giving "context : message in function".
  EXPECT_EQ(MatErrorText("MatAdd()", "Not same size", a, b, ObjContext("%s + %s", "A(2x3)", "(4x5)")),
            "\nA(2x3) + (4x5) : Not same size in MatAdd().\n");
  // A context is cut where the reporters' 256-byte texts end.
  const std::string longest(OBJ_CONTEXT_SIZE + 40, 'x');
  // The context is cut to OBJ_CONTEXT_SIZE - 1 characters.
  EXPECT_EQ(MatErrorText("F()", "M", nullptr, nullptr, ObjContext("%s", longest.c_str())),
            "\n" + longest.substr(0, OBJ_CONTEXT_SIZE - 1) + " : M in F().\n");
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // With the last argument false, MatError returns instead of jumping. It still writes the BEL to
  // stdout and the report to stderr.
  MatError("MatTest()", "Warning form", a, nullptr, false);  // returns
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nWarning form for 'A(2 x 3)' in MatTest().\n");
  MatUndef(a);
  MatUndef(b);
}

TEST(MatAssign, TemporarySourceExchangesStorage) {
  Matrix* var = MatDef("x", 2, 2);
  var->flag = OBJ_VAR_MATRIX;
  double* old_storage = var->real;
  Matrix* tmp = MatDef("", 1, 3);
  for (int k = 0; k < 3; ++k) tmp->real[k] = k + 0.5;
  double* tmp_storage = tmp->real;
  // A temporary source gives its storage to var and gets var's old storage in return. The sweep
  // inside MatAssign then pools tmp, and var keeps its flag.
  MatAssign(var, tmp);
  EXPECT_EQ(var->real, tmp_storage);  // stolen, not copied
  EXPECT_EQ(var->flag, OBJ_VAR_MATRIX);
  EXPECT_EQ(var->rows, 1);
  EXPECT_EQ(var->cols, 3);
  EXPECT_DOUBLE_EQ(var->real[2], 2.5);
  EXPECT_TRUE(InPool(tmp));  // the sweep took the temporary with the old storage
  EXPECT_EQ(tmp->real, old_storage);

  // A held source is copied; the destination keeps its own flag.
  Matrix* other = MatDef("y", 1, 3);
  other->flag = OBJ_VAR_MATRIX;
  for (int k = 0; k < 3; ++k) other->real[k] = -k;
  // A held source is copied into var's own storage. A larger source, as with bigger below, makes
  // var grow to fit.
  MatAssign(var, other);
  EXPECT_NE(var->real, other->real);
  EXPECT_DOUBLE_EQ(var->real[2], -2.0);
  Matrix* bigger = MatDef("z", 4, 4);
  bigger->flag = OBJ_VAR_MATRIX;
  for (int k = 0; k < 16; ++k) bigger->real[k] = k;
  MatAssign(var, bigger);
  EXPECT_EQ(var->rows, 4);
  EXPECT_DOUBLE_EQ(var->real[15], 15.0);
  EXPECT_EQ(var->flag, OBJ_VAR_MATRIX);
  for (Matrix* m : {var, other, bigger}) {
    m->flag = OBJ_TEMPORARY;
    MatUndef(m);
  }
}

TEST(MatMove, TakesStorageAndEmptiesSource) {
  Matrix* d = MatDef("", 2, 2);
  Matrix* s = MatFillDef(3, 1, 7.0);
  double* storage = s->real;
  // d takes s's storage and shape, and s is left 0 x 0 with no data.
  MatMove(d, s);
  EXPECT_EQ(d->real, storage);
  EXPECT_EQ(d->rows, 3);
  EXPECT_EQ(s->rows, 0);
  EXPECT_EQ(s->cols, 0);
  EXPECT_EQ(s->data, nullptr);
  MatUndef(s);
  MatUndef(d);
}

TEST(MatError, LogsDescribedRecordsOfOneToHundredElements) {
  // Working from a fresh temporary directory keeps Kivo_log.txt out of the source tree. The file
  // is removed afterwards.
  char dir[] = "/tmp/kivo_log_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir), 0);
  static std::vector<const Matrix*> logged;
  logged.clear();
  // The hook records each matrix the log describes, and withlog turns the logging on.
  g_mat_log_record = [](const Matrix* m) { logged.push_back(m); };
  g_opt.withlog = 1;
  Matrix* small = MatDef("s", 2, 2);
  Matrix* empty = MatDef("e", 0, 2);
  Matrix* big = MatDef("b", 11, 10);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  MatError("MatTest()", "First", small, empty, false);
  MatError("MatTest()", "Second", big, small, false);
  MatError("MatTest()", "Third", small, nullptr, false, ObjContext("ctx"));  // a context describes no records
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  g_opt.withlog = 0;
  g_mat_log_record = nullptr;
  // Only small is logged, once for each of the first two reports. empty has 0 elements and big has
  // 110, both outside 1 to 100, and the third report has a context, so it describes no records.
  EXPECT_EQ(logged, (std::vector<const Matrix*>{small, small}));
  std::remove("Kivo_log.txt");
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  rmdir(dir);
  // Sweeping releases the three test matrices.
  SweepTemporaries();
}

// Data files: save texts, binary records in both byte orders and both
// versions, read errors, matrix text files and raw element arrays.
#include <gtest/gtest.h>

#include "test_support.h"
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/complex.h"
#include "classes/datafile.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "core/options.h"
#include "core/errors.h"

namespace {
// Fills real[] in the order the values are given. A named matrix shows its name in messages and in
// save texts.
Matrix* M(int rows, int cols, std::initializer_list<double> values, const char* name = "") {
  Matrix* m = MatDef(name, rows, cols);
  int k = 0;
  for (double v : values) m->real[k++] = v;
  return m;
}

// A stream over the given bytes.
FILE* StreamOf(const std::vector<uint8_t>& bytes) {
  // Returns a temporary file holding the bytes, rewound so the first read starts at byte 0. An
  // empty vector gives an empty stream, which the corrupt-file cases need.
  FILE* fp = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
  rewind(fp);
  return fp;
}

// Rewinds first, so a stream that was just written is read from its start; the caller's position
// is not kept.
std::vector<uint8_t> BytesOf(FILE* fp) {
  rewind(fp);
  std::vector<uint8_t> bytes;
  int ch;
  while ((ch = fgetc(fp)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
  return bytes;
}

// Big-endian record builder.
struct BigEndian {
  std::vector<uint8_t> bytes;
  BigEndian& word(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  BigEndian& real(double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    for (int s = 56; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  // The length word counts the terminating zero, so "x" is written as the length 2, then 'x', then
  // 0.
  BigEndian& name(const char* text) {
    word(static_cast<uint32_t>(strlen(text) + 1));
    for (const char* p = text; *p; ++p) bytes.push_back(static_cast<uint8_t>(*p));
    bytes.push_back(0);
    return *this;
  }
  // Lays out a header the way RealWrite does: the preamble words 0xFFFFFFFF, 5 and 0, then the
  // type, rows, cols and element class words, then the name.
  BigEndian& head(uint32_t type, int32_t rows, int32_t cols, int32_t elem, const char* n) {
    word(0xFFFFFFFFu).word(5).word(0).word(type).word(static_cast<uint32_t>(rows)).word(static_cast<uint32_t>(cols));
    word(static_cast<uint32_t>(elem));
    return name(n);
  }
};

// Little-endian words for hand-made (version-4 and corrupt) records.
struct LittleEndian {
  std::vector<uint8_t> bytes;
  LittleEndian& word(uint32_t v) {
    for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  LittleEndian& real(double d) {
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    bytes.insert(bytes.end(), p, p + 8);
    return *this;
  }
  LittleEndian& raw(const char* text, size_t n) {
    bytes.insert(bytes.end(), text, text + n);
    return *this;
  }
};

// Compares class, shape and every element exactly. A failing ASSERT inside this void helper ends
// only the helper, not the calling test.
void ExpectSameMatrix(const Matrix* a, const Matrix* b) {
  ASSERT_EQ(a->cls, b->cls);
  ASSERT_EQ(a->rows, b->rows);
  ASSERT_EQ(a->cols, b->cols);
  for (long k = 0; k < MatCount(a); ++k) {
    if (a->cls == MAT_REAL) {
      EXPECT_EQ(a->real[k], b->real[k]);
    } else {
      EXPECT_EQ(a->comp[k].re, b->comp[k].re);
      EXPECT_EQ(a->comp[k].im, b->comp[k].im);
    }
  }
}
}  // namespace

// ---- save text ---------------------------------------------------------------

TEST(SaveText, ScalarsStringsAndComplex) {
  // Integers print bare, reals use a 16-character E format (so Inf and NaN come out
  // right-aligned), and complex values use shortest form. The named form adds " = ", a semicolon
  // and a blank line. Strings escape the quote, newline and backslash.
  Complex* c = CompDef("z", 1.5, -2);
  kxString* s = kxStringFromText("say \"hi\"\n\\");
  struct Case {
    std::string actual, expected;
  } cases[] = {
      {IntegerSaveText(7, "", false), "7"},
      {IntegerSaveText(-3, "n", true), "n = -3;\n\n"},
      {RealSaveText(1.5, "x", true), "x =   1.50000000E+00;\n\n"},
      {RealSaveText(1.0 / 0.0, "", false), "             Inf"},
      {RealSaveText(std::nan(""), "", false), "             NaN"},
      {CompSaveText(c, "z", true), "z = (1.5,-2);\n\n"},
      {kxStringSaveText(s, "s", true), "s = \"say \\\"hi\\\"\\n\\\\\";\n\n"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected);
  SweepTemporaries();
}

TEST(SaveText, Matrices) {
  // Rows wrap after four elements per line. With no name but a class, the text is wrapped in the
  // class name. An empty 0x0 matrix gives Array([]), or an empty bracket when it is named.
  Matrix* a = M(2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(MatSaveText(a, "A", true, ""),
            "A = [\n"
            " [  1.00000000E+00,  2.00000000E+00,  3.00000000E+00,  4.00000000E+00,\n"
            "    5.00000000E+00  ]\n"
            " [  6.00000000E+00,  7.00000000E+00,  8.00000000E+00,  9.00000000E+00,\n"
            "    1.00000000E+01  ]];\n\n");
  EXPECT_EQ(MatSaveText(M(1, 2, {-1, 0.5}), "", false, "Index"),
            "Index([[ -1.00000000E+00,  5.00000000E-01  ]])");
  EXPECT_EQ(MatSaveText(MatDef("", 0, 0), "", true, "Array"), "Array([]);\n\n");
  EXPECT_EQ(MatSaveText(MatDef("", 0, 0), "E", true, ""), "E = [\n ];\n\n");
  // Complex elements are written as parenthesised pairs in the same E format.
  Matrix* c = C_MatDef("", 1, 2);
  c->comp[0] = CV(1, 2);
  c->comp[1] = CV(-3, 0);
  EXPECT_EQ(MatSaveText(c, "", false, ""),
            "[[(  1.00000000E+00,  2.00000000E+00),  ( -3.00000000E+00,  0.00000000E+00)]]");
  SweepTemporaries();
}

TEST(SaveText, Lists) {
  List* l = ListElementsDef({ListItemInt(1), ListItemInt(2)});
  // Integer elements stay bare, while real elements take the E format.
  EXPECT_EQ(ListSaveText(l, "L", true), "L = {1,2};\n\n");
  EXPECT_EQ(ListSaveText(ListDef("", 0), "E", true), "E = {};\n\n");
  kxString* s = kxStringFromText("a");
  List* inner = ListElementsDef({ListItemReal(2.5), ListItemObj(CLS_STRING, s)});
  // The nested matrix is saved under its element class, Array, and its own name "named" does not
  // appear.
  List* outer = ListElementsDef({ListItemObj(CLS_LIST, inner), ListItemObj(CLS_ARRAY, M(1, 1, {3}, "named"))});
  EXPECT_EQ(ListSaveText(outer, "", false), "{{  2.50000000E+00,\"a\"},Array([[  3.00000000E+00  ]])}");
  // H has two slots but only slot 1 is set, so saving it stops at the unset element with an error
  // naming the list and the file.
  List* hole = ListDef("H", 2);
  ListSetElement(hole, 1, CLS_INTEGER, SymbolValue{.i = 1});
  EXPECT_EQ(StderrOfJump([&] { ListFileSave(hole, "unused.txt", false, true); }),
            "\nsave H, unused.txt : Not appropriate element  in ListElementSave().\n");
  SweepTemporaries();
}

TEST(SaveText, FilesAppendAndReportOpenFailures) {
  char dir[] = "/tmp/kivo_saveXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/out.kv";
  // A fourth argument of false starts the file and true appends to it, so all three records end up
  // in order.
  ASSERT_EQ(IntegerFileSave(7, file.c_str(), "i", false, true), 0);
  ASSERT_EQ(RealFileSave(0.25, file.c_str(), "r", true, true), 0);
  Matrix* m = M(1, 1, {2}, "m");
  MatFileSave(m, file.c_str(), true, true, "");
  FILE* fp = fopen(file.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  std::vector<uint8_t> bytes = BytesOf(fp);
  fclose(fp);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "i = 7;\n\nr =   2.50000000E-01;\n\nm = [\n [  2.00000000E+00  ]];\n\n");

  // A file in a missing directory cannot be opened. The scalar savers print a message and return
  // -1, spelled "Cann't" when the fourth argument is true. MatFileSave instead raises an error
  // naming the matrix and the file.
  std::string missing = std::string(dir) + "/no/such/file";
  testing::internal::CaptureStderr();
  EXPECT_EQ(IntegerFileSave(1, missing.c_str(), "", true, false), -1);
  EXPECT_EQ(IntegerFileSave(1, missing.c_str(), "", false, false), -1);
  EXPECT_EQ(RealFileSave(1, missing.c_str(), "", false, false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IntegerFileSave(): Cann't open " + missing + ".\nIntegerFileSave(): Can't open " + missing +
                ".\nRealFileSave(): Can't open " + missing + ".\n");
  EXPECT_EQ(StderrOfJump([&] { MatFileSave(m, missing.c_str(), false, true, ""); }),
            "\nsave m(1x1), \"" + missing + "\" : Can't open file " + missing + " in MatFileSave().\n");
  remove(file.c_str());
  rmdir(dir);
  SweepTemporaries();
}

TEST(SaveText, ErrorLogGetsTheSaveFormOfDescribedRecords) {
  // With withlog set, MatError also writes its message and the save form of the matrix to
  // Kivo_log.txt in the current directory. The test therefore moves into a fresh directory, and
  // afterwards restores both the option and the directory.
  DataFileInit();
  char dir[] = "/tmp/kivo_logXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  int saved = g_opt.withlog;
  g_opt.withlog = 1;
  // Both streams are captured only to keep the report off the console; the test checks the log
  // file instead.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  MatError("Test()", "Logged", M(1, 1, {4}, "A"), nullptr, false);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  g_opt.withlog = saved;
  FILE* fp = fopen("Kivo_log.txt", "r");
  ASSERT_NE(fp, nullptr);
  std::vector<uint8_t> bytes = BytesOf(fp);
  fclose(fp);
  std::string log(bytes.begin(), bytes.end());
  EXPECT_NE(log.find("Logged for 'A(1 x 1)' in Test().\n\nA = [\n [  4.00000000E+00  ]];\n\n"), std::string::npos);
  remove("Kivo_log.txt");
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(dir);
  SweepTemporaries();
}

// ---- binary records -----------------------------------------------------------------

TEST(BinaryRecord, RealLayout) {
  FILE* fp = tmpfile();
  RealWrite(1.5, fp, "x");
  std::vector<uint8_t> bytes = BytesOf(fp);
  fclose(fp);
  // The first 16 bytes are the preamble words 0xFFFFFFFF, 5 and 0 and then the Real type word,
  // each least significant byte first. The total is 12 preamble bytes, 20 for the type, rows,
  // cols, element class and name length, 2 for "x" and its zero, and 8 for the double. The name
  // therefore starts at byte 32.
  std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 16);
  EXPECT_EQ(head, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x20, 0x00, 0x20}));
  EXPECT_EQ(bytes.size(), 12u + 20u + 2u + 8u);
  EXPECT_EQ(bytes[32], 'x');
  EXPECT_EQ(bytes[33], 0);
}

TEST(BinaryRecord, EveryClassRoundTrips) {
  FILE* fp = tmpfile();
  // The values 1e-300 and 2^60 check that doubles are kept bit for bit.
  Matrix* a = M(2, 3, {1, -2, 3.25, 1e-300, 5, std::ldexp(1.0, 60)}, "A");
  Matrix* c = C_MatDef("C", 2, 1);
  c->comp[0] = CV(1, -1);
  c->comp[1] = CV(0.1, 1e10);
  Matrix* empty = MatDef("", 0, 3);
  Complex* z = CompDef("z", 0.1, -1e-20);
  // The literal's embedded zero ends the C text, so the string holds only "text with", and that is
  // what comes back.
  kxString* s = kxStringFromText("text with\0zero");
  ObjSetName(s, "s");
  // Length -1 marks the undefined string, and it must read back with length -1.
  kxString* undefined = kxStringDef("u", -1);
  kxString* q = kxStringFromText("q");
  List* inner = ListElementsDef({ListItemObj(CLS_STRING, q), ListItemObj(CLS_COMPLEX, z)});
  List* l = ListElementsDef({ListItemInt(-7), ListItemReal(0.1), ListItemObj(CLS_INDEX, a), ListItemObj(CLS_LIST, inner),
                             ListItemObj(CLS_MATRIX, c)});
  ObjSetName(l, "L");
  IntegerWrite(-123456, fp, "i");
  RealWrite(0.1, fp, "");
  CompWrite(z, fp);
  kxStringWrite(s, fp);
  kxStringWrite(undefined, fp);
  // The third argument sets the class stored in the record: the real matrix goes out as a Matrix,
  // the complex one as an Array, and the empty 0x3 one as an Index.
  MatWrite(a, fp, CLS_MATRIX);
  MatWrite(c, fp, CLS_ARRAY);
  MatWrite(empty, fp, CLS_INDEX);
  ListWrite(l, fp);
  ListWrite(ListDef("", 0), fp);
  rewind(fp);

  // Records come back in the order they were written, and DataReadRecord returns false once the
  // stream is exhausted.
  DataRecord r;
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(r.name, "i");
  EXPECT_EQ(r.cls, CLS_INTEGER);
  EXPECT_EQ(r.value.i, -123456);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.cls, CLS_REAL);
  EXPECT_EQ(r.value.d, 0.1);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(r.name, "z");
  ASSERT_EQ(r.cls, CLS_COMPLEX);
  EXPECT_EQ(static_cast<Complex*>(r.value.obj)->re, 0.1);
  EXPECT_EQ(static_cast<Complex*>(r.value.obj)->im, -1e-20);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ASSERT_EQ(r.cls, CLS_STRING);
  EXPECT_EQ(r.name, "s");
  EXPECT_STREQ(static_cast<kxString*>(r.value.obj)->text, "text with");
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(static_cast<kxString*>(r.value.obj)->length, -1);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ASSERT_EQ(r.cls, CLS_MATRIX);
  EXPECT_EQ(r.name, "A");
  ExpectSameMatrix(r.value.mat, a);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ASSERT_EQ(r.cls, CLS_ARRAY);
  ExpectSameMatrix(r.value.mat, c);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ASSERT_EQ(r.cls, CLS_INDEX);
  EXPECT_EQ(r.value.mat->rows, 0);
  EXPECT_EQ(r.value.mat->cols, 3);
  // A record written without a name gets ANS_MAT as its name when read, or ANS_LIST for a list.
  EXPECT_STREQ(r.value.mat->name, "ANS_MAT");
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ASSERT_EQ(r.cls, CLS_LIST);
  EXPECT_EQ(r.name, "L");
  EXPECT_EQ(ListIsEqual(r.value.list, l), 1);
  EXPECT_EQ(ListGetClass(r.value.list, 3), CLS_INDEX);
  // A matrix read inside a list is flagged as held by that list.
  EXPECT_EQ(r.value.list->elements[2].mat->flag, OBJ_HELD_BY_LIST_MATRIX);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_STREQ(r.value.list->name, "ANS_LIST");
  EXPECT_FALSE(DataReadRecord(fp, &r));
  fclose(fp);
  SweepTemporaries();
}

TEST(BinaryRecord, ClassReadersFillTheirDestination) {
  FILE* fp = tmpfile();
  Matrix* a = M(1, 2, {3, 4}, "");
  MatWrite(a, fp, CLS_ARRAY);
  CompWrite(CompDef("", 1, 2), fp);
  kxStringWrite(kxStringFromText("abc"), fp);
  ListWrite(ListElementsDef({ListItemInt(1)}), fp);
  RealWrite(2.5, fp, "r");
  rewind(fp);
  // MatRead replaces this matrix's 3x3 shape, its values and its name, but keeps its variable
  // flag. The other readers below do the same for their classes, and the complex record's name
  // becomes ANS_STR.
  Matrix* m = MatDef("old", 3, 3);
  m->flag = OBJ_VAR_MATRIX;
  MatRead(m, fp, CLS_ARRAY);
  ExpectSameMatrix(m, a);
  EXPECT_STREQ(m->name, "ANS_MAT");
  EXPECT_EQ(m->flag, OBJ_VAR_MATRIX);
  Complex* c = CompDef("c", 0, 0);
  CompRead(c, fp);
  EXPECT_EQ(c->re, 1);
  EXPECT_EQ(c->im, 2);
  EXPECT_STREQ(c->name, "ANS_STR");
  kxString* s = kxStringDef("s", 0);
  s->flag = OBJ_VAR_STRING;
  kxStringRead(s, fp);
  EXPECT_STREQ(s->text, "abc");
  EXPECT_EQ(s->flag, OBJ_VAR_STRING);
  List* l = ListDef("l", 0);
  l->flag = OBJ_VAR_LIST;
  ListRead(l, fp);
  EXPECT_EQ(ListDisplayText(l), "{1}");
  EXPECT_EQ(l->flag, OBJ_VAR_LIST);
  EXPECT_STREQ(l->name, "ANS_LIST");
  double r = 0;
  std::string name;
  // RealRead returns 0 on success and hands back the record's name, "r".
  EXPECT_EQ(RealRead(&r, fp, "f", &name), 0);
  EXPECT_EQ(r, 2.5);
  EXPECT_EQ(name, "r");
  fclose(fp);
  // The destinations were marked as variables, so they are flagged temporary again before the
  // sweep.
  m->flag = s->flag = OBJ_TEMPORARY;
  l->flag = OBJ_TEMPORARY;
  SweepTemporaries();
}

TEST(BinaryRecord, BigEndianFilesAreRead) {
  BigEndian be;
  // The type words are the ones the writers use, but every byte is in big-endian order. The list
  // header announces two elements, and each is preceded by its class word.
  be.head(0x20002003, 0, 0, 0, "x").real(1.5);
  be.head(0x20000502, 0, 0, 0, "n").word(static_cast<uint32_t>(-5));
  be.head(0x20002007, 2, 2, 0, "B").real(1).real(2).real(3).real(-4);
  be.head(0x2000200A, 2, 0, 0, "L");
  be.word(CLS_REAL).head(0x20002003, 0, 0, 0, "").real(0.75);
  be.word(CLS_STRING).head(0x20002001, 3, 0, 0, "").bytes.insert(be.bytes.end(), {'h', 'i', 0});
  // NeedSwap takes the type word as read. The Real type word with its bytes reversed asks for
  // swapping; the word as written does not.
  EXPECT_TRUE(NeedSwap(0x03200020));
  EXPECT_FALSE(NeedSwap(0x20002003));
  FILE* fp = StreamOf(be.bytes);
  DataRecord r;
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(r.name, "x");
  EXPECT_EQ(r.value.d, 1.5);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(r.value.i, -5);
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ExpectSameMatrix(r.value.mat, M(2, 2, {1, 2, 3, -4}));
  ASSERT_TRUE(DataReadRecord(fp, &r));
  EXPECT_EQ(ListDisplayText(r.value.list), "{0.75, \"hi\"}");
  EXPECT_FALSE(DataReadRecord(fp, &r));
  fclose(fp);
  SweepTemporaries();
}

TEST(BinaryRecord, VersionFourRecords) {
  // No preamble; class byte 0 is a Matrix, 8 an Array; precision 0 means double.
  // The top byte is the writer's machine code.
  LittleEndian v4;
  // The words are the type (class byte 0, a Matrix), rows 1, cols 2, a zero word, and name length
  // 2 for "m" and its zero. The two doubles 5 and 6 follow.
  v4.word(0x20000000).word(1).word(2).word(0).word(2).raw("m", 2).real(5).real(6);
  FILE* fp = StreamOf(v4.bytes);
  Matrix* m = MatDef("", 0, 0);
  MatRead(m, fp, CLS_MATRIX);
  ExpectSameMatrix(m, M(1, 2, {5, 6}));
  EXPECT_STREQ(m->name, "m");
  // Read again as an Array, the same bytes fail on the class byte.
  rewind(fp);
  EXPECT_EQ(StderrOfJump([&] { MatRead(m, fp, CLS_ARRAY); }),
            "\nread <- \"\" : Incorrect class datafile in MatRead().\n");
  fclose(fp);

  LittleEndian arr;
  arr.word(0x20000108).word(1).word(1).word(0).word(1).raw("", 1).bytes.insert(arr.bytes.end(), {0, 0, 0x40, 0x40});
  fp = StreamOf(arr.bytes);  // an Array of one float 3.0
  MatRead(m, fp, CLS_ARRAY);
  ExpectSameMatrix(m, M(1, 1, {3}));
  fclose(fp);

  // A version-4 list: code 7, element codes 1 (Integer) and 2 (Real).
  LittleEndian list;
  // The list header announces 2 elements. Each element is a class code word followed by a full
  // version-4 header and its value.
  list.word(0x20000007).word(2).word(0).word(0).word(1).raw("", 1);
  list.word(1).word(0x20000001).word(0).word(0).word(0).word(1).raw("", 1).word(9);
  list.word(2).word(0x20000002).word(0).word(0).word(0).word(1).raw("", 1).real(0.5);
  fp = StreamOf(list.bytes);
  DataRecord r;
  ASSERT_TRUE(DataReadRecord(fp, &r));
  ASSERT_EQ(r.cls, CLS_LIST);
  EXPECT_EQ(ListDisplayText(r.value.list), "{9, 0.5}");
  fclose(fp);

  // Zero rows count as broken in version 4, not in version 5.
  LittleEndian zero;
  zero.word(0x20000000).word(0).word(2).word(0).word(1).raw("", 1);
  fp = StreamOf(zero.bytes);
  EXPECT_EQ(StderrOfJump([&] { MatRead(m, fp, CLS_MATRIX); }),
            "\nread <- \"\" : Data is broken or too few in MatRead().\n");
  fclose(fp);
  SweepTemporaries();
}

TEST(BinaryRecord, CorruptAndTruncatedFiles) {
  FILE* good = tmpfile();
  MatWrite(M(2, 2, {1, 2, 3, 4}, "A"), good, CLS_MATRIX);
  std::vector<uint8_t> record = BytesOf(good);
  fclose(good);

  // Overwrites the 4-byte word at the given offset in host byte order. Offset 12 is the type, 16
  // rows, 20 cols, 24 element class and 28 name length; the name "A" starts at 32.
  auto with_word = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = record;
    memcpy(&b[at], &v, 4);
    return b;
  };
  // Cutting at byte 20 ends the header inside the cols word, and cutting at 33 keeps only one of
  // the two name bytes. A cols word of 0x7FFFFFFF is refused as too little data rather than being
  // allocated.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "Data structure is broken"},
      {"header cut", std::vector<uint8_t>(record.begin(), record.begin() + 20), "Data structure is broken"},
      {"name length 1025", with_word(28, 1025), "Incorrect machine datafile"},
      {"negative name length", with_word(28, 0xFFFFFFFFu), "Incorrect machine datafile"},
      {"name cut", std::vector<uint8_t>(record.begin(), record.begin() + 33), "Variable name is too short"},
      {"body cut", std::vector<uint8_t>(record.begin(), record.end() - 1), "Data is broken or too few"},
      {"huge shape", with_word(20, 0x7FFFFFFF), "Data is broken or too few"},
      {"negative rows", with_word(16, 0xFFFFFFFEu), "Data is broken or too few"},
      {"bad precision", with_word(12, 0x20007707), "Data is broken or too few"},
      {"element class 9", with_word(24, 9), "Data is broken or too few"},
      {"wrong class", with_word(12, 0x20002004), "Incorrect class datafile"},
  };
  for (const Case& c : cases) {
    FILE* fp = StreamOf(c.bytes);
    // Every failure must leave the destination as it was, still holding the value 42 and the name
    // "keep".
    Matrix* m = M(1, 1, {42}, "keep");
    std::string err = StderrOfJump([&] { MatRead(m, fp, CLS_MATRIX); });
    EXPECT_EQ(err, std::string("\nread <- \"\" : ") + c.message + " in MatRead().\n") << c.what;
    EXPECT_EQ(m->real[0], 42) << c.what;  // the destination keeps its value
    EXPECT_STREQ(m->name, "keep") << c.what;
    fclose(fp);
  }

  // Scalars report on standard error and return -1.
  FILE* fp = StreamOf(std::vector<uint8_t>(record.begin(), record.begin() + 8));
  int32_t i = 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(IntegerRead(&i, fp, "f.kx"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "IntegerRead(): Data structure is broken in f.kx.\n");
  EXPECT_EQ(i, 5);
  fclose(fp);
  fp = tmpfile();
  RealWrite(1, fp, "");
  rewind(fp);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IntegerRead(&i, fp, ""), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "IntegerRead(): Incorrect class datafile in .\n");
  fclose(fp);
  SweepTemporaries();
}

TEST(BinaryRecord, CorruptLists) {
  // A list header named "L" announcing 2 elements; each case appends different broken element data
  // after it.
  LittleEndian head;
  head.word(0xFFFFFFFFu).word(5).word(0).word(0x2000200A).word(2).word(0).word(0).word(2).raw("L", 2);
  LittleEndian unknown = head;
  // 77 is not an element class code, so the element is refused.
  unknown.word(77).word(77);
  // This case keeps the header alone, with no element data after it.
  LittleEndian cut = head;
  LittleEndian bad_int = head;
  // A valid Integer class code followed by an Integer header with no value. IntegerRead prints its
  // own report first, then the list reports the broken element.
  bad_int.word(CLS_INTEGER).word(0xFFFFFFFFu).word(5).word(0).word(0x20000502).word(0).word(0).word(0).word(1).raw("", 1);
  LittleEndian huge;
  // Announces 0x7FFFFFFF elements with none following, which is refused as broken class data.
  huge.word(0xFFFFFFFFu).word(5).word(0).word(0x2000200A).word(0x7FFFFFFF).word(0).word(0).word(1).raw("", 1);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string expected;
  } cases[] = {
      {unknown.bytes, "\nread l <- \"\" : Not appropriate element  in ListElementRead().\n"},
      {cut.bytes, "\nread l <- \"\" : Class data is broken  in ListElementRead().\n"},
      {bad_int.bytes, "IntegerRead(): Data is broken or too few in .\n\nread l <- \"\" : Data broken  in ListElementRead().\n"},
      {huge.bytes, "\nread l <- \"\" : Class data is broken  in ListElementRead().\n"},
  };
  // After each refusal, the list still displays its original {3}.
  for (const Case& c : cases) {
    FILE* fp = StreamOf(c.bytes);
    List* l = ListElementsDef({ListItemInt(3)});
    ObjSetName(l, "l");
    EXPECT_EQ(StderrOfJump([&] { ListRead(l, fp); }), c.expected);
    EXPECT_EQ(ListDisplayText(l), "{3}");
    fclose(fp);
  }
  // A one-slot list with nothing set is refused by ListWrite before any byte reaches the stream.
  List* hole = ListDef("H", 1);
  FILE* fp = tmpfile();
  EXPECT_EQ(StderrOfJump([&] { ListWrite(hole, fp); }),
            "\nprint H -> \"\" : Not appropriate element  in ListElementWrite().\n");
  EXPECT_EQ(BytesOf(fp).size(), 0u);  // nothing written for a refused list
  fclose(fp);
  SweepTemporaries();
}

TEST(BinaryRecord, DeeplyNestedListsAreBounded) {
  // 300 nested one-element lists: refused, without exhausting the stack.
  LittleEndian deep;
  // Each pass writes a header for a one-element list plus that element's class code, which is
  // again a list, so the lists nest 300 deep.
  for (int k = 0; k < 300; ++k) {
    deep.word(0xFFFFFFFFu).word(5).word(0).word(0x2000200A).word(1).word(0).word(0).word(1).raw("", 1);
    deep.word(CLS_LIST);
  }
  FILE* fp = StreamOf(deep.bytes);
  List* l = ListDef("", 0);
  // The refusal names ListRead itself, not the element reader, and leaves the name empty because l
  // has none.
  EXPECT_EQ(StderrOfJump([&] { ListRead(l, fp); }), "\nread <- \"\" : Data structure is broken  in ListRead().\n");
  fclose(fp);
  SweepTemporaries();
}

// ---- matrix text files -------------------------------------------------------------

TEST(MatrixTextFile, WriteAndReadBack) {
  char path[] = "/tmp/kivo_matXXXXXX";
  // mkstemp only reserves a unique path; the descriptor is closed because the functions open the
  // file by name.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  Matrix* a = M(2, 3, {1, 2, 3, 4, 5, 6.5}, "A");
  MatFileWrite(a, path);
  FILE* fp = fopen(path, "r");
  std::vector<uint8_t> bytes = BytesOf(fp);
  fclose(fp);
  // The 2x3 matrix is written under the header "# 2 3" as three lines of two numbers: 1 4, 2 5 and
  // 3 6.5.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "# 2 3\n  1.00000000E+00   4.00000000E+00\n  2.00000000E+00   5.00000000E+00\n"
            "  3.00000000E+00   6.50000000E+00\n");
  ExpectSameMatrix(MatFileRead(path), a);

  Matrix* c = C_MatDef("", 1, 2);
  c->comp[0] = CV(1, -1);
  c->comp[1] = CV(0.5, 2);
  MatFileWrite(c, path);
  ExpectSameMatrix(MatFileRead(path), c);

  // Without a header, lines are read in order, so "1 2 3" then "4 5 6" gives a 2x3 matrix with
  // elements 1 to 6; tabs, CR-LF endings and blank lines are skipped. With a header, later "#"
  // lines are comments, text after the numbers is ignored, and "1 3" then "2 4" give 1, 2, 3, 4,
  // as the written form above implies. Ragged rows, a word, a header promising more values than
  // are present, and a 100000x100000 header are all refused.
  struct Case {
    const char* text;
    int rows, cols;
    std::vector<double> values;  // empty: "Data may be broken."
  } cases[] = {
      {"1 2 3\n4 5 6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
      {"1\t2\r\n\n3 4\n", 2, 2, {1, 2, 3, 4}},
      {"# 2 2\n# a comment\n1 3 rest\n2 4\n", 2, 2, {1, 2, 3, 4}},
      {"1 2 3\n4 5\n", 0, 0, {}},
      {"1 x\n", 0, 0, {}},
      {"# 3 1\n1 2\n", 0, 0, {}},
      {"# 100000 100000\n1\n", 0, 0, {}},
  };
  for (const Case& k : cases) {
    fp = fopen(path, "w");
    fputs(k.text, fp);
    fclose(fp);
    if (k.values.empty()) {
      EXPECT_EQ(StderrOfJump([&] { MatFileRead(path); }),
                std::string("\nread << \"") + path + "\" : Data may be broken. in MatFileRead().\n")
          << k.text;
    } else {
      Matrix* m = MatFileRead(path);
      ASSERT_EQ(m->rows, k.rows) << k.text;
      ASSERT_EQ(m->cols, k.cols) << k.text;
      EXPECT_EQ(std::vector<double>(m->real, m->real + MatCount(m)), k.values) << k.text;
    }
  }
  // Once the file is removed, reading it fails to open.
  remove(path);
  EXPECT_NE(StderrOfJump([&] { MatFileRead(path); }).find("Can't open file"), std::string::npos);
  SweepTemporaries();
}

// ---- raw arrays -----------------------------------------------------------------------

TEST(RawArrays, TypesSwapAndShortReads) {
  // Three shorts are read with swapping, taking the most significant byte first: 0xFFFE is -2,
  // 0x0001 is 1 and 0x0002 is 2.
  FILE* fp = StreamOf({0xFF, 0xFE, 0x00, 0x01, 0x00, 0x02});
  Matrix* m = MatFread(fp, 3, "short", true);
  EXPECT_EQ(std::vector<double>(m->real, m->real + 3), (std::vector<double>{-2, 1, 2}));
  fclose(fp);

  // Each type writes the values and reads them back. Integer types cut fractions toward zero (-1.7
  // to -1, 2.9 to 2). In char, 200 is pinned at 127, negatives become 0 in the unsigned types, and
  // float keeps only float precision.
  Matrix* values = M(1, 4, {-1.7, 2.9, 200, 0.5});
  struct Case {
    const char* type;
    std::vector<double> expected;
  } cases[] = {{"double", {-1.7, 2.9, 200, 0.5}}, {"float", {-1.7f, 2.9f, 200, 0.5}},
               {"char", {-1, 2, 127, 0}},        {"unsigned char", {0, 2, 200, 0}},
               {"short", {-1, 2, 200, 0}},       {"unsigned short", {0, 2, 200, 0}},
               {"int", {-1, 2, 200, 0}},         {"long", {-1, 2, 200, 0}}};
  for (const Case& c : cases) {
    fp = tmpfile();
    // MatFwrite returns the number of elements it wrote.
    EXPECT_EQ(MatFwrite(fp, values, c.type), 4) << c.type;
    rewind(fp);
    Matrix* r = MatFread(fp, 4, c.type, false);
    ASSERT_EQ(MatCount(r), 4) << c.type;
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(r->real[k], c.expected[static_cast<size_t>(k)]) << c.type;
    fclose(fp);
  }

  // Four bytes hold one int, so asking for two gives an empty matrix and a "Not enough data"
  // message.
  fp = StreamOf({1, 0, 0, 0});
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(MatCount(MatFread(fp, 2, "int", false)), 0);
  rewind(fp);
  fgetc(fp), fgetc(fp), fgetc(fp), fgetc(fp);
  fgetc(fp);  // at end of file, nothing read: no message
  // A read that finds nothing at all returns an empty matrix without the "Not enough data"
  // message, unlike the partial read above.
  EXPECT_EQ(MatCount(MatFread(fp, 1, "int", false)), 0);
  // "complex" is not a readable type, and a null stream is refused; both report an error and give
  // an empty matrix.
  EXPECT_EQ(MatCount(MatFread(fp, 1, "complex", false)), 0);
  EXPECT_EQ(MatCount(MatFread(nullptr, 1, "int", false)), 0);
  // Standard output is captured only to discard it, and standard error must hold exactly the three
  // messages.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nNot enough data in file in MatFread().\n\nFormat is not appropriate in MatFread().\n"
            "\nFile pointer is null in MatFread().\n");
  fclose(fp);
  SweepTemporaries();
}

// Large binary records and raw arrays in the foreign byte order, from files
// (whose size is known, read straight into the record) and from pipes (staged
// in pieces), whole and cut short.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "classes/datafile.h"
#include "classes/matrix.h"

namespace {

// Record bytes in big-endian order (this machine writes little-endian).
struct Foreign {
  // Bytes in the order they are appended. Each helper returns *this so that calls chain.
  std::vector<uint8_t> bytes;
  Foreign& word(uint32_t v) {
    // The most significant byte comes first, so 0x01020304 is written as 01 02 03 04.
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  Foreign& real(double d) {
    uint64_t v;
    // memcpy takes the double's bit pattern, whose eight bytes are then written high to low.
    std::memcpy(&v, &d, 8);
    for (int s = 56; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  Foreign& single(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return word(v);
  }
  Foreign& half(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // Writes eight words (all ones, 5, 0, the type word, rows, cols, the element class and 2), then
  // the name "M" with its zero byte, which the tests later expect in m->name.
  Foreign& head(uint32_t type, int32_t rows, int32_t cols, int32_t elem) {
    word(0xFFFFFFFFu).word(5).word(0).word(type);
    word(static_cast<uint32_t>(rows)).word(static_cast<uint32_t>(cols)).word(static_cast<uint32_t>(elem));
    word(2);
    bytes.push_back('M');
    bytes.push_back(0);
    return *this;
  }
};

// The bytes behind a regular file or behind a pipe (which cannot be measured).
struct Source {
  std::string path;
  FILE* fp = nullptr;
  bool pipe;
  // The bytes go to a mkstemp file. For a pipe, cat reads that file through popen, so the stream's
  // size cannot be known.
  Source(const std::vector<uint8_t>& bytes, bool through_pipe) : pipe(through_pipe) {
    char templ[] = "/tmp/kivo-records-XXXXXX";
    int fd = mkstemp(templ);
    path = templ;
    if (!bytes.empty()) {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
    // The file is only read through the stream, and the destructor unlinks it.
    fp = pipe ? popen(("cat '" + path + "'").c_str(), "r") : fopen(path.c_str(), "rb");
  }
  ~Source() {
    if (pipe) {
      // Each stream is closed with its own closer before the file is removed.
      pclose(fp);
    } else {
      fclose(fp);
    }
    unlink(path.c_str());
  }
};

const char* KindOf(bool pipe) { return pipe ? "pipe" : "file"; }

// Gives distinct, mostly non-integral values: Value(0) is -1.00025 and Value(1000) is -0.00025.
double Value(long k) { return (static_cast<double>(k) - 1000.25) * 1.0e-3; }

}  // namespace

TEST(LargeRecords, ForeignOrderFromFilesAndPipes) {
  // More elements than one staging piece (65536), so that every piece is reversed.
  const int rows = 300, cols = 400;
  Foreign real;
  // That is 300 * 400 = 120000 doubles, nearly twice a 65536-element piece.
  real.head(0x20002007, rows, cols, MAT_REAL);
  for (long k = 0; k < long{rows} * cols; ++k) real.real(Value(k));
  Foreign comp;
  comp.head(0x20002007, 200, 200, MAT_COMPLEX);
  // Each element is written real part then imaginary part, and the imaginary part uses Value(2k)
  // so the two differ.
  for (long k = 0; k < 200L * 200; ++k) comp.real(Value(k)).real(-Value(2 * k));
  Foreign single;  // float precision
  single.head(0x20001007, 300, 300, MAT_REAL);
  // Each float goes out as a four-byte word and is later compared with Value rounded to float.
  for (long k = 0; k < 300L * 300; ++k) single.single(static_cast<float>(Value(k)));

  for (bool pipe : {false, true}) {
    // One matrix takes all three reads, and each MatRead replaces what it held.
    Matrix* m = MatDef("", 0, 0);
    {
      // The inner scope closes the stream and deletes the file before the checks run.
      Source in(real.bytes, pipe);
      MatRead(m, in.fp, CLS_MATRIX);
    }
    ASSERT_EQ(m->rows, rows) << KindOf(pipe);
    ASSERT_EQ(m->cols, cols);
    EXPECT_STREQ(m->name, "M");
    long wrong = 0;
    // Exact equality holds only if every byte of every element was reversed correctly.
    for (long k = 0; k < long{rows} * cols; ++k) wrong += m->real[k] != Value(k);
    EXPECT_EQ(wrong, 0) << KindOf(pipe);

    {
      Source in(comp.bytes, pipe);
      MatRead(m, in.fp, CLS_MATRIX);
    }
    ASSERT_EQ(m->cls, MAT_COMPLEX) << KindOf(pipe);
    wrong = 0;
    for (long k = 0; k < 200L * 200; ++k) wrong += m->comp[k].re != Value(k) || m->comp[k].im != -Value(2 * k);
    EXPECT_EQ(wrong, 0) << KindOf(pipe);

    {
      Source in(single.bytes, pipe);
      MatRead(m, in.fp, CLS_MATRIX);
    }
    ASSERT_EQ(m->cls, MAT_REAL) << KindOf(pipe);
    ASSERT_EQ(MatCount(m), 300L * 300);
    wrong = 0;
    for (long k = 0; k < 300L * 300; ++k) wrong += m->real[k] != static_cast<double>(static_cast<float>(Value(k)));
    EXPECT_EQ(wrong, 0) << KindOf(pipe);
    MatUndef(m);
  }
  SweepTemporaries();
}

TEST(LargeRecords, CutShortOrClaimingTooMuch) {
  Foreign whole;
  whole.head(0x20002007, 300, 400, MAT_REAL);
  for (long k = 0; k < 300L * 400; ++k) whole.real(Value(k));
  Foreign native_cut;  // this machine's order, cut inside the body
  {
    FILE* fp = tmpfile();
    Matrix* big = MatDef("N", 300, 400);
    for (long k = 0; k < 300L * 400; ++k) big->real[k] = Value(k);
    // MatWrite gives this machine's order. The body holds 120000 * 8 = 960000 bytes, so half the
    // file ends inside the body.
    MatWrite(big, fp, CLS_MATRIX);
    long size = ftell(fp);
    rewind(fp);
    native_cut.bytes.resize(static_cast<size_t>(size / 2));
    EXPECT_EQ(fread(native_cut.bytes.data(), 1, native_cut.bytes.size(), fp), native_cut.bytes.size());
    fclose(fp);
    MatUndef(big);
  }
  Foreign huge_complex;  // claims 2^62 complex elements, holds four doubles
  // 0x7FFFFFFF squared is about 2^62 elements, against four doubles actually present.
  huge_complex.head(0x20002007, 0x7FFFFFFF, 0x7FFFFFFF, MAT_COMPLEX).real(1).real(2).real(3).real(4);
  Foreign huge_real;
  huge_real.head(0x20002007, 0x7FFFFFFF, 0x7FFFFFFF, MAT_REAL).real(1).real(2);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"foreign, cut in the middle", std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + whole.bytes.size() / 2)},
      {"foreign, one byte short", std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.end() - 1)},
      {"native, cut in the middle", native_cut.bytes},
      {"huge complex", huge_complex.bytes},
      {"huge real", huge_real.bytes},
  };
  for (const Case& c : cases)
    for (bool pipe : {false, true}) {
      // The 42 shows whether a failed read left the destination untouched.
      Matrix* m = MatDef("keep", 1, 1);
      m->real[0] = 42;
      Source in(c.bytes, pipe);
      // Every case must fail with the same message, from a file or from a pipe.
      EXPECT_EQ(StderrOfJump([&] { MatRead(m, in.fp, CLS_MATRIX); }),
                "\nread <- \"\" : Data is broken or too few in MatRead().\n")
          << c.what << ", " << KindOf(pipe);
      EXPECT_EQ(MatCount(m), 1) << c.what << ", " << KindOf(pipe);  // the destination keeps its value
      EXPECT_EQ(m->real[0], 42) << c.what << ", " << KindOf(pipe);
      MatUndef(m);
    }
  SweepTemporaries();
}

TEST(LargeRecords, RawArraysInPieces) {
  // 70000 is more than one 65536-element piece.
  const long n = 70000;  // more than one piece
  Foreign shorts, doubles;
  for (long k = 0; k < n; ++k) {
    // The value wraps into 16 bits and is read back as signed: k = 0 stores 0x8AD0, which reads as
    // -30000.
    shorts.half(static_cast<uint16_t>(k * 7 - 30000));
    doubles.real(Value(k));
  }
  for (bool pipe : {false, true}) {
    {
      Source in(shorts.bytes, pipe);
      Matrix* m = MatFread(in.fp, static_cast<int>(n), "short", true);
      ASSERT_EQ(MatCount(m), n) << KindOf(pipe);
      long wrong = 0;
      for (long k = 0; k < n; ++k) wrong += m->real[k] != static_cast<double>(static_cast<int16_t>(k * 7 - 30000));
      EXPECT_EQ(wrong, 0) << KindOf(pipe);
    }
    {
      Source in(doubles.bytes, pipe);
      Matrix* m = MatFread(in.fp, static_cast<int>(n), "double", true);
      ASSERT_EQ(MatCount(m), n) << KindOf(pipe);
      long wrong = 0;
      for (long k = 0; k < n; ++k) wrong += m->real[k] != Value(k);
      EXPECT_EQ(wrong, 0) << KindOf(pipe);
    }
    {
      Source in(doubles.bytes, pipe);
      testing::internal::CaptureStderr();
      testing::internal::CaptureStdout();
      // Asks for one element more than the data holds, so the message and an empty result are
      // expected.
      Matrix* m = MatFread(in.fp, static_cast<int>(n + 1), "double", true);
      // Standard output is captured only to be thrown away.
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nNot enough data in file in MatFread().\n") << KindOf(pipe);
      EXPECT_EQ(MatCount(m), 0) << KindOf(pipe);
    }
  }
  SweepTemporaries();
}

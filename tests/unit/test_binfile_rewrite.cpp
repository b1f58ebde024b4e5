// Files written anew in place: the result is exactly the new bytes whatever
// the file held before, the first bytes stay zero on disk until the close, and
// failed writes are reported by the close.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/rewrite.h"

namespace {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    char templ[] = "/tmp/kivo-rewrite-XXXXXX";
    path = mkdtemp(templ);
  }
  ~ScratchDir() { (void)!system(("rm -rf '" + path + "'").c_str()); }
};

std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + 1) & 0xFF);
  return s;
}

std::string Slurp(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return "<missing>";
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  fclose(fp);
  return s;
}

void Put(const std::string& path, const std::string& bytes) {
  FILE* fp = fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), fp);
  fclose(fp);
}

}  // namespace

TEST(RewriteFile, ResultIsExactlyTheNewBytes) {
  ScratchDir dir;
  // -1: no file before. Old and new sizes around the held first bytes (16) and
  // beyond the stream's buffer, shorter and longer than each other.
  const long olds[] = {-1, 0, 3, 16, 100, 70000};
  const size_t news[] = {0, 5, 16, 17, 20, 9000, 50000, 200000};
  for (long old_size : olds)
    for (size_t new_size : news) {
      const std::string path = dir.path + "/f";
      unlink(path.c_str());
      if (old_size >= 0) Put(path, Bytes(static_cast<size_t>(old_size), 1));
      const std::string data = Bytes(new_size, 2);
      FILE* fp = RewriteOpen(path.c_str());
      ASSERT_NE(fp, nullptr);
      // Small pieces first (the header of a record), then one large block.
      size_t at = 0;
      for (; at < data.size() && at < 40; at += 4)
        fwrite(data.data() + at, 1, std::min<size_t>(4, data.size() - at), fp);
      if (at < data.size()) fwrite(data.data() + at, 1, data.size() - at, fp);
      EXPECT_TRUE(RewriteClose(fp));
      EXPECT_EQ(Slurp(path), data) << "old " << old_size << ", new " << new_size;
    }
}

TEST(RewriteFile, FirstBytesStayZeroUntilTheClose) {
  ScratchDir dir;
  const std::string path = dir.path + "/f";
  const std::string old = Bytes(100000, 3);
  Put(path, old);
  const std::string data = Bytes(60000, 4);
  FILE* fp = RewriteOpen(path.c_str());
  ASSERT_NE(fp, nullptr);
  fwrite(data.data(), 1, data.size(), fp);
  fflush(fp);
  // A run that ended here leaves no readable start: zeros, then new bytes,
  // then the old tail.
  const std::string mid = Slurp(path);
  ASSERT_EQ(mid.size(), old.size());
  EXPECT_EQ(mid.substr(0, 16), std::string(16, '\0'));
  EXPECT_EQ(mid.substr(16, data.size() - 16), data.substr(16));
  EXPECT_EQ(mid.substr(data.size()), old.substr(data.size()));
  EXPECT_TRUE(RewriteClose(fp));
  EXPECT_EQ(Slurp(path), data);
}

TEST(RewriteFile, FailuresAreReported) {
  ScratchDir dir;
  EXPECT_EQ(RewriteOpen((dir.path + "/no/such/folder/f").c_str()), nullptr);

  // A device that refuses every write (not a regular file: a plain stream).
  FILE* fp = RewriteOpen("/dev/full");
  ASSERT_NE(fp, nullptr);
  const std::string data = Bytes(20000, 5);
  fwrite(data.data(), 1, data.size(), fp);
  EXPECT_FALSE(RewriteClose(fp));

  // A regular file that holds data, with a file size limit below the new length.
  const std::string path = dir.path + "/f";
  Put(path, Bytes(100, 6));
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  fp = RewriteOpen(path.c_str());
  ASSERT_NE(fp, nullptr);
  fwrite(data.data(), 1, data.size(), fp);
  const bool ok = RewriteClose(fp);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
}

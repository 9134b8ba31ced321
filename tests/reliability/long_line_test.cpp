// Lines far longer than the read buffer: memory stays bounded and every byte of
// the line comes out, its break included.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "replace/replace_in_file.h"
#include "tests/replace_testing/line_file.h"
#include "tests/replace_testing/read_size.h"
#include "tests/replace_testing/replace_all_ignore_case.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class LongLineTest : public testing::TempFolderTest {};

// Under AddressSanitizer each memmem checks its whole haystack, which makes the
// search of a long piece slow: a smaller line there, still far longer than the
// buffers. The sanitizer's run-time keeps memory of its own, so the bound on the
// program's memory is checked only in the plain build.
#ifdef REMPLACER_SANITIZED
constexpr size_t kLineBytes = size_t{32} << 20;
constexpr bool kMemoryIsTheProgramsOwn = false;
#else
constexpr size_t kLineBytes = size_t{1} << 30;
constexpr bool kMemoryIsTheProgramsOwn = true;
#endif
constexpr long kMemoryBoundKb = 64 * 1024;

TEST_F(LongLineTest, AGibibyteLineIsRewrittenInBoundedMemory) {
  const std::string unit = "abc chat def CHAT ghi ";  // 22 bytes
  const std::string unit_after = "abc chien def chien ghi ";
  const size_t units = kLineBytes / unit.size();
  std::string block;
  for (int i = 0; i < 4096; ++i) block += unit;
  {
    int fd = open(PathOf("f.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (size_t done = 0; done < units; done += 4096) {
      size_t count = std::min<size_t>(4096, units - done) * unit.size();
      ASSERT_EQ(write(fd, block.data(), count), static_cast<ssize_t>(count));
    }
    close(fd);
  }

  testing::CliRun run = testing::RunCli({"chat", "chien", PathOf("f.txt")});
  ASSERT_EQ(run.status, 0) << run.err;
  if (kMemoryIsTheProgramsOwn) {
    EXPECT_LT(run.max_rss_kb, kMemoryBoundKb) << "peak memory of the run, in KiB";
  }

  // The whole line, then its CR LF, read back in blocks.
  std::string expected_block;
  for (int i = 0; i < 4096; ++i) expected_block += unit_after;
  int fd = open(PathOf("f.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string got(expected_block.size(), '\0');
  size_t checked = 0;
  for (size_t done = 0; done < units; done += 4096) {
    size_t count = std::min<size_t>(4096, units - done) * unit_after.size();
    ASSERT_EQ(pread(fd, got.data(), count, static_cast<off_t>(checked)),
              static_cast<ssize_t>(count));
    ASSERT_EQ(got.compare(0, count, expected_block, 0, count), 0) << "at byte " << checked;
    checked += count;
  }
  char tail[4] = {};
  EXPECT_EQ(pread(fd, tail, sizeof tail, static_cast<off_t>(checked)), 2);
  EXPECT_EQ(std::string(tail, 2), "\r\n");
  close(fd);
}

// The last line, longer than the buffer and with no break after it, is used up
// by pieces: it must still end, with its CR LF, and ReadLines must still keep it.
TEST_F(LongLineTest, ALastLineWithoutBreakLongerThanTheBufferKeepsItsEnd) {
  struct Case {
    const char* code_page;
    std::string content, find, replacement;
  };
  const Case cases[] = {
      {"windows-1252", "x\n" + std::string(50, 'a'), "a", "b"},
      {"windows-1252", std::string(50, 'a'), "", "b"},
      {"windows-1252", std::string(50, 'q'), "a", "b"},
      {"UTF-8", std::string(50, 'a'), "a", "\xC3\xA9"},
      {"Shift_JIS", "\x82\x60" + std::string(50, 'a'), "A", "b"},
  };
  for (const Case& c : cases) {
    const CodePage& page = CodePage::Named(c.code_page);
    std::string expected;
    size_t start = 0;
    for (size_t end; (end = c.content.find('\n', start)) != std::string::npos; start = end + 1)
      expected +=
          ReplaceAllIgnoreCase(c.content.substr(start, end - start), c.find, c.replacement, page) +
          "\r\n";
    expected += ReplaceAllIgnoreCase(c.content.substr(start), c.find, c.replacement, page) + "\r\n";
    for (size_t read_size : {1, 4, 7, 16}) {
      WriteFile(PathOf("f.txt"), c.content);
      ReplaceOptions options;
      options.code_page = &page;
      SetReadSize(options, read_size);
      ReplaceInFile(PathOf("f.txt"), c.find, c.replacement, options);
      EXPECT_EQ(ReadFile(PathOf("f.txt")), expected)
          << c.code_page << ", read size " << read_size << ", find " << c.find;
    }
  }
  // Lines longer than the 1 MiB block of ReadLines.
  std::string line(3 << 20, 'a');
  WriteFile(PathOf("f.txt"), "x\n" + line);
  LineList lines = ReadLines(PathOf("f.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1] == line);
}

}  // namespace
}  // namespace remplacer

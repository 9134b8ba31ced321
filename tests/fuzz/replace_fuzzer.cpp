// Compares the library's rewriting of a whole file (streamed in small reads) and
// of single lines with the plain restatement in reference.h.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "replace/failure.h"
#include "replace/replace_all_ignore_case.h"
#include "replace/replace_in_file.h"
#include "tests/fuzz/reference.h"

namespace {

std::string g_file;

std::string Escaped(std::string_view bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

[[noreturn]] void Differ(const char* what, const std::string& page, std::string_view input,
                         std::string_view find, std::string_view replacement, size_t read_size,
                         std::string_view library, std::string_view expected) {
  std::fprintf(stderr,
               "%s differs\n page %s, read size %zu\n input  \"%s\"\n find   \"%s\"\n"
               " replacement \"%s\"\n library   \"%s\"\n reference \"%s\"\n",
               what, page.c_str(), read_size, Escaped(input).c_str(), Escaped(find).c_str(),
               Escaped(replacement).c_str(), Escaped(library).c_str(), Escaped(expected).c_str());
  std::abort();
}

std::string WithoutNul(std::string text) {
  std::erase(text, '\0');
  return text;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<unreadable>";
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed where possible: each input rewrites a real file.
  std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  folder += "/remplacer-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  g_file = folder + "/f.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace remplacer;
  // windows-1254 upper-cases the dotless ı to I, so that three bytes stand for I.
  static const CodePage* const kPages[] = {&CodePage::Named("windows-1252"),
                                           &CodePage::Named("UTF-8"), &CodePage::Named("Shift_JIS"),
                                           &CodePage::Named("windows-1254")};
  FuzzedDataProvider input(data, size);
  const CodePage& page = *kPages[input.ConsumeIntegralInRange<size_t>(0, 3)];
  const size_t read_size = input.ConsumeIntegralInRange<size_t>(1, 24);
  const std::string find = WithoutNul(input.ConsumeRandomLengthString(12));
  const std::string replacement = WithoutNul(input.ConsumeRandomLengthString(12));
  const std::string content = WithoutNul(input.ConsumeRemainingBytesAsString());

  uint64_t expected_count = 0;
  const std::string expected =
      reference::RewriteFile(content, find, replacement, page, expected_count);

  uint64_t line_count = 0;
  for (const std::string& line : reference::SplitLines(content)) {
    std::string library = ReplaceAllIgnoreCase(line, find, replacement, page);
    std::string wanted = reference::ReplaceLine(line, find, replacement, page, line_count);
    if (library != wanted)
      Differ("ReplaceAllIgnoreCase", page.name(), line, find, replacement, 0, library, wanted);
  }

  if (!WriteAll(g_file, content)) std::abort();
  ReplaceOptions options;
  options.code_page = &page;
  options.read_size = read_size;
  ReplaceOutcome outcome = ReplaceInFile(g_file, find, replacement, options);
  std::string library = ReadAll(g_file);
  if (library != expected)
    Differ("ReplaceInFile", page.name(), content, find, replacement, read_size, library, expected);
  if (outcome.replacements != expected_count) {
    Differ("ReplaceInFile's count", page.name(), content, find, replacement, read_size,
           std::to_string(outcome.replacements), std::to_string(expected_count));
  }
  return 0;
}

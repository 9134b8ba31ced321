#pragma once

// One fuzzer input checked against reference.h: its bytes are decoded into a
// code page, a match rule, a read size, a find text, a replacement and a file's content; the
// library then rewrites that content as a whole file, streamed in small reads,
// and line by line. Shared by the fuzzer and by the test that replays its seeds
// on every system, so that both decode and compare alike.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "replace/encoding/code_page.h"
#include "replace/encoding/text_validity.h"
#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"
#include "tests/fuzz/reference.h"
#include "tests/replace_testing/read_size.h"
#include "tests/replace_testing/replace_all_ignore_case.h"

namespace remplacer::fuzz {
namespace detail {

inline std::string Escaped(std::string_view bytes) {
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

struct Decoded {
  const CodePage& page;
  MatchRule rule;
  size_t read_size;
  std::string find, replacement;
};

inline std::string Difference(const char* what, const Decoded& decoded, std::string_view input,
                              std::string_view library, std::string_view expected) {
  return std::string(what) + " differs\n page " + decoded.page.name() +
         (decoded.rule == MatchRule::kWholeWord ? ", whole words" : "") + ", read size " +
         std::to_string(decoded.read_size) + "\n input  \"" + Escaped(input) + "\"\n find   \"" +
         Escaped(decoded.find) + "\"\n replacement \"" + Escaped(decoded.replacement) +
         "\"\n library   \"" + Escaped(library) + "\"\n reference \"" + Escaped(expected) + "\"\n";
}

// A NUL makes the library refuse the file as binary, which is not what is compared.
inline std::string WithoutNul(std::string text) {
  std::erase(text, '\0');
  return text;
}

inline bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<unreadable>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool StartsWithWideMark(std::string_view content) {
  return content.rfind("\xFF\xFE", 0) == 0 || content.rfind("\xFE\xFF", 0) == 0;
}

inline std::string Check(FuzzedDataProvider& input, const std::string& file) {
  // windows-1254 upper-cases the dotless ı to I, so that three bytes stand for I.
  static const CodePage* const kPages[] = {&CodePage::Named("windows-1252"),
                                           &CodePage::Named("UTF-8"), &CodePage::Named("Shift_JIS"),
                                           &CodePage::Named("windows-1254")};
  // One byte: the page in its low bits, whole words in its high bit (so that
  // the seeds made before there was a choice keep their meaning).
  const auto page_byte = input.ConsumeIntegral<uint8_t>();
  const CodePage& page = *kPages[page_byte % 4];
  const MatchRule rule = page_byte & 0x80 ? MatchRule::kWholeWord : MatchRule::kAnywhere;
  const size_t read_size = input.ConsumeIntegralInRange<size_t>(1, 24);
  std::string find = WithoutNul(input.ConsumeRandomLengthString(12));
  std::string replacement = WithoutNul(input.ConsumeRandomLengthString(12));
  const Decoded decoded{page, rule, read_size, std::move(find), std::move(replacement)};
  const std::string content = WithoutNul(input.ConsumeRemainingBytesAsString());

  uint64_t expected_count = 0;
  const std::string expected = reference::RewriteFile(content, decoded.find, decoded.replacement,
                                                      page, expected_count, rule);

  uint64_t line_count = 0;
  for (const std::string& line : reference::SplitLines(content)) {
    std::string library = ReplaceAllIgnoreCase(line, decoded.find, decoded.replacement, page, rule);
    std::string wanted =
        reference::ReplaceLine(line, decoded.find, decoded.replacement, page, line_count, rule);
    if (library != wanted)
      return Difference("ReplaceAllIgnoreCase", decoded, line, library, wanted);
  }

  if (!WriteAll(file, content)) return "could not write " + file + "\n";
  ReplaceOptions options;
  options.code_page = &page;
  options.match_rule = rule;
  SetReadSize(options, read_size);
  // Texts a UTF-8 file cannot hold, and UTF-16 or UTF-32 files, are refused
  // untouched rather than rewritten (text_validity_test.cpp tells which).
  const bool refused = (page.kind() == CodePage::Kind::kUtf8 &&
                        (!IsValidUtf8(decoded.find) || !IsValidUtf8(decoded.replacement))) ||
                       StartsWithWideMark(content);
  if (refused) {
    try {
      ReplaceInFile(file, decoded.find, decoded.replacement, options);
      return Difference("ReplaceInFile", decoded, content, ReadAll(file), "a refusal");
    } catch (const Failure&) {
      const std::string left = ReadAll(file);
      if (left != content) return Difference("a refusal", decoded, content, left, content);
      return "";
    }
  }
  const ReplaceOutcome outcome = ReplaceInFile(file, decoded.find, decoded.replacement, options);
  const std::string library = ReadAll(file);
  if (library != expected) return Difference("ReplaceInFile", decoded, content, library, expected);
  if (outcome.replacements != expected_count) {
    return Difference("ReplaceInFile's count", decoded, content,
                      std::to_string(outcome.replacements), std::to_string(expected_count));
  }
  return "";
}

}  // namespace detail

// How the library's rewriting of the input in `data` differs from the
// reference's, or "" when it does not. `file` is rewritten for the comparison.
inline std::string DifferenceFromReference(const uint8_t* data, size_t size,
                                           const std::string& file) {
  FuzzedDataProvider input(data, size);
  try {
    return detail::Check(input, file);
  } catch (const Failure& failure) {
    // A code page missing by its name, or a file the system would not let be rewritten.
    return std::string("failed: ") + failure.what() + "\n";
  }
}

}  // namespace remplacer::fuzz

#pragma once

// A plain, slow restatement of how a file is rewritten, kept apart from the
// library's streaming code so that the two can be compared. Only the
// one-character primitives (length, upper-casing and whether it is a word's
// character) come from CodePage; splitting, searching, resuming and finding the
// characters beside a match are written out step by step.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "replace/encoding/code_page.h"
#include "replace/text/match_rule.h"

namespace remplacer::reference {

// Lines as read: CR LF, a lone CR and a lone LF each end one, and a break at the
// very end adds no empty line.
inline std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = i;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.emplace_back(bytes.substr(i, end - i));
    i = end;
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return lines;
}

// Upper-case copy, one character at a time.
inline std::string Upper(std::string_view text, const CodePage& page) {
  std::string upper(text.size(), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* out = reinterpret_cast<unsigned char*>(upper.data());
  for (size_t i = 0; i < text.size();) {
    size_t length = page.CharLength(in + i, text.size() - i);
    page.ToUpper(in + i, length, out + i);
    i += length;
  }
  return upper;
}

// Whether the line's own character (its characters counted from its first
// byte) that holds byte `at` is a letter, digit or "_". Before the line's
// start and past its end there is none.
inline bool WordCharacterAt(std::string_view line, size_t at, const CodePage& page) {
  if (at >= line.size()) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (size_t i = 0;;) {
    const size_t length = page.CharLength(bytes + i, line.size() - i);
    if (at < i + length) return page.IsWordCharacter(bytes + i, length);
    i += length;
  }
}

// Leftmost character start of `s` (counted from its first byte) at which `p`
// occurs, or npos. `s` ends `line`; under the whole-word rule the line's
// characters beside the place must not be word characters.
inline size_t FindAtCharacterStart(std::string_view s, std::string_view p, std::string_view line,
                                   MatchRule rule, const CodePage& page) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t k = 0; k + p.size() <= s.size(); k += page.CharLength(bytes + k, s.size() - k)) {
    if (s.substr(k, p.size()) != p) continue;
    if (rule == MatchRule::kAnywhere) return k;
    const size_t at = line.size() - s.size() + k;  // where in the line
    if ((at == 0 || !WordCharacterAt(line, at - 1, page)) &&
        !WordCharacterAt(line, at + p.size(), page))
      return k;
  }
  return std::string_view::npos;
}

inline std::string ReplaceLine(std::string_view line, std::string_view find,
                               std::string_view replacement, const CodePage& page, uint64_t& count,
                               MatchRule rule = MatchRule::kAnywhere) {
  if (line.empty() || find.empty()) return std::string(line);
  const std::string s_whole = Upper(line, page);
  const std::string p = Upper(find, page);
  std::string_view s = s_whole;
  std::string_view rest = line;
  std::string result;
  for (;;) {
    size_t k = FindAtCharacterStart(s, p, line, rule, page);
    if (k == std::string_view::npos) return result.append(rest);
    result.append(rest.substr(0, k)).append(replacement);
    ++count;
    rest.remove_prefix(k + find.size());
    s.remove_prefix(k + p.size());
    if (s.empty()) return result;
  }
}

inline std::string RewriteFile(std::string_view bytes, std::string_view find,
                               std::string_view replacement, const CodePage& page, uint64_t& count,
                               MatchRule rule = MatchRule::kAnywhere) {
  std::string out;
  for (const std::string& line : SplitLines(bytes))
    out.append(ReplaceLine(line, find, replacement, page, count, rule)).append("\r\n");
  return out;
}

}  // namespace remplacer::reference

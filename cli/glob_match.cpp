#include "cli/glob_match.h"

#include <cstdint>
#include <cwctype>
#include <optional>

namespace remplacer::cli {
namespace {

// One character of `text` at `at`: its code point and how many bytes it
// takes; or its byte alone, `by_bytes`. A byte that starts no valid UTF-8
// sequence is a character of its own.
struct Character {
  char32_t code = 0;
  size_t size = 1;
};

Character CharacterAt(std::string_view text, size_t at, bool by_bytes) {
  const auto byte = [&](size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
  const unsigned char first = byte(0);
  if (by_bytes) return {first, 1};
  size_t size = first < 0x80                    ? 1
                : first >= 0xC2 && first < 0xE0 ? 2
                : first >= 0xE0 && first < 0xF0 ? 3
                : first >= 0xF0 && first < 0xF5 ? 4
                                                : 0;
  if (size <= 1 || at + size > text.size()) return {first, 1};
  char32_t code = first & (0x7F >> size);
  for (size_t offset = 1; offset < size; ++offset) {
    if ((byte(offset) & 0xC0) != 0x80) return {first, 1};
    code = code << 6 | (byte(offset) & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[size] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
    return {first, 1};
  }
  return {code, size};
}

bool InClass(std::string_view name, char32_t code, bool by_bytes) {
  if (by_bytes && code >= 0x80) return false;  // half a character: in no class
  const auto wide = static_cast<wint_t>(code);
  if (static_cast<char32_t>(wide) != code) return false;  // beyond a 16-bit wchar_t
  if (name == "alnum") return std::iswalnum(wide) != 0;
  if (name == "alpha") return std::iswalpha(wide) != 0;
  if (name == "blank") return std::iswblank(wide) != 0;
  if (name == "cntrl") return std::iswcntrl(wide) != 0;
  if (name == "digit") return code >= '0' && code <= '9';
  if (name == "graph") return std::iswgraph(wide) != 0;
  if (name == "lower") return std::iswlower(wide) != 0;
  if (name == "print") return std::iswprint(wide) != 0;
  if (name == "punct") return std::iswpunct(wide) != 0;
  if (name == "space") return std::iswspace(wide) != 0;
  if (name == "upper") return std::iswupper(wide) != 0;
  if (name == "xdigit") return std::iswxdigit(wide) != 0;
  return false;  // no such class: it holds nothing
}

// The set "[...]" opening at `glob[open]`, tried on `code`: whether it holds
// it, and where the pattern goes on after it; nothing where no "]" closes it.
struct SetMatch {
  bool holds = false;
  size_t end = 0;
};

std::optional<SetMatch> MatchSet(std::string_view glob, size_t open, char32_t code, bool by_bytes) {
  size_t at = open + 1;
  const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
  if (negated) ++at;
  bool holds = false;
  for (bool first = true;; first = false) {
    if (at >= glob.size()) return std::nullopt;
    if (glob[at] == ']' && !first) break;
    if (glob.substr(at, 2) == "[:") {
      const size_t close = glob.find(":]", at + 2);
      if (close != std::string_view::npos) {
        holds = holds || InClass(glob.substr(at + 2, close - at - 2), code, by_bytes);
        at = close + 2;
        continue;
      }
    }
    if (glob[at] == '\\') {
      ++at;
      if (at >= glob.size()) return std::nullopt;
    }
    const Character low = CharacterAt(glob, at, by_bytes);
    at += low.size;
    char32_t high = low.code;
    if (at + 1 < glob.size() && glob[at] == '-' && glob[at + 1] != ']') {
      size_t end = at + 1;
      if (glob[end] == '\\') ++end;
      if (end >= glob.size()) return std::nullopt;
      const Character last = CharacterAt(glob, end, by_bytes);
      high = last.code;
      at = end + last.size;
    }
    holds = holds || (code >= low.code && code <= high);
  }
  return SetMatch{holds != negated, at + 1};
}

bool Matches(std::string_view glob, std::string_view text, bool slashes_apart, bool by_bytes) {
  // Each "*" is tried on ever more characters, from the last one met: one
  // before it never needs to take more, as what follows the last can.
  size_t g = 0, t = 0;
  std::optional<size_t> star_glob;
  size_t star_text = 0;
  for (;;) {
    bool advanced = false;
    if (g < glob.size() && glob[g] == '*') {
      while (g < glob.size() && glob[g] == '*') ++g;
      star_glob = g;
      star_text = t;
      continue;
    }
    if (g < glob.size() && t < text.size()) {
      const Character here = CharacterAt(text, t, by_bytes);
      const bool slash = slashes_apart && text[t] == '/';
      size_t next = g + 1;
      bool matches = false;
      if (glob[g] == '?') {
        matches = !slash;
      } else if (glob[g] == '[') {
        if (std::optional<SetMatch> set = MatchSet(glob, g, here.code, by_bytes)) {
          matches = set->holds && !slash;
          next = set->end;
        } else {
          matches = text[t] == '[';
        }
      } else {
        size_t literal = g;
        if (glob[g] == '\\') {
          if (++literal == glob.size()) return false;
        }
        const Character wanted = CharacterAt(glob, literal, by_bytes);
        matches = wanted.size == here.size &&
                  glob.substr(literal, wanted.size) == text.substr(t, here.size);
        next = literal + wanted.size;
      }
      if (matches) {
        g = next;
        t += here.size;
        advanced = true;
      }
    } else if (g == glob.size() && t == text.size()) {
      return true;
    }
    if (advanced) continue;
    if (!star_glob || star_text >= text.size()) return false;
    if (slashes_apart && text[star_text] == '/') return false;
    star_text += CharacterAt(text, star_text, by_bytes).size;
    g = *star_glob;
    t = star_text;
  }
}

}  // namespace

bool MatchesGlob(std::string_view glob, std::string_view text, bool slashes_apart) {
  // glibc's fnmatch, where characters take more than a byte, also takes a
  // text that the pattern matches byte by byte ("??" matches "é").
  return Matches(glob, text, slashes_apart, false) || Matches(glob, text, slashes_apart, true);
}

}  // namespace remplacer::cli

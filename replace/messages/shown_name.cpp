#include "replace/messages/shown_name.h"

#include <cstdint>

namespace remplacer {
namespace {

// Characters that are not control characters to Unicode but steer the text
// around them as much: the line and paragraph separators start a line of their
// own in a box, and the bidirectional embeddings, overrides and isolates
// reorder what follows ("txt.exe" shown as "exe.txt").
bool SteersTheText(uint32_t code) {
  return code == 0x2028 || code == 0x2029 || (code >= 0x202a && code <= 0x202e) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The length of the UTF-8 character that starts at `at` if it is whole, valid
// and neither a control character nor one that steers the text; 0 otherwise.
size_t PrintableCharacterAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x20 || lead == 0x7f) return 0;
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t code;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  // Overlong forms, surrogates and code points past Unicode's last are not
  // UTF-8; C1 controls are, but a terminal may obey them.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  if ((code >= 0x80 && code <= 0x9f) || SteersTheText(code)) return 0;
  return length;
}

bool ShowsAsItself(std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    const size_t length = PrintableCharacterAt(name, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// `name` with what does not show as itself escaped, and `quote` and the
// backslash escaped too.
std::string Escaped(std::string_view name, char quote) {
  std::string out;
  for (size_t at = 0; at < name.size();) {
    if (const size_t length = PrintableCharacterAt(name, at)) {
      if (name[at] == quote || name[at] == '\\') out += '\\';
      out.append(name.substr(at, length));
      at += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(name[at++]);
    switch (byte) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
  }
  return out;
}

std::string Between(std::string_view opening, std::string_view text, char closing) {
  std::string out;
  out.reserve(opening.size() + text.size() + 1);
  out.append(opening).append(text) += closing;
  return out;
}

}  // namespace

std::string ShownName(std::string_view name) {
  if (ShowsAsItself(name)) return std::string(name);
  return Between("$'", Escaped(name, '\''), '\'');
}

std::string QuotedName(std::string_view name) {
  if (ShowsAsItself(name)) return Between("\"", name, '"');
  return ShownName(name);
}

std::string DiffHeaderName(std::string_view name) {
  if (ShowsAsItself(name)) return std::string(name);
  return Between("\"", Escaped(name, '"'), '"');
}

}  // namespace remplacer

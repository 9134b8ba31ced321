#pragma once
// Character sets of one or more bytes a character, and their upper case.

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "replace/encoding/code_page_kind.h"

namespace remplacer {

class CharacterSet;

// An 8-bit character set: how its bytes group into characters and how each
// character is upper-cased. Built from the system's character sets (ICU on Unix,
// the code pages on Windows); an upper-case form is kept only when it encodes to
// as many bytes as the original, so that upper-casing never changes a text's
// length.
class CodePage {
 public:
  using Kind = CodePageKind;

  // The Western European page, the default wherever no page is named.
  static const CodePage& Windows1252();
  // The system's page: on Unix that of the process's LC_CTYPE locale, where plain
  // ASCII (the C and POSIX locales) stands for Windows-1252; on Windows the ANSI
  // code page.
  static const CodePage& System();
  // A name such as "windows-1252", "UTF-8" or "Shift_JIS": ICU's converter names
  // on Unix, Windows' own code-page names (or numbers) on Windows. Throws Failure
  // for a name the system does not know or a page of another family.
  static const CodePage& Named(std::string_view name);

  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }

  // Length of the character that starts at `p`, with `remaining` bytes left in
  // the line (at least 1). An invalid or cut sequence is a one-byte character.
  size_t CharLength(const unsigned char* p, size_t remaining) const {
    if (kind_ == Kind::kSingleByte || p[0] < 0x80) return 1;
    return MultiByteCharLength(p, remaining);
  }
  static constexpr size_t kMaxCharLength = 4;

  // A character start at or before `position` and not before `known_start`,
  // which is one. In UTF-8 boundaries show within a few bytes; a double-byte
  // page gives `known_start` back, to walk from.
  size_t StartAtOrBefore(const unsigned char* text, size_t position, size_t known_start) const;

  // Writes the upper-case copy of `text` (same length) to `out`.
  void ToUpper(const unsigned char* text, size_t length, unsigned char* out) const;
  std::string ToUpper(std::string_view text) const;

  // Whether the one character at `p`, `length` bytes as CharLength gives it, is
  // a letter or a digit by the system's rule, or "_": a character of a word. A
  // byte that is no character in the page is none.
  bool IsWordCharacter(const unsigned char* p, size_t length) const {
    const WordTables* words = words_ready_.load(std::memory_order_acquire);
    if (words == nullptr) words = &BuildWords();
    if (length == 1) return words->single[p[0]];
    if (length == 2) return words->pairs[static_cast<size_t>(p[0] << 8 | p[1])];
    return IsLongWordCharacter(p, length);
  }

  // Between this page and UTF-16, for the front ends. Throw Failure when a
  // character has no form in this page or the bytes are not valid in it.
  std::string Encode(std::u16string_view text) const;
  std::u16string Decode(std::string_view bytes) const;

  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
  ~CodePage();

 private:
  CodePage(std::string name, std::unique_ptr<CharacterSet> characters);
  static std::unique_ptr<CodePage> Build(std::string_view name);
  size_t MultiByteCharLength(const unsigned char* p, size_t remaining) const;
  // The upper-case form of one character when it has as many bytes; empty otherwise.
  std::string SameLengthUpper(std::string_view character) const;
  void BuildTables();
  // Upper-cases the character at `text` whose first byte is 128 or more, in a
  // page whose other bytes are ASCII; returns its length.
  size_t UpperHighCharacter(const unsigned char* text, size_t remaining, unsigned char* out) const;
  void ToUpperByCharacter(const unsigned char* text, size_t length, unsigned char* out) const;
  void UpperLongUtf8Char(const unsigned char* text, size_t length, unsigned char* out) const;
  // The characters of one and two bytes that words are made of; built once,
  // on first use, since only whole-word searches ask, and shared by every thread.
  struct WordTables {
    std::bitset<256> single;
    std::bitset<1 << 16> pairs;  // by (first << 8 | second)
  };
  const WordTables& BuildWords() const;
  bool IsLongWordCharacter(const unsigned char* p, size_t length) const;

  std::string name_;
  std::unique_ptr<CharacterSet> characters_;
  Kind kind_;
  std::array<unsigned char, 256> upper_byte_{};  // one-byte characters
  std::array<bool, 256> lead_byte_{};            // double-byte pages
  std::vector<uint16_t> upper_pair_;             // two-byte characters: by (lead << 8 | trail)
  // Bytes below 128 are characters of their own, upper-cased as ASCII is.
  bool ascii_is_plain_ = false;
  mutable std::once_flag words_built_;
  mutable std::unique_ptr<WordTables> words_;
  // words_ once built: read on every question, without call_once's cost.
  mutable std::atomic<const WordTables*> words_ready_{nullptr};
};

}  // namespace remplacer

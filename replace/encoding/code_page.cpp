#include "replace/encoding/code_page.h"

#include <cstring>
#include <map>
#include <mutex>

#include "replace/base/byte_scan.h"
#include "replace/encoding/character_set.h"
#include "replace/messages/failure.h"

namespace remplacer {
namespace {

bool IsUtf8ContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `p`, or 1 when there is none
// (a cut, overlong or surrogate sequence, a stray byte): such a byte stands alone.
size_t Utf8SequenceLength(const unsigned char* p, size_t remaining) {
  const unsigned char lead = p[0];
  size_t length;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong
    if (lead == 0xF4) second_high = 0x8F;  // past U+10FFFF
  } else {
    return 1;
  }
  if (remaining < length || p[1] < second_low || p[1] > second_high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (!IsUtf8ContinuationByte(p[i])) return 1;
  }
  return length;
}

Failure AboutCharacterSet(FailureKind kind, std::string_view name) {
  return Failure({.kind = kind, .character_set = std::string(name)});
}

}  // namespace

Failure UnknownCharacterSetFailure(std::string_view name) {
  return AboutCharacterSet(FailureKind::kUnknownCharacterSet, name);
}

Failure UnsupportedCharacterSetFailure(std::string_view name) {
  return AboutCharacterSet(FailureKind::kUnsupportedCharacterSet, name);
}

Failure MissingCharacterFailure(std::string_view name) {
  return AboutCharacterSet(FailureKind::kMissingCharacter, name);
}

Failure InvalidTextFailure(std::string_view name) {
  return AboutCharacterSet(FailureKind::kInvalidText, name);
}

CodePage::CodePage(std::string name, std::unique_ptr<CharacterSet> characters)
    : name_(std::move(name)), characters_(std::move(characters)), kind_(characters_->kind()) {
  for (int b = 0; b < 256; ++b) upper_byte_[b] = static_cast<unsigned char>(b);
}

CodePage::~CodePage() = default;

std::unique_ptr<CodePage> CodePage::Build(std::string_view name) {
  std::unique_ptr<CodePage> page(new CodePage(std::string(name), OpenCharacterSet(name)));
  page->BuildTables();
  page->ascii_is_plain_ = true;
  for (int b = 0; b < 0x80; ++b) {
    bool lower = b >= 'a' && b <= 'z';
    if (page->upper_byte_[b] != (lower ? b - 0x20 : b) || (page->lead_byte_[b])) {
      page->ascii_is_plain_ = false;
    }
  }
  return page;
}

std::string CodePage::SameLengthUpper(std::string_view character) const {
  std::string upper = characters_->UpperCharacter(character);
  return upper.size() == character.size() ? upper : std::string();
}

void CodePage::BuildTables() {
  if (kind_ == Kind::kDoubleByte) {
    for (int b = 0; b < 256; ++b)
      lead_byte_[b] = characters_->IsLeadByte(static_cast<unsigned char>(b));
  }
  for (int b = 0; b < 256; ++b) {
    if (lead_byte_[b]) continue;
    const char byte = static_cast<char>(b);
    std::string upper = SameLengthUpper(std::string_view(&byte, 1));
    if (!upper.empty()) upper_byte_[b] = static_cast<unsigned char>(upper[0]);
  }
  if (kind_ == Kind::kSingleByte) return;
  // Two-byte characters, the accented letters of most languages in UTF-8 and
  // nearly every character of a double-byte page, go by table.
  upper_pair_.resize(1 << 16);
  for (uint32_t pair = 0; pair < (1u << 16); ++pair) {
    upper_pair_[pair] = static_cast<uint16_t>(pair);
    const auto first = static_cast<unsigned char>(pair >> 8);
    const auto second = static_cast<unsigned char>(pair & 0xFF);
    const bool is_character = kind_ == Kind::kDoubleByte
                                  ? lead_byte_[first]
                                  : first >= 0xC2 && first < 0xE0 && IsUtf8ContinuationByte(second);
    if (!is_character) continue;
    const char bytes[2] = {static_cast<char>(first), static_cast<char>(second)};
    std::string upper = SameLengthUpper(std::string_view(bytes, 2));
    // A double-byte capital must still begin with a lead byte, or it would split in two.
    if (upper.empty() ||
        (kind_ == Kind::kDoubleByte && !lead_byte_[static_cast<unsigned char>(upper[0])])) {
      continue;
    }
    upper_pair_[pair] = static_cast<uint16_t>(static_cast<unsigned char>(upper[0]) << 8 |
                                              static_cast<unsigned char>(upper[1]));
  }
}

const CodePage& CodePage::Named(std::string_view name) {
  // Pages are built once and live for the whole run: front ends hold plain references.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CodePage>, std::less<>> pages;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = pages.find(name);
  if (found != pages.end()) return *found->second;
  auto page = Build(name);
  return *pages.emplace(std::string(name), std::move(page)).first->second;
}

const CodePage& CodePage::Windows1252() { return Named("windows-1252"); }

const CodePage& CodePage::System() { return Named(SystemCharacterSetName()); }

size_t CodePage::MultiByteCharLength(const unsigned char* p, size_t remaining) const {
  // CR and LF are never the second byte of a character: they end the line.
  if (kind_ == Kind::kDoubleByte)
    return lead_byte_[p[0]] && remaining >= 2 && p[1] != '\r' && p[1] != '\n' ? 2 : 1;
  return Utf8SequenceLength(p, remaining);
}

size_t CodePage::StartAtOrBefore(const unsigned char* text, size_t position,
                                 size_t known_start) const {
  if (kind_ == Kind::kSingleByte) return position;
  if (kind_ == Kind::kDoubleByte) return known_start;
  // A byte that is not a continuation byte always starts a character, and a
  // continuation byte with no lead byte among the three before it stands alone.
  for (size_t back = 0; back < kMaxCharLength; ++back) {
    if (position - known_start <= back) return known_start;
    if ((text[position - back] & 0xC0) != 0x80) return position - back;
  }
  return position;
}

void CodePage::ToUpper(const unsigned char* text, size_t length, unsigned char* out) const {
  if (kind_ == Kind::kDoubleByte || !ascii_is_plain_) {
    ToUpperByCharacter(text, length, out);
    return;
  }
  // Bytes below 128 are characters of their own here, upper-cased as in ASCII:
  // a vector pass does them, and tells where the others are.
  size_t fixed_up_to = 0;  // the characters before this are done
  UpperAsciiLetters(text, length, out, [&](size_t at) {
    if (at < fixed_up_to) return;  // inside a character already done
    fixed_up_to = at + UpperHighCharacter(text + at, length - at, out + at);
  });
}

size_t CodePage::UpperHighCharacter(const unsigned char* text, size_t remaining,
                                    unsigned char* out) const {
  if (kind_ == Kind::kSingleByte) {
    out[0] = upper_byte_[text[0]];
    return 1;
  }
  // Most characters past ASCII are two bytes long: tell those at a glance.
  const bool two_bytes =
      text[0] >= 0xC2 && text[0] < 0xE0 && remaining >= 2 && (text[1] & 0xC0) == 0x80;
  const size_t char_length = two_bytes ? 2 : MultiByteCharLength(text, remaining);
  if (char_length == 2) {
    const uint16_t upper = upper_pair_[static_cast<uint16_t>(text[0] << 8 | text[1])];
    out[0] = static_cast<unsigned char>(upper >> 8);
    out[1] = static_cast<unsigned char>(upper & 0xFF);
  } else if (char_length > 2) {
    UpperLongUtf8Char(text, char_length, out);
  }
  return char_length;
}

void CodePage::ToUpperByCharacter(const unsigned char* text, size_t length,
                                  unsigned char* out) const {
  size_t i = 0;
  while (i < length) {
    const unsigned char byte = text[i];
    if (byte < 0x80 || kind_ == Kind::kSingleByte) {
      out[i++] = upper_byte_[byte];
      continue;
    }
    const size_t char_length = MultiByteCharLength(text + i, length - i);
    if (char_length == 1) {
      out[i] = upper_byte_[byte];
    } else if (char_length == 2) {
      const uint16_t upper = upper_pair_[static_cast<uint16_t>(byte << 8 | text[i + 1])];
      out[i] = static_cast<unsigned char>(upper >> 8);
      out[i + 1] = static_cast<unsigned char>(upper & 0xFF);
    } else {
      UpperLongUtf8Char(text + i, char_length, out + i);
    }
    i += char_length;
  }
}

void CodePage::UpperLongUtf8Char(const unsigned char* text, size_t length,
                                 unsigned char* out) const {
  std::string upper =
      SameLengthUpper(std::string_view(reinterpret_cast<const char*>(text), length));
  std::memcpy(out, upper.empty() ? text : reinterpret_cast<const unsigned char*>(upper.data()),
              length);
}

const CodePage::WordTables& CodePage::BuildWords() const {
  std::call_once(words_built_, [this] {
    auto words = std::make_unique<WordTables>();
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      words->single[b] = characters_->IsWordCharacter(std::string_view(&byte, 1));
    }
    if (kind_ != Kind::kSingleByte) {
      for (uint32_t pair = 0; pair < (1u << 16); ++pair) {
        const auto first = static_cast<unsigned char>(pair >> 8);
        const auto second = static_cast<unsigned char>(pair & 0xFF);
        const char bytes[2] = {static_cast<char>(first), static_cast<char>(second)};
        // Only what CharLength takes for one character of two bytes is asked about.
        if (MultiByteCharLength(reinterpret_cast<const unsigned char*>(bytes), 2) == 2)
          words->pairs[pair] = characters_->IsWordCharacter(std::string_view(bytes, 2));
      }
    }
    words_ = std::move(words);
    words_ready_.store(words_.get(), std::memory_order_release);
  });
  return *words_;
}

bool CodePage::IsLongWordCharacter(const unsigned char* p, size_t length) const {
  return characters_->IsWordCharacter(std::string_view(reinterpret_cast<const char*>(p), length));
}

std::string CodePage::ToUpper(std::string_view text) const {
  std::string upper(text.size(), '\0');
  ToUpper(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
          reinterpret_cast<unsigned char*>(upper.data()));
  return upper;
}

namespace {

// The code point that starts at `text[at]`, and how many units it takes; a lone
// surrogate stands for itself.
char32_t CodePointAt(std::u16string_view text, size_t at, size_t& units) {
  const char16_t first = text[at];
  units = 1;
  if (first >= 0xD800 && first <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
      text[at + 1] <= 0xDFFF) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (text[at + 1] - 0xDC00);
  }
  return first;
}

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

std::string CodePage::Encode(std::u16string_view text) const {
  try {
    return characters_->Encode(text);
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::kMissingCharacter) throw;
    // Among many characters, the user is told which one the page lacks.
    for (size_t at = 0, units = 0; at < text.size(); at += units) {
      const char32_t c = CodePointAt(text, at, units);
      try {
        characters_->Encode(text.substr(at, units));
      } catch (const Failure&) {
        throw Failure({.kind = FailureKind::kMissingCharacter,
                       .character_set = name_,
                       .character = Utf8Of(c)});
      }
    }
    throw;
  }
}

std::u16string CodePage::Decode(std::string_view bytes) const { return characters_->Decode(bytes); }

}  // namespace remplacer

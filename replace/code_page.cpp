/*
 * Upper-cases text in a named character set without changing its length, and converts between that
 * set and UTF-16. Build asks ICU which family a set belongs to (UTF-8, single-byte or double-byte)
 * and fills lookup tables once; Named keeps the finished page for later calls. ToUpper then works
 * mostly from those tables, with a fast pass for pages whose low half behaves as ASCII and a walk
 * character by character for the others. A capital that would need a different number of bytes is
 * not used, so each character keeps its offset.
 */
#include "replace/code_page.h"

#include <langinfo.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>
#include <map>
#include <mutex>

#include "replace/byte_scan.h"
#include "replace/failure.h"

namespace remplacer {
namespace {

// An ICU converter that stops at anything it cannot convert instead of
// substituting, so that "no such character" is an error we can see.
class Converter {
 public:
  explicit Converter(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(std::string(name).c_str(), &status);
    // A failed open leaves get() null, which Build reports as an unknown character set.
    if (U_FAILURE(status)) {
      converter_ = nullptr;
      return;
    }
    ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
  }
  ~Converter() {
    if (converter_ != nullptr) ucnv_close(converter_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  UConverter* get() const { return converter_; }

  // The one code point that `bytes` encode, or -1.
  UChar32 DecodeOne(const char* bytes, size_t length) const {
    UChar units[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    int32_t count =
        ucnv_toUChars(converter_, units, 4, bytes, static_cast<int32_t>(length), &status);
    // An empty result must be caught here, since U16_NEXT below would read a unit that was never
    // written.
    if (U_FAILURE(status) || count == 0) return -1;
    int32_t index = 0;
    UChar32 c;
    U16_NEXT(units, index, count, c);
    // Bytes that decode to more than one code point leave units over and count as no single
    // character.
    return index == count ? c : -1;
  }

  // The bytes of one code point, or empty when the page lacks it.
  std::string EncodeOne(UChar32 c) const {
    UChar units[2];
    int32_t count = 0;
    UBool error = false;
    U16_APPEND(units, count, 2, c, error);
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    int32_t length = ucnv_fromUChars(converter_, bytes, sizeof bytes, units, count, &status);
    if (U_FAILURE(status) || error) return {};
    return std::string(bytes, static_cast<size_t>(length));
  }

 private:
  UConverter* converter_ = nullptr;
};

// An empty name counts as ASCII too, so System falls back to windows-1252 for it.
bool IsAsciiCodeset(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
         codeset.empty();
}

}  // namespace

CodePage::CodePage(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {
  // Every byte starts as its own capital, so the table builders need to write only the bytes that
  // change.
  for (int b = 0; b < 256; ++b) upper_byte_[b] = static_cast<unsigned char>(b);
}

CodePage::~CodePage() = default;

std::unique_ptr<CodePage> CodePage::Build(std::string_view name) {
  Converter converter(name);
  if (converter.get() == nullptr) throw Failure("Jeu de caractères inconnu : " + std::string(name));
  UConverterType type = ucnv_getType(converter.get());
  int8_t max_bytes = ucnv_getMaxCharSize(converter.get());
  std::unique_ptr<CodePage> page;
  if (type == UCNV_UTF8) {
    // The families are told apart in this order: UTF-8 by its type, then pages where each
    // character is one byte, then pages of one or two bytes. Anything else, such as a set with
    // longer characters, is refused.
    page.reset(new CodePage(std::string(name), Kind::kUtf8));
    page->BuildUtf8Tables();
  } else if (max_bytes == 1 && ucnv_getMinCharSize(converter.get()) == 1) {
    page.reset(new CodePage(std::string(name), Kind::kSingleByte));
    page->BuildSingleByteTable();
  } else if (max_bytes == 2 && (type == UCNV_MBCS || type == UCNV_DBCS)) {
    page.reset(new CodePage(std::string(name), Kind::kDoubleByte));
    page->BuildDoubleByteTables();
  } else {
    throw Failure("Jeu de caractères non pris en charge : " + std::string(name));
  }
  // ToUpper may use its fast pass only if bytes below 0x80 are upper-cased just as in ASCII and
  // none starts a two-byte character. One exception among the 128 turns it off for the whole page.
  page->ascii_is_plain_ = true;
  for (int b = 0; b < 0x80; ++b) {
    bool lower = b >= 'a' && b <= 'z';
    if (page->upper_byte_[b] != (lower ? b - 0x20 : b) || (page->lead_byte_[b])) {
      page->ascii_is_plain_ = false;
    }
  }
  return page;
}

// Goes from byte to code point to capital and back to a byte. In windows-1252, 0xE9 (é) gives 0xC9
// (É), and 0xFF (ÿ) gives 0x9F (Ÿ). Bytes that decode to nothing, or whose capital the page lacks,
// stay as they are.
void CodePage::BuildSingleByteTable() {
  Converter converter(name_);
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    UChar32 c = converter.DecodeOne(&byte, 1);
    if (c < 0) continue;
    std::string upper = converter.EncodeOne(u_toupper(c));
    if (upper.size() == 1) upper_byte_[b] = static_cast<unsigned char>(upper[0]);
  }
}

void CodePage::BuildUtf8Tables() {
  for (int b = 0; b < 0x80; ++b) upper_byte_[b] = static_cast<unsigned char>(u_toupper(b));
  // Two-byte characters, the accented letters of most languages, go by table.
  upper_pair_.resize(1 << 16);
  // The index is the first byte times 256 plus the second. Starting from identity means that a
  // pair without a usable capital is written back unchanged.
  for (uint32_t pair = 0; pair < (1u << 16); ++pair)
    upper_pair_[pair] = static_cast<uint16_t>(pair);
  for (UChar32 c = 0x80; c < 0x800; ++c) {
    UChar32 upper = u_toupper(c);
    if (upper == c || U8_LENGTH(upper) != 2) continue;
    // For é, U+00E9, the index is 0xC3A9 and the value 0xC389, the bytes of É.
    upper_pair_[static_cast<uint32_t>(0xC0 | c >> 6) << 8 | (0x80 | (c & 0x3F))] =
        static_cast<uint16_t>((0xC0 | upper >> 6) << 8 | (0x80 | (upper & 0x3F)));
  }
}

void CodePage::BuildDoubleByteTables() {
  Converter converter(name_);
  UBool starters[256];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_getStarters(converter.get(), starters, &status);
  if (U_FAILURE(status)) throw Failure("Jeu de caractères non pris en charge : " + name_);
  // This table has to be complete before the loops below, which use it to tell single bytes from
  // pairs.
  for (int b = 0; b < 256; ++b) lead_byte_[b] = starters[b] != 0;
  for (int b = 0; b < 256; ++b) {
    // A lead byte by itself is no character, so it keeps its identity entry; that is what a lead
    // byte cut off at the end of a text is written as.
    if (lead_byte_[b]) continue;
    char byte = static_cast<char>(b);
    UChar32 c = converter.DecodeOne(&byte, 1);
    if (c < 0) continue;
    std::string upper = converter.EncodeOne(u_toupper(c));
    if (upper.size() == 1) upper_byte_[b] = static_cast<unsigned char>(upper[0]);
  }
  upper_pair_.resize(1 << 16);
  for (uint32_t pair = 0; pair < (1u << 16); ++pair) {
    upper_pair_[pair] = static_cast<uint16_t>(pair);
    if (!lead_byte_[pair >> 8]) continue;
    char bytes[2] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    UChar32 c = converter.DecodeOne(bytes, 2);
    if (c < 0) continue;
    UChar32 upper_c = u_toupper(c);
    if (upper_c == c) continue;
    std::string upper = converter.EncodeOne(upper_c);
    // A capital whose first byte is not a lead byte would be read back as two characters, so it is
    // refused even if it has two bytes.
    if (upper.size() == 2 && lead_byte_[static_cast<unsigned char>(upper[0])]) {
      upper_pair_[pair] = static_cast<uint16_t>(static_cast<unsigned char>(upper[0]) << 8 |
                                                static_cast<unsigned char>(upper[1]));
    }
  }
}

const CodePage& CodePage::Named(std::string_view name) {
  // Pages are built once and live for the whole run: front ends hold plain references.
  static std::mutex mutex;
  // The key is the name as spelled, so two spellings of one set give two pages. The pointers keep
  // each page at its address while the map grows.
  static std::map<std::string, std::unique_ptr<CodePage>, std::less<>> pages;
  // The lock is held through Build, so threads asking for the same new page get one page and not
  // two. If Build throws, nothing is stored and a later call tries again.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = pages.find(name);
  if (found != pages.end()) return *found->second;
  auto page = Build(name);
  return *pages.emplace(std::string(name), std::move(page)).first->second;
}

const CodePage& CodePage::Windows1252() { return Named("windows-1252"); }

const CodePage& CodePage::System() {
  // The answer depends on the program's current locale at the time of the call. In the plain "C"
  // locale glibc names ASCII, which leads to windows-1252.
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || IsAsciiCodeset(codeset)) return Windows1252();
  return Named(codeset);
}

// `remaining` must be at least 1. Single-byte pages must not come here, as their bytes would be
// read as UTF-8; the callers in this file test for them first.
size_t CodePage::MultiByteCharLength(const unsigned char* p, size_t remaining) const {
  // CR and LF are never the second byte of a character: they end the line.
  if (kind_ == Kind::kDoubleByte)
    return lead_byte_[p[0]] && remaining >= 2 && p[1] != '\r' && p[1] != '\n' ? 2 : 1;
  int32_t index = 0;
  UChar32 c;
  int32_t length = remaining > 4 ? 4 : static_cast<int32_t>(remaining);
  U8_NEXT(p, index, length, c);
  // U8_NEXT may have moved past several bytes of a broken sequence, so 1 is returned and not
  // `index`. A cut E2 82 counts as two characters of one byte each.
  return c < 0 ? 1 : static_cast<size_t>(index);
}

size_t CodePage::StartAtOrBefore(const unsigned char* text, size_t position,
                                 size_t known_start) const {
  if (kind_ == Kind::kSingleByte) return position;
  // In a double-byte page a second byte can look like a lead byte, so looking back proves nothing.
  // The result may lie far before `position`.
  if (kind_ == Kind::kDoubleByte) return known_start;
  // A byte that is not a continuation byte always starts a character, and a
  // continuation byte with no lead byte among the three before it stands alone.
  for (size_t back = 0; back < kMaxCharLength; ++back) {
    // Stops the walk from reading before `known_start`, which must not be beyond `position`, as
    // the subtraction is unsigned. For E2 82 AC at 10 to 12, position 12 steps back twice and
    // gives 10.
    if (position - known_start <= back) return known_start;
    if ((text[position - back] & 0xC0) != 0x80) return position - back;
  }
  return position;
}

void CodePage::ToUpper(const unsigned char* text, size_t length, unsigned char* out) const {
  // In a double-byte page the second byte can have the value of an ASCII letter. The fast pass
  // would change it and so turn the character into another.
  if (kind_ == Kind::kDoubleByte || !ascii_is_plain_) {
    ToUpperByCharacter(text, length, out);
    return;
  }
  // Bytes below 128 are characters of their own here, upper-cased as in ASCII:
  // a vector pass does them, and tells where the others are.
  size_t fixed_up_to = 0;  // the characters before this are done
  UpperAsciiLetters(text, length, out, [&](size_t at) {
    if (at < fixed_up_to) return;  // inside a character already done
    // A two-byte character at 5 sets this to 7, so a call for its second byte, at 6, returns at
    // once. This relies on the calls coming in rising order.
    fixed_up_to = at + UpperHighCharacter(text + at, length - at, out + at);
  });
}

// Returns how many bytes the character takes, so that the caller can skip them. For a UTF-8 byte
// that stands alone nothing is written, so `out` must already hold that byte.
size_t CodePage::UpperHighCharacter(const unsigned char* text, size_t remaining,
                                    unsigned char* out) const {
  if (kind_ == Kind::kSingleByte) {
    out[0] = upper_byte_[text[0]];
    return 1;
  }
  // Most characters past ASCII are two bytes long: tell those without ICU.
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
    // Single-byte pages are settled here, before MultiByteCharLength, which does not handle them.
    if (byte < 0x80 || kind_ == Kind::kSingleByte) {
      out[i++] = upper_byte_[byte];
      continue;
    }
    const size_t char_length = MultiByteCharLength(text + i, length - i);
    if (char_length == 1) {
      // In UTF-8 this is a stray byte of 128 or more, and its table entry is the byte itself. In a
      // double-byte page it can be a real one-byte character with a capital.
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

// Expects one well-formed sequence, as measured by MultiByteCharLength, so the decoded code point
// is valid.
void CodePage::UpperLongUtf8Char(const unsigned char* text, size_t length,
                                 unsigned char* out) const {
  int32_t index = 0;
  UChar32 c;
  U8_NEXT(text, index, static_cast<int32_t>(length), c);
  UChar32 upper = u_toupper(c);
  // U8_APPEND_UNSAFE checks no bounds; equal length is what keeps it inside the character's own
  // bytes. U+1E81 becomes U+1E80, three bytes both, while U+1FBE is copied because its capital
  // U+0399 takes two.
  if (upper != c && U8_LENGTH(upper) == static_cast<int32_t>(length)) {
    int32_t written = 0;
    U8_APPEND_UNSAFE(out, written, upper);
  } else {
    std::memcpy(out, text, length);
  }
}

std::string CodePage::ToUpper(std::string_view text) const {
  // The result can be sized in advance because no character changes length.
  std::string upper(text.size(), '\0');
  ToUpper(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
          reinterpret_cast<unsigned char*>(upper.data()));
  return upper;
}

std::string CodePage::Encode(std::u16string_view text) const {
  // A converter holds state while it works, so each call opens its own and const pages can be
  // shared between threads.
  Converter converter(name_);
  // Four bytes for each UTF-16 unit is ample: UTF-8 needs at most three and the other families at
  // most two. The extra 4 keep the buffer from being empty for empty text.
  std::string bytes(text.size() * 4 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_fromUChars(
      converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
      reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    throw Failure("Le texte contient un caractère absent du jeu de caractères " + name_);
  }
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

std::u16string CodePage::Decode(std::string_view bytes) const {
  Converter converter(name_);
  // UTF-8 never gives more units than it has bytes: even a four-byte sequence gives just two, a
  // surrogate pair. The extra unit leaves room for the terminator.
  std::u16string text(bytes.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                 static_cast<int32_t>(text.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &status);
  // One malformed sequence fails the whole text, whereas ToUpper passes such bytes through.
  if (U_FAILURE(status)) {
    throw Failure("Le texte n'est pas valide dans le jeu de caractères " + name_);
  }
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace remplacer

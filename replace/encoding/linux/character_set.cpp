// Character sets from ICU's converters and case mappings.
#include "replace/encoding/character_set.h"

#include <langinfo.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "replace/base/thread_safety.h"

namespace remplacer {
namespace {

// The name ICU knows a page by. A Windows code-page number, alone or after
// "cp", is taken too, so that the names of one system work on the other: ICU
// knows most of those pages as "cp" and the number, and 65001 as UTF-8.
std::string IcuConverterName(std::string_view name) {
  // For example, "CP1252" and "1252" both give "cp1252". A bare "cp" has no digits to strip down
  // to and goes to ICU as it stands.
  std::string_view number = name;
  if (number.size() > 2 && (number[0] == 'c' || number[0] == 'C') &&
      (number[1] == 'p' || number[1] == 'P')) {
    number.remove_prefix(2);
  }
  // all_of is true of an empty range, so the empty name is tested first; otherwise it would become
  // "cp".
  if (number.empty() ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string(name);
  }
  return number == "65001" ? "UTF-8" : "cp" + std::string(number);
}

// An ICU converter that stops at anything it cannot convert instead of
// substituting, so that "no such character" is an error we can see.
class Converter {
 public:
  explicit Converter(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(IcuConverterName(name).c_str(), &status);
    if (U_FAILURE(status)) {
      // A null converter marks the failed open: the owner tests get() before any use, and the
      // destructor has nothing to close.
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
  // Each object owns its ICU handle, and a copy would close the same handle twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  UConverter* get() const { return converter_; }

  // The one code point that `bytes` encode, or -1.
  UChar32 DecodeOne(std::string_view bytes) const {
    // Room for more than one code point, so that a sequence decoding to several is noticed and
    // refused rather than cut to its first.
    UChar units[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    int32_t count = ucnv_toUChars(converter_, units, 4, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || count == 0) return -1;
    int32_t index = 0;
    UChar32 c;
    U16_NEXT(units, index, count, c);
    // U16_NEXT joins a surrogate pair into one code point and moves index past it. A pair gives
    // index 2 and count 2, which is accepted; two separate letters give index 1 and count 2, hence
    // -1.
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

// UTF-8 is told by its type, since its size fits neither of the other tests. The type also matters
// at two bytes: UTF-16 has a maximum of 2 as well, but no lead and trail bytes, so it is refused.
CodePageKind KindOf(const Converter& converter, std::string_view name) {
  const UConverterType type = ucnv_getType(converter.get());
  const int8_t max_bytes = ucnv_getMaxCharSize(converter.get());
  if (type == UCNV_UTF8) return CodePageKind::kUtf8;
  if (max_bytes == 1 && ucnv_getMinCharSize(converter.get()) == 1) return CodePageKind::kSingleByte;
  if (max_bytes == 2 && (type == UCNV_MBCS || type == UCNV_DBCS)) return CodePageKind::kDoubleByte;
  throw UnsupportedCharacterSetFailure(name);
}

class IcuCharacterSet : public CharacterSet {
 public:
  // The null test must come before KindOf, which hands the converter to ICU. The lead-byte table
  // is filled only for double-byte pages and stays all false for the others. No lock is needed
  // yet, as no other thread can hold the object during construction.
  explicit IcuCharacterSet(std::string_view name) : name_(name), converter_(name) {
    if (converter_.get() == nullptr) throw UnknownCharacterSetFailure(name);
    kind_ = KindOf(converter_, name);
    if (kind_ == CodePageKind::kDoubleByte) {
      UBool starters[256];
      UErrorCode status = U_ZERO_ERROR;
      ucnv_getStarters(converter_.get(), starters, &status);
      if (U_FAILURE(status)) throw UnsupportedCharacterSetFailure(name);
      for (int b = 0; b < 256; ++b) lead_byte_[b] = starters[b] != 0;
    }
  }

  CodePageKind kind() const override { return kind_; }
  bool IsLeadByte(unsigned char byte) const override { return lead_byte_[byte]; }

  // Gives the bytes back unchanged when they are no character, have no upper case, or have one
  // that the page lacks. In windows-1252, FF (ÿ) becomes 9F (Ÿ), but B5 (µ) stays, because its
  // upper case is a Greek letter missing there. The result may differ in length from the input: in
  // UTF-8 the two bytes of ı become the single byte of I. The caller has to compare lengths.
  std::string UpperCharacter(std::string_view bytes) const override {
    if (kind_ == CodePageKind::kUtf8) return UpperUtf8Character(bytes);
    MutexLock lock(mutex_);  // one converter, one conversion at a time
    const UChar32 c = converter_.DecodeOne(bytes);
    if (c < 0) return std::string(bytes);
    const UChar32 upper = u_toupper(c);
    // Returning early also keeps the original bytes where a page has two sequences for one code
    // point; encoding it again could pick the other one.
    if (upper == c) return std::string(bytes);
    std::string encoded = converter_.EncodeOne(upper);
    return encoded.empty() ? std::string(bytes) : encoded;
  }

  bool IsWordCharacter(std::string_view bytes) const override {
    UChar32 c;
    // UTF-8 is decoded by macros alone, so this path neither takes the lock nor touches the shared
    // converter.
    if (kind_ == CodePageKind::kUtf8) {
      c = DecodeUtf8Character(bytes);
    } else {
      MutexLock lock(mutex_);
      c = converter_.DecodeOne(bytes);
    }
    return c == '_' || (c >= 0 && u_isalnum(c));
  }

  std::string Encode(std::u16string_view text) const override {
    // A converter of its own for each call: whole texts are converted without holding mutex_, and
    // calls from several threads share no conversion state.
    Converter converter(name_);
    // UTF-8 is the widest kind accepted and needs at most three bytes for a UTF-16 unit, so four a
    // unit always suffice. The string is then cut to the length written.
    std::string bytes(text.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_fromUChars(
        converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
        reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) throw MissingCharacterFailure(name_);
    bytes.resize(static_cast<size_t>(length));
    return bytes;
  }

  std::u16string Decode(std::string_view bytes) const override {
    Converter converter(name_);
    std::u16string text(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
    // With the stop callback, an invalid sequence arrives here as an error instead of a substitute
    // character; so does a sequence cut off at the end of the bytes.
    if (U_FAILURE(status)) throw InvalidTextFailure(name_);
    text.resize(static_cast<size_t>(length));
    return text;
  }

 private:
  // The one code point that `bytes` encode, or -1; without a converter, since
  // the matcher asks about every character of three bytes or more.
  static UChar32 DecodeUtf8Character(std::string_view bytes) {
    const auto* text = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t index = 0;
    UChar32 c;
    U8_NEXT(text, index, static_cast<int32_t>(bytes.size()), c);
    // U8_NEXT sets c negative for an ill-formed sequence. Bytes left over after one character give
    // -1 too.
    return index == static_cast<int32_t>(bytes.size()) ? c : -1;
  }

  static std::string UpperUtf8Character(std::string_view bytes) {
    const UChar32 c = DecodeUtf8Character(bytes);
    if (c < 0) return std::string(bytes);
    char upper[4];
    int32_t written = 0;
    // This macro does not check for room; a code point takes at most four bytes, the size of the
    // array. For example, C3 A9 (é) decodes to U+00E9, becomes U+00C9 and is written as C3 89.
    U8_APPEND_UNSAFE(upper, written, u_toupper(c));
    return std::string(upper, static_cast<size_t>(written));
  }

  std::string name_;
  // Mutable because the const methods lock it: converting changes the converter's state even where
  // the character set itself does not change.
  mutable Mutex mutex_;
  Converter converter_ GUARDED_BY(mutex_);
  CodePageKind kind_;
  bool lead_byte_[256] = {};
};

// The first name is the one glibc reports for the C locale. The comparison is exact, case
// included.
bool IsAsciiCodeset(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
         codeset.empty();
}

}  // namespace

std::unique_ptr<CharacterSet> OpenCharacterSet(std::string_view name) {
  return std::make_unique<IcuCharacterSet>(name);
}

std::string SystemCharacterSetName() {
  // The answer follows the current locale, which is "C" until the program calls setlocale; the
  // result is then windows-1252.
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || IsAsciiCodeset(codeset)) return "windows-1252";
  return codeset;
}

}  // namespace remplacer

// Character sets from Windows' code pages: CharUpperBuffA for the ANSI code
// page, the system's own rule; the wide-character calls for the others.
#include "replace/encoding/character_set.h"

#include <windows.h>

#include "replace/encoding/windows/code_page_names.h"

namespace remplacer {
namespace {

// Bytes to UTF-16 in `page`; false when they are not valid there.
bool ToWide(UINT page, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr, 0);
  if (length == 0) return false;
  wide.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), wide.data(), length) == length;
}

// UTF-16 to bytes in `page`; false when a character is missing there. Windows
// would put a look-alike or a default character in its place, so the bytes are
// read back and compared.
bool FromWide(UINT page, std::wstring_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  int length = WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  if (length == 0) return false;
  bytes.resize(static_cast<size_t>(length));
  WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), length,
                      nullptr, nullptr);
  std::wstring back;
  return ToWide(page, bytes, back) && back == wide;
}

class WindowsCharacterSet : public CharacterSet {
 public:
  WindowsCharacterSet(std::string_view name, UINT page) : name_(name), page_(page) {
    CPINFOEXW info{};
    if (!GetCPInfoExW(page, 0, &info)) throw UnsupportedCharacterSetFailure(name);
    if (page == CP_UTF8) {
      kind_ = CodePageKind::kUtf8;
    } else if (info.MaxCharSize == 1) {
      kind_ = CodePageKind::kSingleByte;
    } else if (info.MaxCharSize == 2 && info.LeadByte[0] != 0) {
      kind_ = CodePageKind::kDoubleByte;
    } else {
      throw UnsupportedCharacterSetFailure(name);
    }
    is_ansi_page_ = page == GetACP();
  }

  CodePageKind kind() const override { return kind_; }

  bool IsLeadByte(unsigned char byte) const override { return IsDBCSLeadByteEx(page_, byte) != 0; }

  std::string UpperCharacter(std::string_view bytes) const override {
    std::string upper(bytes);
    std::wstring wide;
    if (!ToWide(page_, bytes, wide)) return upper;  // no character: nothing to upper-case
    if (is_ansi_page_) {
      CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
      return upper;
    }
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    std::string encoded;
    return FromWide(page_, wide, encoded) ? encoded : upper;
  }

  // Windows' own classes: a letter (C1_ALPHA) or a digit (C1_DIGIT). A
  // character beyond the Basic Multilingual Plane, two UTF-16 units, has no
  // class of its own there, and is taken for none.
  bool IsWordCharacter(std::string_view bytes) const override {
    std::wstring wide;
    if (!ToWide(page_, bytes, wide) || wide.size() != 1) return false;
    if (wide[0] == L'_') return true;
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, wide.data(), 1, &type) && (type & (C1_ALPHA | C1_DIGIT)) != 0;
  }

  std::string Encode(std::u16string_view text) const override {
    std::string bytes;
    std::wstring_view wide(reinterpret_cast<const wchar_t*>(text.data()), text.size());
    if (!FromWide(page_, wide, bytes)) throw MissingCharacterFailure(name_);
    return bytes;
  }

  std::u16string Decode(std::string_view bytes) const override {
    std::wstring wide;
    if (!ToWide(page_, bytes, wide)) throw InvalidTextFailure(name_);
    return std::u16string(wide.begin(), wide.end());
  }

 private:
  std::string name_;
  UINT page_;
  CodePageKind kind_;
  bool is_ansi_page_;
};

}  // namespace

std::unique_ptr<CharacterSet> OpenCharacterSet(std::string_view name) {
  const unsigned page = CodePageNumber(name);
  if (page == 0) throw UnknownCharacterSetFailure(name);
  return std::make_unique<WindowsCharacterSet>(name, page);
}

std::string SystemCharacterSetName() { return CodePageName(GetACP()); }

}  // namespace remplacer

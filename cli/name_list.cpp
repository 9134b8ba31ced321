#include "cli/name_list.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "replace/messages/failure.h"
#include "wide_text/wide_text.h"
#endif

#include "cli/platform.h"

namespace remplacer::cli {
namespace {

// A name of a list with no byte-order mark. Windows tools write such lists in
// UTF-8 or in the ANSI code page: a name that is not UTF-8 is the latter's.
std::string FromUnmarkedList(std::string bytes) {
#ifdef _WIN32
  try {
    CodePage::Named("utf-8").Decode(bytes);
  } catch (const Failure&) {
    try {
      return CodePage::Named("utf-8").Encode(CodePage::System().Decode(bytes));
    } catch (const Failure&) {
      // Neither: the name stays as it is, and opening it says what is wrong.
    }
  }
#endif
  return bytes;
}

}  // namespace

std::FILE* OpenNameList(const std::string& name) {
#ifdef _WIN32
  // As bytes: text mode would drop CRs and end the list at a byte 26, which
  // UTF-16 holds in many characters.
  if (name == "-") return _setmode(_fileno(stdin), _O_BINARY) == -1 ? nullptr : stdin;
  return _wfopen(FilePathForSystem(name).c_str(), L"rb");
#else
  return name == "-" ? stdin : std::fopen(name.c_str(), "re");
#endif
}

NameList::NameList(std::FILE* file) : file_(file) {
  // A byte-order mark is looked for in the first bytes; the bytes that are not
  // one are read again as the first name's.
  for (int i = 0; i < 3; ++i) {
    const int byte = std::getc(file_);
    if (byte == EOF) break;
    head_ += static_cast<char>(byte);
  }
  if (head_.starts_with("\xEF\xBB\xBF")) {
    encoding_ = Encoding::kUtf8;
    head_.erase(0, 3);
  } else if (head_.starts_with("\xFF\xFE")) {
    encoding_ = Encoding::kUtf16LittleEndian;
    head_.erase(0, 2);
  } else if (head_.starts_with("\xFE\xFF")) {
    encoding_ = Encoding::kUtf16BigEndian;
    head_.erase(0, 2);
  }
}

int NameList::NextByte() {
  if (head_read_ < head_.size()) return static_cast<unsigned char>(head_[head_read_++]);
  return std::getc(file_);
}

std::optional<std::string> NameList::Next() {
  switch (encoding_) {
    case Encoding::kUtf16LittleEndian:
    case Encoding::kUtf16BigEndian: {
      std::optional<std::u16string> name = NextUtf16();
      if (!name) return std::nullopt;
      return ArgumentCodePage().Encode(*name);
    }
    case Encoding::kUtf8:
      return NextBytes();
    case Encoding::kUnmarked:
      break;
  }
  std::optional<std::string> name = NextBytes();
  if (!name) return std::nullopt;
  return FromUnmarkedList(std::move(*name));
}

NameTooLong::NameTooLong()
    : std::runtime_error("nom de fichier trop long : plus de 64 Kio (" +
                         std::to_string(NameList::kLongestName) + " octets)") {}

void NameList::SkipTooLong(size_t unit) {
  for (;;) {
    bool zero = true, end = false;
    for (size_t i = 0; i < unit; ++i) {
      const int byte = NextByte();
      end = end || byte == EOF;
      zero = zero && byte == 0;
    }
    if (zero || end) throw NameTooLong();
  }
}

std::optional<std::string> NameList::NextBytes() {
  int byte = NextByte();
  if (byte == EOF) return std::nullopt;
  std::string name;
  for (; byte != EOF && byte != '\0'; byte = NextByte()) {
    if (name.size() == kLongestName) SkipTooLong(1);
    name += static_cast<char>(byte);
  }
  return name;
}

std::optional<std::u16string> NameList::NextUtf16() {
  std::u16string name;
  for (;;) {
    const int first = NextByte();
    const int second = first == EOF ? EOF : NextByte();
    // The end of the list; a last odd byte is no character.
    if (second == EOF) {
      if (name.empty()) return std::nullopt;
      return name;
    }
    const int high = encoding_ == Encoding::kUtf16LittleEndian ? second : first;
    const int low = encoding_ == Encoding::kUtf16LittleEndian ? first : second;
    const auto unit = static_cast<char16_t>(high << 8 | low);
    if (unit == u'\0') return name;
    if (name.size() * 2 == kLongestName) SkipTooLong(2);
    name += unit;
  }
}

}  // namespace remplacer::cli

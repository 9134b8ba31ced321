#pragma once
// The names of a --files0-from list, whatever the encoding it was written in.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace remplacer::cli {

// Opens the list named `name`, "-" standing for standard input, to be read as
// bytes; nullptr with errno set when it cannot be opened.
std::FILE* OpenNameList(const std::string& name);

// Reads the NUL-separated names of a list one by one. A byte-order mark at the
// start tells the list's encoding: after a UTF-16 one (PowerShell 5.1 writes
// those), names are decoded from UTF-16 and given in the arguments' character
// set; after a UTF-8 one, they are read as bytes, as an unmarked list is. On
// Windows a name of an unmarked list that is not valid UTF-8 is taken from the
// ANSI code page; on Unix, where a name is bytes, it is left as it is.
//
// A name is at most kLongestName bytes long (UTF-16 ones are counted in the
// bytes of the list): far beyond any path a user names, and what a list with
// no NUL at all (a file given by mistake, an endless stream) costs at most in
// memory. A longer one is read past to its NUL without being kept, and
// refused with NameTooLong.
class NameList {
 public:
  static constexpr size_t kLongestName = size_t{64} << 10;
  explicit NameList(std::FILE* file);

  // The next name as the program's paths take it (UTF-8 on Windows, bytes on
  // Unix), or nothing at the end of the list. The last name may lack its NUL.
  // Throws Failure for a UTF-16 name that has no form in that character set,
  // and NameTooLong for a name past kLongestName; the next call goes on with
  // the name after it.
  std::optional<std::string> Next();

  bool failed() const { return std::ferror(file_) != 0; }

 private:
  enum class Encoding { kUnmarked, kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

  int NextByte();
  // Reads past the rest of a name that is too long, and says so.
  [[noreturn]] void SkipTooLong(size_t unit);
  std::optional<std::string> NextBytes();
  std::optional<std::u16string> NextUtf16();

  std::FILE* file_;
  Encoding encoding_ = Encoding::kUnmarked;
  std::string head_;  // the first bytes, read to look for a byte-order mark
  size_t head_read_ = 0;
};

// A name of the list past NameList::kLongestName; what() says so in French.
class NameTooLong : public std::runtime_error {
 public:
  NameTooLong();
};

}  // namespace remplacer::cli

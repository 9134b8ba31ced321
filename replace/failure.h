#pragma once
// Failures and the French texts that tell them.

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace remplacer {

// The one kind of error the library raises: it carries the French text shown to
// the user (UTF-8). Front ends catch it and display what() as it stands.
class Failure : public std::runtime_error {
 public:
  // Whether the text names the file it is about. A front end with many files
  // names it where the text does not ("Erreur d'écriture dans le flux").
  enum class Naming { kNoFile, kTheFile };

  explicit Failure(const std::string& message, Naming naming = Naming::kNoFile)
      : std::runtime_error(message), names_the_file_(naming == Naming::kTheFile) {}
  bool names_the_file() const { return names_the_file_; }

 private:
  bool names_the_file_;
};

// Opening or reading the file failed. The texts that name a file show it as
// QuotedName does.
Failure OpenFailure(std::string_view path, int error);
Failure CreateFailure(std::string_view path, int error);
Failure WriteFailure();
Failure OutOfMemoryFailure();

// Runs `body` and returns what it returns, with a lack of memory turned into
// OutOfMemoryFailure, so that every front end shows it as any other failure.
//
// Example:
//   PreparedReplacement prepared =
//       WithOutOfMemoryFailure([&] { return Prepare(path, find, replacement, options); });
template <typename Body>
decltype(auto) WithOutOfMemoryFailure(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryFailure();
  }
}
// A folder, or a FIFO, socket or device, given where a file was expected: a
// front end may say more of what to do, or pass over it in a walk.
class FolderGivenFailure : public Failure {
 public:
  using Failure::Failure;
};
class SpecialFileFailure : public Failure {
 public:
  using Failure::Failure;
};
FolderGivenFailure FolderFailure(std::string_view path);
SpecialFileFailure NotRegularFileFailure(std::string_view path);

// A file that is not text: a walk through a tree passes over it quietly.
class NotTextFailure : public Failure {
 public:
  NotTextFailure(const std::string& message, std::string reason)
      : Failure(message, Naming::kTheFile), reason_(std::move(reason)) {}
  // What gives it away, for a line that names the file: "il contient un octet nul".
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};
NotTextFailure NulByteFailure(std::string_view path);
// Starts with a UTF-16 or UTF-32 byte-order mark: text of units wider than a
// byte, whose line breaks are not the bytes 0d and 0a.
NotTextFailure WideTextFailure(std::string_view path);
// Another program renamed, replaced or wrote the file while it was being rewritten.
Failure ModifiedFailure(std::string_view path);
// `cause` struck while the file was being overwritten in place: the file may be
// incomplete, and `copy` holds its complete new content.
Failure InPlaceFailure(const Failure& cause, std::string_view path, std::string_view copy);

}  // namespace remplacer

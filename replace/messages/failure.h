#pragma once
// Failures: what went wrong, told in French in one place (failure_text.cpp).

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace remplacer {

enum class FailureKind {
  kOpen,    // opening or reading the file
  kCreate,  // making, naming or putting in place the new file
  kWrite,   // writing or flushing bytes, to a file or a stream
  kOutOfMemory,
  kFolderGiven,  // a folder where a file was expected
  kSpecialFile,  // a FIFO, socket or device
  kNulByte,      // not text: a NUL byte
  kWideText,     // not text: a UTF-16 or UTF-32 byte-order mark
  kModified,     // another program changed the file meanwhile
  kLocked,       // another program held the file's lock for longer than the wait
  kReadStandardInput,
  kInvalidFind,         // the text to find is not valid UTF-8
  kInvalidReplacement,  // the replacement is not valid UTF-8
  kUnknownCharacterSet,
  kUnsupportedCharacterSet,
  kMissingCharacter,  // the text has a character the set lacks
  kInvalidText,       // the bytes are not valid in the set
  kUnsafeStep,        // run as root, a name that leads from one user's file to another's
  kBackup,            // the backup of the old content could not be kept
};

// What is known of a failure, from which its text is made.
struct FailureFacts {
  FailureKind kind;
  // The file it is about, as the caller named it; empty when none.
  std::string path{};
  // The system's error number (errno on Unix, GetLastError() on Windows); 0
  // when the system gave none.
  int system_error = 0;
  // Where the file's complete new content is kept when the file itself may be
  // incomplete; empty when nothing was kept.
  std::string kept_copy{};
  // The character set named, for the kinds about one.
  std::string character_set{};
  // For kUnsafeStep: the step refused, from what to what, and their owners.
  std::string step_from{}, step_from_owner{}, step_to{}, step_to_owner{};
  // For kBackup, the backup's name as shown.
  std::string backup{};
  // For kMissingCharacter, the character the set lacks (UTF-8), when known.
  std::string character{};
};

// The one kind of error the library raises. It carries the facts, and what()
// is their French text (UTF-8): front ends catch it and display what() as it
// stands.
class Failure : public std::runtime_error {
 public:
  explicit Failure(FailureFacts facts);

  const FailureFacts& facts() const { return facts_; }
  FailureKind kind() const { return facts_.kind; }
  // Whether the text names the file it is about. A front end with many files
  // names it where the text does not ("Erreur d'écriture dans le flux").
  bool names_the_file() const;

 private:
  FailureFacts facts_;
};

// Opening or reading the file failed. The texts that name a file show it as
// QuotedName does, and whole.
Failure OpenFailure(std::string_view path, int error);
Failure CreateFailure(std::string_view path, int error);
// `error` is 0 where the system gave none (a stream's write).
Failure WriteFailure(int error = 0);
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
// What `failure` struck for want of, while the file itself was still untouched
// (no copy kept): room or inodes on the disk, or open files. Tried again once
// other files in progress have let theirs go, it may succeed.
enum class Shortage { kNone, kRoom, kOpenFiles };
Shortage ShortageBehind(const std::exception& failure);
// A create failure for want of room beside the file, raised where a rewrite
// may wait for room (ReplaceOptions::room_may_come) rather than go in place:
// the file's last try, alone, may still go in place.
class RoomAwaitedFailure : public Failure {
 public:
  using Failure::Failure;
};
RoomAwaitedFailure NoRoomBesideFailure(std::string_view path, int error);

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
  using Failure::Failure;
  // What gives it away, for a line that names the file: "il contient un octet nul".
  std::string reason() const;
};
NotTextFailure NulByteFailure(std::string_view path);
// Starts with a UTF-16 or UTF-32 byte-order mark: text of units wider than a
// byte, whose line breaks are not the bytes 0d and 0a.
NotTextFailure WideTextFailure(std::string_view path);
// Another program renamed, replaced or wrote the file while it was being rewritten.
Failure ModifiedFailure(std::string_view path);
// Another program held the file's lock (a rewrite of it, flock) for longer than
// the caller would wait.
Failure LockedFailure(std::string_view path);
// The old content of the file at `path` could not be kept as `backup`; the
// file itself is untouched.
Failure BackupFailure(std::string_view path, std::string_view backup, int error);
// `cause` struck while the file at `path` was being overwritten in place: the
// file may be incomplete, and `copy` holds its complete new content.
Failure InPlaceFailure(const Failure& cause, std::string_view path, std::string_view copy);

}  // namespace remplacer

/*
 * Builds the library's exceptions: small maker functions gather a FailureFacts and pass it to
 * Failure or a subclass, whose constructor turns it into the what() text at once. Every fact the
 * text needs must therefore be set before construction. ShortageBehind works the other way,
 * reading a caught exception's facts to tell what ran out.
 */
#include "replace/messages/failure.h"

#include <string>

#include "replace/base/system_file.h"
#include "replace/messages/failure_text.h"

namespace remplacer {
namespace {

FailureFacts About(FailureKind kind, std::string_view path, int error = 0) {
  return {.kind = kind, .path = std::string(path), .system_error = error};
}

}  // namespace

// The base class is initialised before facts_, so the text is made while the facts are still
// whole, and only then are they moved.
Failure::Failure(FailureFacts facts)
    : std::runtime_error(FailureText(facts)), facts_(std::move(facts)) {}

bool Failure::names_the_file() const { return FailureTextNamesTheFile(facts_); }

std::string NotTextFailure::reason() const { return NotTextReason(kind()); }

Failure OpenFailure(std::string_view path, int error) {
  return Failure(About(FailureKind::kOpen, path, error));
}

Failure CreateFailure(std::string_view path, int error) {
  return Failure(About(FailureKind::kCreate, path, error));
}

Failure WriteFailure(int error) { return Failure(About(FailureKind::kWrite, {}, error)); }

Failure OutOfMemoryFailure() { return Failure({.kind = FailureKind::kOutOfMemory}); }

FolderGivenFailure FolderFailure(std::string_view path) {
  return FolderGivenFailure(About(FailureKind::kFolderGiven, path));
}

SpecialFileFailure NotRegularFileFailure(std::string_view path) {
  return SpecialFileFailure(About(FailureKind::kSpecialFile, path));
}

NotTextFailure NulByteFailure(std::string_view path) {
  return NotTextFailure(About(FailureKind::kNulByte, path));
}

NotTextFailure WideTextFailure(std::string_view path) {
  return NotTextFailure(About(FailureKind::kWideText, path));
}

Failure ModifiedFailure(std::string_view path) {
  return Failure(About(FailureKind::kModified, path));
}

Failure LockedFailure(std::string_view path) { return Failure(About(FailureKind::kLocked, path)); }

Failure BackupFailure(std::string_view path, std::string_view backup, int error) {
  FailureFacts facts = About(FailureKind::kBackup, path, error);
  facts.backup = backup;
  return Failure(std::move(facts));
}

// Keeps the cause's kind and error number but returns a plain Failure, whatever subclass the cause
// had. The text is made anew: a kWrite cause, which names no file by itself, now names both `path`
// and `copy`.
Failure InPlaceFailure(const Failure& cause, std::string_view path, std::string_view copy) {
  FailureFacts facts = cause.facts();
  facts.path = path;
  facts.kept_copy = copy;
  return Failure(std::move(facts));
}

// Has the kind and text of a create failure; only the type differs, so a handler can catch it
// apart.
RoomAwaitedFailure NoRoomBesideFailure(std::string_view path, int error) {
  return RoomAwaitedFailure(CreateFailure(path, error).facts());
}

Shortage ShortageBehind(const std::exception& failure) {
  // Null for exceptions outside the Failure family, such as std::bad_alloc, which count as no
  // shortage.
  const auto* known = dynamic_cast<const Failure*>(&failure);
  if (known == nullptr || !known->facts().kept_copy.empty()) return Shortage::kNone;
  const int error = known->facts().system_error;
  return OutOfRoom(error)        ? Shortage::kRoom
         : OutOfOpenFiles(error) ? Shortage::kOpenFiles
                                 : Shortage::kNone;
}

}  // namespace remplacer

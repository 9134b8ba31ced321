#pragma once
// The one place where a name the user gave (on the command line, in a list of
// names, in the window's dialog) becomes a file: after it, nothing takes a
// path, and paths are only shown. Each system follows names its own way
// (linux/name_resolution.cpp, windows/name_resolution.cpp); what is built on
// that is shared (name_resolution.cpp).

#include <memory>
#include <string>
#include <string_view>

#include "replace/base/file_status.h"
#include "replace/base/system_file.h"
#include "replace/messages/failure.h"

namespace remplacer {

// `name` followed to the file it names: the folder that holds it, open, the
// file's name there and its status as found. On Unix the name is followed one
// component at a time, each looked up in the folder opened before it and
// never through a link unseen: a symbolic link is read and followed from its
// own folder (at most 40, as the kernel does), so a link the user named is
// kept and its target found. 0, or the error. Where only the last component
// is missing, kNoSuchFile with `location` set where a new file of that name
// goes (a missing folder gives kNoSuchFile too, with no location).
//
// Run as root, a step from something an ordinary user owns to something
// another user owns is refused (UnsafeStepFailure, thrown): that user could
// otherwise have put a link, or swapped a folder, to lead root's rewrite into
// files they may not write.
//
// Example:
//   std::shared_ptr<const FileLocation> location;
//   if (int error = ResolveName("notes/a.txt", location)) throw OpenFailure("notes/a.txt", error);
//   // location->folder(): "notes", open; location->name(): "a.txt"
int ResolveName(const std::string& name, std::shared_ptr<const FileLocation>& location);

// Where rewriting `path` writes: the file it names, symbolic links resolved,
// so that a link stays a link and its target gets the new content
// (ResolveName). `exists` says whether a file has that name; where none has,
// the location is where a new one is made. Throws `failure(path, error)` when
// the path cannot be followed, and UnsafeStepFailure as ResolveName does.
//
// Example:
//   bool exists = false;
//   auto target = RewriteLocation(path, exists, CreateFailure);
//   FileRewrite rewrite(target, exists ? &status : nullptr, path);
std::shared_ptr<const FileLocation> RewriteLocation(const std::string& path, bool& exists,
                                                    Failure (*failure)(std::string_view path,
                                                                       int error) = OpenFailure);

// Whether going from `from` to `to` (a folder to what it holds, a link to
// what it names) is one root must refuse: `from` belongs to an ordinary user
// and `to` to another. Always false when not run as root, and on Windows.
bool StepIsUnsafe(const FileStatus& from, const FileStatus& to);

// The failure for such a step, met while following `name`: from `from_path`
// to `to_path`, with their owners' names.
Failure UnsafeStepFailure(std::string_view name, std::string_view from_path, const FileStatus& from,
                          std::string_view to_path, const FileStatus& to);

}  // namespace remplacer

// Names followed one component at a time, each relative to the folder opened
// before it, as systemd's chase() does: a path string is never handed whole to
// the kernel, so what each step found is what the next one starts from.
#include "replace/file/name_resolution.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "replace/base/linux/status_of_stat.h"
#include "replace/file/step_hook.h"
#include "replace/messages/path.h"

namespace remplacer {
namespace {

// As the kernel's own limit (MAXSYMLINKS): a loop of links ends there.
constexpr int kMostLinks = 40;

std::string OwnerName(uint32_t owner) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "l'utilisateur " + std::to_string(owner);
}

// `path` with `name` added, as shown.
std::string Joined(const std::string& path, std::string_view name) {
  return path.empty() || path.back() == '/' ? path + std::string(name)
                                            : path + "/" + std::string(name);
}

// `path` without its last component, lexically: it holds no link, each was
// followed as it came.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What an open folder or link is, and the descriptor, for lookups only.
struct Step {
  OwnedFile file;
  FileStatus status;
  std::string path;  // shown: the components followed so far

  int Open(int base, const char* name, int flags) {
    file.Reset(openat(base, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | flags));
    if (!file.valid()) return errno;
    struct stat info {};
    if (fstat(file.get(), &info) != 0) return errno;
    status = StatusOfStat(info);
    is_link = S_ISLNK(info.st_mode);
    return 0;
  }
  bool is_link = false;
};

// The target of the link open as `link`, read through its descriptor: its
// name might by now be another link's.
int ReadLink(const Step& link, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = readlinkat(link.file.get(), "", buffer.data(), buffer.size());
    if (got < 0) return errno;
    if (static_cast<size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(got));
      return target.empty() ? ENOENT : 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Takes the first component off `rest`, slashes before it dropped.
std::string_view NextComponent(std::string_view& rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const size_t slash = rest.find('/');
  const std::string_view component = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  return component;
}

}  // namespace

bool StepIsUnsafe(const FileStatus& from, const FileStatus& to) {
  return geteuid() == 0 && from.owner != 0 && from.owner != to.owner;
}

Failure UnsafeStepFailure(std::string_view name, std::string_view from_path, const FileStatus& from,
                          std::string_view to_path, const FileStatus& to) {
  return Failure({.kind = FailureKind::kUnsafeStep,
                  .path = std::string(name),
                  .step_from = std::string(from_path),
                  .step_from_owner = OwnerName(from.owner),
                  .step_to = std::string(to_path),
                  .step_to_owner = OwnerName(to.owner)});
}

int ResolveName(const std::string& name, std::shared_ptr<const FileLocation>& location) {
  if (name.empty()) return ENOENT;
  const bool absolute = name.front() == '/';
  Step at;
  if (int error = at.Open(AT_FDCWD, absolute ? "/" : ".", O_DIRECTORY)) return error;
  at.path = absolute ? "/" : FullPath(".");
  std::string todo = name;  // what is left to follow, links' targets spliced in
  std::string_view rest = todo;
  int links = 0;
  for (;;) {
    const std::string_view component = NextComponent(rest);
    if (component.empty()) {
      // The name ends in a folder: the location is that folder itself.
      location = std::make_shared<FileLocation>(std::make_shared<OwnedFile>(std::move(at.file)),
                                                ".", at.path, at.status);
      ReachStep(RewriteStep::kNameFollowed);
      return 0;
    }
    if (component == ".") continue;
    const std::string part(component);
    Step next;
    if (int error = next.Open(at.file.get(), part.c_str(), part == ".." ? O_DIRECTORY : 0)) {
      if (error == ENOENT && rest.empty()) {
        location = std::make_shared<FileLocation>(std::make_shared<OwnedFile>(std::move(at.file)),
                                                  part, Joined(at.path, part));
        return kNoSuchFile;
      }
      return error;
    }
    next.path = part == ".." ? Parent(at.path) : Joined(at.path, part);
    // Into a folder or through a link only: those are how another user could
    // lead the run elsewhere. A file named is the user's own choice.
    const bool leads_on = next.is_link || next.status.type == FileStatus::Type::kFolder;
    if (leads_on && StepIsUnsafe(at.status, next.status)) {
      throw UnsafeStepFailure(name, at.path, at.status, next.path, next.status);
    }
    if (next.is_link) {
      if (++links > kMostLinks) return ELOOP;
      std::string target;
      if (int error = ReadLink(next, target)) return error;
      todo = target + std::string(rest);
      rest = todo;
      if (target.front() == '/') {
        Step top;
        if (int error = top.Open(AT_FDCWD, "/", O_DIRECTORY)) return error;
        top.path = "/";
        if (StepIsUnsafe(next.status, top.status)) {
          throw UnsafeStepFailure(name, next.path, next.status, "/", top.status);
        }
        at = std::move(top);
      }
      // A relative target goes on from the link's own folder, `at`.
      continue;
    }
    if (next.status.type == FileStatus::Type::kFolder) {
      at = std::move(next);
      continue;
    }
    // A file: the name must end here, as a path with a slash after a file
    // names nothing.
    if (!rest.empty()) return ENOTDIR;
    location = std::make_shared<FileLocation>(std::make_shared<OwnedFile>(std::move(at.file)), part,
                                              next.path, next.status);
    ReachStep(RewriteStep::kNameFollowed);
    return 0;
  }
}

}  // namespace remplacer

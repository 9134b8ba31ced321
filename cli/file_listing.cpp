#include "cli/file_listing.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/folder_entry.h"
#include "cli/name_list.h"
#include "cli/walk_filter.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/failure.h"
#include "replace/messages/path.h"
#include "replace/messages/shown_name.h"
#include "replace/messages/system_error_text.h"

namespace remplacer::cli {
namespace {

namespace fs = std::filesystem;

// Names are UTF-8 on Windows and bytes on Unix; either way they pass unchanged.
fs::path ToPath(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string FolderFailureText(const std::string& folder, int error) {
  return "Impossible d'ouvrir le dossier " + QuotedName(FullPath(folder)) + ". " +
         (error == kFolderReplaced
              ? std::string("Un autre dossier a pris sa place pendant le parcours")
              : SystemErrorText(error));
}

constexpr char kLinkSkipped[] =
    "c'est un lien symbolique, que le parcours ne suit pas : il peut mener hors du dossier";

// `path` followed by `name`, with the system's separator, as the library joins them.
void AppendName(std::string& path, const std::string& name) {
  const char separator = static_cast<char>(fs::path::preferred_separator);
  if (!path.empty() && path.back() != '/' && path.back() != separator) path += separator;
  path += name;
}

// `attempt` (0 or the error), tried again once the files being rewritten let
// theirs go where it lacked open files.
template <typename Attempt>
int WithOpenFiles(const std::function<void()>& let_open_files_go, const Attempt& attempt) {
  int error = attempt();
  if (OutOfOpenFiles(error)) {
    let_open_files_go();
    error = attempt();
  }
  return error;
}

std::optional<FileIdentity> RegularFileOf(const FileLocation& location) {
  const std::optional<FileStatus>& found = location.found_status();
  if (!found || found->type != FileStatus::Type::kRegular) return std::nullopt;
  return FileIdentity{found->volume, found->id};
}

// One folder on the way down: its entries, those done so far, and the length
// of the shown path that names it.
struct Level {
  std::unique_ptr<WalkedFolder> folder;
  std::string name;  // in its parent's folder; empty for the folder named
  std::vector<std::pair<std::string, FolderEntry>> entries{};
  size_t next = 0;
  size_t shown_length = 0;
};

void ListLevel(Level& level, const std::string& shown, const WalkFilter& filter,
               const std::function<void(ListedFile)>& take,
               const std::function<void()>& let_open_files_go) {
  if (int error = WithOpenFiles(let_open_files_go, [&] {
        level.entries.clear();
        return level.folder->List(level.entries);
      })) {
    take({shown, FolderFailureText(shown, error)});
  }
  std::erase_if(level.entries, [&](const auto& entry) { return filter.PassesOver(entry.first); });
  std::sort(level.entries.begin(), level.entries.end());
}

// The walk goes down a stack of folders rather than by recursion, so that no
// depth overflows the call stack, and keeps one shown path, cut back as it
// climbs. Only the deepest folders of the stack stay open, as many as the
// limit on open files allows; one closed is opened again from its parent when
// the walk climbs back to it, and must be the same folder.
class Walk {
 public:
  Walk(const WalkFilter& filter, const std::function<void(ListedFile)>& take,
       const std::function<void()>& let_open_files_go)
      : filter_(filter), take_(take), let_open_files_go_(let_open_files_go) {}

  void Run(std::unique_ptr<WalkedFolder> top, const std::string& path) {
    shown_ = path;
    levels_.push_back({std::move(top), {}});
    levels_.back().shown_length = shown_.size();
    ListLevel(levels_.back(), shown_, filter_, take_, let_open_files_go_);
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.entries.size()) {
        Climb();
        continue;
      }
      auto& [name, kind] = level.entries[level.next++];
      // Named again for the lambda: clang 14 takes no structured binding in a capture.
      const PathBelow below = [this, &name = name] { return PathBelowOf(name); };
      // Entries the filters leave out are not told of at all, nor opened; a
      // link, whose target the walk does not look up, is told of where it
      // would be taken as a file and entered as a folder.
      const bool wanted = kind == FolderEntry::kFolder ? filter_.EntersFolder(name, below)
                          : kind == FolderEntry::kOther
                              ? filter_.TakesFile(name, below)
                              : filter_.TakesFile(name, below) && filter_.EntersFolder(name, below);
      if (!wanted) continue;
      const size_t length = shown_.size();
      AppendName(shown_, name);
      if (kind == FolderEntry::kFolder) {
        if (Enter(std::move(name))) continue;
      } else if (kind == FolderEntry::kLink) {
        take_({shown_, {}, true, kLinkSkipped});
      } else {
        std::string passed_over_because;
        std::shared_ptr<const FileLocation> location =
            level.folder->LocationOf(name, shown_, passed_over_because);
        std::optional<FileIdentity> identity = RegularFileOf(*location);
        take_({shown_, {}, true, passed_over_because, std::move(location), {}, identity});
      }
      shown_.resize(length);
    }
  }

 private:
  // The entry `name` of the deepest level, as a path below the folder named.
  std::string PathBelowOf(const std::string& name) const {
    std::string path;
    for (size_t at = 1; at < levels_.size(); ++at) path += levels_[at].name + '/';
    return path + name;
  }

  // Into the subfolder `name` of the deepest level, `shown_` naming it; false
  // where it is passed over.
  bool Enter(std::string name) {
    std::unique_ptr<WalkedFolder> child;
    int error = 0;
    try {
      error = WithOpenFiles(let_open_files_go_,
                            [&] { return levels_.back().folder->OpenChild(name, shown_, child); });
    } catch (const Failure& failure) {
      take_({shown_, failure.what()});
      return false;
    }
    if (error != 0) {
      // It was a folder when listed: a link put in its place since is passed over as one.
      if (error == ELOOP || error == ENOTDIR) {
        take_({shown_, {}, true, kLinkSkipped});
      } else {
        take_({shown_, FolderFailureText(shown_, error)});
      }
      return false;
    }
    levels_.push_back({std::move(child), std::move(name)});
    levels_.back().shown_length = shown_.size();
    // The folder named stays open: every other is found again from it.
    if (levels_.size() > most_open_ + 1) levels_[levels_.size() - most_open_ - 1].folder->Close();
    ListLevel(levels_.back(), shown_, filter_, take_, let_open_files_go_);
    return true;
  }

  // Back to the parent of the deepest level, opened again if it was closed.
  void Climb() {
    levels_.pop_back();
    if (levels_.empty() || !levels_.back().folder->closed()) {
      if (!levels_.empty()) shown_.resize(levels_.back().shown_length);
      return;
    }
    size_t open = levels_.size() - 1;
    while (levels_[open].folder->closed()) --open;
    const size_t deepest = levels_.size() - 1;
    for (size_t at = open + 1; at <= deepest; ++at) {
      if (int error = WithOpenFiles(let_open_files_go_, [&] {
            return levels_[at].folder->Reopen(*levels_[at - 1].folder, levels_[at].name);
          })) {
        const std::string shown = shown_.substr(0, levels_[at].shown_length);
        take_({shown, FolderFailureText(shown, error)});
        levels_.resize(at);
        break;
      }
      // Those the walk will climb to last are kept open; the others were
      // only a way down.
      if (at - 1 > 0 && at - 1 + most_open_ <= deepest) levels_[at - 1].folder->Close();
    }
    shown_.resize(levels_.back().shown_length);
  }

  const WalkFilter& filter_;
  const std::function<void(ListedFile)>& take_;
  const std::function<void()>& let_open_files_go_;
  const size_t most_open_ = WalkedFolder::MostOpenAtOnce();
  std::vector<Level> levels_;
  std::string shown_;
};

void TakeOperand(const std::string& path, const WalkFilter* walk_filter,
                 const std::function<void(ListedFile)>& take,
                 const std::function<void()>& let_open_files_go) {
  std::shared_ptr<const FileLocation> location;
  std::exception_ptr unresolved;
  try {
    if (int error = WithOpenFiles(let_open_files_go, [&] { return ResolveName(path, location); })) {
      throw OpenFailure(path, error);
    }
  } catch (const Failure&) {
    unresolved = std::current_exception();
  }
  if (unresolved) {
    // The rewrite tells why, as it tells any failure of the file.
    take({path, {}, false, {}, nullptr, unresolved});
    return;
  }
  const bool folder =
      location->found_status() && location->found_status()->type == FileStatus::Type::kFolder;
  if (walk_filter == nullptr || !folder) {
    std::optional<FileIdentity> identity = RegularFileOf(*location);
    take({path, {}, false, {}, WalkedFolder::Hold(std::move(location)), {}, identity});
    return;
  }
  std::unique_ptr<WalkedFolder> top;
  if (int open_error = WithOpenFiles(
          let_open_files_go, [&] { return WalkedFolder::OpenNamed(*location, path, top); })) {
    take({path, FolderFailureText(path, open_error)});
    return;
  }
  // The folder named is open on its own now: the one holding it need not stay.
  location.reset();
  Walk(*walk_filter, take, let_open_files_go).Run(std::move(top), path);
}

// A name holding a line break that names nothing: most likely the list was
// written one name a line (find -print) and read as one long name.
bool LooksLikeLinesOfNames(const std::string& name) {
  std::error_code error;
  // The disk is asked only about names that hold a line break. symlink_status looks at the name
  // itself, so a link with a lost target still counts as existing.
  return name.find('\n') != std::string::npos &&
         !fs::exists(fs::symlink_status(ToPath(name), error));
}

}  // namespace

void ListFiles(const Options& options, std::FILE* names,
               const std::function<void(ListedFile)>& take,
               const std::function<void()>& let_open_files_go) {
  const WalkFilter filter(options);
  const WalkFilter* walk_filter = options.recursive ? &filter : nullptr;
  if (names == nullptr) {
    for (const std::string& path : options.files) {
      TakeOperand(path, walk_filter, take, let_open_files_go);
    }
    return;
  }
  NameList list(names);
  for (size_t number = 1;; ++number) {
    std::optional<std::string> path;
    std::string failure;
    try {
      path = list.Next();
      if (!path) break;
      if (path->empty()) failure = "nom de fichier vide";
      if (LooksLikeLinesOfNames(*path)) {
        failure =
            "aucun fichier ne porte ce nom à plusieurs lignes : les noms de la liste se "
            "séparent par des octets nuls (find -print0), pas par des sauts de ligne";
      }
    } catch (const Failure& error) {
      failure = error.what();
    } catch (const NameTooLong& error) {
      failure = error.what();
    }
    if (failure.empty()) {
      TakeOperand(*path, walk_filter, take, let_open_files_go);
    } else {
      take({{}, ShownName(*options.files0_from) + ":" + std::to_string(number) + " : " + failure});
    }
  }
  if (list.failed()) {
    take({*options.files0_from, OpenFailure(*options.files0_from, errno).what()});
  }
}

}  // namespace remplacer::cli

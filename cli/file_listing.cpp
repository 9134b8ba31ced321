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
#include "replace/failure.h"
#include "replace/path.h"
#include "replace/shown_name.h"
#include "replace/system_error_text.h"

namespace remplacer::cli {
namespace {

namespace fs = std::filesystem;

// Names are UTF-8 on Windows and bytes on Unix; either way they pass unchanged.
fs::path ToPath(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}
std::string FromPath(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

std::string FolderFailureText(const std::string& folder, int error) {
  return "Impossible d'ouvrir le dossier " + QuotedName(FullPath(folder)) + ". " +
         SystemErrorText(error);
}

constexpr char kLinkSkipped[] =
    "c'est un lien symbolique, que le parcours ne suit pas : il peut mener hors du dossier";

// `folder` is open as `path`, the name shown.
void Walk(const WalkedFolder& folder, const std::string& path,
          const std::function<void(ListedFile)>& take) {
  std::vector<std::pair<std::string, FolderEntry>> entries;
  if (int error = folder.List(entries)) take({path, FolderFailureText(path, error)});
  std::erase_if(entries, [](const auto& entry) { return entry.first.front() == '.'; });
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, kind] : entries) {
    // Joined by the library, with the system's separator.
    const std::string entry_path = FromPath(ToPath(path) / ToPath(name));
    const std::string linkless_path = FromPath(ToPath(folder.linkless_path()) / ToPath(name));
    switch (kind) {
      case FolderEntry::kFolder: {
        std::unique_ptr<WalkedFolder> child;
        if (int error = folder.OpenChild(name, entry_path, child)) {
          // It was a folder when listed: a link put in its place since is passed over as one.
          if (error == ELOOP || error == ENOTDIR) {
            take({entry_path, {}, true, kLinkSkipped});
          } else {
            take({entry_path, FolderFailureText(entry_path, error)});
          }
        } else {
          Walk(*child, entry_path, take);
        }
        break;
      }
      case FolderEntry::kLink:
        take({entry_path, {}, true, kLinkSkipped});
        break;
      case FolderEntry::kOther: {
        std::string passed_over_because;
        std::optional<FileIdentity> identity = folder.IdentifyFile(name, passed_over_because);
        take({entry_path, {}, true, passed_over_because, linkless_path, identity});
        break;
      }
    }
  }
}

void TakeOperand(const std::string& path, bool recursive,
                 const std::function<void(ListedFile)>& take) {
  std::error_code error;
  if (!recursive || !fs::is_directory(ToPath(path), error)) {
    take({path, {}});
    return;
  }
  std::unique_ptr<WalkedFolder> folder;
  if (int open_error = WalkedFolder::OpenNamed(path, folder)) {
    take({path, FolderFailureText(path, open_error)});
    return;
  }
  Walk(*folder, path, take);
}

// A name holding a line break that names nothing: most likely the list was
// written one name a line (find -print) and read as one long name.
bool LooksLikeLinesOfNames(const std::string& name) {
  std::error_code error;
  return name.find('\n') != std::string::npos &&
         !fs::exists(fs::symlink_status(ToPath(name), error));
}

}  // namespace

void ListFiles(const Options& options, std::FILE* names,
               const std::function<void(ListedFile)>& take) {
  if (names == nullptr) {
    for (const std::string& path : options.files) TakeOperand(path, options.recursive, take);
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
      TakeOperand(*path, options.recursive, take);
    } else {
      take({{}, ShownName(*options.files0_from) + ":" + std::to_string(number) + " : " + failure});
    }
  }
  if (list.failed()) {
    take({*options.files0_from, OpenFailure(*options.files0_from, errno).what()});
  }
}

}  // namespace remplacer::cli

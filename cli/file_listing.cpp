#include "cli/file_listing.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/folder_entry.h"
#include "cli/name_list.h"
#include "replace/failure.h"
#include "replace/path.h"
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

std::string FolderFailureText(const std::string& folder, const std::error_code& error) {
  return "Impossible d'ouvrir le dossier \"" + FullPath(folder) + "\". " +
         SystemErrorText(error.value());
}

void Walk(const std::string& folder, const std::function<void(ListedFile)>& take) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(ToPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    std::string name = FromPath(it->path().filename());
    if (name.front() != '.') names.push_back(std::move(name));
  }
  if (error) take({folder, FolderFailureText(folder, error)});
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Joined by the library, with the system's separator.
    const std::string path = FromPath(ToPath(folder) / ToPath(name));
    switch (KindOfFolderEntry(path)) {
      case FolderEntry::kFolder:
        Walk(path, take);
        break;
      case FolderEntry::kLinkToFolder:
        break;
      case FolderEntry::kOther:
        take({path, {}, true});
        break;
    }
  }
}

void TakeOperand(const std::string& path, bool recursive,
                 const std::function<void(ListedFile)>& take) {
  std::error_code error;
  if (recursive && fs::is_directory(ToPath(path), error)) {
    Walk(path, take);
  } else {
    take({path, {}});
  }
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
    }
    if (failure.empty()) {
      TakeOperand(*path, options.recursive, take);
    } else {
      take({{}, *options.files0_from + ":" + std::to_string(number) + " : " + failure});
    }
  }
  if (list.failed()) {
    take({*options.files0_from, OpenFailure(*options.files0_from, errno).what()});
  }
}

}  // namespace remplacer::cli

#include "cli/file_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "replace/failure.h"

namespace remplacer::cli {
namespace {

std::string FolderFailureText(const std::string& folder, int error) {
  return "Impossible d'ouvrir le dossier \"" + FullPath(folder) + "\". " + SystemErrorText(error);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

void Walk(const std::string& folder, const std::function<void(ListedFile)>& take) {
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
      take({folder, FolderFailureText(folder, errno)});
      return;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) take({folder, FolderFailureText(folder, errno)});
        break;
      }
      if (entry->d_name[0] != '.') entries.push_back({entry->d_name, entry->d_type});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& entry : entries) {
    std::string path = Join(folder, entry.name);
    unsigned char type = entry.type;
    struct stat info {};
    if (type == DT_UNKNOWN && lstat(path.c_str(), &info) == 0) {
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      Walk(path, take);
    } else if (type == DT_LNK && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      continue;  // a link to a folder is not followed
    } else {
      take({path, {}});
    }
  }
}

void TakeOperand(const std::string& path, bool recursive,
                 const std::function<void(ListedFile)>& take) {
  struct stat info {};
  if (recursive && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    Walk(path, take);
  } else {
    take({path, {}});
  }
}

}  // namespace

void ListFiles(const Options& options, std::FILE* names,
               const std::function<void(ListedFile)>& take) {
  if (names == nullptr) {
    for (const std::string& path : options.files) TakeOperand(path, options.recursive, take);
    return;
  }
  char* line = nullptr;
  size_t capacity = 0;
  size_t number = 0;
  for (;;) {
    ssize_t length = getdelim(&line, &capacity, '\0', names);
    if (length < 0) {
      if (std::ferror(names))
        take({*options.files0_from, OpenFailure(*options.files0_from, errno).what()});
      break;
    }
    ++number;
    // The last name may lack its NUL.
    std::string path(line, static_cast<size_t>(length));
    if (!path.empty() && path.back() == '\0') path.pop_back();
    if (path.empty()) {
      take({{}, *options.files0_from + ":" + std::to_string(number) + " : nom de fichier vide"});
    } else {
      TakeOperand(path, options.recursive, take);
    }
  }
  std::free(line);
}

}  // namespace remplacer::cli

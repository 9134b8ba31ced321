#include "cli/file_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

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
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    const fs::file_status own = fs::symlink_status(ToPath(path), error);
    if (fs::is_directory(own)) {
      Walk(path, take);
    } else if (fs::is_symlink(own) && fs::is_directory(fs::status(ToPath(path), error))) {
      continue;  // a link to a folder is not followed
    } else {
      take({path, {}});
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

}  // namespace

void ListFiles(const Options& options, std::FILE* names,
               const std::function<void(ListedFile)>& take) {
  if (names == nullptr) {
    for (const std::string& path : options.files) TakeOperand(path, options.recursive, take);
    return;
  }
  size_t number = 0;
  for (int byte = std::getc(names); byte != EOF;) {
    // A name runs to its NUL; the last one may lack it.
    std::string path;
    for (; byte != EOF && byte != '\0'; byte = std::getc(names)) path += static_cast<char>(byte);
    if (byte == '\0') byte = std::getc(names);
    ++number;
    if (path.empty()) {
      take({{}, *options.files0_from + ":" + std::to_string(number) + " : nom de fichier vide"});
    } else {
      TakeOperand(path, options.recursive, take);
    }
  }
  if (std::ferror(names)) {
    take({*options.files0_from, OpenFailure(*options.files0_from, errno).what()});
  }
}

}  // namespace remplacer::cli

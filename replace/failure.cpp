#include "replace/failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace remplacer {
namespace {

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

std::string FullPath(std::string_view path) {
  std::string joined = (!path.empty() && path.front() == '/')
                           ? std::string(path)
                           : CurrentFolder() + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (std::string_view part : parts) {
    full += '/';
    full += part;
  }
  if (full.empty()) full = "/";
  // A name given with a trailing slash keeps it, as the full-path function does.
  if (!path.empty() && path.back() == '/' && full != "/") full += '/';
  return full;
}

std::string SystemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  std::string text = strerror_r(error, buffer, sizeof buffer);
  while (!text.empty()) {
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.' && last != 0x7F) break;
    text.pop_back();
  }
  return text;
}

Failure OpenFailure(std::string_view path, int error) {
  return Failure("Impossible d'ouvrir le fichier \"" + FullPath(path) + "\". " +
                 SystemErrorText(error));
}

Failure CreateFailure(std::string_view path, int error) {
  return Failure("Impossible de créer le fichier \"" + FullPath(path) + "\". " +
                 SystemErrorText(error));
}

Failure WriteFailure() { return Failure("Erreur d'écriture dans le flux"); }

Failure OutOfMemoryFailure() { return Failure("Mémoire insuffisante"); }

Failure FolderFailure(std::string_view path) {
  return Failure("Impossible d'ouvrir le fichier \"" + FullPath(path) + "\". C'est un dossier");
}

Failure NotRegularFileFailure(std::string_view path) {
  return Failure("Impossible d'ouvrir le fichier \"" + FullPath(path) +
                 "\". Ce n'est pas un fichier ordinaire");
}

NotTextFailure NulByteFailure(std::string_view path) {
  return NotTextFailure("Impossible de traiter le fichier \"" + FullPath(path) +
                        "\". Il contient un octet nul : ce n'est pas un fichier texte");
}

}  // namespace remplacer

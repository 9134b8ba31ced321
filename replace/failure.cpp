#include "replace/failure.h"

#include <string>

namespace remplacer {

void TrimSystemText(std::string& text) {
  while (!text.empty()) {
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.' && last != 0x7F) break;
    text.pop_back();
  }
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

Failure NulByteFailure(std::string_view path) {
  return Failure("Impossible de traiter le fichier \"" + FullPath(path) +
                 "\". Il contient un octet nul : ce n'est pas un fichier texte");
}

}  // namespace remplacer

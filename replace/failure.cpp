#include "replace/failure.h"

#include <string>

#include "replace/path.h"
#include "replace/system_error_text.h"

namespace remplacer {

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

FolderGivenFailure FolderFailure(std::string_view path) {
  return FolderGivenFailure("Impossible d'ouvrir le fichier \"" + FullPath(path) +
                            "\". C'est un dossier");
}

SpecialFileFailure NotRegularFileFailure(std::string_view path) {
  return SpecialFileFailure("Impossible d'ouvrir le fichier \"" + FullPath(path) +
                            "\". Ce n'est pas un fichier ordinaire");
}

namespace {

NotTextFailure NotText(std::string_view path, const std::string& reason) {
  std::string sentence = reason;
  sentence[0] = 'I';
  return NotTextFailure("Impossible de traiter le fichier \"" + FullPath(path) + "\". " + sentence +
                            " : ce n'est pas un fichier texte",
                        reason);
}

}  // namespace

NotTextFailure NulByteFailure(std::string_view path) {
  return NotText(path, "il contient un octet nul");
}

NotTextFailure WideTextFailure(std::string_view path) {
  return NotText(path, "il commence par une marque d'ordre des octets UTF-16 ou UTF-32");
}

Failure ModifiedFailure(std::string_view path) {
  return Failure("Impossible de remplacer le fichier \"" + FullPath(path) +
                 "\". Il a été modifié pendant le traitement");
}

Failure InPlaceFailure(const Failure& cause, std::string_view path, std::string_view copy) {
  return Failure(std::string(cause.what()) + ". Le fichier \"" + FullPath(path) +
                 "\" est peut-être incomplet : son nouveau contenu complet est conservé dans \"" +
                 FullPath(copy) + "\"");
}

}  // namespace remplacer

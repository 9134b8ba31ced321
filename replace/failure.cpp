/*
 * Composes the French message for each kind of failure and returns it as an exception object,
 * leaving the throw to the caller. Messages about a file show its full, quoted path and are marked
 * as naming it, so that a front end does not name it again. Texts carry no final full stop of
 * their own, which lets one be embedded in another.
 */
#include "replace/failure.h"

#include <string>

#include "replace/path.h"
#include "replace/shown_name.h"
#include "replace/system_error_text.h"

namespace remplacer {
namespace {

constexpr Failure::Naming kTheFile = Failure::Naming::kTheFile;

// A path in a message: whole, so the user knows which file wherever the
// program runs, and quoted so that no name can pass for the message's own text.
std::string Shown(std::string_view path) { return QuotedName(FullPath(path)); }

}  // namespace

Failure OpenFailure(std::string_view path, int error) {
  return Failure("Impossible d'ouvrir le fichier " + Shown(path) + ". " + SystemErrorText(error),
                 kTheFile);
}

Failure CreateFailure(std::string_view path, int error) {
  return Failure("Impossible de créer le fichier " + Shown(path) + ". " + SystemErrorText(error),
                 kTheFile);
}

// No path is known here, so the naming stays at its default, kNoFile, and a front end can add the
// file's name.
Failure WriteFailure() { return Failure("Erreur d'écriture dans le flux"); }

Failure OutOfMemoryFailure() { return Failure("Mémoire insuffisante"); }

// Returned as its own type, not as Failure, since a conversion to the base by value would lose the
// type that handlers catch.
FolderGivenFailure FolderFailure(std::string_view path) {
  return FolderGivenFailure("Impossible d'ouvrir le fichier " + Shown(path) + ". C'est un dossier",
                            kTheFile);
}

SpecialFileFailure NotRegularFileFailure(std::string_view path) {
  return SpecialFileFailure(
      "Impossible d'ouvrir le fichier " + Shown(path) + ". Ce n'est pas un fichier ordinaire",
      kTheFile);
}

namespace {

NotTextFailure NotText(std::string_view path, const std::string& reason) {
  std::string sentence = reason;
  // The reason becomes a sentence of its own, "il contient" turning into "Il contient". This needs
  // a reason that is not empty and begins with "i"; the unchanged text is kept for reason().
  sentence[0] = 'I';
  return NotTextFailure("Impossible de traiter le fichier " + Shown(path) + ". " + sentence +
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
  return Failure("Impossible de remplacer le fichier " + Shown(path) +
                     ". Il a été modifié pendant le traitement",
                 kTheFile);
}

// Only the text of cause is carried over, not its type. Both paths are shown, so the user can find
// the complete copy.
Failure InPlaceFailure(const Failure& cause, std::string_view path, std::string_view copy) {
  return Failure(std::string(cause.what()) + ". Le fichier " + Shown(path) +
                     " est peut-être incomplet : son nouveau contenu complet est conservé dans " +
                     Shown(copy),
                 kTheFile);
}

}  // namespace remplacer

/*
 * Turns the facts of a failure into one French message. CauseText picks a sentence by kind, and
 * FailureText adds a second one when a copy of the new content was kept. FailureTextNamesTheFile
 * answers from the kind and the kept copy, without looking at the text, so its list of kinds has
 * to follow the wording in CauseText. Messages carry no final full stop, which lets a further
 * sentence be joined on with ". ".
 */
#include "replace/messages/failure_text.h"

#include "replace/messages/path.h"
#include "replace/messages/shown_name.h"
#include "replace/messages/system_error_text.h"

namespace remplacer {
namespace {

// A path in a message: whole, so the user knows which file wherever the
// program runs, and quoted so that no name can pass for the message's own text.
std::string Shown(const std::string& path) { return QuotedName(FullPath(path)); }

// Makes a full sentence of the reason that NotTextReason words as a clause. For kNulByte, "il
// contient un octet nul" becomes "Il contient un octet nul : ce n'est pas un fichier texte", after
// the part that names the file.
std::string NotText(const FailureFacts& facts) {
  std::string sentence = NotTextReason(facts.kind);
  // Replaces a single byte, which works because every reason starts with an ASCII "i"; a reason
  // starting with an accented letter would be broken in the middle of its UTF-8 sequence.
  sentence[0] = 'I';
  return "Impossible de traiter le fichier " + Shown(facts.path) + ". " + sentence +
         " : ce n'est pas un fichier texte";
}

// The text of the failure itself, before anything said of a kept copy.
std::string CauseText(const FailureFacts& facts) {
  // Typed by the user, as --code-page's value: shown as a name is.
  const std::string name = ShownName(facts.character_set);
  // There is no default case, so a compiler that checks enum switches can point out a new kind
  // left without a text.
  switch (facts.kind) {
    case FailureKind::kOpen:
      return "Impossible d'ouvrir le fichier " + Shown(facts.path) + ". " +
             SystemErrorText(facts.system_error);
    case FailureKind::kCreate:
      return "Impossible de créer le fichier " + Shown(facts.path) + ". " +
             SystemErrorText(facts.system_error);
    // The error number stays out of this text but remains in the facts, where ShortageBehind reads
    // it.
    case FailureKind::kWrite:
      return "Erreur d'écriture dans le flux";
    case FailureKind::kOutOfMemory:
      return "Mémoire insuffisante";
    case FailureKind::kFolderGiven:
      return "Impossible d'ouvrir le fichier " + Shown(facts.path) + ". C'est un dossier";
    case FailureKind::kSpecialFile:
      return "Impossible d'ouvrir le fichier " + Shown(facts.path) +
             ". Ce n'est pas un fichier ordinaire";
    case FailureKind::kNulByte:
    case FailureKind::kWideText:
      return NotText(facts);
    case FailureKind::kBackup:
      return "Impossible de garder l'ancien contenu du fichier " + Shown(facts.path) + " sous " +
             Shown(facts.backup) + ". " + SystemErrorText(facts.system_error);
    case FailureKind::kModified:
      return "Impossible de remplacer le fichier " + Shown(facts.path) +
             ". Il a été modifié pendant le traitement";
    case FailureKind::kLocked:
      return "Impossible de traiter le fichier " + Shown(facts.path) +
             ". Il est verrouillé par un autre programme";
    case FailureKind::kReadStandardInput:
      return "Impossible de lire l'entrée standard. " + SystemErrorText(facts.system_error);
    case FailureKind::kInvalidFind:
      return "Le texte à chercher n'est pas valide en UTF-8";
    case FailureKind::kInvalidReplacement:
      return "Le texte de remplacement n'est pas valide en UTF-8";
    case FailureKind::kUnknownCharacterSet:
      return "Jeu de caractères inconnu : " + name;
    case FailureKind::kUnsupportedCharacterSet:
      return "Jeu de caractères non pris en charge : " + name;
    case FailureKind::kMissingCharacter:
      // The character is not always known; without it the sentence speaks of a character in
      // general rather than quoting an empty one.
      if (!facts.character.empty()) {
        return "Le texte contient « " + ShownName(facts.character) +
               " », un caractère absent du jeu de caractères " + name;
      }
      return "Le texte contient un caractère absent du jeu de caractères " + name;
    case FailureKind::kInvalidText:
      return "Le texte n'est pas valide dans le jeu de caractères " + name;
    case FailureKind::kUnsafeStep:
      return "Impossible d'ouvrir " + Shown(facts.path) + ". Exécuté par root, le programme ne " +
             "passe pas de " + Shown(facts.step_from) + ", à " + facts.step_from_owner + ", à " +
             Shown(facts.step_to) + ", à " + facts.step_to_owner + " : " + facts.step_from_owner +
             " pourrait ainsi le mener à des fichiers qui ne sont pas les siens";
  }
  // Reached only with a value that is none of the enumerators, since each case above returns.
  return {};
}

// Must list exactly the kinds whose text in CauseText shows facts.path. A new kind falls to the
// default and counts as not naming its file until it is added here.
bool CauseNamesTheFile(FailureKind kind) {
  switch (kind) {
    case FailureKind::kOpen:
    case FailureKind::kCreate:
    case FailureKind::kFolderGiven:
    case FailureKind::kSpecialFile:
    case FailureKind::kNulByte:
    case FailureKind::kWideText:
    case FailureKind::kModified:
    case FailureKind::kBackup:
    case FailureKind::kUnsafeStep:
    case FailureKind::kLocked:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string FailureText(const FailureFacts& facts) {
  std::string text = CauseText(facts);
  // The path is shown here even if the cause already gave it, because some causes, such as kWrite,
  // name no file.
  if (!facts.kept_copy.empty()) {
    text += ". Le fichier " + Shown(facts.path) +
            " est peut-être incomplet : son nouveau contenu complet est conservé dans " +
            Shown(facts.kept_copy);
  }
  return text;
}

bool FailureTextNamesTheFile(const FailureFacts& facts) {
  // A kept copy is enough whatever the kind, as the sentence FailureText then adds names the file.
  return CauseNamesTheFile(facts.kind) || !facts.kept_copy.empty();
}

// Any kind other than kWideText gets the NUL byte wording, so this is meaningful only for the two
// not-text kinds. The clause starts in lower case to fit after a file name; NotText capitalises
// it.
std::string NotTextReason(FailureKind kind) {
  if (kind == FailureKind::kWideText) {
    return "il commence par une marque d'ordre des octets UTF-16 ou UTF-32";
  }
  return "il contient un octet nul";
}

}  // namespace remplacer

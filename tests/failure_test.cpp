/*
 * Checks what failures carry and say, without creating any file: the paths are only text for the
 * messages. Tables of failures built by the library's own functions are compared with the
 * shortage, the facts and the French sentence expected of each. Wrapping a failure with
 * InPlaceFailure is the case that ties the tests together, since it keeps the cause but changes
 * the path, the text and the shortage told.
 */
#include "replace/messages/failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "replace/encoding/character_set.h"
#include "replace/messages/shown_name.h"
#include "replace/messages/system_error_text.h"

namespace remplacer {
namespace {

#ifdef _WIN32
constexpr char kFile[] = "C:\\d\\f.txt";
constexpr char kCopy[] = "C:\\d\\f.txt.remplacer-nouveau-0a";
// Numbers differ between systems for the same condition, so each branch gives its own; the tables
// below are then shared.
constexpr int kError = 112;      // ERROR_DISK_FULL
constexpr int kTooManyOpen = 4;  // ERROR_TOO_MANY_OPEN_FILES
constexpr int kDenied = 5;       // ERROR_ACCESS_DENIED
#else
constexpr char kFile[] = "/d/f.txt";
constexpr char kCopy[] = "/d/f.txt.remplacer-nouveau-0a";
constexpr int kError = 28;        // ENOSPC
constexpr int kTooManyOpen = 24;  // EMFILE
constexpr int kDenied = 13;       // EACCES
#endif

// What a failure lacked, where other files in progress may give it back: never
// for a file overwritten in part, whose copy must not be made again.
TEST(FailureTest, TellsAShortageOfRoomOrOpenFilesOnAFileStillUntouched) {
  // The code alone does not decide: kError tells kRoom from WriteFailure or CreateFailure, but
  // kNone once InPlaceFailure wraps it, though the wrapped failure still holds kError. A
  // WriteFailure without a code has nothing to tell a shortage from.
  const struct {
    Failure failure;
    Shortage shortage;
  } cases[] = {
      {WriteFailure(kError), Shortage::kRoom},
      {CreateFailure(kFile, kError), Shortage::kRoom},
      {OpenFailure(kFile, kTooManyOpen), Shortage::kOpenFiles},
      {CreateFailure(kFile, kDenied), Shortage::kNone},
      {WriteFailure(), Shortage::kNone},
      {InPlaceFailure(WriteFailure(kError), kFile, kCopy), Shortage::kNone},
  };
  for (const auto& c : cases) {
    // Names the failing row by its message, since the rows have no other label.
    SCOPED_TRACE(c.failure.what());
    EXPECT_EQ(ShortageBehind(c.failure), c.shortage);
  }
  // An exception that is not a Failure must be accepted too, and tells no shortage.
  EXPECT_EQ(ShortageBehind(std::runtime_error("autre")), Shortage::kNone);
}

// Each failure keeps the facts it was made from, and its text is made of them.
TEST(FailureTest, CarriesItsFactsAndTellsThemInFrench) {
  // The quoting and the system's wording come from the library's own functions, so this test
  // checks how sentences are put together, not those two parts, on either system.
  const std::string file = QuotedName(kFile);
  const std::string system = SystemErrorText(kError);
  struct Case {
    Failure failure;
    FailureKind kind;
    std::string path;
    // The system's code as given, or 0 where the failure did not come from a system call's error.
    int system_error;
    // Empty except after InPlaceFailure, which records where the complete new content was kept.
    std::string kept_copy;
    // True in the rows that have a path. A bare WriteFailure has none; wrapped by InPlaceFailure
    // it gains kFile, and its text then names the file.
    bool names_the_file;
    std::string text;
  };
  // A write failure keeps its code in the facts but leaves the system's text out of its sentence,
  // unlike opening and creating. InPlaceFailure keeps the kind, the code and the whole sentence of
  // the failure it wraps, then adds its own after a full stop.
  const Case cases[] = {
      {OpenFailure(kFile, kError), FailureKind::kOpen, kFile, kError, "", true,
       "Impossible d'ouvrir le fichier " + file + ". " + system},
      {CreateFailure(kFile, kError), FailureKind::kCreate, kFile, kError, "", true,
       "Impossible de créer le fichier " + file + ". " + system},
      {WriteFailure(kError), FailureKind::kWrite, "", kError, "", false,
       "Erreur d'écriture dans le flux"},
      {WriteFailure(), FailureKind::kWrite, "", 0, "", false, "Erreur d'écriture dans le flux"},
      {OutOfMemoryFailure(), FailureKind::kOutOfMemory, "", 0, "", false, "Mémoire insuffisante"},
      {FolderFailure(kFile), FailureKind::kFolderGiven, kFile, 0, "", true,
       "Impossible d'ouvrir le fichier " + file + ". C'est un dossier"},
      {NotRegularFileFailure(kFile), FailureKind::kSpecialFile, kFile, 0, "", true,
       "Impossible d'ouvrir le fichier " + file + ". Ce n'est pas un fichier ordinaire"},
      {NulByteFailure(kFile), FailureKind::kNulByte, kFile, 0, "", true,
       "Impossible de traiter le fichier " + file +
           ". Il contient un octet nul : ce n'est pas un fichier texte"},
      {ModifiedFailure(kFile), FailureKind::kModified, kFile, 0, "", true,
       "Impossible de remplacer le fichier " + file + ". Il a été modifié pendant le traitement"},
      {InPlaceFailure(WriteFailure(kError), kFile, kCopy), FailureKind::kWrite, kFile, kError,
       kCopy, true,
       "Erreur d'écriture dans le flux. Le fichier " + file +
           " est peut-être incomplet : son nouveau contenu complet est conservé dans " +
           QuotedName(kCopy)},
      {InPlaceFailure(CreateFailure(kFile, kError), kFile, kCopy), FailureKind::kCreate, kFile,
       kError, kCopy, true,
       "Impossible de créer le fichier " + file + ". " + system + ". Le fichier " + file +
           " est peut-être incomplet : son nouveau contenu complet est conservé dans " +
           QuotedName(kCopy)},
      {MissingCharacterFailure("windows-1252"), FailureKind::kMissingCharacter, "", 0, "", false,
       "Le texte contient un caractère absent du jeu de caractères windows-1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.failure.kind(), c.kind);
    // The path is compared bare, as it was given; only the text holds it quoted.
    EXPECT_EQ(c.failure.facts().path, c.path);
    EXPECT_EQ(c.failure.facts().system_error, c.system_error);
    EXPECT_EQ(c.failure.facts().kept_copy, c.kept_copy);
    EXPECT_EQ(c.failure.names_the_file(), c.names_the_file);
    EXPECT_EQ(c.failure.what(), c.text);
  }
}

// The reason is a clause that starts in lower case and has no full stop, to follow a name already
// shown. The full message capitalises it: "il contient un octet nul" becomes "Il contient un octet
// nul", then " : ce n'est pas un fichier texte".
TEST(FailureTest, NotTextGivesItsReasonForALineThatNamesTheFile) {
  EXPECT_EQ(NulByteFailure(kFile).reason(), "il contient un octet nul");
  EXPECT_EQ(WideTextFailure(kFile).reason(),
            "il commence par une marque d'ordre des octets UTF-16 ou UTF-32");
  // The full sentence is checked here because the table of the test before has no row for
  // WideTextFailure.
  EXPECT_EQ(WideTextFailure(kFile).what(),
            "Impossible de traiter le fichier " + QuotedName(kFile) +
                ". Il commence par une marque d'ordre des octets UTF-16 ou UTF-32 : ce n'est pas "
                "un fichier texte");
}

}  // namespace
}  // namespace remplacer

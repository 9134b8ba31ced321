/*
 * Checks two text rules against tables of inputs and expected results, without opening a window:
 * how a failure text gets its final full stop, and how a title is made from an executable's path.
 */
#include <gtest/gtest.h>

#include "app/command/replace_command.h"
#include "app/qt/application_title.h"
#include "qstring_print.h"

namespace {

using remplacer::window::ApplicationTitle;
using remplacer::window::WithFullStop;

// The full stop has code 46, so "-" (45) gets none and "/" (47) does. A final "é" or emoji ends in
// a byte above 127 and counts as above, which holds only if bytes are compared unsigned.
TEST(FailureText, FullStopIsAddedOnlyAfterCharactersAboveTheFullStop) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"Erreur d'écriture dans le flux", "Erreur d'écriture dans le flux."},
      {"Fin.", "Fin."},
      {"Fin ", "Fin "},
      {"(fin)", "(fin)"},
      {"\"fin\"", "\"fin\""},
      {"virgule,", "virgule,"},  // 44
      {"tiret-", "tiret-"},      // 45
      {"barre/", "barre/."},     // 47, the first code above
      {"chiffre 0", "chiffre 0."},
      {"accent é", "accent é."},
      {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80."},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
  }
}

// The first character keeps its case: "REMPLACER" gives "Remplacer", but "aBC" gives "abc". A name
// that starts with a full stop leaves an empty title.
TEST(ApplicationTitleRule, FileNameCutAtFirstFullStopAndLowerCasedAfterFirst) {
  struct Case {
    QString executable;
    QString title;
  };
  const Case cases[] = {
      {"/usr/bin/remplacer", "remplacer"},
      {"/opt/Remplacer/REMPLACER.EXE", "Remplacer"},
      {"C:/Outils/Project1.exe", "Project1"},
      {"/x/mon.outil.v2", "mon"},
      {"/x/ÉDITEUR", "Éditeur"},
      {"relatif/aBC", "abc"},
      {"/x/Z", "Z"},
      {"/x/.cache", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitle(c.executable), c.title) << c.executable.toStdString();
  }
}

}  // namespace

#include "app/qt/display_opening.h"

#include <QByteArray>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "replace/messages/shown_name.h"

namespace remplacer::window {
namespace {

// What Qt says while it opens the display: held back, since when it fails its
// English lines would only bury the French one.
QStringList held_back;

void HoldBackOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    held_back << qFormatLogMessage(type, context, message);
    return;
  }
  // The only fatal error of QApplication's construction: no platform could
  // open its display.
  QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) display = qgetenv("WAYLAND_DISPLAY");
  std::fputs(display.isEmpty()
                 ? "remplacer: aucun affichage graphique n'a été trouvé (DISPLAY et "
                   "WAYLAND_DISPLAY sont vides) : la fenêtre ne peut pas s'ouvrir"
                 : ("remplacer: impossible d'ouvrir l'affichage graphique " +
                    QuotedName(display.toStdString()) + " : la fenêtre ne peut pas s'ouvrir")
                       .c_str(),
             stderr);
  std::fputs(". remplacer-cli fait le même travail sans affichage (remplacer-cli --help).\n",
             stderr);
  std::fflush(stderr);
  std::_Exit(kNoDisplayStatus);
}

}  // namespace

std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv) {
  const QtMessageHandler previous = qInstallMessageHandler(HoldBackOrEnd);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  // Opened after all: what Qt said goes out as it would have.
  for (const QString& line : held_back) std::fprintf(stderr, "%s\n", qPrintable(line));
  held_back.clear();
  return application;
}

}  // namespace remplacer::window

#include "app/qt/main_icon.h"

// The resource is compiled into a static library, so it has to be brought in by
// hand; the macro only works outside a namespace.
static void LoadIconResource() { Q_INIT_RESOURCE(remplacer); }

namespace remplacer::window {

QIcon MainIcon() {
  LoadIconResource();
  return QIcon(QStringLiteral(":/MAINICON"));
}

}  // namespace remplacer::window

#pragma once
// The program's icon.

#include <QIcon>

namespace remplacer::window {

// The program's icon, "MAINICON", for its window and the application.
QIcon MainIcon();

}  // namespace remplacer::window

#pragma once

#include <QIcon>

namespace remplacer::window {

// The program's icon, "MAINICON", for its window and the application.
QIcon MainIcon();

}  // namespace remplacer::window

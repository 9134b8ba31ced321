#pragma once
// The caption of the program's boxes, from the executable's name.

#include <QString>

namespace remplacer::window {

// The title shown on the program's message and failure boxes: the executable's
// file name without its folder, cut before its first full stop, every character
// after the first in lower case: "/opt/bin/REMPLACER.EXE" gives "Remplacer".
QString ApplicationTitle(const QString& executable_path);

// The title of the running program.
QString ApplicationTitle();

}  // namespace remplacer::window

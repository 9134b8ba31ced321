#pragma once
// The caption of the program's boxes, from the executable's name.

#include <QString>

namespace remplacer::window {

// The title rule of app/command/application_title.h, with Qt's lower case.
QString ApplicationTitle(const QString& executable_path);

// The title of the running program.
QString ApplicationTitle();

}  // namespace remplacer::window

#pragma once
// The caption of the program's boxes, from the executable's name.

#include <string>

namespace remplacer::window {

// The title rule of app/command/application_title.h for the running program,
// with Windows' lower case: "remplacer.exe" gives "remplacer".
std::wstring ApplicationTitle();

}  // namespace remplacer::window

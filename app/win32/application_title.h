#pragma once
// The caption of the program's boxes, from the executable's name.

#include <string>

namespace remplacer::window {

// The executable's file name without its folder, cut before its first full
// stop, every character after the first in lower case: "remplacer.exe" gives
// "remplacer". Captions the message and failure boxes.
std::wstring ApplicationTitle();

}  // namespace remplacer::window

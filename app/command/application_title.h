#pragma once
// The caption of the program's boxes, from the executable's name.

#include <functional>
#include <string>
#include <string_view>

namespace remplacer::window {

// The system's lower case of a piece of text.
using LowerCase = std::function<std::u16string(std::u16string_view text)>;

// The title shown on the program's message and failure boxes: the executable's
// file name without its folder, cut before its first full stop, every character
// after the first in lower case: "/opt/bin/REMPLACER.EXE" gives "Remplacer".
std::u16string ApplicationTitleOf(std::u16string_view executable_path, const LowerCase& lower);

}  // namespace remplacer::window

#pragma once
// The replacement command, written once for every window.

#include <string>
#include <string_view>

#include "app/command/command_toolkit.h"

// The replacement command without any desktop toolkit: the window's click
// handler calls RunReplaceCommand, and the toolkit of that window (Qt here,
// Win32 elsewhere) supplies the dialogs and the long-running work through
// CommandToolkit.

namespace remplacer::window {

// The message as the failure box shows it: a full stop is added when the last
// character's code is above that of '.', so a message that already ends in '.',
// ' ', ')' or '"' (or any other character up to '.') gets none.
std::string WithFullStop(std::string message);

// One replacement command: asks for a file, converts both texts to the system's
// code page, replaces `find` by `replacement` in the file and confirms with
// "Traitement terminé". A failure ends the command and is shown in the failure
// box; a cancel ends it with the file untouched, and a message that says so.
// Never throws.
void RunReplaceCommand(CommandToolkit& toolkit, std::u16string_view find,
                       std::u16string_view replacement);

}  // namespace remplacer::window

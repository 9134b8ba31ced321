#pragma once
// Ending the program cleanly when the session or the terminal asks it to.

#include <functional>

namespace remplacer::window {

// Calls `end` on the user-interface thread when the process is asked to end by
// SIGTERM, SIGHUP or SIGINT (the desktop session closing, the terminal going
// away, Ctrl+C), instead of dying on the spot in the middle of a command.
// Call once, after the application object exists.
void EndOnSignals(std::function<void()> end);

}  // namespace remplacer::window

#pragma once
// The Qt program from start to end.

namespace remplacer::window {

// The program once its application object exists: Qt's own texts in French,
// the icon, the window, ending on the session's signals; runs until the window
// is closed and returns the exit status.
int RunProgram();

}  // namespace remplacer::window

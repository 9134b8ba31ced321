#pragma once
// Opening the display, told in French when there is none.

#include <QApplication>
#include <memory>

namespace remplacer::window {

// The status the program ends with when it finds no display to open its window
// on (the manual page gives it).
constexpr int kNoDisplayStatus = 1;

// The application object, on the display the environment names. Where Qt can
// open none (no DISPLAY nor WAYLAND_DISPLAY, as over ssh or in cron), it would
// end the program with an English message and abort(): this says in French that
// no display was found and that remplacer-cli works without one, and exits with
// kNoDisplayStatus. `argc` must outlive the object, as QApplication asks.
std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv);

}  // namespace remplacer::window

#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace remplacer::window {

// The message as the failure box shows it: a full stop is added when the last
// character's code is above that of '.', so a message that already ends in '.',
// ' ', ')' or '"' (or any other character up to '.') gets none.
QString WithFullStop(const QString& message);

// The failure box: stop icon, one OK, the application title as caption.
void ShowFailure(QWidget* owner, const QString& message);

// Runs one user command. A failure it raises ends it and is shown in the failure
// box here, so that no exception ever travels through Qt's event loop.
void RunGuarded(QWidget* owner, const std::function<void()>& command);

}  // namespace remplacer::window

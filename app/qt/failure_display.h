#pragma once
// The box that shows a failure.

#include <QString>

class QWidget;

namespace remplacer::window {

// The failure box: stop icon, one OK, the application title as caption, `text`
// as it stands.
void ShowFailure(QWidget* owner, const QString& text);

}  // namespace remplacer::window

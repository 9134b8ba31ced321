#pragma once

#include <QString>

class QWidget;

namespace remplacer::window {

enum class MessageIcon { kNone, kStop };

// A modal box with the application title as caption, an optional icon, the text
// wrapped at half the screen's width and one "OK" button that Enter and Escape
// both press. It is centred on the screen, whatever `owner` is; `owner` only
// keeps the box above the window that asked for it. Returns once it is closed.
void ShowMessageDialog(QWidget* owner, const QString& text, MessageIcon icon = MessageIcon::kNone);

}  // namespace remplacer::window

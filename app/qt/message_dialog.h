#pragma once
// The program's message boxes, in Qt.

#include <QString>

class QWidget;

namespace remplacer::window {

enum class MessageIcon { kNone, kStop };

// A modal box with the application title as caption, an optional icon, the text
// wrapped at half the screen's width (a longer piece without a space widens the
// box up to the screen's, then breaks anywhere) and one "OK" button that Enter
// and Escape both press. It offers only to close, is wide enough for its
// caption, and is centred on the screen by its frame, whatever `owner` is;
// `owner` only keeps the box above the window that asked for it. Returns once
// it is closed.
void ShowMessageDialog(QWidget* owner, const QString& text, MessageIcon icon = MessageIcon::kNone);

}  // namespace remplacer::window

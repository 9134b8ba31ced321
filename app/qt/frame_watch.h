#pragma once
// Learning the frame the window manager puts around a window.

#include <QMargins>
#include <QPoint>
#include <functional>

class QWidget;

namespace remplacer::window {

// Calls `known` once, with the frame's widths, as soon as the window system
// tells the frame it put around the shown `window`: some do at once, an X11
// window manager only once it has framed the window, which moves it.
void WhenFrameKnown(QWidget* window, std::function<void(const QMargins& frame)> known);

// The place, in Qt's device-independent pixels, that puts a window's frame at
// `screen_place` in the screen's own pixels, which is how designed places are
// meant. The same under high-DPI scaling, to the nearest pixel Qt can reach.
QPoint ScreenPlace(const QWidget* window, const QPoint& screen_place);

}  // namespace remplacer::window

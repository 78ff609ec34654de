#pragma once

#include <functional>

class QWidget;

// The moment a person first sees a window: Qt has painted it and handed the picture to the
// window system. Work that the first window does not need waits for it, so the window comes
// up sooner; the start-up benchmark times the app to it (TESSALINE_REPORT_FIRST_FRAME).
namespace FirstFrame {

// Runs `then` once, on the window's thread, after the window's first paint, in the order the
// calls were made; nothing runs when the window is destroyed first, or while the window
// system does not show it (another workspace, minimised): a caller that must not wait for
// that arms a timer of its own.
void whenPainted(QWidget* window, std::function<void()> then);

// With TESSALINE_REPORT_FIRST_FRAME set, prints "first frame" to standard output once the
// window has been painted; otherwise does nothing.
void reportWhenRequested(QWidget* window);

} // namespace FirstFrame

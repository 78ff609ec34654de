#pragma once

#include <QEasingCurve>

class QWidget;

// The push with which a view comes in: it starts one width (or, from the top or bottom, one
// height) to the side and slides to its place in `kDurationMs`, on the app clock (a test that
// advances the clock by the duration sees it in place). A view that is hidden or has no size
// yet is not moved. A second push of the same view while one runs starts over from its place.
// It slows down as it arrives unless another curve is given.
namespace PushTransition {

inline constexpr int kDurationMs = 300;

enum class Direction { fromRight, fromLeft, fromTop, fromBottom };

void push(QWidget* view, Direction direction, int durationMs = kDurationMs,
          QEasingCurve::Type easing = QEasingCurve::OutCubic);

// The way out: the view slides from its place one width or height towards `direction`'s side
// and is then deleted (a picture of a screen already gone, say).
void pushOutAndDelete(QWidget* view, Direction direction, int durationMs = kDurationMs);

// Whether a push of the view is under way.
bool isRunning(const QWidget* view);

} // namespace PushTransition

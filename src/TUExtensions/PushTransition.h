#pragma once

class QWidget;

// The push with which a view comes in: it starts one width to the side and slides to its
// place in 0.3 s, on the app clock (a test that advances the clock by kDurationMs sees it in
// place). A view that is hidden or has no size yet is not moved. A second push of the same
// view while one runs starts over from its place.
namespace PushTransition {

inline constexpr int kDurationMs = 300;

enum class Direction { fromRight, fromLeft };

void push(QWidget* view, Direction direction);

// Whether a push of the view is under way.
bool isRunning(const QWidget* view);

} // namespace PushTransition

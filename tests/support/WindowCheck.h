#pragma once

// One check of what a window shows, the way its user sees it: run it after every step of a
// test that drives a window. It fails, naming the step, the screen and the widget, when
// - the content area shows no page, or a page that does not fill it;
// - two pages, or two controls with the same text, are visible at once;
// - a visible label's or button's text does not fit (cut at the side, or wrapped past its
//   height);
// - a visible widget lies outside its parent, or two visible controls overlap;
// - a sheet or message is not fully inside the window.
// It looks at the window's minimum size, the size it has and a large one, and gives the
// window its size back. Sheets keep their size; they must stay inside the window at each.
//
//     WINDOW_CHECK(window, "History sorted by code");
//
// The check reads widgets only: it sends no input and runs no timer, so it changes nothing
// the test looks at afterwards. It needs nothing but Qt Widgets. Content areas are the main
// window's central widget, each stacked layout and each widget with the property
// "contentArea" set to true, which shows its one page as its one visible child.

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace WindowCheck {

// The large size the check uses besides the window's minimum and present size.
inline constexpr QSize kLargeSize{1680, 1050};

// What is wrong with `window` as it is now, one line per fault, each starting with `step`.
QStringList faultsNow(QWidget* window, const QString& step);

// The same at the window's minimum size, its present size and kLargeSize; the window gets
// its size back.
QStringList faults(QWidget* window, const QString& step);

// The visible controls of `window` and its sheets that take the keyboard focus but have no
// accessible name (what a screen reader says of them), each named as a fault is.
QStringList unnamedControls(QWidget* window, const QString& step);

// The controls that Tab visits in `window`, in order, from the first focusable one round to
// it again (at most one round).
QList<QWidget*> tabChain(QWidget* window);

// Records a test failure listing the faults at `file`:`line`; false when there were any.
bool verify(QWidget* window, const QString& step, const char* file, int line);
// The same for unnamedControls.
bool verifyNamed(QWidget* window, const QString& step, const char* file, int line);

} // namespace WindowCheck

// Checks that every control of `window` has an accessible name; ends the test function if not.
#define CONTROLS_NAMED_CHECK(window, step)                                          \
    do {                                                                             \
        if (!WindowCheck::verifyNamed((window), QString(step), __FILE__, __LINE__)) \
            return;                                                                  \
    } while (false)

// Checks `window` after the step named `step` and ends the test function on a fault.
#define WINDOW_CHECK(window, step)                                                   \
    do {                                                                             \
        if (!WindowCheck::verify((window), QString(step), __FILE__, __LINE__))      \
            return;                                                                  \
    } while (false)

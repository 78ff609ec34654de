#pragma once

#include <QList>
#include <QMainWindow>

#include <functional>

class QKeyEvent;

// The application's one window. Key presses that no control handles reach the window and
// are dropped, so a stray key never triggers anything and never beeps; only Enter presses
// the focused button, or else the page's default button.
//
// Its close button (and Alt+F4, where no window manager takes the key) follows one policy:
// refused while a sheet is open over the window, which the user answers first; refused while an
// upgrade holds the application (closing would end a programmer-tool run half way), and the
// user is told why and until when; otherwise a screen that asks before closing gets
// "CloseTheApp" and asks; with no such screen the window simply closes.
class KeyCaptureWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KeyCaptureWindow(QWidget* parent = nullptr);

    // Replaces the window's content; the previous content is deleted once control returns
    // to the event loop, so a screen may replace itself.
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return centralWidget(); }

    // A window-modal dialog is open over this window.
    bool isSheetOpen() const;

    // Listeners for the key presses the window swallows: empty when the window is made;
    // nothing adds to it or calls it yet.
    QList<std::function<void(const QKeyEvent&)>> keyEventListeners;

    enum class CloseDecision { refuse, refuseForTheUpgrade, askFirst, close };
    static CloseDecision closeDecision(bool sheetOpen, bool upgradeHoldsIt, bool someoneAsksFirst);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

#pragma once

#include <QMainWindow>

// The one main window. Key presses that reach the window itself are swallowed, so a
// stray key never triggers anything behind the focused control.
class KeyCaptureWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KeyCaptureWindow(QWidget* parent = nullptr);

    // Replaces the window's content; the previous content is deleted.
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return centralWidget(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#include "TUControllers/WindowShell/KeyCaptureWindow.h"

#include <QKeyEvent>

KeyCaptureWindow::KeyCaptureWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Tessaline Upgrade"));
    resize(1100, 720);
    setMinimumSize(900, 600);
}

void KeyCaptureWindow::setContentViewController(QWidget* content)
{
    setCentralWidget(content);
}

void KeyCaptureWindow::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

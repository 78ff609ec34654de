// The yardstick for the app's start-up: a bare Qt window, shown until its first paint has
// reached the window system (the same probe the app answers to), then gone.
#include "TUAppdelegate/FirstFrame.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 720);
    FirstFrame::whenPainted(&window, [] {
        std::puts("first frame");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return QApplication::exec();
}

// The yardstick for the app's start-up: a bare Qt window, shown until its first paint has
// reached the window system (the same probe the app answers to), then gone. With --text it
// shows two lines of text, as any window that says something must: the cost of the font
// set-up and the first layout, which the bare window never pays.
#include "TUAppdelegate/FirstFrame.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 720);
    if (QCoreApplication::arguments().contains(QStringLiteral("--text"))) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("Sign in to Tessaline Upgrade"), &window));
        column->addWidget(new QLabel(QStringLiteral("Getting ready. You can sign in in a moment."), &window));
    }
    FirstFrame::whenPainted(&window, [] {
        std::puts("first frame");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return QApplication::exec();
}

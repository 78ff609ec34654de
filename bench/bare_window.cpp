// The yardstick for the app's start-up: a bare Qt window, shown and painted once, then gone.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 720);
    window.show();
    QTimer::singleShot(0, &app, [&] {
        (void)window.grab();
        std::puts("shown");
        std::fflush(stdout);
        app.quit();
    });
    return QApplication::exec();
}

#include "TUAppdelegate/AppDelegate.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Bundle.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline Upgrade"));
    QApplication::setDesktopFileName(QStringLiteral("com.tessaline.upgrade"));

    const QString missing = AppDelegate::missingRequiredConfiguration(Bundle::main());
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "tessaline-upgrade: cannot start: %s\n", qPrintable(missing));
        return 2;
    }

    AppDelegate delegate;
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    KeyCaptureWindow window;
    auto* login = new TessalineLoginViewController;
    window.setContentViewController(login);
    window.show();
    login->viewDidLoad();

    return QApplication::exec();
}

#include "TUAppdelegate/AppDelegate.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/ShellPalette.h"
#include "platform/Bundle.h"
#include "platform/Storyboard.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline Upgrade"));
    QApplication::setDesktopFileName(QStringLiteral("com.tessaline.upgrade"));
    QApplication::setFont(ShellPalette::applicationFont());

    const QString missing = AppDelegate::missingRequiredConfiguration(Bundle::main());
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "tessaline-upgrade: cannot start: %s\n", qPrintable(missing));
        return 2;
    }

    AppDelegate delegate;
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    // The storyboard's one window, with the login window as its first content.
    const std::unique_ptr<KeyCaptureWindow> window(Storyboard::instantiateInitialController());
    window->show();
    if (auto* login = qobject_cast<TessalineLoginViewController*>(window->contentViewController()))
        login->viewDidLoad();

    return QApplication::exec();
}

#include "TUAppdelegate/AppDelegate.h"
#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUExtensions/ShellPalette.h"
#include "TUProtocolClasses/ScreenStartUpProtocol.h"
#include "platform/Bundle.h"
#include "platform/TestDriver.h"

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

    TestDriver::startFromEnvironment();
    AppDelegate::prepareProcess();
    AppDelegate delegate;
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    // The storyboard's one window, with the login window as its first content.
    const std::unique_ptr<KeyCaptureWindow> window(SceneRegistry::instantiateInitialController());
    window->show();
    if (auto* content = dynamic_cast<ScreenStartUpProtocol*>(window->contentViewController()))
        content->viewDidLoad();

    return QApplication::exec();
}

#include "TUAppdelegate/AppDelegate.h"
#include "TUExtensions/ShellPalette.h"
#include "platform/Bundle.h"
#include "platform/FontconfigWarmUp.h"
#include "platform/ProcessRunner.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/TestDriver.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    FontconfigWarmUp fonts;
    QApplication app(argc, argv);
    fonts.finish();
    QApplication::setApplicationName(QStringLiteral("Tessaline Upgrade"));
    QApplication::setDesktopFileName(QStringLiteral("com.tessaline.upgrade"));
    QApplication::setFont(ShellPalette::applicationFont());

    const QString missing = AppDelegate::missingRequiredConfiguration(Bundle::main());
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "tessaline-upgrade: cannot start: %s\n", qPrintable(missing));
        return 2;
    }

    // One instance owns the transmitter's port and the settings; a second start hands over to
    // it and ends. The outcomes that end this process are queued: they may come before the
    // event loop runs, and only a running loop can be left. Made before the delegate, the
    // instance goes after it: its lock and socket stay until the window, and with it the
    // transmitter's port, has gone.
    SingleInstance instance(QLatin1String(Bundle::kIdentifier));
    AppDelegate delegate;
    // From here on a TERM, INT or HUP ends the app as its window's close would, never where it
    // stands; delivered once the event loop runs.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &delegate,
                     [&delegate](int signal) { delegate.terminationRequested(TerminationSignals::name(signal)); });
    QObject::connect(&instance, &SingleInstance::claimed, &delegate, [&delegate] {
        TestDriver::startFromEnvironment();
        AppDelegate::prepareProcess();
        QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
        delegate.applicationDidFinishLaunching();
        delegate.showInitialWindow();
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(
        &instance, &SingleInstance::handedOver, &app,
        [] {
            std::printf("tessaline-upgrade: already running; its window was brought to the front\n");
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    QObject::connect(
        &instance, &SingleInstance::failed, &app,
        [](const QString& reason) {
            std::fprintf(stderr, "tessaline-upgrade: cannot start: %s\n", qPrintable(reason));
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);
    instance.start();
    const int status = QApplication::exec();
    // The processes the app started end now, each with its process group, and are reaped (a
    // hand-over is left running): with the application object they would end only after the
    // instance has let go, and a next start could take over the cradle while they still run.
    qDeleteAll(app.findChildren<ProcessRunner*>(Qt::FindDirectChildrenOnly));
    return status;
}

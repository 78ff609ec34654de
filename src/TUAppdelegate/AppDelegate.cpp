#include "TUAppdelegate/AppDelegate.h"

#include "TUAppdelegate/FirstFrame.h"
#include "TUAppdelegate/Globals.h"
#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/UpgradeAttempt.h"
#include "TUModels/StructTuaMessage.h"
#include "TUProtocolClasses/ScreenStartUpProtocol.h"
#include "platform/AppTimer.h"
#include "platform/Bundle.h"
#include "platform/LogSink.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr std::chrono::milliseconds kUnshownWindowWait{1000};
// How often a quit that waits for the upgrade looks whether it has ended.
constexpr std::chrono::milliseconds kUpgradeEndLook{1000};

// For the daily log and for whoever sent the signal from a terminal.
void tellTermination(const QString& line)
{
    Logger::log(line);
    std::fprintf(stderr, "tessaline-upgrade: %s\n", qPrintable(line));
    std::fflush(stderr);
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::prepareProcess()
{
    LogSink::install(&Logger::log);
    SceneRegistry::registerScenes();
}

void AppDelegate::applicationDidFinishLaunching()
{
    const Bundle& bundle = Bundle::main();
    g_currentAppVersion = bundle.object(QStringLiteral("CFBundleShortVersionString")).toString();
    // Before any catalogue reply can arrive, so that it answers for every code the catalogue lacks.
    TuaMessage.append(tuaMessageFallbackEntry(bundle.configurationValue(QStringLiteral("HELPEMAILADDR")).value_or(QString()),
                                              bundle.configurationValue(QStringLiteral("HELPPHONENUMBER")).value_or(QString())));
}

void AppDelegate::applicationWillTerminate()
{
}

void AppDelegate::terminationRequested(const QString& signalName)
{
    // Before the window there is nothing to end but this process.
    if (!m_window) {
        QCoreApplication::exit(0);
        return;
    }
    if (m_upgradeEndWatch) {
        tellTermination(QStringLiteral("%1 received: the app still quits once the upgrade has ended").arg(signalName));
        return;
    }
    if (TessalineAlerts::upgradeHoldsTheApplication(m_window.get())) {
        // Before the run has sent the transmitter anything that changes it (the download, the
        // register reads, the wait for the programmer), ending costs the user a new start
        // only, and waiting could begin a write that the session's end then cuts off: the
        // attempt stops here, and nothing of it goes on once the app has quit. What it has
        // recorded stays on disk for the next start to send.
        if (!ProgrammerTool::isWriting() && UpgradeAttempt::stopBeforeTheTransmitter()) {
            tellTermination(QStringLiteral("%1 received during an upgrade, before anything reached the transmitter: "
                                           "the upgrade is stopped and the app quits")
                                .arg(signalName));
            QCoreApplication::exit(0);
            return;
        }
        // From the unlock on, ending would leave the transmitter unlocked, in DFU mode, half
        // written or written and unread: the one thing worse than waiting. What bounds the
        // wait is the run's own: its time limit before the write and again from the write's
        // end, and the write's, which ends a tool silent far longer than any honest write and
        // any write after a day. A write that goes on printing runs to its end, however long
        // the session that sent the signal gives it.
        tellTermination(QStringLiteral("%1 received during an upgrade: the app will quit once the upgrade has ended")
                            .arg(signalName));
        quitOnceTheUpgradeHasEnded();
        return;
    }
    tellTermination(QStringLiteral("%1 received: the app quits").arg(signalName));
    // As the close confirmation's "Yes": once the event loop has returned, main ends the
    // processes the app started with their process groups and reaps them (the self-update's
    // hand-over is left to the desktop), the window goes and closes the transmitter's port, and
    // only then are the instance's socket and lock removed.
    QCoreApplication::exit(0);
}

void AppDelegate::quitOnceTheUpgradeHasEnded()
{
    m_upgradeEndWatch = new AppTimer(this);
    m_upgradeEndWatch->setInterval(kUpgradeEndLook);
    connect(m_upgradeEndWatch, &AppTimer::timeout, this, [this] {
        if (m_window && TessalineAlerts::upgradeHoldsTheApplication(m_window.get()))
            return;
        m_upgradeEndWatch->stop();
        tellTermination(QStringLiteral("The upgrade has ended: the app quits, as it was asked to"));
        QCoreApplication::exit(0);
    });
    m_upgradeEndWatch->start();
}

void AppDelegate::showInitialWindow()
{
    // The storyboard's one window, with the login window as its first content.
    m_window.reset(SceneRegistry::instantiateInitialController());
    FirstFrame::reportWhenRequested(m_window.get());
    // The first screen's start (the cloud's first requests, the log upload, its folders and
    // settings) waits until the window is painted: a person sees the window that much sooner.
    // So does the window's icon, drawn from its SVG at four sizes and sent to the window system
    // as it is set. A window the window system does not show (another workspace, minimised)
    // gets both anyway.
    auto* content = dynamic_cast<ScreenStartUpProtocol*>(m_window->contentViewController());
    const QPointer<QWidget> screen = m_window->contentViewController();
    auto afterFirstFrame = [window = m_window.get(), screen, content, done = std::make_shared<bool>(false)] {
        if (*done)
            return;
        *done = true;
        window->setWindowIcon(ShellPalette::image(QStringLiteral("tessaline_mark")));
        if (screen && content)
            content->viewDidLoad();
    };
    // Both belong to the window: neither runs once it is gone.
    FirstFrame::whenPainted(m_window.get(), afterFirstFrame);
    AppTimer::singleShot(kUnshownWindowWait, m_window.get(), afterFirstFrame);
    m_window->show();
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (!m_window)
        return;
    Logger::log(QStringLiteral("a later start of the app brought its window to the front"));
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QString AppDelegate::missingRequiredConfiguration(const Bundle& bundle)
{
    if (!bundle.hasInfoDictionary())
        return QStringLiteral("the bundle's Info.plist could not be read (%1)").arg(bundle.loadError());
    QStringList missing;
    for (const char* key : {"CFBundleShortVersionString", "TX_LOG_OUTPUT_MSG_LINE_COUNT"}) {
        const QVariant value = bundle.object(QString::fromLatin1(key));
        if (value.typeId() != QMetaType::QString)
            missing << QString::fromLatin1(key);
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Info.plist in %1 lacks the required key(s) %2")
        .arg(bundle.folder(), missing.join(QStringLiteral(", ")));
}

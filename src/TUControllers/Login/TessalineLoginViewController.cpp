/*
 * Runs the login window's start-up. The constructor builds the screens and keeps the sign-in form
 * closed. viewDidLoad fixes the folder, reads the configuration, installs the network handler and,
 * when online, asks the cloud for two programmer-tool version values. waitForConfiguration then
 * polls every second until both globals are filled, which leads to the programmer-tool check, or
 * until 30 seconds pass and cloudNotResponding takes over. A step that finds the network down is
 * recorded in m_awaitingNetwork and taken again by networkCameBack, which the static
 * networkPathChanged calls on the live window when the path returns.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/BundleExtension.h"
#include "TUExtensions/SheetQueue.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include "TUExtensions/TessalineAlerts.h"
#include "platform/AppTimer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QMessageBox>

#include <utility>

TessalineLoginViewController::TessalineLoginViewController(QWidget* parent, Screens screens)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginViewController"));
    // With Screens::firstFrame, the remaining screens wait for viewDidLoad. The form starts closed
    // with a waiting text.
    buildScreens();
    if (screens == Screens::all)
        buildLaterScreens();
    closeSignIn(tr("Getting ready. You can sign in in a moment."));
}

void TessalineLoginViewController::viewDidLoad()
{
    // Every step below may show or change any screen.
    buildLaterScreens();
    // The folder must be known before the first log line.
    getDirectoryUrl();
    getCpuType();
    TU_TRACE("viewDidLoad()");
    takeOverFromEarlierController();
    getDirectoryUrl();
    readConfigurationValues();
    CallApiGetTuaMessageFromCloud();
    // A function-local static is initialised once per process, so later login windows reuse the
    // first connection instead of adding another. The handler is static and reaches the current
    // window through live().
    static const QMetaObject::Connection monitor =
        connect(&NetworkReachability::shared(), &NetworkReachability::reachabilityChanged, &networkPathChanged);
    Q_UNUSED(monitor);
    // The current path is reported by hand, so g_internet is set before the check below reads it.
    networkPathChanged(NetworkReachability::shared().isReachable());

    createFolderInsideApplicationSupportIfNotExist();
    // The build date is written only when the settings hold none.
    if (getAppUserDefault(QStringLiteral("builddate")).isEmpty())
        setAppUserDefault(QStringLiteral("builddate"), getBuildDate());
    updateAppVersionFromBundle();
    g_upgradeStartTime = 0;
    moveUI();

    // When offline at this point, the start-up ends with the quit alert: the language, log upload
    // and configuration requests are never made.
    if (!g_internet) {
        showInternetConnectionErrorAndQuit();
        return;
    }
    BundleExtension::setLanguage(QStringLiteral("en"));
    GlobalManager::shared().uploadLogFile();
    callPublicApiPelAppCong(QStringLiteral("MacStmVersion"), QString());
    callPublicApiPelAppCong(QStringLiteral("MacValidStmVersions"), QString());
    // The two values requested above are awaited by polling, not by a reply callback.
    waitForConfiguration();
    // A run that refused the window's close is over once a login window starts: the window
    // may be closed again.
    TessalineAlerts::setWindowCloseButtonEnabled(this, true);
}

void TessalineLoginViewController::waitForConfiguration()
{
    // The start time is reset on every call, so a retry gets a full 30 seconds. The timer is
    // created once and reused.
    m_configurationWaitStartedMs = Clock::monotonicMilliseconds();
    if (!m_configurationWait) {
        m_configurationWait = new AppTimer(this);
        m_configurationWait->setInterval(kConfigurationPollInterval);
        connect(m_configurationWait, &AppTimer::timeout, this, &TessalineLoginViewController::configurationPolled);
    }
    m_configurationWait->start();
}

void TessalineLoginViewController::configurationPolled()
{
    // Both values are checked before the time bound, so values that arrive by the last poll still
    // win. Example: if the wait started at 5000 ms, the poll at 35000 ms gives 30000, which meets
    // the bound; it gives up if either value is still empty.
    if (!g_MacStmVersionFromCloud.isEmpty() && !g_MacValidStmVersionsFromCloud.isEmpty()) {
        m_configurationWait->stop();
        installCubeIfNotInstalled();
        return;
    }
    if (Clock::monotonicMilliseconds() - m_configurationWaitStartedMs >= kConfigurationWaitBound.count()) {
        m_configurationWait->stop();
        Logger::log(QStringLiteral("viewDidLoad(): the cloud named no programmer tool versions within 30 seconds"));
        cloudNotResponding();
    }
}

void TessalineLoginViewController::retryStartUp()
{
    TU_TRACE("retryStartUp()");
    // Back on the sign-in form, the same two requests are sent and a fresh 30-second wait begins.
    displayMainView(viewSignIn);
    callPublicApiPelAppCong(QStringLiteral("MacStmVersion"), QString());
    callPublicApiPelAppCong(QStringLiteral("MacValidStmVersions"), QString());
    waitForConfiguration();
}

void TessalineLoginViewController::viewDidLoadAfterSTMInstallation()
{
    TU_TRACE("viewDidLoadAfterSTMInstallation()");
    StandardOutput::printLine(QStringLiteral("hey ") + BundleExtension::localizedString(QStringLiteral("transmitter_connected")));
    currentQuizQuestionIndex = 0;
    MainQueue::async(this, [this] {
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
        viewJavaDownload->hide();
        viewStmDownload->hide();
        viewNewVersionDownload->hide();
    });
    preloadApiCalls();
}

void TessalineLoginViewController::preloadApiCalls()
{
    TU_TRACE("preloadApiCalls()");
    statusTextField->hide();
    // When offline, the preload is recorded to be taken again by networkCameBack, and
    // g_preloadedApiCalls stays as it was.
    if (!g_internet) {
        waitForNetwork(StepAwaitingNetwork::preload);
        return;
    }
    // An unset ENV is passed as an empty string.
    callApiGetForgotPasswordLink(ENV.value_or(QString()));
    getTxIdAndFirmWareVersionFromUsbTx();
    callApiGetEulaPathAndVersion(ENV.value_or(QString()));
    g_preloadedApiCalls = true;
}

void TessalineLoginViewController::waitForNetwork(StepAwaitingNetwork step)
{
    // The step is taken again when the network comes back; until then the form says why it
    // is not open.
    m_awaitingNetwork = step;
    // A later call overwrites the step recorded by an earlier one.
    statusTextField->setText(tr("No internet connection."));
    statusTextField->show();
    closeSignIn(tr("No internet connection. You can sign in once the connection is back."));
    showAlertNoInternet(true);
}

void TessalineLoginViewController::networkCameBack()
{
    // std::exchange clears the step before it is taken, so a second notice of the same return does
    // nothing.
    const StepAwaitingNetwork step = std::exchange(m_awaitingNetwork, StepAwaitingNetwork::none);
    if (step == StepAwaitingNetwork::none)
        return;
    TU_TRACE("networkCameBack()");
    statusTextField->hide();
    closeSignIn(tr("Getting ready. You can sign in in a moment."));
    // toolCheck restarts the programmer-tool check; any other step reruns preloadApiCalls, which
    // records itself again if the network has dropped once more.
    if (step == StepAwaitingNetwork::toolCheck)
        installCubeIfNotInstalled();
    else
        preloadApiCalls();
}

void TessalineLoginViewController::showInternetConnectionErrorAndQuit()
{
    // One such alert at a time: a flapping connection does not stack them.
    static QPointer<QMessageBox> shown;
    if (shown)
        return;
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Tessaline Upgrade"), tr("Internet Connection Error."),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("internetConnectionError"));
    box->addButton(tr("Exit"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // However the box closes, the application ends with status 0. The handler is bound to qApp, so
    // it runs even when this window is gone.
    connect(box, &QMessageBox::finished, qApp, [] { QApplication::exit(0); });
    shown = box;
    SheetQueue::open(box);
}

void TessalineLoginViewController::networkPathChanged(bool reachable)
{
    StandardOutput::printLine(reachable ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    g_internet = reachable;
    if (reachable) {
        // A returning path replays the pending audits and resumes the live window's waiting step,
        // if there is one.
        GlobalManager::shared().replayPendingAudits();
        if (live())
            live()->networkCameBack();
        return;
    }
    // A programmer tool installation cannot go on without the network. An upgrade is never
    // ended by an alert that can only quit: its own steps report the loss.
    if (g_installingDrivers && !g_upgradeInProgress && live())
        live()->showInternetConnectionErrorAndQuit();
}

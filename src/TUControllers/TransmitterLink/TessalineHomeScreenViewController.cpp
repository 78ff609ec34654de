#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/MessageBoxText.h"
#include "TUExtensions/SheetQueue.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterPorts.h"
#include "platform/AppTimer.h"
#include "platform/MainQueue.h"
#include "platform/NetworkReachability.h"
#include "platform/Storyboard.h"
#include "platform/Crc16.h"
#include "platform/SerialPortMonitor.h"
#include "platform/TransmitterPort.h"

#include <QLabel>
#include <QCoreApplication>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {
QPointer<TessalineHomeScreenViewController> s_active;
constexpr int kTransitionMs = 500;
} // namespace

TessalineHomeScreenViewController::TessalineHomeScreenViewController(QWidget* parent)
    : ShellHomeScreen(parent)
    , serialPortManager(SerialPortMonitor::shared())
{
    labelVersion = new QLabel(this);
    labelVersion->hide();
    // The link's cloud calls: the reading's (each chain's own context) and the run's (this
    // screen's); the user's record, read after a values push, keeps no reading waiting.
    m_cloudWaits = new CloudWaitMeter(this);
    m_cloudWaits->watch(this);
    m_readingCalls = new QObject(this);
    m_cloudWaits->watch(m_readingCalls);
    m_recordCalls = new QObject(this);
    m_readingRetry = new ReadingRetry([this] { return m_cloudWaits->waited(); }, this);
    connect(m_readingRetry, &ReadingRetry::retryDue, this, &TessalineHomeScreenViewController::retryReading);
    connect(m_readingRetry, &ReadingRetry::tryOverdue, this,
            [this] { readingFailed(QStringLiteral("the try did not end in time"), causeOfStall()); });
    // The screen is complete once constructed: the start-up runs from the event loop, after
    // whoever made it has put it in the window.
    QMetaObject::invokeMethod(this, [this] { viewDidLoad(); }, Qt::QueuedConnection);
}

TessalineHomeScreenViewController::~TessalineHomeScreenViewController()
{
    tearDown();
}

TessalineHomeScreenViewController* TessalineHomeScreenViewController::active()
{
    return s_active.data();
}

void TessalineHomeScreenViewController::viewDidLoad()
{
    TU_TRACE("viewDidLoad()");
    // A home screen left over from an earlier sign-in must not keep a timer, a port or
    // observers next to this one.
    if (s_active && s_active != this)
        s_active->tearDown();
    s_active = this;
    showTransition();
    registerObservers();
    connect(splitViewController(), &TessalineSplitViewController::detailScreenWillChange, this,
            &TessalineHomeScreenViewController::detailScreenChanging, Qt::UniqueConnection);
    scheduleTimer();
    // The process's one watch of the port list; it keeps running past sign-out, as the ports
    // it reports are news for whichever screen follows.
    serialPortManager.start();
    getTxIdAndFirmWareVersionFromUsbTx();
    // The installed programmer tool's version, for the upgrade check; it waits its turn
    // behind any programmer run and holds nothing up.
    Helper::getStmCubeVersion(this, {});
}

void TessalineHomeScreenViewController::showTransition()
{
    // Only a screen inside a window moves; the window's layout has placed it by now.
    if (window() == this)
        return;
    PushTransition::push(this, PushTransition::Direction::fromRight, kTransitionMs);
}

void TessalineHomeScreenViewController::registerObservers()
{
    if (m_observing)
        return;
    m_observing = true;
    Notifications::observe(this, Notifications::SerialPortsWereConnected,
                           [this](const Notification& note) { serialPortConnected(note); });
    Notifications::observe(this, Notifications::SerialPortsWereDisconnected,
                           [this](const Notification& note) { serialPortDisconnected(note); });
    // The run that disables "Log out" and the sidebar refuses the window's close button too,
    // until the same notification gives them back.
    Notifications::observe(this, Notifications::EnableDisableMenuButtons, [this](const Notification& note) {
        if (note.object.typeId() == QMetaType::Bool)
            TessalineAlerts::setWindowCloseButtonEnabled(this, note.object.toBool());
    });
    registerUpgradeObservers();
    m_reachabilityWatch = connect(&NetworkReachability::shared(), &NetworkReachability::reachabilityChanged, this,
                                  [this](bool reachable) {
                                      if (reachable)
                                          networkCameBack();
                                  });
}

void TessalineHomeScreenViewController::networkCameBack()
{
    // A transmitter that arrived while the network was away was not read, or its reading broke
    // off with the cloud: the sidebar would wait on it until it is plugged in again.
    if (m_transmitterRead || TransmitterPorts::present().isEmpty())
        return;
    if (runOwnsThePort()) {
        Logger::log(QStringLiteral("The network is back; the upgrade run reads the transmitter itself"));
        return;
    }
    Logger::log(QStringLiteral("The network is back: the transmitter is read again"));
    m_readingRetry->reset();
    getTransmitterInfo();
}

void TessalineHomeScreenViewController::scheduleTimer()
{
    TU_TRACE("scheduleTimer()");
    if (!m_timer) {
        m_timer = new AppTimer(this);
        m_timer->setInterval(std::chrono::seconds(1));
        connect(m_timer, &AppTimer::timeout, this, &TessalineHomeScreenViewController::fireTimer);
    }
    m_cloudWaitedAtTickMs = m_cloudWaits->waited().count();
    m_timer->start();
}

void TessalineHomeScreenViewController::invalidateTimer()
{
    if (m_timer)
        m_timer->stop();
}

bool TessalineHomeScreenViewController::timerIsRunning() const
{
    return m_timer && m_timer->isActive();
}

void TessalineHomeScreenViewController::tearDown()
{
    invalidateTimer();
    if (m_observing) {
        NotificationCenter::defaultCenter().removeObserver(this, Notifications::SerialPortsWereConnected);
        NotificationCenter::defaultCenter().removeObserver(this, Notifications::SerialPortsWereDisconnected);
        removeUpgradeObservers();
        disconnect(m_reachabilityWatch);
        m_observing = false;
    }
    releasePort();
    m_readingRetry->reset();
    // The signed-in period is over: nothing gathered is read any more.
    byteArray = QList<int>();
    if (s_active == this)
        s_active = nullptr;
}

void TessalineHomeScreenViewController::removeChildViewController()
{
    tearDown();
    showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
    ShellHomeScreen::removeChildViewController();
}

QByteArray TessalineHomeScreenViewController::transmitterInfoFrame()
{
    return makeFixedFrame(QByteArrayView("\x01\x00\x01", 3));
}

QByteArray TessalineHomeScreenViewController::dfuEntryFrame()
{
    return makeFixedFrame(QByteArrayView("\x01\x00\x3a", 3));
}

void TessalineHomeScreenViewController::showAlert(const QString& header, const QString& body, bool quit)
{
    TU_TRACE("showAlert(header:body:quit:)");
    MainQueue::async(this, [this, header, body, quit] {
        auto* alert = new QMessageBox(QMessageBox::Warning, QString(), header, QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("homeScreenAlert"));
        MessageBoxText::setPlain(alert, header, body);
        alert->addButton(quit ? tr("Exit") : tr("ok"), QMessageBox::AcceptRole);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        if (quit)
            connect(alert, &QMessageBox::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        SheetQueue::open(alert);
    });
}

void TessalineHomeScreenViewController::tryAgain()
{
    TU_TRACE("tryAgain()");
    Notifications::post(Notifications::startProgressNotification);
    // The failed upgrade's alert belongs to the progress screen, which closes it itself: this
    // screen has none of its own to close.
}

void TessalineHomeScreenViewController::cancelUpgrade()
{
    TU_TRACE("cancelUpgrade()");
    StandardOutput::printLine(QStringLiteral("cancel upgrade"));
    auto* fresh = qobject_cast<TessalineHomeScreenViewController*>(
        Storyboard::instantiate(QStringLiteral("TessalineHomeScreenViewController"), this));
    if (!fresh)
        return;
    // A layout of its own pins the fresh screen to every edge of this one, over what it shows.
    auto* cover = new QWidget(this);
    cover->setObjectName(QStringLiteral("cancelledUpgradeCover"));
    auto* pin = new QVBoxLayout(cover);
    pin->setContentsMargins(0, 0, 0, 0);
    pin->addWidget(fresh);
    cover->setGeometry(rect());
    cover->show();
    cover->raise();
    m_cover = cover;
}

void TessalineHomeScreenViewController::resizeEvent(QResizeEvent* event)
{
    ShellHomeScreen::resizeEvent(event);
    if (m_cover)
        m_cover->setGeometry(rect());
}

/*
 * Tests how TessalineWelcomeScreen picks which of its four panels is on show and when it enters or
 * leaves its transmitter-connecting state in response to notifications and shared globals. It also
 * covers the offer headings it writes, the styling of its buttons, the slide of each panel change
 * on the app clock, and how it takes control back from a child screen through
 * removeChildViewController. init() resets every global the screen reads, so each row starts from
 * the same world. Notifications go through NotificationCenter's default center, and the screen's
 * state is compared right after each post returns. Tests that switch the clock to manual time
 * switch it back to real time before they end.
 */
#include "UpgradeCheckFixture.h"
#include "ScreenshotSupport.h"

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesDocument.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/Notifications.h"
#include "TUProtocolClasses/EmbeddedChildScreen.h"
#include "platform/Battery.h"
#include "platform/Clock.h"
#include "platform/SerialPortList.h"
#include "platform/Storyboard.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace UpgradeCheckFixture;
using Panel = TessalineWelcomeScreen::Panel;

// The page's panels, its connecting state and the hand-back of an embedded child.

namespace {

// Counts as connecting only when the spinner and the connecting button are both not hidden and the
// check button is hidden; any other mix reads as not connecting. isHidden tests the widget's own
// flag rather than on-screen visibility, so this also works on a screen that was never shown.
bool connecting(const TessalineWelcomeScreen& screen)
{
    return !screen.circularProgressTransmitterConnecting->isHidden() && !screen.buttonTransmitterConnecting->isHidden()
        && screen.buttonCheckForUpgrades->isHidden();
}

// Lists the panels in the fixed order welcome, noUpgrades, upgrade, quiz. Comparing the result to
// a one-element list therefore fails both when the wrong panel is shown and when two are shown at
// once. The list is empty while a child covers the page.
QList<Panel> shownPanels(const TessalineWelcomeScreen& screen)
{
    QList<Panel> shown;
    for (Panel panel : {Panel::welcome, Panel::noUpgrades, Panel::upgrade, Panel::quiz})
        if (screen.isPanelShown(panel))
            shown << panel;
    return shown;
}

// A child screen that hands control back as the quiz and the progress screen do.
class HandingBackChild : public QWidget, public EmbeddedChildScreen
{
public:
    using QWidget::QWidget;
    // Keeps the delegate the parent hands over, so handBack can check that the screen made itself
    // the delegate.
    void setChildDelegate(ChildViewControllerDelegate* d) override { delegate = d; }
    ChildViewControllerDelegate* delegate = nullptr;
};

// Lets the app clock pass every slide.
void passTheSlides()
{
    // Delivers pending events first, so any slide that is due to begin has started before the
    // clock moves.
    QCoreApplication::processEvents();
    // Advancing by the transition length plus a 100 ms margin puts every running slide past its
    // end; the events delivered afterwards let each slide settle in place.
    Clock::advance(std::chrono::milliseconds(PushTransition::kDurationMs + 100));
    QCoreApplication::processEvents();
}

// The plugging of one serial port, as the port watch posts it.
QVariant portsNamed(const QString& name, std::optional<quint16> vendor, std::optional<quint16> product)
{
    // Builds a one-entry port list whose device path is "/dev/" plus the name, so "ttyACM0" gives
    // "/dev/ttyACM0". The vendor and product ids are what the rows use to tell the transmitter
    // from another device.
    return QVariant::fromValue(SerialPortEntries{SerialPortEntry{name, "/dev/" + name, vendor, product, "key"}});
}

} // namespace

// Registering the list type lets QList<Panel> serve as a QTest data column in handBack_data.
Q_DECLARE_METATYPE(QList<Panel>)

class TestWelcomePanels : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init()
    {
        useCatalogue();
        g_internet = true;
        g_TxIsPhysicallyConnectedToUsb = false;
        g_TxIsActive = false;
        // A value of -1 is what the tests compare against to mean that no connecting wait is being
        // counted; a wait that has just started reads 0.
        g_txConnectingSecondsPassed = -1;
        g_TxRebootStartedManually = false;
        g_isReturningFromUpgrade = false;
        g_upgradeInProgress = false;
        OtwFirmwareInfo.reset();
    }

    // online sets g_internet just before the post. startsConnected starts a wait first and sets
    // its counter to 17. Rows with the same notification differ in the object they post. For
    // example, "other device unplugged" keeps the wait and the 17, while "transmitter unplugged"
    // ends the wait and resets the counter to -1. Offline, neither trigger starts a wait.
    void connectingState_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<bool>("startsConnected");
        QTest::addColumn<bool>("connectingAfter");
        QTest::addColumn<qint64>("secondsAfter");
        QTest::newRow("ports connected, online") << true << Notifications::SerialPortsWereConnected << false << true << qint64(0);
        QTest::newRow("start button, online") << true << Notifications::StartTransmitterConnectingButton << false << true << qint64(0);
        QTest::newRow("ports connected, offline") << false << Notifications::SerialPortsWereConnected << false << false << qint64(-1);
        QTest::newRow("start button, offline") << false << Notifications::StartTransmitterConnectingButton << false << false << qint64(-1);
        QTest::newRow("ports disconnected") << true << Notifications::SerialPortsWereDisconnected << true << false << qint64(-1);
        QTest::newRow("stop button, offline") << false << Notifications::StopTransmitterConnectingButton << true << false << qint64(-1);
        QTest::newRow("transmitter plugged") << true << Notifications::SerialPortsWereConnected << false << true << qint64(0);
        QTest::newRow("other device plugged") << true << Notifications::SerialPortsWereConnected << false << false << qint64(-1);
        QTest::newRow("transmitter unplugged") << true << Notifications::SerialPortsWereDisconnected << true << false << qint64(-1);
        QTest::newRow("other device unplugged") << true << Notifications::SerialPortsWereDisconnected << true << true << qint64(17);
    }
    void connectingState()
    {
        QFETCH(bool, online);
        QFETCH(QString, notification);
        QFETCH(bool, startsConnected);
        QFETCH(bool, connectingAfter);
        QFETCH(qint64, secondsAfter);
        TessalineWelcomeScreen screen;
        if (startsConnected) {
            screen.startTransmitterConnecting();
            QVERIFY(connecting(screen));
            // 17 tells a kept wait apart from a restarted one: a restart would bring the counter
            // back to 0, and an end would bring it to -1.
            g_txConnectingSecondsPassed = 17;
        }
        g_internet = online;
        // Named ports come from the port watch; the others are the link's own restarts.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // Rows whose tag starts with neither prefix post a plain true. The tag alone picks the
        // object, so renaming a row changes what gets posted.
        QVariant object = true;
        if (row.startsWith(QLatin1String("transmitter")))
            object = portsNamed(QStringLiteral("ttyACM0"), 0x0483, 0x5740);
        else if (row.startsWith(QLatin1String("other device")))
            object = portsNamed(QStringLiteral("ttyUSB0"), 0x0403, 0x6001);
        NotificationCenter::defaultCenter().post(notification, object);
        // Both the visible state and the counter must match the row's expectations.
        QCOMPARE(connecting(screen), connectingAfter);
        QCOMPARE(g_txConnectingSecondsPassed, secondsAfter);
    }

    void noWaitOfItsOwnUnderARunOrAChild_data()
    {
        QTest::addColumn<QString>("over");
        QTest::newRow("a run") << "run";
        QTest::newRow("the progress page laid over it") << "progress";
        QTest::newRow("the quiz laid over it") << "quiz";
    }

    // During a run, or under a child laid over it, the page starts no connecting wait of its
    // own: unseen, its end would put a sheet of the page's over theirs.
    void noWaitOfItsOwnUnderARunOrAChild()
    {
        QFETCH(QString, over);
        TessalineWelcomeScreen screen;
        QWidget child;
        // Only the "run" row marks an upgrade as in progress.
        g_upgradeInProgress = over == QLatin1String("run");
        // Assigning a plain widget to the child pointer is enough to make the screen see a child
        // laid over it, without going through Storyboard.
        if (over == QLatin1String("progress"))
            screen.upgradeChildViewController = &child;
        if (over == QLatin1String("quiz"))
            screen.quizChildViewController = &child;
        // With the transmitter present but inactive, showing the screen would otherwise start a
        // wait, as appearanceStartsConnectingOnlyForAnInactivePresentTransmitter shows.
        g_TxIsPhysicallyConnectedToUsb = true;
        screen.show();
        // Both notifications that start a wait in connectingState are posted, and neither may
        // start one here.
        NotificationCenter::defaultCenter().post(Notifications::SerialPortsWereConnected,
                                                 portsNamed(QStringLiteral("ttyACM0"), 0x0483, 0x5740));
        Notifications::postStartTransmitterConnectingButton(true);
        QVERIFY(!connecting(screen));
        QCOMPARE(g_txConnectingSecondsPassed, qint64(-1));
        g_upgradeInProgress = false;
    }

    // While it connects, the page says what the link's reading waits for; a transmitter
    // plugged in again begins another reading, which waits for nothing yet.
    void connectingButtonSaysWhatTheReadingWaitsFor()
    {
        TessalineWelcomeScreen screen;
        screen.show();
        // The button's default text is checked first, so the later check can prove that it returns
        // to it.
        screen.startTransmitterConnecting();
        QCOMPARE(screen.buttonTransmitterConnecting->text(), QStringLiteral("Transmitter Connecting..."));
        // The object posted with TransmitterReadingWaits becomes the button's text, and the page
        // stays in its connecting state.
        NotificationCenter::defaultCenter().post(Notifications::TransmitterReadingWaits,
                                                 QStringLiteral("Waiting for the cloud..."));
        QVERIFY(connecting(screen));
        QCOMPARE(screen.buttonTransmitterConnecting->text(), QStringLiteral("Waiting for the cloud..."));
        // Plugging the transmitter in again puts the default text back while keeping the page
        // connecting.
        NotificationCenter::defaultCenter().post(Notifications::SerialPortsWereConnected,
                                                 portsNamed(QStringLiteral("ttyACM0"), 0x0483, 0x5740));
        QVERIFY(connecting(screen));
        QCOMPARE(screen.buttonTransmitterConnecting->text(), QStringLiteral("Transmitter Connecting..."));
    }

    void appearanceStartsConnectingOnlyForAnInactivePresentTransmitter_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("connectingAfter");
        // Only a transmitter that is present and not yet active makes the page start connecting
        // when it appears.
        QTest::newRow("present, not active") << true << false << true;
        QTest::newRow("present, active") << true << true << false;
        QTest::newRow("absent") << false << false << false;
    }
    void appearanceStartsConnectingOnlyForAnInactivePresentTransmitter()
    {
        QFETCH(bool, present);
        QFETCH(bool, active);
        QFETCH(bool, connectingAfter);
        g_TxIsPhysicallyConnectedToUsb = present;
        g_TxIsActive = active;
        TessalineWelcomeScreen screen;
        screen.show();
        QCOMPARE(connecting(screen), connectingAfter);
        // Appearing never changes the panel: welcome is the only one on show in every row.
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::welcome});
    }

    // A screen shown twice hears each notification once: the check after a DFU restart runs once.
    void stopAfterRestartChecksOnceAndClearsTheFlag()
    {
        // programmerCalls(folder) later lists the argument strings the programmer was called with;
        // the given text is what it reports.
        const QString folder = installProgrammer(m_env.root(), "dfu-devices: 0\n");
        TessalineWelcomeScreen screen;
        // Showing, hiding and showing again checks that the observers are not added a second time,
        // which would run the check twice.
        screen.show();
        screen.hide();
        screen.show();
        g_TxRebootStartedManually = true;
        Notifications::postStopTransmitterConnectingButton(true);
        // The flag is cleared while the post is handled, before any programmer call finishes.
        QVERIFY(!g_TxRebootStartedManually);
        QTRY_COMPARE_WITH_TIMEOUT(programmerCalls(folder).size(), 1, kProcessWaitMs);
        // The test waits for the check to end, so the second post reaches an idle screen with the
        // flag already false.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isChecking(), kProcessWaitMs);
        Notifications::postStopTransmitterConnectingButton(true);
        // The 50 ms wait gives any unexpected second call time to show up before the call list is
        // compared.
        QTest::qWait(50);
        QCOMPARE(programmerCalls(folder), QStringList{"-c port=usb1"});
    }

    void headingsOnceWithAnOffer()
    {
        // A firmware offer that has an upgrade available drives the Upgrade Available headings.
        OtwFirmwareInfo = simOffer();
        g_upgradeFailedPopUpIsOpen = true;
        TessalineWelcomeScreen screen;
        screen.show();
        screen.hide();
        screen.show();
        // Two appearances still yield the three lines only once, and the failed-upgrade pop-up
        // flag is cleared.
        QCOMPARE(screen.documentLines(),
                 (QStringList{"Upgrade Available!", "Review the list of changes to your system below.",
                              "Upgrade to 2.4.1"}));
        QVERIFY(!g_upgradeFailedPopUpIsOpen);

        // With no upgrade available, no lines are written and the pop-up flag is left set.
        OtwFirmwareInfo->isUpgradeAvailable = false;
        g_upgradeFailedPopUpIsOpen = true;
        TessalineWelcomeScreen without;
        without.show();
        QVERIFY(without.documentLines().isEmpty());
        QVERIFY(g_upgradeFailedPopUpIsOpen);
    }

    void panelTransitions()
    {
        TessalineWelcomeScreen screen;
        // An empty reason is shown as empty text, and OK returns to the welcome panel.
        screen.showNoUpgradesView(QString());
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::noUpgrades});
        QCOMPARE(screen.textFieldNoUpgradeAvailableReason->text(), QString());
        screen.buttonOkNoUpgrades->click();
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::welcome});

        screen.showNoUpgradesView(QStringLiteral("<b>reason</b>"));
        // The reason is set as plain text, so markup in it is shown literally instead of being
        // rendered.
        QCOMPARE(screen.textFieldNoUpgradeAvailableReason->textFormat(), Qt::PlainText);
        screen.buttonOkNoUpgrades->click();

        // Back from the upgrade panel leaves the box unticked.
        screen.welcomeView->hide();
        screen.upgradeView->show();
        screen.buttonConfirmReviewChanges->setChecked(true);
        screen.buttonBack->click();
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::welcome});
        // Going back clears the review confirmation, so a later visit has to tick it again.
        QVERIFY(!screen.buttonConfirmReviewChanges->isChecked());

        screen.welcomeView->hide();
        screen.quizView->show();
        screen.buttonQuizBack->click();
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::welcome});
    }

    // The page's buttons are the application's two kinds: the main action filled in blue,
    // the ways back bordered, each with the room and the title of its kind.
    void buttonsOfTheApplicationsKinds()
    {
        TessalineWelcomeScreen screen;
        screen.resize(1000, 680);
        screen.welcomeView->hide();
        screen.upgradeView->show();
        screen.show();
        // Builds a fresh button with the same text, styles it with the given function and polishes
        // both buttons so their style sheets take effect. It then compares size hint, font and
        // text colour, which covers the room and the title of each kind.
        const auto sameAs = [](QPushButton* button, void (*style)(QAbstractButton*)) {
            QPushButton reference(button->text());
            style(&reference);
            reference.ensurePolished();
            button->ensurePolished();
            return button->sizeHint() == reference.sizeHint() && button->font() == reference.font()
                && button->palette().color(QPalette::ButtonText) == reference.palette().color(QPalette::ButtonText);
        };
        // A captureless lambda converts to the plain function pointer that sameAs takes.
        const auto second = [](QAbstractButton* button) { TessalineExtensions::styleSecondButton(button); };
        QVERIFY(sameAs(screen.buttonStartTransmitterUpgrade, &TessalineExtensions::styleMainButton));
        QVERIFY(sameAs(screen.buttonCheckForUpgrades, &TessalineExtensions::styleMainButton));
        QVERIFY(sameAs(screen.buttonStartQuiz, &TessalineExtensions::styleMainButton));
        QVERIFY(sameAs(screen.buttonBack, second));
        QVERIFY(sameAs(screen.buttonQuizBack, second));
        QVERIFY(sameAs(screen.buttonOkNoUpgrades, second));
    }

    // Each panel change slides on the app clock and ends with the panel in its place and the
    // page whole.
    void panelsSlideIntoPlace()
    {
        // On manual time, the positions change only when passTheSlides advances the clock.
        Clock::useManualTime();
        ScreenshotSupport::SignedInWindow window;
        TessalineWelcomeScreen& screen = *window.show(new TessalineWelcomeScreen, 0);
        // Lets the slide of the first appearance finish before the resting place is recorded.
        passTheSlides();
        const QPoint place = screen.welcomeView->pos();
        screen.showNoUpgradesView(QStringLiteral("reason"));
        // The incoming panel starts one page width to the right of the resting place.
        QCOMPARE(screen.noUpgradesView->pos().x(), place.x() + screen.width());
        passTheSlides();
        QCOMPARE(screen.noUpgradesView->pos(), place);
        WINDOW_CHECK(window.window, "no upgrades");
        screen.buttonOkNoUpgrades->click();
        // Going back, the welcome panel comes in from one page width to the left.
        QCOMPARE(screen.welcomeView->pos().x(), place.x() - screen.width());
        passTheSlides();
        QCOMPARE(screen.welcomeView->pos(), place);
        WINDOW_CHECK(window.window, "OK on no upgrades");
        Clock::useRealTime();
    }

    // Started, the child is the page's one page: the release notes beneath it are hidden, so
    // the Upgrade page the child brings after its run is the only one on show.
    void aChildIsThePagesOnePage()
    {
        Clock::useManualTime();
        Battery::setPowerSupplyFolder(QDir::tempPath() + QStringLiteral("/no-power-supply-here"));
        identifiedTransmitter();
        g_internet = true;
        // The progress screen after its OK: an Upgrade page of its own, at its release notes.
        Storyboard::registerScene(QString::fromLatin1(TessalineWelcomeScreen::kUpgradeIdentifier), [](QWidget* parent) {
            auto* child = new HandingBackChild(parent);
            auto* inner = new TessalineWelcomeScreen(child);
            auto* layout = new QVBoxLayout(child);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(inner);
            inner->welcomeView->hide();
            inner->upgradeView->show();
            return child;
        });
        // Started from an offer that the page has judged.
        const std::unique_ptr<CloudSimFixture> cloud = signedInWorld();
        QVERIFY2(cloud->ok(), qPrintable(cloud->error()));
        QVERIFY(fetchOffer(cloud->sim(), cloudsim::UpgradeCase::offer));
        ScreenshotSupport::SignedInWindow window;
        TessalineWelcomeScreen& screen = *window.show(new TessalineWelcomeScreen, 0);
        screen.checkForUpdates();
        QVERIFY(settle());
        passTheSlides();
        // After the check settles and the slide ends, the upgrade panel is the only one shown.
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::upgrade});
        // The review box has to be ticked before the start button starts the upgrade child.
        screen.buttonConfirmReviewChanges->setChecked(true);
        screen.buttonStartTransmitterUpgrade->click();
        passTheSlides();
        QVERIFY(screen.upgradeChildViewController);
        WINDOW_CHECK(window.window, "the start, with the child's own Upgrade page");
        // While the child is up, none of the page's own panels is shown.
        QVERIFY(shownPanels(screen).isEmpty());
        screen.removeChildViewController();
        passTheSlides();
        // Handing back returns the page to welcome alone.
        QCOMPARE(shownPanels(screen), QList<Panel>{Panel::welcome});
        WINDOW_CHECK(window.window, "the child handed back");
        Clock::useRealTime();
    }

    void handBack_data()
    {
        QTest::addColumn<bool>("upgradeChild");
        QTest::addColumn<bool>("quizChild");
        QTest::addColumn<bool>("returningBefore");
        QTest::addColumn<QList<Panel>>("panelsAfter");
        QTest::addColumn<QString>("quizButtonAfter");
        // With no child, the hand-back leaves the upgrade panel as it was. A quiz child alone
        // returns to the quiz panel, unless returning from an upgrade, in which case it returns to
        // welcome. Any upgrade child leads to welcome. A quiz that was started relabels its button
        // "Retake Quiz".
        QTest::newRow("no child") << false << false << false << QList<Panel>{Panel::upgrade} << "Start Quiz";
        QTest::newRow("upgrade child") << true << false << false << QList<Panel>{Panel::welcome} << "Start Quiz";
        QTest::newRow("quiz child") << false << true << false << QList<Panel>{Panel::quiz} << "Retake Quiz";
        QTest::newRow("quiz child after an upgrade") << false << true << true << QList<Panel>{Panel::welcome} << "Retake Quiz";
        QTest::newRow("both children") << true << true << false << QList<Panel>{Panel::welcome} << "Retake Quiz";
    }
    void handBack()
    {
        QFETCH(bool, upgradeChild);
        QFETCH(bool, quizChild);
        QFETCH(bool, returningBefore);
        QFETCH(QList<Panel>, panelsAfter);
        QFETCH(QString, quizButtonAfter);
        Storyboard::registerScene(QString::fromLatin1(TessalineWelcomeScreen::kQuizIdentifier),
                                  [](QWidget* parent) { return new HandingBackChild(parent); });
        Storyboard::registerScene(QString::fromLatin1(TessalineWelcomeScreen::kUpgradeIdentifier),
                                  [](QWidget* parent) { return new HandingBackChild(parent); });
        TessalineWelcomeScreen screen;
        screen.welcomeView->hide();
        screen.upgradeView->show();
        // Starting the quiz instantiates the quiz scene registered above, which is why
        // quizChildViewController can be cast to HandingBackChild below.
        if (quizChild)
            screen.buttonStartQuizClicked();
        if (upgradeChild) {
            // What the quiz does after a pass: the upgrade screen follows.
            QWidget* child = Storyboard::instantiate(QString::fromLatin1(TessalineWelcomeScreen::kUpgradeIdentifier), &screen);
            screen.upgradeChildViewController = child;
        }
        g_isReturningFromUpgrade = returningBefore;
        if (quizChild) {
            auto* child = dynamic_cast<HandingBackChild*>(screen.quizChildViewController.data());
            QVERIFY(child);
            // The quiz child must have been given the screen as its delegate so that it can hand
            // control back.
            QCOMPARE(child->delegate, static_cast<ChildViewControllerDelegate*>(&screen));
        }
        screen.removeChildViewController();
        QCOMPARE(shownPanels(screen), panelsAfter);
        QCOMPARE(screen.buttonStartQuiz->text(), quizButtonAfter);
        // The hand-back clears both child pointers in every row.
        QVERIFY(!screen.quizChildViewController);
        QVERIFY(!screen.upgradeChildViewController);
        // Handing back an upgrade child sets the returning flag, and a flag that was already set
        // stays set.
        QCOMPARE(g_isReturningFromUpgrade, returningBefore || upgradeChild);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot of the
// test class.
QTEST_MAIN(TestWelcomePanels)
#include "tst_welcome_panels.moc"

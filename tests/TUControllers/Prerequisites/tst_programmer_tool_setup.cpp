// The programmer tool check at start-up and its installation, against the cloud simulator,
// unzip, the archive's setup program and programmer-sim as the installed tool.
#include "PrerequisitesFixture.h"
#include "WindowCheck.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/Prerequisites/ProgrammerToolSetup.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/LogUpload.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The login window's start-up check, in a window, up to the prompt that asks to install the
// programmer tool, with the download screen behind it (the screen comes a turn of the event
// loop after the question).
TessalineLoginViewController* showInstallPrompt(KeyCaptureWindow& window, PrerequisitesFixture& fx)
{
    auto* login = new TessalineLoginViewController;
    window.setContentViewController(login);
    window.resize(1000, 720);
    window.show();
    login->prerequisiteDialogs = fx.dialogs();
    login->installCubeIfNotInstalled();
    const bool asked = QTest::qWaitFor(
        [&] { return fx.pendingAnswer && login->viewMain->currentWidget() == login->viewStmDownload.data(); }, 20000);
    return asked ? login : nullptr;
}

// How many lines of the app's log hold this text.
qsizetype timesLogged(QStringView text)
{
    return QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())).count(text);
}

// The tool takes one run at a time, in turn, and each run's answer is taken before the next
// starts: once a run asked for now has ended, every run asked for before it has been answered.
bool everyRunAskedBeforeIsAnswered()
{
    bool ended = false;
    QObject context;  // a run that does not end in time answers no one
    ProgrammerTool::run({QStringLiteral("-version")}, 30s, ProcessRequest::Channels::Merged, &context,
                        [&ended](const ProgrammerRun&) { ended = true; });
    return QTest::qWaitFor([&ended] { return ended; }, 30000);
}

// The archive's setup program held before it installs, until the test lets it go on; at the
// latest when this goes, so that a test that fails leaves no setup program waiting for ever.
class HeldSetupProgram
{
public:
    explicit HeldSetupProgram(const PrerequisitesFixture& fx) : m_mayGoOn(fx.env.root() + QStringLiteral("/setup-may-go-on"))
    {
        qputenv("PROGRAMMER_SETUP_HOLD", m_mayGoOn.toUtf8());
    }
    ~HeldSetupProgram()
    {
        qunsetenv("PROGRAMMER_SETUP_HOLD");
        letGo();
    }
    HeldSetupProgram(const HeldSetupProgram&) = delete;
    HeldSetupProgram& operator=(const HeldSetupProgram&) = delete;

    void letGo() const { TestEnvironment::writeAll(m_mayGoOn, ""); }

private:
    QString m_mayGoOn;
};

} // namespace

class ProgrammerToolSetupTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void startUpCheck_data();
    void startUpCheck();
    void nothingHappensOffline();
    void cancelEndsTheApplication();
    void wholeInstallationGoesOnOnce();
    void logPassLeavesTheInstallationInUse();
    void downloadScreenSaysWhatHappens();
    void oldToolAnsweringIsNotTheInstallation_data();
    void oldToolAnsweringIsNotTheInstallation();
    void failuresRunNothingAndLeaveNothing_data();
    void failuresRunNothingAndLeaveNothing();
};

void ProgrammerToolSetupTest::startUpCheck_data()
{
    QTest::addColumn<QString>("installed");  // "" : no tool at all
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("higher");
    QTest::newRow("required version") << "2.14.0" << "2.14.0" << "2.13.0,2.14.0" << false << false;
    QTest::newRow("accepted short form") << "2.14" << "2.14.0" << "2.14.0,2.15.0" << false << false;
    QTest::newRow("newer, not listed") << "3.0.0" << "2.14.0" << "2.14.0,2.15.0" << false << true;
    QTest::newRow("2.100.0 is newer than 2.99.0") << "2.100.0" << "2.99.0" << "2.99.0" << false << true;
    QTest::newRow("4.0 is newer than 2.14.0") << "4.0" << "2.14.0" << "2.14.0" << false << true;
    QTest::newRow("a substring is not accepted") << "2.1" << "2.0.0" << "2.14.0" << false << true;
    QTest::newRow("older, accepted") << "2.13.0" << "2.14.0" << "2.13.0,2.14.0" << true << false;
    QTest::newRow("newer, accepted") << "2.15.0" << "2.14.0" << "2.14.0,2.15.0" << false << false;
    QTest::newRow("older, not accepted") << "2.12.0" << "2.14.0" << "2.13.0,2.14.0" << true << false;
    QTest::newRow("no version answer") << "none" << "2.14.0" << "2.14.0" << true << false;
    QTest::newRow("missing") << "" << "2.14.0" << "2.14.0" << true << false;
}

void ProgrammerToolSetupTest::startUpCheck()
{
    QFETCH(QString, installed);
    QFETCH(QString, required);
    QFETCH(QString, accepted);
    QFETCH(bool, prompt);
    QFETCH(bool, higher);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    if (!installed.isEmpty())
        fx.installTool(installed);
    g_MacStmVersionFromCloud = required;
    g_MacValidStmVersionsFromCloud = accepted;

    ProgrammerToolSetup setup(fx.dialogs());
    QSignalSpy ready(&setup, &ProgrammerToolSetup::prerequisitesReady);
    QSignalSpy downloadScreen(&setup, &ProgrammerToolSetup::downloadScreenRequested);
    setup.installCubeIfNotInstalled();
    QTRY_VERIFY_WITH_TIMEOUT(ready.size() + fx.questions.size() > 0, 20000);
    QCOMPARE(fx.questions.size(), prompt ? 1 : 0);
    QCOMPARE(ready.size(), prompt ? 0 : 1);
    QCOMPARE(downloadScreen.size(), prompt ? 1 : 0);
    QCOMPARE(g_installedStmHasHigherVersion, higher);
    if (prompt)
        QVERIFY(fx.questions.first().startsWith("Tessaline Upgrade | Tessaline Upgrade App requires STM32 Cube Program"));
    QCOMPARE(fx.sim->requestCount(), 0);
}

void ProgrammerToolSetupTest::nothingHappensOffline()
{
    PrerequisitesFixture fx;
    g_internet = false;
    ProgrammerToolSetup setup(fx.dialogs());
    QSignalSpy ready(&setup, &ProgrammerToolSetup::prerequisitesReady);
    setup.installCubeIfNotInstalled();
    // The check would be a run of the tool: offline none was asked for.
    QVERIFY(everyRunAskedBeforeIsAnswered());
    QCOMPARE(ready.size(), 0);
    QVERIFY(fx.questions.isEmpty());
}

void ProgrammerToolSetupTest::cancelEndsTheApplication()
{
    PrerequisitesFixture fx;
    ProgrammerToolSetup setup(fx.dialogs());
    setup.installCubeIfNotInstalled();
    QTRY_VERIFY_WITH_TIMEOUT(fx.pendingAnswer, 20000);
    fx.pendingAnswer(true);
    QCOMPARE(fx.quits, 1);
    QTest::qWait(100);
    QCOMPARE(fx.sim->requestCount(), 0);
    QVERIFY(!g_installingDrivers);
}

// The whole installation, the setup program held until the test lets it install: while it
// runs, the polls find no tool and the start-up waits; its end is answered by the tool it put
// in place, and the start-up goes on once.
void ProgrammerToolSetupTest::wholeInstallationGoesOnOnce()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const HeldSetupProgram setupProgram(fx);
    const QString toolState = fx.env.root() + QStringLiteral("/programmer-state");
    QVERIFY(QDir().mkpath(toolState));
    qputenv("PROGRAMMER_SIM_STATE", toolState.toUtf8());
    ProgrammerToolSetup setup(fx.dialogs());
    QSignalSpy ready(&setup, &ProgrammerToolSetup::prerequisitesReady);
    QSignalSpy failed(&setup, &ProgrammerToolSetup::installationFailed);
    QSignalSpy statuses(&setup, &ProgrammerToolSetup::statusChanged);
    setup.installCubeIfNotInstalled();
    QTRY_VERIFY_WITH_TIMEOUT(fx.pendingAnswer, 20000);
    fx.pendingAnswer(false);
    QVERIFY(g_installingDrivers);

    // The setup program runs, held before it installs: the polls of these seconds find no
    // tool, and the start-up waits.
    const QVariantList settingUp{QStringLiteral("Installing the programmer tool: follow the steps of its setup program…")};
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(settingUp) || !failed.isEmpty(), 30000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    for (int second = 0; second < 3 && ready.isEmpty(); ++second) {
        const qsizetype answers = timesLogged(u"TX_LOG_OUTPUT: ");
        Clock::advance(1000ms);
        QTRY_VERIFY_WITH_TIMEOUT(timesLogged(u"TX_LOG_OUTPUT: ") > answers || !ready.isEmpty(), 20000);
    }
    QCOMPARE(ready.size(), 0);
    QVERIFY(g_installingDrivers);

    // The setup program puts the tool in place and ends; the tool is asked at once.
    setupProgram.letGo();
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 30000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    QCOMPARE(ready.size(), 1);
    QVERIFY(!g_installingDrivers);
    // Once it answers, the tool is started once as its installer leaves it, and then asked
    // nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(timesLogged(u"the programmer tool's first start: ") == 1, 20000);
    QCOMPARE(TestEnvironment::readAll(toolState + QStringLiteral("/calls.txt")),
             QByteArray("start -version\nend -version\nstart -c port=usb1\nend -c port=usb1\n"));
    const qsizetype asked = timesLogged(u"TX_LOG_COMMAND: ");
    Clock::advance(5000ms);
    QCOMPARE(timesLogged(u"TX_LOG_COMMAND: "), asked);
    QCOMPARE(ready.size(), 1);
    QVERIFY(fx.failures.isEmpty());
    QCOMPARE(g_stmDownloadMd5, fx.installers.configuration.value("StmCubeInstallAnywhereMd5"));

    // Unpacked into a folder of its own beside the verified archive.
    const QStringList entries = fx.appFolderEntries();
    QVERIFY2(entries.contains("SetupSTM32CubeProgrammer-lin.zip"), qPrintable(entries.join(", ")));
    QVERIFY2(QFileInfo::exists(QDir(fx.env.appFolder()).filePath(
                 "SetupSTM32CubeProgrammer-lin/STM32CubeProgrammer/SetupSTM32CubeProgrammer-2.14.0.linux")),
             qPrintable(entries.join(", ")));
}

// A log pass while the setup program runs leaves the folder it runs from (the archive was
// unpacked already); once the installation is over, the next pass clears it as any other entry.
void ProgrammerToolSetupTest::logPassLeavesTheInstallationInUse()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const HeldSetupProgram setupProgram(fx);
    const QString toolState = fx.env.root() + QStringLiteral("/programmer-state");
    QVERIFY(QDir().mkpath(toolState));
    qputenv("PROGRAMMER_SIM_STATE", toolState.toUtf8());
    ProgrammerToolSetup setup(fx.dialogs());
    QSignalSpy ready(&setup, &ProgrammerToolSetup::prerequisitesReady);
    QSignalSpy failed(&setup, &ProgrammerToolSetup::installationFailed);
    QStringList statuses;
    connect(&setup, &ProgrammerToolSetup::statusChanged, this, [&](const QString& status) { statuses << status; });
    setup.installCubeIfNotInstalled();
    QTRY_VERIFY_WITH_TIMEOUT(fx.pendingAnswer, 20000);
    fx.pendingAnswer(false);
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.filter(QStringLiteral("follow the steps of its setup program")).isEmpty(), 30000);

    const QString folder = QStringLiteral("SetupSTM32CubeProgrammer-lin");
    const auto logPass = [] {
        bool done = false;
        QObject context;
        GlobalManager::shared().uploadLogFile(&context, [&done] { done = true; });
        return QTest::qWaitFor([&] { return done && !LogUpload::shared().isRunning(); }, 30000);
    };
    QVERIFY(logPass());
    QVERIFY2(fx.appFolderEntries().contains(folder), qPrintable(fx.appFolderEntries().join(", ")));

    // The setup program ends; the tool it put in place is asked at once.
    setupProgram.letGo();
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 30000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    QCOMPARE(ready.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(TestEnvironment::readAll(toolState + QStringLiteral("/calls.txt")).endsWith("end -c port=usb1\n"),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(logPass() && !fx.appFolderEntries().contains(folder), 20000);
}

// The programmer download screen as the window shows it at each step of the installation:
// the download done (a full bar and "0 Second"), then what goes on in the minutes after it.
void ProgrammerToolSetupTest::downloadScreenSaysWhatHappens()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    KeyCaptureWindow window;
    auto* login = showInstallPrompt(window, fx);
    QVERIFY(login);
    QCOMPARE(login->viewMain->currentWidget(), login->viewStmDownload.data());
    auto* setup = login->findChild<ProgrammerToolSetup*>();
    auto* heading = login->viewStmDownload->findChild<QLabel*>(QStringLiteral("lblStmDownloadTitle"));
    QVERIFY(setup && heading);
    // Behind the question the page speaks of no download: none has begun.
    QCOMPARE(heading->text(), QStringLiteral("Tessaline Upgrade needs the programmer tool STM32CubeProgrammer."));
    QVERIFY(heading->isVisible());
    QVERIFY(!login->stmProgressIndicator->isVisible());
    QVERIFY(!login->lblStmDownloadEta->isVisible());
    WINDOW_CHECK(&window, "the install question");
    QStringList shown;
    QStringList faults;
    // After the window's own handler: what the window shows once it has taken the step.
    connect(setup, &ProgrammerToolSetup::statusChanged, this, [&] {
        shown << QStringLiteral("%1 | %2 | %3")
                     .arg(heading->text())
                     .arg(login->stmProgressIndicator->isVisible() ? login->stmProgressIndicator->value() : -1)
                     .arg(login->lblStmDownloadEta->text());
        faults << WindowCheck::faults(&window, heading->text());
        // Each step shows on the download screen. The tool is asked at once when its setup
        // program ends, so its answer may take the start-up on before the test looks again:
        // the screen is judged, and its picture taken, as the step shows.
        if (login->viewMain->currentWidget() != login->viewStmDownload.data())
            faults << QStringLiteral("not on the download screen: ") + heading->text();
        if (const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !dir.isEmpty() && shown.size() == 5)
            faults << (window.grab().save(QDir(dir).filePath("prerequisites-waiting-for-the-tool.png"))
                           ? QStringList()
                           : QStringList{QStringLiteral("the screenshot was not saved")});
    });
    fx.pendingAnswer(false);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() == 5 || !fx.failures.isEmpty(), 30000);
    QCOMPARE(fx.failures, QStringList());
    QCOMPARE(shown, (QStringList{
                        "Downloading the programmer tool… | 0 | ",
                        "Checking the downloaded programmer tool… | 100 | 0 Second",
                        "Unpacking the programmer tool… | 100 | 0 Second",
                        "Installing the programmer tool: follow the steps of its setup program… | 100 | 0 Second",
                        "Waiting for the programmer tool to answer… | 100 | 0 Second",
                    }));
    QCOMPARE(faults, QStringList());
    QCOMPARE(heading->textFormat(), Qt::PlainText);

    // The tool answers: the start-up goes on past the download screen.
    for (int second = 0; second < 5 && login->viewMain->currentWidget() == login->viewStmDownload; ++second) {
        Clock::advance(1000ms);
        QTest::qWait(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(login->viewMain->currentWidget() != login->viewStmDownload, 10000);
}

// The tool it replaces (2.13.0 where 2.14.0 is required) answers the poll all the while the
// setup program is open: that is not the installation done, and the download screen says it
// waits for the setup program. A setup program that ends without installing the required
// version (the user closed it, or it failed quietly) ends the waiting: the screen says which
// version answers, or that none does, and which is needed, and "Retry" runs the setup program
// again; the second time it installs 2.14.0 and the start-up goes on.
void ProgrammerToolSetupTest::oldToolAnsweringIsNotTheInstallation_data()
{
    QTest::addColumn<QString>("before");  // the tool installed before, "" for none
    QTest::addColumn<QString>("said");
    QTest::newRow("older tool answers")
        << "2.13.0"
        << "The setup program has ended, but the programmer tool answers with version 2.13.0; Tessaline Upgrade "
           "needs version 2.14.0 or newer.";
    QTest::newRow("no tool answers")
        << ""
        << "The setup program has ended, but the programmer tool does not answer; Tessaline Upgrade needs version "
           "2.14.0 or newer.";
}

void ProgrammerToolSetupTest::oldToolAnsweringIsNotTheInstallation()
{
    QFETCH(QString, before);
    QFETCH(QString, said);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QByteArray state = (fx.env.root() + QStringLiteral("/programmer-state")).toUtf8();
    if (!before.isEmpty()) {
        fx.installTool(before);
    } else {
        QVERIFY(QDir().mkpath(QString::fromUtf8(state)));
        qputenv("PROGRAMMER_SIM_STATE", state);
    }
    const QString tool = QStringLiteral(PROGRAMMER_SIM_EXE);
    // A setup program that stays open until the test lets run n finish (the file go-n); the
    // first run installs nothing, the second puts the tool in place at 2.14.0. Each run gives
    // up on its own after half a minute.
    const QByteArray script = "#!/bin/sh\nn=$(( $(cat '" + state + "/runs' 2>/dev/null || echo 0) + 1 ))\n"
                              "echo $n > '" + state + "/runs'\ntouch '" + state + "/setup-open-'$n\ni=0\n"
                              "while [ ! -e '" + state + "/go-'$n ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                              "[ $n -lt 2 ] && exit 0\n"
                              "mkdir -p '" + QFileInfo(fx.toolPath).absolutePath().toUtf8() + "'\n"
                              "ln -sf '" + tool.toUtf8() + "' '" + fx.toolPath.toUtf8() + "'\n"
                              "printf 'version: 2.14.0\\n' > '" + state + "/state'\n";
    const QByteArray archive =
        cloudsim::storedZip({{QStringLiteral("STM32CubeProgrammer/SetupSTM32CubeProgrammer-2.14.0.linux"), script, true}});
    fx.serve({{"StmCubeInstallAnywhereMd5",
               QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Md5).toHex())}},
             {{"/files/SetupSTM32CubeProgrammer-lin.zip", archive}});
    KeyCaptureWindow window;
    auto* login = showInstallPrompt(window, fx);
    QVERIFY(login);
    fx.pendingAnswer(false);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(state + "/setup-open-1") || !fx.failures.isEmpty(), 30000);
    QCOMPARE(fx.failures, QStringList());
    auto* heading = login->viewStmDownload->findChild<QLabel*>(QStringLiteral("lblStmDownloadTitle"));
    const QString waitingForTheInstaller =
        QStringLiteral("Installing the programmer tool: follow the steps of its setup program…");
    for (int second = 0; second < 3; ++second) {
        const qsizetype before = timesLogged(u"TX_LOG_OUTPUT: ");
        Clock::advance(1000ms);
        QTRY_VERIFY_WITH_TIMEOUT(timesLogged(u"TX_LOG_OUTPUT: ") > before, 10000);
        QCOMPARE(login->viewMain->currentWidget(), login->viewStmDownload.data());
        QCOMPARE(heading->text(), waitingForTheInstaller);
        QVERIFY(g_installingDrivers);
    }
    WINDOW_CHECK(&window, "the old tool answers while its installer is open");

    // The setup program ends, the tool as it was: the screen says so and the polling ends.
    TestEnvironment::writeAll(QString::fromUtf8(state + "/go-1"), "");
    QTRY_COMPARE_WITH_TIMEOUT(heading->text(), said, 30000);
    QCOMPARE(fx.failures, QStringList{said + QStringLiteral(" Retry runs the setup program again.")});
    QCOMPARE(fx.retryOffered, QList<bool>{true});
    QVERIFY(!g_installingDrivers);
    QCOMPARE(login->viewMain->currentWidget(), login->viewStmDownload.data());
    // Polls would be asked for as the clock passes their seconds, each logged as it is asked.
    const qsizetype askedWhenSaid = timesLogged(u"TX_LOG_COMMAND: ");
    Clock::advance(5000ms);
    QCOMPARE(timesLogged(u"TX_LOG_COMMAND: "), askedWhenSaid);
    WINDOW_CHECK(&window, "the setup program ended without the required version");
    if (const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(window.grab().save(QDir(dir).filePath(QStringLiteral("prerequisites-setup-ended-%1.png")
                                                          .arg(before.isEmpty() ? u"no-tool"_qs : u"old-tool"_qs))));

    // "Retry": the setup program runs again, from the archive already unpacked.
    fx.pendingFailureAnswer(true);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(state + "/setup-open-2"), 30000);
    QCOMPARE(heading->text(), waitingForTheInstaller);
    QVERIFY(g_installingDrivers);
    QCOMPARE(fx.sim->requestCount("/files/SetupSTM32CubeProgrammer-lin.zip"), 1);
    // Its end is enough: the tool is asked at once, no second has to pass.
    TestEnvironment::writeAll(QString::fromUtf8(state + "/go-2"), "");
    QTRY_VERIFY_WITH_TIMEOUT(!g_installingDrivers, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(login->viewMain->currentWidget() != login->viewStmDownload, 10000);
    QCOMPARE(g_currentlyInstalledStmCubeVersion, QStringLiteral("2.14.0"));
    QCOMPARE(fx.failures.size(), 1);
    QCOMPARE(fx.quits, 0);
}

void ProgrammerToolSetupTest::failuresRunNothingAndLeaveNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("retry");
    QTest::newRow("digest mismatch") << "digest" << "MD5 Checksum doesn't match for STM Cube Download." << false;
    QTest::newRow("archive 404") << "404" << "The programmer software could not be downloaded" << true;
    QTest::newRow("archive 500") << "500" << "The programmer software could not be downloaded" << true;
    QTest::newRow("address is plain http") << "http" << "The programmer software could not be downloaded" << false;
    QTest::newRow("not a zip") << "notzip" << "The programmer software could not be unpacked (unzip:" << false;
    QTest::newRow("no setup program") << "nosetup" << "The programmer software has no setup program." << false;
    QTest::newRow("configuration missing") << "noconfig" << "The programmer software could not be downloaded" << true;
}

void ProgrammerToolSetupTest::failuresRunNothingAndLeaveNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, alert);
    QFETCH(bool, retry);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QByteArray archivePath = "/files/SetupSTM32CubeProgrammer-lin.zip";
    QByteArray served;
    if (fault == QLatin1String("digest"))
        fx.serve({{"StmCubeInstallAnywhereMd5", "0123456789abcdef0123456789abcdef"}});
    if (fault == QLatin1String("404") || fault == QLatin1String("500"))
        fx.sim->setControl("GET", archivePath, {.status = fault.toInt(), .body = "<html>error</html>"});
    if (fault == QLatin1String("http"))
        fx.serve({{"STMCubeInstallAnywhereUrl", "http://files.tessaline.example/SetupSTM32CubeProgrammer-lin.zip"}});
    if (fault == QLatin1String("notzip"))
        served = "this is not a zip archive";
    if (fault == QLatin1String("nosetup"))
        served = cloudsim::storedZip({{"other/install.sh", "#!/bin/sh\ntouch ran\n", true}});
    if (!served.isEmpty())
        fx.serve({{"StmCubeInstallAnywhereMd5",
                   QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Md5).toHex().toUpper())}},
                 {{archivePath, served}});
    if (fault == QLatin1String("noconfig"))
        fx.sim->setControl("GET", "/api/public/GetTUAAppConfig", {.status = 404});

    ProgrammerToolSetup setup(fx.dialogs());
    QSignalSpy ready(&setup, &ProgrammerToolSetup::prerequisitesReady);
    setup.installCubeIfNotInstalled();
    QTRY_VERIFY_WITH_TIMEOUT(fx.pendingAnswer, 20000);
    fx.pendingAnswer(false);
    QTRY_COMPARE_WITH_TIMEOUT(fx.failures.size(), 1, 30000);
    QVERIFY2(fx.failures.first().startsWith(alert), qPrintable(fx.failures.first()));
    QCOMPARE(fx.retryOffered.first(), retry);
    QVERIFY(!g_installingDrivers);
    // The start-up goes on only on the tool's answer: no setup program has started that could
    // put it in place, and it is asked nothing more (each run is logged as it is asked).
    const qsizetype asked = timesLogged(u"TX_LOG_COMMAND: ");
    Clock::advance(3000ms);
    QCOMPARE(timesLogged(u"TX_LOG_COMMAND: "), asked);
    QCOMPARE(timesLogged(u"starting the programmer setup program"), 0);
    QCOMPARE(ready.size(), 0);
    QVERIFY(!QFileInfo::exists(fx.toolPath));
    // No unverified archive, no half-unpacked folder, no partial download is left behind.
    const QStringList entries = fx.appFolderEntries();
    if (!served.isEmpty())
        QCOMPARE(entries, QStringList{"SetupSTM32CubeProgrammer-lin.zip"});
    else
        QVERIFY2(entries.isEmpty(), qPrintable(entries.join(", ")));

    fx.pendingFailureAnswer(false);
    QCOMPARE(fx.quits, 1);
}

QTEST_MAIN(ProgrammerToolSetupTest)
#include "tst_programmer_tool_setup.moc"

// The failure table's reading rows (docs/failure-table.md): the transmitter in its cradle as the
// home screen takes the window, read through its identity chain; its values pushed to the user's
// cloud record when that holds another version; the record read again after the push. Each
// stage's calls failed each way, and what the window says: the sidebar's words, the sheets, and
// what "Check for Upgrades" answers for a transmitter that was not read.

#include "../TUControllers/TransmitterLink/LinkFixture.h"
#include "../TUControllers/WindowShell/ShellFixture.h"
#include "FailureTable.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace FailureTable;
using namespace std::chrono_literals;

namespace {

const QString kIdentityChain = QStringLiteral("reading: identity chain");
const QString kValuesPush = QStringLiteral("reading: values push");
const QString kUserRecord = QStringLiteral("reading: user record");

// The identity chain's requests: the relay holds only the app's own bytes, the others post the
// transmitter's reply bytes for the cloud to read.
const Route kRelay{"GET", "/api/GetCmdBytesByAddress"};
const QList<Route> kTransmitterBytePosts{{"POST", "/api/values", false, true},
                                         {"POST", "/api/GetVersionNumber", false, true},
                                         {"POST", "/api/GetVersionExtNumber", false, true}};
const Route kPush{"POST", "/api/care/PutTransmitterValues", true};
const Route kRecord{"GET", "/api/OTW/GetUserFirmwareInformation", true};

// The routes of a stage that a failure made by the cloud's answer falls on.
QList<Route> routesOf(const QString& stage, const QString& failure)
{
    if (stage == kValuesPush)
        return {kPush};
    if (stage == kUserRecord)
        return {kRecord};
    if (failure == QLatin1String("4xx"))
        return {kRelay};
    if (failure == QLatin1String("4xx to the transmitter's bytes"))
        return kTransmitterBytePosts;
    // The stage's first call is the one that hangs.
    if (failure == QLatin1String("one hung call"))
        return {kTransmitterBytePosts.first()};
    return kTransmitterBytePosts + QList<Route>{kRelay};
}

} // namespace

class TestFailureTableReading : public QObject
{
    Q_OBJECT
    Page m_page;

private slots:
    void initTestCase()
    {
        m_page = readPage();
        SceneRegistry::registerScenes();
    }

    void cleanup()
    {
        restoreNetwork();
        Clock::useRealTime();
    }

    void cells_data() { addCellRows(m_page, QStringLiteral("reading")); }

    void cells()
    {
        QFETCH(Cell, cell);
        // This family drives the reading's three stages: another one on the page needs a test
        // of its own.
        QVERIFY2(QStringList({kIdentityChain, kValuesPush, kUserRecord}).contains(cell.stage),
                 qPrintable(QStringLiteral("no test drives %1").arg(cell.stage)));
        TestEnvironment env;
        LinkFixture::Link link;
        QVERIFY2(link.ok(), qPrintable(link.error()));
        // The transmitter's API is a host of its own: a simulator of its own plays it, so that a
        // stage of the cloud's other host fails while the identity chain is read as ever.
        CloudSimFixture api;
        QVERIFY2(api.ok(), qPrintable(api.error()));
        hostCgmUploadApiUrl = api->baseUrl();
        markCatalogue(link.cloud());
        // Where each simulator listens, to listen there again once a closed port is mended.
        const QHash<cloudsim::CloudSim*, quint16> ports{{&api.sim(), api->port()}, {&link.cloud(), link.cloud().port()}};
        // The user's record as sign-in read it. For the push's stages the transmitter runs a
        // version the record does not hold (it was upgraded elsewhere).
        StructUserFirmwareInfo record = CloudClientFixture::simUser();
        record.firmwareID = QStringLiteral("12");
        UserFirmwareInfo = record;
        g_deviceIDFromCloud = QStringLiteral("4711");
        if (cell.stage != kIdentityChain)
            link.tx().registers().firmware = txproto::Version{2, 4, 1};
        g_fullVersionApp = QStringLiteral("3.2.0");

        const QString& failure = cell.failure;
        // The sign-in's token, to give back once the failure is gone.
        const OptString token = g_accessToken;
        const bool chainStage = cell.stage == kIdentityChain;
        cloudsim::CloudSim& failing = chainStage ? api.sim() : link.cloud();
        // Without a network the other host cannot be reached either: its port closes too, once
        // the answer it may be sending has gone out.
        bool otherHostGoes = false;
        const auto offline = [&] {
            goOffline(failing);
            otherHostGoes = true;
        };
        // What makes the failure once the stage is about to make its first call; none for a
        // failure made by the cloud's answers, which the stage's routes are told from the start.
        std::function<void()> makeFailure;
        std::unique_ptr<SlowCloud> slow;
        const bool byAnswers = answerWith(cell, failing, routesOf(cell.stage, failure));
        if (failure == QLatin1String("no network"))
            makeFailure = offline;
        else if (failure == QLatin1String("refused"))
            makeFailure = [&] { refuseConnections(failing); };
        else if (failure == QLatin1String("never sent: no address"))
            makeFailure = [chainStage] { (chainStage ? hostCgmUploadApiUrl : hostApiUrl).reset(); };
        else if (failure == QLatin1String("never sent: no sign-in"))
            makeFailure = [] { g_accessToken.reset(); };
        else if (failure == QLatin1String("slow cloud"))
            slow = std::make_unique<SlowCloud>(failing);
        else if (!byAnswers)
            QFAIL(qPrintable(QStringLiteral("the reading cannot make \"%1\"").arg(failure)));

        // The push follows the chain's last answer at once: the failure is made as that answer
        // goes out. The record is read a few seconds after the push's answer: the failure is made
        // once that answer is in.
        QObject hook;
        bool pushAnswered = false;
        if (makeFailure && cell.stage == kValuesPush) {
            connect(&api.sim(), &cloudsim::CloudSim::requestReceived, &hook,
                    [&](const QByteArray&, const QByteArray& path) {
                        if (path == kTransmitterBytePosts.last().path && makeFailure)
                            std::exchange(makeFailure, nullptr)();
                    });
        }
        if (cell.stage == kUserRecord) {
            connect(&link.cloud(), &cloudsim::CloudSim::requestReceived, &hook,
                    [&](const QByteArray&, const QByteArray& path) { pushAnswered |= path == kPush.path; });
        }
        // Each step of the clock: what waits for the calls under way to end.
        const auto step = [&] {
            const bool quiet = HttpSession::shared().inFlight() == 0;
            if (makeFailure && pushAnswered && quiet)
                std::exchange(makeFailure, nullptr)();
            if (otherHostGoes && quiet) {
                otherHostGoes = false;
                refuseConnections(chainStage ? link.cloud() : api.sim());
            }
        };

        Watch watch(m_page);
        watch.failureOn(failing, routesOf(cell.stage, failure));
        g_TxIsPhysicallyConnectedToUsb = true;  // in its cradle from the start
        g_TxIsActive = false;
        KeyCaptureWindow window;
        TessalineHomeScreenViewController* screen = LinkFixture::showHomeScreen(window);
        QVERIFY(screen);
        // The network goes, or the cloud's port closes, before the chain's first call.
        if (chainStage && makeFailure)
            std::exchange(makeFailure, nullptr)();
        TessalineSplitViewController* split = screen->splitViewController();
        const QLabel* serial = split->listViewController()->labelConnectedTransmitter;
        // The Upgrade page of the moment: a values push rebuilds it.
        const auto page = [split] { return qobject_cast<TessalineWelcomeScreen*>(split->detailViewController()); };
        QVERIFY(page());

        const auto read = [&] { return g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis; };
        const auto waitEnded = [&] { return g_txConnectingSecondsPassed == -1; };
        if (chainStage) {
            // The reading ends read through, or with the Upgrade page's connecting wait.
            runUntil([&] {
                step();
                return read() || waitEnded();
            }, 20min, &failing, &watch, slow.get());
            // What "Check for Upgrades" answers for a transmitter that was not read: the user
            // closes what the wait said, and asks. It answers with the cell's message too.
            if (!read()) {
                QVERIFY(page() && page()->buttonCheckForUpgrades->isVisible());
                ShellFixture::dismissSheets(&window);
                page()->buttonCheckForUpgrades->click();
                const auto answered = [&] {
                    for (const TessalineCustomAlertView* sheet : ShellFixture::openSheets(&window))
                        if (sheet->labelAlertText->text().contains(QLatin1Char('[') + cell.message + QLatin1Char(']')))
                            return true;
                    return false;
                };
                QVERIFY2(runUntil(answered, 3s, &failing, &watch, slow.get()), qPrintable(watch.verdict(cell, false)));
            }
        } else {
            QVERIFY2(runUntil([&] {
                step();
                return read();
            }, 3min, &api.sim(), &watch), qPrintable(watch.verdict(cell, false)));
            // Past the Upgrade page's connecting wait, whatever the stage left it showing.
            runUntil([&] {
                step();
                return false;
            }, 100s, &failing, &watch, slow.get());
        }
        // The failure was made: the stage's first call met it, or what makes it has run.
        if (controlFor(cell))
            QVERIFY(failing.requestCount(routesOf(cell.stage, failure).first().path) > 0);
        QVERIFY(!makeFailure);
        const bool reached = read() && serial->text() == QLatin1String("SN 4711") && page()
            && !page()->buttonTransmitterConnecting->isVisible();
        const QString why = watch.verdict(cell, reached);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));

        // What a cell where nothing is said adds of itself: the stage's call is made again the
        // next time the transmitter is read, once the failure is gone.
        if (!chainStage && cell.message == QStringLiteral("—") && cell.nextStep.contains(QLatin1Char(';'))) {
            restoreNetwork();
            g_accessToken = token;
            for (cloudsim::CloudSim* sim : {&api.sim(), &link.cloud()}) {
                sim->clearControls();
                if (!sim->isListening())
                    QVERIFY(sim->listen(QHostAddress(QHostAddress::LocalHost), ports.value(sim)));
            }
            hostApiUrl = link.cloud().baseUrl();
            const Route& route = cell.stage == kValuesPush ? kPush : kRecord;
            const int before = link.cloud().requestCount(route.path);
            link.tx().unplug();
            QVERIFY(runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 5s, &api.sim()));
            QVERIFY(link.tx().plugIn());
            QVERIFY2(runUntil([&] { return link.cloud().requestCount(route.path) > before; }, 60s, &api.sim()),
                     qPrintable(route.path + QByteArrayLiteral(" was not asked for again")));
        }
        screen->tearDown();
        g_fullVersionApp.reset();
    }
};

QTEST_MAIN(TestFailureTableReading)
#include "tst_failure_table_reading.moc"

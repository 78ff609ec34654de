#include "LinkFixture.h"

#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUHelpers/Notifications.h"

#include <QLabel>

using namespace LinkFixture;

// What keeps the transmitter link sound when the line or the order of events is not: a
// transmitter that sends without end, a port another program holds, a reading overtaken by a
// new question, and versions the transmitter has not loaded yet. Against the simulated
// transmitter on a pseudo-terminal and the simulated cloud, on the app's manual clock.

namespace {

QList<TessalineCustomAlertView*> sheetsOf(const QWidget* screen)
{
    return screen->findChildren<TessalineCustomAlertView*>();
}

} // namespace

class TestLinkFences : public LinkTest
{
    Q_OBJECT

private slots:
    void init()
    {
        const QString problem = startLink();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void cleanup() { m_link.reset(); }

    // A transmitter that sends without end while a reply is awaited: the buffer holds no more
    // than its bound, one log line tells of the overflow, what was gathered is never read as
    // the reply, and the sign-out lets the buffer's memory go.
    void endlessStreamIsBounded()
    {
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)runUntil([] { return false; }, 2s);
        const int identities = m_link->cloud().requestCount("/api/values");
        m_link->tx().setFlood(true);
        screen->getTransmitterInfo();  // a new question, whose answer drowns in the stream
        QVERIFY(QTest::qWaitFor([&] { return m_link->tx().floodedBytes() > 1 << 20; }, 60000));
        QCOMPARE(screen->byteArray.size(), TransmitterPort::kMostReplyBytes);

        m_link->tx().setFlood(false);
        QVERIFY(runUntil([&] { return g_cmdName.isEmpty(); }, 10s));
        QVERIFY(screen->byteArray.isEmpty());
        (void)CloudClientFixture::settle();
        QCOMPARE(m_link->cloud().requestCount("/api/values"), identities);
        const QByteArray log = logs();
        QCOMPARE(log.count("what comes beyond them is dropped"), 1);
        QCOMPARE(log.count("overflowed the reply buffer"), 1);

        screen->receiveSerialBytes(QByteArray(100, '\x55'));
        screen->removeChildViewController();
        QCOMPARE(screen->byteArray.capacity(), 0);
    }

    // The transmitter's port is held by another program: the user is told which one and what
    // to do, once, and the screens stop waiting for the transmitter at once. Let go and plugged
    // in again, it is identified.
    void portHeldByAnotherProgram()
    {
        PortProbe holder;
        QVERIFY2(holder.open(m_link->tx().linkPath()), qPrintable(holder.errorText()));
        Counter failed(Notifications::TransmitterConnectionFailed);
        auto screen = Link::signIn();
        QCOMPARE(sheetsOf(screen.get()).size(), 1);
        const QString text = sheetsOf(screen.get()).first()->labelAlertText->text();
        QVERIFY2(text.contains(QStringLiteral("is in use by another program")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(pid %1)").arg(QCoreApplication::applicationPid())), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("70-tessaline-transmitter.rules")), qPrintable(text));
        QCOMPARE(failed.count(), 1);
        screen->getTransmitterInfo();  // asked again before it is plugged in again: no second sheet
        QCOMPARE(sheetsOf(screen.get()).size(), 1);

        holder.close();
        m_link->tx().unplug();
        Clock::advance(1s);
        QVERIFY(m_link->tx().plugIn());
        Clock::advance(1s);
        QVERIFY(Link::identified());
        QCOMPARE(sheetsOf(screen.get()).size(), 1);
    }

    void portOpenAdvice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("saysNot");
        using Kind = TransmitterPort::OpenFailure::Kind;
        const QString rule = QStringLiteral("70-tessaline-transmitter.rules");
        QTest::newRow("not allowed, dialout") << int(Kind::NoPermission) << "dialout" << ""
                                               << QStringList{"not allowed", "/dev/ttyACM0", rule, "usermod -aG dialout"}
                                               << QStringList{};
        QTest::newRow("not allowed, root's") << int(Kind::NoPermission) << "root" << ""
                                              << QStringList{"not allowed", rule} << QStringList{"usermod"};
        QTest::newRow("held, holder known") << int(Kind::Busy) << "" << "minicom (pid 4242)"
                                             << QStringList{"in use by another program (minicom (pid 4242))", rule}
                                             << QStringList{};
        QTest::newRow("held, holder unknown") << int(Kind::Busy) << "" << ""
                                               << QStringList{"in use by another program", "ModemManager", rule}
                                               << QStringList{};
        QTest::newRow("other") << int(Kind::Other) << "" << "" << QStringList{"cannot be opened: it broke", "/dev/ttyACM0"}
                               << QStringList{rule};
    }

    // What the user reads about a port that cannot be opened: why, and what mends it.
    void portOpenAdvice()
    {
        QFETCH(int, kind);
        QFETCH(QString, group);
        QFETCH(QString, holder);
        QFETCH(QStringList, says);
        QFETCH(QStringList, saysNot);
        TransmitterPort::OpenFailure failure;
        failure.kind = TransmitterPort::OpenFailure::Kind(kind);
        failure.device = QStringLiteral("/dev/ttyACM0");
        failure.group = group;
        failure.holder = holder;
        failure.detail = QStringLiteral("it broke");
        const QString advice = TessalineHomeScreenViewController::portOpenAdvice(failure);
        for (const QString& part : says)
            QVERIFY2(advice.contains(part), qPrintable(advice));
        for (const QString& part : saysNot)
            QVERIFY2(!advice.contains(part), qPrintable(advice));

        // A port that has gone is the unplug's business: nothing to tell.
        failure.kind = TransmitterPort::OpenFailure::Kind::Missing;
        QVERIFY(TessalineHomeScreenViewController::portOpenAdvice(failure).isEmpty());
    }

    // The transmitter is asked again while the version read of the reading before waits for
    // its frame from the cloud: that frame arrives for a reading that is over. It is neither
    // awaited nor sent, so the new reading's replies go to their own steps and the transmitter
    // is identified with its own version, well within the version read's watchdog.
    void overtakenReadingAnswersNothing()
    {
        auto screen = Link::signIn();
        bool asked = false;
        QObject hook;
        connect(&m_link->cloud(), &cloudsim::CloudSim::requestReceived, &hook,
                [&](const QByteArray&, const QByteArray& path) {
                    if (path == "/api/GetCmdBytesByAddress" && !std::exchange(asked, true))
                        screen->getTransmitterInfo();
                });
        QVERIFY(Link::identified(20s));
        QVERIFY(asked);
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.3.9"));
        QCOMPARE(m_link->cloud().requestCount("/api/values"), 2);
        // The overtaken reading's calls went with it: the frame's answer was dropped unread.
        QVERIFY(logs().contains("GetCmdByteByAddressAndSendToTx: reply dropped, the screen that asked has gone"));
    }

    // Versions the transmitter has not loaded yet ("\u0" in the full version) count as an
    // unplug and a plug-in: the identity read so far is forgotten (a run whose write is not
    // confirmed fails), and the transmitter is asked again, three times in a row at most.
    // After a confirmed write they end only that reading (tst_upgrade_run).
    void versionsNotLoadedActAsAnUnplug_data()
    {
        QTest::addColumn<bool>("upgrading");
        QTest::newRow("no upgrade") << false;
        QTest::newRow("upgrade before its write") << true;
    }

    void versionsNotLoadedActAsAnUnplug()
    {
        QFETCH(bool, upgrading);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)runUntil([] { return false; }, 2s);
        Counter unplugs(QStringLiteral("SerialPortConnectedDisconnected"));
        Counter runFailures(QStringLiteral("firmwareUpgradeFailed"));
        Counter notIdentified(Notifications::TransmitterConnectionFailed);
        QCOMPARE(m_link->tx().registers().set(QStringLiteral("versions-loaded"), QStringLiteral("off")), QString());
        g_upgradeInProgress = upgrading;
        g_disconnectedInDfuMode = false;
        screen->getTransmitterInfo();  // asked again, as after a flashing

        QVERIFY(runUntil([&] { return unplugs.count() == 1; }, 15s));
        QVERIFY(g_deviceIDFromTx.value_or(QString()).isEmpty());
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);
        QCOMPARE(runFailures.count(), upgrading ? 1 : 0);

        QVERIFY(runUntil([&] { return notIdentified.count() == 1; }, 60s));
        QCOMPARE(unplugs.count(), TessalineHomeScreenViewController::kIdentityRestartsAllowed);
        g_upgradeInProgress = false;
    }
};

QTEST_MAIN(TestLinkFences)
#include "tst_link_fences.moc"

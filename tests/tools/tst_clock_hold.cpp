#include "ClockHold.h"
#include "CloudSimFixture.h"
#include "TestEnvironment.h"
#include "TxProtocol.h"
#include "TxSimFixture.h"

#include "platform/HttpSession.h"

#include <QSignalSpy>
#include <QtTest>

using cloudsim::Control;

Q_DECLARE_METATYPE(cloudsim::Control)

namespace {

const QByteArray kPath = "/answer";
const QByteArray kBody(4000, 'x');


bool never()
{
    return false;
}

} // namespace

// The tests' manual clock moves on only once no simulator has an answer on its way; an answer
// kept back on purpose keeps nothing waiting.
class TestClockHold : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // An answer the cloud is making or sending holds the clock until the app has it whole; one
    // it keeps back (held, silent, stalled mid-body) does not, or a test of a hung cloud would
    // never see the app's own time-outs.
    void aCloudAnswerOnItsWay_data()
    {
        QTest::addColumn<Control>("control");
        QTest::addColumn<bool>("kept");
        QTest::newRow("at once") << Control{} << false;
        QTest::newRow("after a pause") << Control{.delayMs = 300} << false;
        QTest::newRow("on a slow line") << Control{.bytesPerSecond = 8000} << false;
        QTest::newRow("dropped after a pause") << Control{.delayMs = 300, .drop = true} << false;
        QTest::newRow("held") << Control{.held = true} << true;
        QTest::newRow("silent") << Control{.silent = true} << true;
        QTest::newRow("stalled mid-body") << Control{.stallAfter = 1000} << true;
    }

    void aCloudAnswerOnItsWay()
    {
        QFETCH(Control, control);
        QFETCH(bool, kept);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->addRoute("GET", kPath, cloudsim::Response{200, "text/plain", {}, kBody});
        sim->setControl("GET", kPath, control);
        HttpRequest request;
        request.url = sim->url(QString::fromLatin1(kPath));
        ReplyProbe probe;
        HttpSession::shared().send(request, nullptr, probe.completion());
        QCOMPARE(ClockHold::onItsWay(), QStringLiteral("a cloud answer"));
        if (kept) {
            QTRY_COMPARE(sim->requestsKeptWaiting(), 1);
            QCOMPARE(ClockHold::onItsWay(), QString());
            QVERIFY(ClockHold::settle(never, std::chrono::seconds(2)));
            QCOMPARE(probe.calls(), 0);
            sim.sim().close();  // the app's request ends with the cloud
            QTRY_COMPARE(probe.calls(), 1);
            return;
        }
        QVERIFY(ClockHold::settle(never));
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(ClockHold::onItsWay(), QString());
    }

    // A frame the host has written holds the clock until the transmitter has read it and its
    // reply is out on the line, so that the event loop's next turn (Clock::advance takes one
    // before any timer falls due) hands the host the whole reply. A silent transmitter reads
    // the frame and owes nothing.
    void aTransmitterAnswerOnItsWay_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("answered at once") << "";
        QTest::newRow("answered byte by byte") << "slow";
        QTest::newRow("silent") << "silent";
    }

    void aTransmitterAnswerOnItsWay()
    {
        QFETCH(QString, fault);
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        tx->setSilent(fault == QLatin1String("silent"));
        tx->setByteDelay(fault == QLatin1String("slow") ? 2 : 0);
        QSignalSpy replied(&tx.sim(), &txsim::TxSim::replied);
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        QVERIFY(port.write(txproto::systemFrame(txproto::SystemCommand::TransmitterInfo)));
        QCOMPARE(ClockHold::onItsWay(), QStringLiteral("a transmitter answer"));
        QVERIFY(ClockHold::settle(never));
        QCOMPARE(replied.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(port.received, replied.at(0).at(0).toByteArray());
        QCOMPARE(port.received.isEmpty(), fault == QLatin1String("silent"));
        QCOMPARE(ClockHold::onItsWay(), QString());
    }

    // Its answer sent, a transmitter on its way into DFU mode holds the clock until its port is
    // gone: the app's pause before it looks for the transmitter in DFU mode runs on app time.
    void theWayIntoDfuMode()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        QSignalSpy entered(&tx.sim(), &txsim::TxSim::enteredDfu);
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        QVERIFY(port.write(txproto::systemFrame(txproto::SystemCommand::DfuEntry)));
        QVERIFY(ClockHold::settle(never));
        QCOMPARE(entered.size(), 1);
        QVERIFY(!tx->isPluggedIn());
        QCOMPARE(ClockHold::onItsWay(), QString());
    }
};

QTEST_GUILESS_MAIN(TestClockHold)
#include "tst_clock_hold.moc"

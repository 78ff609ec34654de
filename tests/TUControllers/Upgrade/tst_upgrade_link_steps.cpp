#include "UpgradeRunFixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace UpgradeRunFixture;
using namespace std::chrono_literals;

// What the run does with the transmitter's port on its way: a port closed since the
// transmitter was read is opened again for the register reads, and the transmitter's leaving
// for DFU mode leaves the programmer's view of it in the log.

class TestUpgradeLinkSteps : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    std::unique_ptr<Bench> m_bench;

private slots:
    void init()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
    }

    void cleanup()
    {
        m_bench->stop();
        m_bench.reset();
    }

    // The port closed after the transmitter was read (an error on the line): the register read
    // opens it again, the frame goes out, and the run goes on to the hash.
    void registerReadOpensThePortAgain()
    {
        QVERIFY(m_bench->screen->serialPort());
        m_bench->screen->serialPort()->close();
        RunRecord run;
        m_bench->startRun();
        QVERIFY2(runUntil([&] { return run.progress.contains(20.0) || run.ended(); }, 30s),
                 CloudClientFixture::logText().right(2000).constData());
        QVERIFY(run.progress.contains(20.0));
        QVERIFY(m_bench->screen->serialPort()->isOpen());
        QVERIFY(CloudClientFixture::logText().contains("was opened again"));
    }

    // The port going away at DFU entry runs the programmer's probe, whose command and output
    // the log keeps; the run then writes and completes.
    void leavingForDfuModeIsProbed()
    {
        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return run.ended(); }, 170s));
        QVERIFY(run.progress.contains(100.0));
        const QString log = QString::fromUtf8(CloudClientFixture::logText());
        static const QRegularExpression probe(QStringLiteral("TX_LOG_COMMAND: \\S+ -c port=USB1\\s*$"),
                                              QRegularExpression::MultilineOption);
        QVERIFY2(probe.match(log).hasMatch(), qPrintable(log.right(3000)));
        const qsizetype command = log.indexOf(probe);
        QVERIFY(log.indexOf(QStringLiteral("TX_LOG_OUTPUT: "), command) > command);
    }
};

QTEST_MAIN(TestUpgradeLinkSteps)
#include "tst_upgrade_link_steps.moc"

// The one-instance lock and hand-over between starts, in one process: each SingleInstance
// plays one start of the app, in a runtime folder of the test's own.
#include "TestEnvironment.h"

#include "platform/Clock.h"
#include "platform/SingleInstance.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr char kName[] = "com.tessaline.upgrade";

// Records which way one start went.
struct Start
{
    SingleInstance instance{QLatin1String(kName)};
    QSignalSpy claimed{&instance, &SingleInstance::claimed};
    QSignalSpy handedOver{&instance, &SingleInstance::handedOver};
    QSignalSpy failed{&instance, &SingleInstance::failed};
    QSignalSpy activations{&instance, &SingleInstance::activationRequested};

    int outcomes() const { return int(claimed.size() + handedOver.size() + failed.size()); }
};

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime{TestEnvironment::socketFolderTemplate()};

private slots:
    void init()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        Clock::useManualTime();
    }
    void cleanup() { Clock::useRealTime(); }

    void laterStartHandsOverUntilTheFirstEnds()
    {
        auto first = std::make_unique<Start>();
        first->instance.start();
        QCOMPARE(first->claimed.size(), 1);
        QVERIFY(QFileInfo::exists(first->instance.lockPath()));

        Start second;
        second.instance.start();
        QTRY_COMPARE(second.handedOver.size(), 1);
        QCOMPARE(second.outcomes(), 1);
        QCOMPARE(first->activations.size(), 1);

        first.reset();  // the first ends: lock and socket go with it
        QVERIFY(!QFileInfo::exists(second.instance.lockPath()));
        Start third;
        third.instance.start();
        QCOMPARE(third.claimed.size(), 1);
    }

    // A lock held with nobody answering on the socket (a hung instance, or one still starting
    // or already ending): the start keeps trying on the app clock, takes the lock once it is
    // free, and gives up at the limit, naming the holder.
    void heldLockWithoutAnAnswer_data()
    {
        QTest::addColumn<bool>("holderEnds");
        QTest::newRow("the holder ends") << true;
        QTest::newRow("the holder stays") << false;
    }
    void heldLockWithoutAnAnswer()
    {
        QFETCH(bool, holderEnds);
        Start probe;
        QLockFile held(probe.instance.lockPath());
        QVERIFY(held.tryLock(0));
        Start start;
        start.instance.start();
        Clock::advance(std::chrono::milliseconds(1000));
        QCOMPARE(start.outcomes(), 0);
        if (holderEnds) {
            held.unlock();
            Clock::advance(std::chrono::milliseconds(SingleInstance::kRetryMs));
            QCOMPARE(start.claimed.size(), 1);
        } else {
            Clock::advance(std::chrono::milliseconds(SingleInstance::kHandOverLimitMs - 1000 - 1));
            QCOMPARE(start.outcomes(), 0);
            Clock::advance(std::chrono::milliseconds(1));
            QCOMPARE(start.failed.size(), 1);
            const QString reason = start.failed.first().first().toString();
            QVERIFY2(reason.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(reason));
        }
        QCOMPARE(start.outcomes(), 1);
    }

    // Whatever else connects to the socket brings nothing forward and does not stop the
    // instance from answering the next start.
    void strayClientsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("another line") << QByteArray("raise\n");
        QTest::newRow("no line end, long") << QByteArray(200, 'x');
    }
    void strayClientsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        Start holder;
        holder.instance.start();
        QCOMPARE(holder.claimed.size(), 1);

        QLocalSocket stray;
        stray.connectToServer(holder.instance.socketPath());
        QVERIFY(stray.waitForConnected(5000));
        stray.write(bytes);
        QTRY_COMPARE(stray.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(holder.activations.size(), 0);

        Start later;
        later.instance.start();
        QTRY_COMPARE(later.handedOver.size(), 1);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"

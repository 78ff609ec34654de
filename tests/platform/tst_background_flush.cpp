// The flush on a worker: when it starts, and that its failure reaches the owner (the system
// tells a failed write-back to one sync only, so a lost failure would let a damaged file
// replace its destination).
#include "platform/BackgroundFlush.h"

#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

class TestBackgroundFlush : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        QTest::addColumn<bool>("pipe");  // a pipe cannot be synced: every flush of it fails
        QTest::addColumn<qint64>("written");
        QTest::addColumn<bool>("ok");
        QTest::newRow("file, a flush") << false << qint64(100) << true;
        QTest::newRow("pipe, less than a piece: no flush") << true << qint64(99) << true;
        QTest::newRow("pipe, a piece: the flush fails") << true << qint64(100) << false;
        QTest::newRow("pipe, many pieces") << true << qint64(10'000) << false;
    }

    void outcomes()
    {
        QFETCH(bool, pipe);
        QFETCH(qint64, written);
        QFETCH(bool, ok);
        int ends[2] = {-1, -1};
        QTemporaryFile file;
        QVERIFY(pipe ? ::pipe(ends) == 0 : file.open());
        const int descriptor = pipe ? ends[1] : file.handle();
        if (!pipe)
            QCOMPARE(file.write(QByteArray(int(written), 'x')), written);

        BackgroundFlush flush(100);
        for (qint64 step = 1; step <= written; step += 7)
            flush.written(descriptor, step);
        flush.written(descriptor, written);
        QCOMPARE(flush.finish(), ok);
        QCOMPARE(flush.errorString().isEmpty(), ok);
        if (!ok)
            QVERIFY2(flush.errorString().contains(QLatin1String("Invalid argument")), qPrintable(flush.errorString()));
        QCOMPARE(flush.finish(), ok);  // a failure stays reported
        if (pipe) {
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
};

QTEST_GUILESS_MAIN(TestBackgroundFlush)
#include "tst_background_flush.moc"

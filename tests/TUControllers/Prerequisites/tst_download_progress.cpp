// The progress figures of a download on the app clock: when a report comes and what it says.
#include "TUControllers/Prerequisites/DownloadProgress.h"
#include "platform/Clock.h"

#include <QTest>

using namespace std::chrono_literals;

class DownloadProgressTest : public QObject
{
    Q_OBJECT
private slots:
    // Manual time means only Clock::advance moves the clock, so rates and ETAs follow the advanced
    // milliseconds exactly. cleanup goes back to real time.
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void reportsOnTheTwentyFirstPieceAndEveryTwentiethAfter();
    void reports_data();
    void reports();
    void rateText_data();
    void rateText();
    void etaText_data();
    void etaText();
};

void DownloadProgressTest::reportsOnTheTwentyFirstPieceAndEveryTwentiethAfter()
{
    DownloadProgressMeter meter;
    QList<int> reportedAt;
    for (int piece = 1; piece <= 61; ++piece) {
        Clock::advance(10ms);
        if (meter.record(100, piece * 100, 100'000))
            reportedAt.append(piece);
    }
    // A report comes on the twenty-first piece and then on every twentieth after it: 21, 41 and 61
    // out of 61.
    QCOMPARE(reportedAt, (QList<int>{21, 41, 61}));
}

void DownloadProgressTest::reports_data()
{
    QTest::addColumn<qint64>("pieceBytes");
    QTest::addColumn<int>("msPerPiece");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("eta");
    // 21 pieces of 1000 bytes over 2.1 s: 10000 B/s = 80 Kbps; 21000 of 1021000 written.
    QTest::newRow("a long way to go") << qint64(1000) << 100 << qint64(1'021'000) << "80.0 Kbps" << "2" << "1 Minutes";
    // With 21000 of 321000 bytes written, the percent is 6.5, cut to "6". The remaining 300000
    // bytes at 10000 B/s take 30 s.
    QTest::newRow("half a minute left") << qint64(1000) << 100 << qint64(321'000) << "80.0 Kbps" << "6" << "30 Seconds";
    // 21000 of 22000 gives "95", and the last 1000 bytes take 0.1 s.
    QTest::newRow("nearly there") << qint64(1000) << 100 << qint64(22'000) << "80.0 Kbps" << "95" << "A few seconds";
    // A length of -1 yields 21000*100/-1 = -2100000 and no ETA.
    QTest::newRow("no length announced") << qint64(1000) << 100 << qint64(-1) << "80.0 Kbps" << "-2100000" << "";
    QTest::newRow("zero total") << qint64(0) << 100 << qint64(0) << "" << "0" << "";
    // With no time passed there is no rate or ETA, but the percent is still 21000 of 100000, "21".
    QTest::newRow("no time passed") << qint64(1000) << 0 << qint64(100'000) << "" << "21" << "";
    // 21 bytes over 42 s is 0.5 B/s, which is 4 bps. Below the Kbps range the text gains the
    // "Transfer Rate:" prefix.
    QTest::newRow("under a byte a second") << qint64(1) << 2000 << qint64(1000) << "Transfer Rate: 4.0 bps" << "2" << "";
}

void DownloadProgressTest::reports()
{
    QFETCH(qint64, pieceBytes);
    QFETCH(int, msPerPiece);
    QFETCH(qint64, expected);
    QFETCH(QString, rate);
    QFETCH(QString, percent);
    QFETCH(QString, eta);

    DownloadProgressMeter meter;
    std::optional<DownloadProgressReport> report;
    // Exactly 21 pieces give one report, on the last piece, so report holds it.
    for (int piece = 1; piece <= 21; ++piece) {
        Clock::advance(std::chrono::milliseconds(msPerPiece));
        report = meter.record(pieceBytes, piece * pieceBytes, expected);
    }
    QVERIFY(report);
    QCOMPARE(report->transferRate, rate);
    QCOMPARE(report->percentDone, percent);
    QCOMPARE(report->eta, eta);
    // The variant map carries the same percent text under "percentDone".
    QCOMPARE(report->toVariantMap().value("percentDone").toString(), percent);
}

void DownloadProgressTest::rateText_data()
{
    QTest::addColumn<double>("bitsPerSecond");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 million") << 12'000'000.0 << "12.0 Mbps";
    // Units switch only strictly above a threshold: exactly 1000000 stays "1000.0 Kbps", and
    // exactly 1000 stays in bps.
    QTest::newRow("exactly a million") << 1'000'000.0 << "1000.0 Kbps";
    QTest::newRow("100 thousand") << 100'000.0 << "100.0 Kbps";
    QTest::newRow("exactly a thousand") << 1000.0 << "Transfer Rate: 1000.0 bps";
    QTest::newRow("fraction") << 512.5 << "Transfer Rate: 512.5 bps";
    QTest::newRow("nothing") << 0.0 << "";
}

void DownloadProgressTest::rateText()
{
    QFETCH(double, bitsPerSecond);
    QFETCH(QString, text);
    QCOMPARE(DownloadProgressMeter::rateText(bitsPerSecond), text);
}

void DownloadProgressTest::etaText_data()
{
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("text");
    // 61 to 119 s read "1 Minutes", 30 to 60 s read as seconds, and below 30 reads "A few
    // seconds".
    QTest::newRow("119 s") << qint64(119) << "1 Minutes";
    QTest::newRow("61 s") << qint64(61) << "1 Minutes";
    QTest::newRow("60 s") << qint64(60) << "60 Seconds";
    QTest::newRow("30 s") << qint64(30) << "30 Seconds";
    QTest::newRow("29 s") << qint64(29) << "A few seconds";
}

void DownloadProgressTest::etaText()
{
    QFETCH(qint64, remaining);
    QFETCH(QString, text);
    QCOMPARE(DownloadProgressMeter::etaText(50, remaining, 1), text);
    // A zero in the first or the third argument gives empty text whatever time remains.
    QCOMPARE(DownloadProgressMeter::etaText(0, remaining, 1), QString());
    QCOMPARE(DownloadProgressMeter::etaText(50, remaining, 0), QString());
}

QTEST_GUILESS_MAIN(DownloadProgressTest)
#include "tst_download_progress.moc"

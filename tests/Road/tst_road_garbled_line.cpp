#include "RoadFailureSteps.h"

#include <QSet>
#include <QtTest>

// A transmitter whose cradle garbles its replies, on the real executable with the cloud well:
// the cloud answers every call and refuses the bytes it cannot read, so nothing the user reads
// names the cloud or the internet connection. The transmitter's own words come when the wait
// for it ends, and once its line is clean it is read by itself.
using namespace failing;

namespace {

// Texts that put the fault on the cloud or the network.
const QStringList kBlameCloud{QStringLiteral("cloud"), QStringLiteral("internet connection")};
const QString kNotReady =
    QStringLiteral("Your transmitter is not ready. Place it in the cradle, wait until it is connected and try again.");

} // namespace

class TestRoadGarbledLine : public QObject
{
    Q_OBJECT

private slots:
    void transmitterIsBlamedNotTheCloud_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QByteArray>("mended");
        QTest::newRow("replies cut short") << QByteArray("short 12") << QByteArray("short off");
        QTest::newRow("replies garbled") << QByteArray("garbage on") << QByteArray("garbage off");
    }

    void transmitterIsBlamedNotTheCloud()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QByteArray, mended);
        AppUnderTest app;
        QVERIFY2(app.start(false, {QStringLiteral("--upgrade-case"), QStringLiteral("quiz-passed")}),
                 qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        QVERIFY(app.txControl("unplug"));
        QVERIFY2(runUntil(app, [&] { return !transmitterShown(app); }, 30000), qPrintable(shortTexts(app)));
        QVERIFY(app.txControl(fault));
        QVERIFY(app.txControl("plug"));

        // 150 s of the app's time, every step looked at; each sheet read and closed as the user
        // would.
        const QString stage = QStringLiteral("road-garbled-line-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QSet<QString> seen;
        QStringList sheets;
        bool pictured = false;
        (void)app.advanceUntil([&] {
            for (const QString& text : app.visibleTexts())
                seen.insert(text);
            if (!pictured && seen.contains(QStringLiteral("Waiting for the transmitter..."))) {
                pictured = true;
                snap(app, stage + "-waiting");
            }
            const QJsonObject sheet = app.state(QStringLiteral("labelAlertText"));
            if (sheet.value("visible").toBool()) {
                sheets.append(sheet.value("text").toString());
                snap(app, stage + "-told");
                (void)app.click(QStringLiteral("firstButton"));
            }
            return false;
        }, 150000, 500, 10);
        QStringList blaming;
        for (const QString& text : std::as_const(seen))
            for (const QString& blame : kBlameCloud)
                if (text.contains(blame, Qt::CaseInsensitive))
                    blaming << text;
        QVERIFY2(blaming.isEmpty(), qPrintable(blaming.join('\n')));
        // The Upgrade page's wait for the transmitter ended with the transmitter's words.
        QVERIFY2(sheets.size() == 1 && sheets.first().startsWith(kNotReady), qPrintable(sheets.join('\n')));
        QVERIFY(seen.contains(QStringLiteral("Waiting for the transmitter...")));
        QVERIFY(!transmitterShown(app));

        QVERIFY(app.txControl(mended));
        QVERIFY2(runUntil(app, [&] { return transmitterShown(app); }, 90000), qPrintable(shortTexts(app)));
        QVERIFY(app.showsText(QStringLiteral("2.3.9")));
        ROAD_STEP(snap(app, stage + "-read"));
    }
};

QTEST_MAIN(TestRoadGarbledLine)
#include "tst_road_garbled_line.moc"

#include "RoadFailureSteps.h"
#include "StartedWriteRows.h"

#include <QtTest>

// From the DFU answer on, the real executable writes the transmitter and reads it back
// whatever the network and the cloud do meanwhile; what it then shows is the truth.
using namespace failing;

class TestRoadAfterWrite : public QObject
{
    Q_OBJECT

private slots:
    // From the DFU answer on, the transmitter is written and read back whatever the network,
    // the cloud and the user do for a while: the network gone in the pause before the write,
    // the cloud gone while the programmer writes and for a while after, a transmitter still
    // starting its new firmware when it is read again, a transmitter lifted from its cradle
    // once its write is confirmed and put back. The page says that it waits for the
    // connection where it does; no failure is told; the end is the truth, "Upgrade Complete".
    void readBackAfterTheWrite_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("network lost in the DFU pause") << "offline in the pause";
        QTest::newRow("cloud down while writing and after") << "cloud down";
        QTest::newRow("versions not loaded once") << "versions not loaded";
        QTest::newRow("lifted after the write and put back") << "lifted";
    }

    void readBackAfterTheWrite()
    {
        QFETCH(QString, fault);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState("hold: -w\n");
        QVERIFY(app.clickText(kStart));
        if (fault == QLatin1String("offline in the pause")) {
            QVERIFY2(runUntil(app, [&] { return app.showsText("60% of upgrade completed. Please wait..."); }),
                     qPrintable(shortTexts(app)));
            QVERIFY(!programmerCalls(app).contains("-l usb"));
            QVERIFY(app.setReachable(false));
        }
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        if (fault == QLatin1String("cloud down"))
            app.stopCloud();
        if (fault == QLatin1String("versions not loaded"))
            QVERIFY(app.txControl("set versions-loaded once-not"));
        TestEnvironment::writeAll(app.programmerState() + "/go", "");
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("end -c port=USB1 -w"); }, 60000),
                 qPrintable(programmerCalls(app)));
        if (fault == QLatin1String("lifted")) {
            // The write confirmed, its result not read yet: the user lifts the transmitter, and
            // puts it back a while later.
            QVERIFY2(runUntil(app, [&] { return app.showsText("95% of upgrade completed. Please wait..."); }, 60000),
                     qPrintable(shortTexts(app)));
            QVERIFY(!cloudWasAsked(app, "POST /api/ReadSingleByteSerialFlashRegisterResponse"));
            QVERIFY(app.txControl("unplug"));
            (void)app.advanceUntil([] { return false; }, 20000, 1000, 25);
            QVERIFY2(!app.showsText("Firmware Upgrade Failed"), qPrintable(shortTexts(app)));
            // The page asks for what the run waits for: the transmitter back in its cradle.
            QVERIFY2(app.showsText("95% of upgrade completed. Place the transmitter back in its cradle to finish the "
                                   "upgrade..."),
                     qPrintable(shortTexts(app)));
            ROAD_STEP(road::windowCheck(app, "the written transmitter lifted from its cradle"));
            QVERIFY(app.txControl("plug"));
        } else if (fault != QLatin1String("versions not loaded")) {
            const QString waiting = QStringLiteral("%1% of upgrade completed. Waiting for the connection to read the "
                                                   "transmitter...")
                                        .arg(fault == QLatin1String("cloud down") ? 95 : 60);
            QVERIFY2(runUntil(app, [&] { return app.showsText(waiting); }, 60000), qPrintable(shortTexts(app)));
            QVERIFY(!app.showsText("Firmware Upgrade Failed"));
            ROAD_STEP(road::windowCheck(app, "waiting for the connection after the write"));
            if (fault == QLatin1String("cloud down"))
                QVERIFY2(app.startCloud(), qPrintable(app.error()));
            else
                QVERIFY(app.setReachable(std::nullopt));
        }
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 200000), qPrintable(shortTexts(app)));
        QVERIFY(app.showsText("Your transmitter has been upgraded."));
        QVERIFY(!app.showsText("Firmware Upgrade Failed"));
        QVERIFY(app.advanceUntil([&] { return road::mailsSent(app).size() == 1; }, 30000));
    }

    // Confirmed, then lifted: the run has read the new firmware back and said 100, and the user
    // takes the transmitter from its cradle at that moment. What the run read back is its
    // answer: "Upgrade Complete", then and half a minute later, and the page asks for nothing.
    void liftedOnceConfirmed()
    {
        const QString placeBack = QStringLiteral("Place the transmitter back in its cradle");
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return app.showsText("100% of upgrade completed. Please wait..."); }, 200000),
                 qPrintable(shortTexts(app)));
        QVERIFY(app.txControl("unplug"));
        // The unplug is taken before the page's final check: the sidebar lets the transmitter go.
        QVERIFY2(app.advanceUntil([&] { return !transmitterShown(app); }, 1500, 100, 25), qPrintable(shortTexts(app)));
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 30000), qPrintable(shortTexts(app)));
        (void)app.advanceUntil([] { return false; }, 30000, 1000, 25);
        QVERIFY2(app.showsText("Upgrade Complete") && app.showsText("Your transmitter has been upgraded."),
                 qPrintable(shortTexts(app)));
        QVERIFY2(!app.showsText("Upgrade Failed") && !app.showsText("Firmware Upgrade Failed"),
                 qPrintable(shortTexts(app)));
        QVERIFY2(!app.visibleTexts().join(' ').contains(placeBack), qPrintable(shortTexts(app)));
    }

    // Lifted from its cradle for good once its write is confirmed: the page asks for it back,
    // and at the run's end the sheet says that the firmware was written but not confirmed, and
    // to put the transmitter back; no look on the way shows a failed upgrade, and the audit
    // record keeps the code. Put back and read again from the sheet, the transmitter on its new
    // firmware confirms the upgrade, and the window says so.
    void liftedForGood()
    {
        const QString askedBack = QStringLiteral(
            "95% of upgrade completed. Place the transmitter back in its cradle to finish the upgrade...");
        const QString notConfirmed = QStringLiteral(
            "The new firmware was written, but your transmitter is not connected, so it could not be read again to "
            "confirm the upgrade. Place the transmitter back in its cradle (if it is there, unplug it and plug it in "
            "again): its firmware version shows once it is read. (M-7000024)");
        AppUnderTest app;
        ROAD_STEP(runHeldAtTheWrite(app));
        TestEnvironment::writeAll(app.programmerState() + "/go", "");
        QVERIFY2(runUntil(app, [&] { return app.showsText("95% of upgrade completed. Please wait..."); }, 60000),
                 qPrintable(shortTexts(app)));
        QVERIFY(app.txControl("unplug"));
        QStringList failedShown;
        const auto noFailure = [&] {
            if (app.showsText("Firmware Upgrade Failed"))
                failedShown << shortTexts(app);
        };
        QVERIFY2(runUntil(app, [&] {
            noFailure();
            return app.showsText(askedBack);
        }, 30000), qPrintable(shortTexts(app)));
        QVERIFY2(app.advanceUntil([&] {
            noFailure();
            return app.showsText(notConfirmed);
        }, 300000, 1000, 5), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.showsText("Firmware Upgrade Not Confirmed"));
        QVERIFY2(failedShown.isEmpty(), qPrintable(failedShown.join('\n')));
        ROAD_STEP(road::windowCheck(app, "the sheet of a write not confirmed"));
        ROAD_STEP(nothingClaimsSuccess(app));
        QVERIFY2(app.advanceUntil([&] { return road::auditsReceived(app).contains("7000024/4"); }, 30000),
                 qPrintable(road::auditsReceived(app).join(' ')));

        QVERIFY(app.txControl("plug"));
        QVERIFY2(runUntil(app, [&] { return transmitterShown(app); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY(app.clickText("Read Transmitter Again"));
        const QString confirmed =
            QStringLiteral("Your transmitter was read again: it runs firmware version 2.4.1. The upgrade is confirmed.");
        QVERIFY2(runUntil(app, [&] { return app.showsText(confirmed); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY(app.showsText("Upgrade Confirmed"));
        QVERIFY(!app.showsText("Firmware Upgrade Not Confirmed"));
        ROAD_STEP(road::windowCheck(app, "the sheet of an upgrade confirmed"));
    }

    // A write, once started, runs to its end: slower than the run's limits, or with the network
    // lost while the programmer writes, it ends nothing and nothing is shown before it is over.
    // Then what is shown is the truth: the new firmware read back is "Upgrade Complete"; with
    // the network still gone the page waits for it to read the transmitter back.
    void aStartedWriteRunsToItsEnd_data()
    {
        addStartedWriteRows();
    }

    void aStartedWriteRunsToItsEnd()
    {
        QFETCH(bool, networkLost);
        QFETCH(bool, networkBackBeforeTheEnd);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState("pace: stepped\n");
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        if (networkLost)
            QVERIFY(app.setReachable(false));
        // A progress line every 70 s of the app's time: 700 s in all, past the watchdog's 180 s
        // and the run's own 600 s.
        const QString step = app.programmerState() + "/step";
        for (int line = 1; line <= 10; ++line) {
            (void)app.advanceUntil([] { return false; }, 70000, 5000, 5);
            QVERIFY2(!app.showsText("Firmware Upgrade Failed"), qPrintable(shortTexts(app)));
            QVERIFY(!app.showsText("Upgrade Complete"));
            if (line == 10 && networkBackBeforeTheEnd)
                QVERIFY(app.setReachable(std::nullopt));
            TestEnvironment::writeAll(step, "");
            QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(step); }, 10000));
        }
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("end -c port=USB1 -w"); }, 30000),
                 qPrintable(programmerCalls(app)));
        if (networkLost && !networkBackBeforeTheEnd) {
            // Written, not yet read back: the page waits for the network, and says so.
            const QString waiting =
                QStringLiteral("60% of upgrade completed. Waiting for the connection to read the transmitter...");
            QVERIFY2(runUntil(app, [&] { return app.showsText(waiting); }, 60000), qPrintable(shortTexts(app)));
            QVERIFY(!app.showsText("Firmware Upgrade Failed"));
            QVERIFY(app.setReachable(std::nullopt));
        }
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 120000), qPrintable(shortTexts(app)));
        QVERIFY(app.showsText("Your transmitter has been upgraded."));
    }

    // A programmer that floods its output (8 MiB before its progress): the app's own copy on
    // standard output, which a desktop session sends to the user's journal, keeps the head of
    // it within its bound and says in one line how much more it left out; the write is judged
    // as ever, on the whole output, and the run ends in "Upgrade Complete".
    void aFloodFromTheToolStaysOutOfTheJournal()
    {
        constexpr qsizetype kEchoBound = 256 * 1024;
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState("flood: 8\n");
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 200000), qPrintable(shortTexts(app)));
        QVERIFY(programmerCalls(app).contains("end -c port=USB1 -w"));

        qsizetype floodCopied = 0;
        QList<QByteArray> leftOut;
        for (const QByteArray& line : app.appOutput().split('\n')) {
            if (line.startsWith("Segment block "))
                floodCopied += line.size() + 1;
            if (line.contains("of the programmer's output left out here]"))
                leftOut << line;
        }
        QVERIFY2(floodCopied > 0 && floodCopied <= kEchoBound, qPrintable(QString::number(floodCopied)));
        QCOMPARE(leftOut.size(), 1);
        const QRegularExpressionMatch told =
            QRegularExpression(QStringLiteral("^\\[(\\d+) more lines \\((\\d+) bytes\\) of the programmer's output left out here\\]$"))
                .match(QString::fromUtf8(leftOut.first()));
        QVERIFY2(told.hasMatch(), leftOut.first().constData());
        // Nearly the whole flood (its lines without their indent) less its copied head.
        QVERIFY2(told.captured(2).toLongLong() > 7 * 1024 * 1024, leftOut.first().constData());
    }
};

QTEST_MAIN(TestRoadAfterWrite)
#include "tst_road_after_write.moc"

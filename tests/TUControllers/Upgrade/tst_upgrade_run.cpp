#include "UpgradeRunFixture.h"

#include "SimReviewHistoryHelp.h"
#include "StartedWriteRows.h"
#include "TUHelpers/AppConstants.h"
#include "TUModels/FirmwareReviewChangeRecords.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace UpgradeRunFixture;
using namespace std::chrono_literals;

// A firmware upgrade run of the home screen against the simulated cloud, transmitter and
// programmer tool, on the manual clock: the whole road to the new firmware, what it sends, and
// every way it can fail.

namespace {

QByteArray lastBody(cloudsim::CloudSim& sim, const QByteArray& path)
{
    return sim.lastRequest(path).body;
}

QList<StructFirmwareReviewChange> releaseNotes()
{
    StructFirmwareReviewChange change;
    change.headerText = QStringLiteral("Sensor");
    FirmwareReviewChangeDetail detail;
    detail.detailText = QStringLiteral("Faster warm-up for {TXSERIAL}");
    change.firmwareReviewChangeDetails = {detail};
    return {change};
}

const QString kFixtures = QStringLiteral(TU_TESTS_DIR "/TUControllers/Upgrade/fixtures/");

} // namespace

class TestUpgradeRun : public QObject
{
    Q_OBJECT

    // What the run reached, for a failure message: its percentages and the log's last lines.
    QString progressSeen(const RunRecord& run)
    {
        QStringList percent;
        for (double value : run.distinctProgress())
            percent.append(QString::number(value));
        QByteArray log;
        for (const QString& name : QDir(m_env.appFolder()).entryList({QStringLiteral("Pel_DebugLog_*.txt")}, QDir::Files))
            log += TestEnvironment::readAll(m_env.appFolder() + u'/' + name);
        return QStringLiteral("progress %1; log: %2").arg(percent.join(u','), QString::fromUtf8(log.right(3000)));
    }

    TestEnvironment m_env;
    std::unique_ptr<Bench> m_bench;

    bool startBench(const QByteArray& programmerState = {})
    {
        m_bench = std::make_unique<Bench>(m_env);
        return m_bench->start(programmerState);
    }

private slots:
    void cleanup()
    {
        if (m_bench)
            m_bench->stop();
        m_bench.reset();
    }

    // From the start signal to 100: every stage in order, the transmitter on the new firmware,
    // the cloud told, the user e-mailed, the firmware file gone, and no secret in the log.
    void wholeRunReachesTheNewFirmware()
    {
        QVERIFY2(startBench(), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        ReviewChanges = releaseNotes();
        RunRecord run;
        // A start nothing armed (no progress screen set the run up) starts nothing.
        Notifications::post(Notifications::StartFirmwareUpdate);
        QCOMPARE(m_bench->screen->upgradeRunGeneration(), quint64(0));
        m_bench->startRun();
        QVERIFY(runUntil([&] { return run.progress.contains(20.0); }, 30s));
        // A second start while the run goes starts nothing.
        const quint64 generation = m_bench->screen->upgradeRunGeneration();
        Notifications::post(Notifications::StartFirmwareUpdate);
        QCOMPARE(m_bench->screen->upgradeRunGeneration(), generation);

        QVERIFY2(runUntil([&] { return run.ended(); }, 170s), qPrintable(progressSeen(run)));
        QCOMPARE(run.failures, 0);
        QCOMPARE(run.distinctProgress(), (QList<double>{10, 20, 30, 40, 45, 50, 60, 95, 100}));
        QCOMPARE(m_bench->tx->sim().registers().firmware.dotted(), QStringLiteral("2.4.1"));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.4.1"));
        QVERIFY(!g_upgradeInProgress);
        QCOMPARE(g_upgradeStartTime.value_or(-1), 0);
        QVERIFY(!m_bench->screen->upgradeRunIsActive());
        QVERIFY(!QFile::exists(m_bench->firmwarePath()));
        QVERIFY(!defaults.object(QString::fromLatin1(DefaultsKeys::kResumeQuiz)).toBool());

        // What went to the cloud, byte for byte.
        const qint64 key = txproto::unlockKey(4711, 301, 131849);
        QCOMPARE(lastBody(sim, "/api/GetCmdBytesToUnlockTx"), QByteArray::number(key));
        QCOMPARE(lastBody(sim, "/api/OTW/GenerateHash"),
                 QByteArray("{\r\n    \"FirmwareVersionNo\":\"2.3.9\",\r\n    \"transmitterid\":4711\r\n    }"));
        QCOMPARE(lastBody(sim, "/api/Pel/GetFromPelAppConfig"), QByteArray("{\r\n    \"Name\": \"2.4.1_MD5_HEX\"\r\n}"));
        QCOMPARE(lastBody(sim, "/api/VerifyHash").count(','), 1);
        QCOMPARE(lastBody(sim, "/api/ReadSingleByteSerialFlashRegisterResponse"), QByteArray("[0]"));
        QVERIFY(runUntil([&] { return sim.requestCount("/api/care/PutTransmitterValues") == 1; }, 5s));
        QCOMPARE(lastBody(sim, "/api/care/PutTransmitterValues"),
                 QByteArray("{\r\n\"TransmitterSNo\":\"4711\",\r\n\"TransmitterVersionNo\":\"2.4.1\"\r\n}"));

        // The completion e-mail, decoded from the relay's form, against its golden text.
        QVERIFY(runUntil([&] { return cloudsim::relayedMails(sim).size() == 1; }, 5s));
        const cloudsim::RelayedMail mail = cloudsim::relayedMails(sim).first();
        QCOMPARE(mail.toAddress, CloudClientFixture::kEmail);
        QCOMPARE(mail.subject, QStringLiteral("Tessaline Transmitter Upgrade Complete"));
        QVERIFY(mail.isBodyHtml);
        QString golden = QString::fromUtf8(TestEnvironment::readAll(kFixtures + QStringLiteral("completion-mail.html")));
        golden.replace(QStringLiteral("{SIMHOST}"), sim.baseUrl());
        QCOMPARE(mail.body, golden);

        // The key, the frames it opened and the hash never reach the log.
        const QByteArray log = CloudClientFixture::logText();
        QVERIFY(!log.contains(QByteArray::number(key)));
        const QByteArray hash = QCryptographicHash::hash("2.3.9/4711", QCryptographicHash::Md5);
        for (const QByteArray& secret : {hash.toHex(), txproto::hashFrame(hash).toHex()})
            QVERIFY(!log.toLower().contains(secret));
        QVERIFY(!log.contains(txproto::unlockFrame(key).toHex().toUpper()));
        QVERIFY(!log.contains(txproto::unlockFrame(key).toHex()));
    }

    // Each way a run fails ends it once, with its own report and nothing written after it.
    void failurePaths_data()
    {
        QTest::addColumn<QByteArray>("programmerState");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("failingPath");  // a cloud step answering 500
        QTest::addColumn<int>("expectedFailures");
        QTest::addColumn<QString>("expectedCode");
        QTest::addColumn<int>("expectedInternetLosses");

        QTest::newRow("MD5 mismatch") << QByteArray() << "other file" << QByteArray() << 1 << "5000013" << 0;
        QTest::newRow("hash not verified") << QByteArray() << "wrong serial" << QByteArray() << 1 << "5000011" << 0;
        QTest::newRow("unplugged before DFU") << QByteArray() << "unplug at 20" << QByteArray() << 1 << "" << 0;
        // A write ended before its download was complete: the transmitter may be left in DFU
        // mode, half written, and the user hears what brings it back.
        const QString notComplete = QString::fromLatin1(TessalineHomeScreenViewController::kWriteNotCompleteCode);
        QTest::newRow("tool exits 1") << QByteArray("write: exit1\n") << "" << QByteArray() << 1 << notComplete << 0;
        QTest::newRow("Error: after 100%") << QByteArray("write: error-after-100\n") << "" << QByteArray() << 1
                                           << notComplete << 0;
        QTest::newRow("device lost while writing") << QByteArray("write: lose-device\n") << "" << QByteArray() << 1
                                                   << notComplete << 0;
        QTest::newRow("tool dies in the middle of the download") << QByteArray("write: crash-mid-download\n") << ""
                                                                 << QByteArray() << 1 << notComplete << 0;
        QTest::newRow("tool hangs") << QByteArray("write: hang\n") << "short silence bound" << QByteArray() << 1
                                    << TessalineHomeScreenViewController::kProgrammerHungCode << 0;
        // Stopped after the DFU answer without a write: the user hears that the transmitter may
        // wait in DFU mode, and what brings it back.
        const QString notWritten = QString::fromLatin1(TessalineHomeScreenViewController::kNotWrittenInDfuCode);
        QTest::newRow("two DFU devices") << QByteArray("dfu-devices: 1\n") << "" << QByteArray() << 1 << notWritten << 0;
        QTest::newRow("no DFU device listed") << QByteArray("listing: count-zero\n") << "" << QByteArray() << 1
                                              << notWritten << 0;
        QTest::newRow("result register 3") << QByteArray("result: 3\n") << "" << QByteArray() << 1 << "5000003" << 0;
        QTest::newRow("result without a message") << QByteArray("result: 7\n") << "" << QByteArray() << 1 << "5000055" << 0;
        QTest::newRow("internet lost") << QByteArray() << "offline at 20" << QByteArray() << 0 << "" << 1;
        // The cloud gone for good from the DFU pause on: the write goes on, the written
        // transmitter cannot be read again, and the run's limit says so, claiming no failed write
        // and naming the cloud.
        const QString notReadBack = QString::fromLatin1(AppConstants::WrittenNotConfirmed::cloudUnanswered);
        QTest::newRow("cloud stopped while flashing") << QByteArray() << "cloud stopped at 60" << QByteArray() << 1
                                                      << notReadBack << 0;
        // Unplugged before the start, the 180-second watchdog spares the run, whose transmitter
        // answers nothing; the hard limit ends it.
        QTest::newRow("hard limit") << QByteArray() << "disconnected in DFU" << QByteArray() << 1 << "" << 0;
        // Before the write, a step that gets no value ends the run at once, nothing written, with
        // the party its evidence names: an error of the cloud's own, or no answer at all (with the
        // network up, the cloud could not be reached).
        const QString cloudError = QString::fromLatin1(AppConstants::CloudFailure::answeredWithErrorBeforeTheWrite);
        const QString unanswered = QString::fromLatin1(AppConstants::CloudFailure::unreachableBeforeTheWrite);
        for (const char* path : {"/api/GetCmdBytesByAddress", "/api/ReadFourByteSerialFlashRegisterResponse",
                                 "/api/GetCmdBytesToUnlockTx", "/api/OTW/GenerateHash", "/api/GetHashCmdByte",
                                 "/api/VerifyHash", "/api/Pel/GetFromPelAppConfig"}) {
            QTest::newRow(qPrintable(QStringLiteral("500 from ") + QString::fromLatin1(path)))
                << QByteArray() << "" << QByteArray(path) << 1 << cloudError << 0;
            QTest::newRow(qPrintable(QStringLiteral("no answer from ") + QString::fromLatin1(path)))
                << QByteArray() << "connection lost" << QByteArray(path) << 1 << unanswered << 0;
        }
        // A verdict on the hash that is neither "true" nor "false" is an answer that cannot be read.
        QTest::newRow("hash verdict neither true nor false") << QByteArray() << "verdict maybe"
                                                             << QByteArray("/api/VerifyHash") << 1 << cloudError << 0;
        // After the write the result is asked for again until the run's limit.
        const QByteArray result("/api/ReadSingleByteSerialFlashRegisterResponse");
        // A cloud that answers with a failure is not one that did not answer.
        QTest::newRow("500 from the result, every time")
            << QByteArray() << "" << result << 1 << QString::fromLatin1(AppConstants::WrittenNotConfirmed::cloudError) << 0;
        QTest::newRow("no answer from the result, ever") << QByteArray() << "connection lost" << result << 1
                                                         << notReadBack << 0;
    }

    void failurePaths()
    {
        QFETCH(QByteArray, programmerState);
        QFETCH(QString, fault);
        QFETCH(QByteArray, failingPath);
        QFETCH(int, expectedFailures);
        QFETCH(QString, expectedCode);
        QFETCH(int, expectedInternetLosses);
        QVERIFY2(startBench(programmerState), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        auto& tx = m_bench->tx->sim();
        if (fault == QLatin1String("other file"))
            m_bench->writeFirmwareFile(cloudsim::offeredFirmwareFile().replace(":00000001FF", ":00000001FF\n"));
        if (fault == QLatin1String("wrong serial"))
            tx.registers().serialNumber = 4712;  // the hash is answered for another transmitter
        if (fault == QLatin1String("short silence bound"))
            defaults.set(10, QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerSilenceSetting));
        g_disconnectedInDfuMode = fault == QLatin1String("disconnected in DFU");
        tx.setSilent(g_disconnectedInDfuMode);
        if (!failingPath.isEmpty())
            sim.setControl(failingPath == "/api/GetCmdBytesByAddress" ? "GET" : "POST", failingPath,
                           fault == QLatin1String("connection lost")  ? cloudsim::Control{.drop = true}
                           : fault == QLatin1String("verdict maybe") ? cloudsim::Control{.status = 200, .body = "maybe"}
                                                                      : cloudsim::Control{.status = 500});
        int framesAfterEnd = 0;
        bool ended = false;
        // A reading of the transmitter under way at the end may go on and show it as it is;
        // nothing of the run may.
        const auto isReading = [](const QByteArray& bytes) {
            const txproto::Parse parsed = txproto::parseFrame(bytes);
            const txproto::Frame& frame = parsed.frame;
            return parsed.kind == txproto::Parse::Complete
                && ((frame.opcode == txproto::Opcode::System
                     && frame.command == quint16(txproto::SystemCommand::TransmitterInfo))
                    || (frame.opcode == txproto::Opcode::ReadRegister
                        && (frame.address == txproto::reg::mainVersion || frame.address == txproto::reg::extVersion)));
        };
        QObject::connect(&tx, &txsim::TxSim::frameReceived, &tx,
                         [&](const QByteArray& frame) { framesAfterEnd += ended && !isReading(frame); });

        RunRecord run;
        m_bench->startRun();
        if (fault == QLatin1String("cloud stopped at 60")) {
            QVERIFY(runUntil([&] { return run.progress.contains(60.0); }, 60s));
            sim.close();
        }
        if (fault == QLatin1String("unplug at 20") || fault == QLatin1String("offline at 20")) {
            QVERIFY(runUntil([&] { return run.progress.contains(20.0); }, 30s));
            if (fault.startsWith(QLatin1String("unplug"))) {
                tx.unplug();
                // The port watch's next look reports it, before a frame of the run meets the
                // closed port (aFrameThatCannotBeWrittenEndsTheRunAtOnce has that case).
                Clock::advance(1100ms);
            } else
                g_internet = false;
        }
        // A step that stops waits for the watchdog: the clock then moves in whole seconds.
        QVERIFY(runUntil([&] { return run.ended(); }, 45s) || runUntil([&] { return run.ended(); }, 600s, 1s));
        ended = true;
        QCOMPARE(run.failures, expectedFailures);
        QCOMPARE(run.internetLosses, expectedInternetLosses);
        if (expectedFailures)
            QCOMPARE(run.failureCode, expectedCode);
        QVERIFY(!run.progress.contains(100.0));
        if (fault == QLatin1String("cloud stopped at 60"))
            QVERIFY(CloudClientFixture::logText().contains("Firmware upgrade: the identity request failed"));
        if (programmerState.contains("count-zero")) {
            QVERIFY(CloudClientFixture::logText().contains("the programmer lists no device in DFU mode"));
            const QByteArray calls = TestEnvironment::readAll(m_bench->stateFolder() + QStringLiteral("/calls.txt"));
            QVERIFY2(calls.contains("start -l usb") && !calls.contains(" -w "), calls.constData());
        }
        QVERIFY(!m_bench->screen->upgradeRunIsActive());
        // Nothing of the ended run goes on: no frame, no further report.
        const int reports = run.failures + run.internetLosses;
        (void)runUntil([] { return false; }, 30s, 1s, 2);
        QCOMPARE(run.failures + run.internetLosses, reports);
        QCOMPARE(framesAfterEnd, 0);
        QVERIFY(QFile::exists(m_bench->firmwarePath()));
    }

    // The offer is read again when the transmitter is read again on another version, not when
    // it comes back on the one it had.
    void aChangedVersionReadsTheOfferAgain()
    {
        QVERIFY2(startBench(), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        auto& tx = m_bench->tx->sim();
        const auto readAgainOn = [&](const QString& version) {
            const int reads = sim.requestCount("/api/GetVersionExtNumber");
            tx.unplug();
            QVERIFY(tx.plugIn());
            QVERIFY(runUntil([&] { return sim.requestCount("/api/GetVersionExtNumber") > reads; }, 30s));
            (void)runUntil([] { return false; }, 5s);
            QCOMPARE(g_fullVersionFromTx.value_or(QString()), version);
        };
        const int offersRead = sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2");
        readAgainOn(QStringLiteral("2.3.9"));
        QCOMPARE(sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2"), offersRead);
        // The cloud's record names the new version already: no values push reads it for us.
        UserFirmwareInfo->transmitterVersionNo = QStringLiteral("2.4.1");
        tx.registers().firmware = txproto::Version{2, 4, 1};
        readAgainOn(QStringLiteral("2.4.1"));
        QCOMPARE(sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2"), offersRead + 1);
        QCOMPARE(sim.requestCount("/api/care/PutTransmitterValues"), 0);
        // A version the cloud's record does not hold yet is pushed, and the push's answer reads
        // the offer (twice, before and after the record's reload); nothing more.
        tx.registers().firmware = txproto::Version{2, 5, 0};
        readAgainOn(QStringLiteral("2.5.0"));
        QVERIFY(runUntil([&] { return sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2") == offersRead + 3; }, 10s));
        (void)runUntil([] { return false; }, 5s);
        QCOMPARE(sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2"), offersRead + 3);
        QCOMPARE(sim.requestCount("/api/care/PutTransmitterValues"), 1);
    }

    // A cloud answer that comes after its run has ended is dropped: the digest that would have
    // matched sends no DFU frame.
    void lateReplyAfterTheRunEnded()
    {
        QVERIFY2(startBench(), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        sim.setControl("POST", "/api/Pel/GetFromPelAppConfig", cloudsim::Control{.delayMs = 300});
        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return sim.requestCount("/api/Pel/GetFromPelAppConfig") == 1; }, 60s));
        Notifications::postFirmwareUpgradeFailed(QStringLiteral("5000055"));  // the run ends meanwhile
        QVERIFY(CloudClientFixture::settle());
        QCoreApplication::processEvents();
        QVERIFY(!g_dfuInProgress);
        QVERIFY(!run.progress.contains(50));
        QVERIFY(CloudClientFixture::logText().contains("answered for a run that has ended"));
    }

    // A write, once started, runs to its end: slower than the run's limits, or with the
    // network lost while it writes, it ends nothing. The run is judged when the write is over
    // and the transmitter is read back on the new firmware; a network still gone then is
    // waited for.
    void aStartedWriteRunsToItsEnd_data()
    {
        addStartedWriteRows();
    }

    void aStartedWriteRunsToItsEnd()
    {
        QFETCH(bool, networkLost);
        QFETCH(bool, networkBackBeforeTheEnd);
        QVERIFY2(startBench("pace: stepped\n"), qPrintable(m_bench->error));
        const QString calls = m_bench->stateFolder() + QStringLiteral("/calls.txt");
        const QString step = m_bench->stateFolder() + QStringLiteral("/step");
        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("start -c port=USB1 -w"); }, 120s));
        if (networkLost)
            g_internet = false;
        // A progress line every 70 s of the app's time: 700 s in all, past the watchdog's 180 s
        // and the run's own 600 s.
        for (int line = 1; line <= 10; ++line) {
            (void)runUntil([] { return false; }, 70s, 1s);
            QCOMPARE(run.failures + run.internetLosses, 0);
            if (line == 10 && networkBackBeforeTheEnd)
                g_internet = true;
            TestEnvironment::writeAll(step, "");
            QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(step); }, 10000));
        }
        if (networkLost && !networkBackBeforeTheEnd) {
            // Written, but not read back: no success is claimed, and the run waits for the
            // network to read the transmitter.
            LinkFixture::Counter waits(Notifications::upgradeWaitsForConnection);
            QVERIFY2(runUntil([&] { return waits.count() > 0; }, 60s), qPrintable(progressSeen(run)));
            QVERIFY(g_upgradeFirmwareDone && !run.progress.contains(95.0) && !run.ended());
            g_internet = true;
        }
        QVERIFY2(runUntil([&] { return run.ended(); }, 120s), qPrintable(progressSeen(run)));
        QVERIFY(TestEnvironment::readAll(calls).contains("end -c port=USB1 -w"));
        QCOMPARE(m_bench->tx->sim().registers().firmware.dotted(), QStringLiteral("2.4.1"));
        QCOMPARE(run.failures + run.internetLosses, 0);
        QVERIFY(run.progress.contains(100.0));
    }

    // After the DFU answer the transmitter is written and read back whatever the network, the
    // cloud and the transmitter do for a while: a transmitter still starting its new firmware,
    // a read-back call without an answer, the cloud gone for a while after the write, the
    // network gone in the pause before it, the transmitter lifted from its cradle as it is read
    // back or as its result register is asked for. Each ends in the truth: the new firmware
    // read back, or, for a transmitter that does not come back, written but not confirmed.
    void readBackAfterTheWrite_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expectedCode");  // empty: the run completes
        QTest::newRow("versions not loaded once") << "versions not loaded" << "";
        QTest::newRow("a read-back call dropped") << "values dropped" << "";
        QTest::newRow("a read-back call at its time limit") << "values silent" << "";
        QTest::newRow("the version read unanswered, re-plugs spent") << "version read silent" << "";
        QTest::newRow("cloud down for a while") << "cloud down" << "";
        QTest::newRow("network lost in the DFU pause") << "offline in the pause" << "";
        QTest::newRow("lifted during the read-back, put back") << "lifted, back" << "";
        QTest::newRow("lifted during the read-back for good")
            << "lifted" << QString::fromLatin1(AppConstants::WrittenNotConfirmed::transmitterAway);
        QTest::newRow("result frame not written, put back") << "unplugged at the result, back" << "";
    }

    void readBackAfterTheWrite()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expectedCode);
        QVERIFY2(startBench("hold: -w\n"), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        auto& tx = m_bench->tx->sim();
        const QString calls = m_bench->stateFolder() + QStringLiteral("/calls.txt");
        RunRecord run;
        LinkFixture::Counter waits(Notifications::upgradeWaitsForConnection);
        m_bench->startRun();
        QVERIFY(runUntil([&] { return run.progress.contains(60.0); }, 120s));
        if (fault == QLatin1String("offline in the pause"))
            g_internet = false;
        QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("start -c port=USB1 -w"); }, 60s));
        const quint16 port = sim.port();
        if (fault == QLatin1String("versions not loaded"))
            QCOMPARE(tx.registers().set(QStringLiteral("versions-loaded"), QStringLiteral("once-not")), QString());
        if (fault == QLatin1String("values dropped"))
            sim.setControl("POST", "/api/values", cloudsim::Control{.drop = true, .times = 2});
        if (fault == QLatin1String("values silent"))
            sim.setControl("POST", "/api/values", cloudsim::Control{.silent = true, .times = 1});
        if (fault == QLatin1String("version read silent")) {
            // The sign-in's re-plugs went on slow readings before the run.
            g_zeroZeroARetryCount = 3;
            sim.setControl("POST", "/api/GetVersionNumber", cloudsim::Control{.silent = true, .times = 1});
        }
        if (fault == QLatin1String("cloud down"))
            sim.close();
        QObject hook;
        const bool lifted = fault.startsWith(QLatin1String("lifted"));
        const bool atTheResult = fault.startsWith(QLatin1String("unplugged at the result"));
        bool gone = false;
        if (lifted || atTheResult)
            connect(&sim, &cloudsim::CloudSim::requestReceived, &hook, [&](const QByteArray&, const QByteArray& path) {
                // Once the write is confirmed: as the transmitter is read back, or as its result
                // register's frame is fetched.
                const bool now = lifted ? path == "/api/GetVersionNumber" && g_upgradeFirmwareDone
                                        : path == "/api/GetCmdBytesByAddress"
                                              && sim.lastRequest(path).query.contains("0488");
                if (!now || std::exchange(gone, true))
                    return;
                // At the result the port itself learns of it; the port watch is kept from
                // telling first.
                if (atTheResult)
                    SerialPortMonitor::shared().stop();
                tx.unplug();
            });
        TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        if (lifted || atTheResult) {
            const auto away = [&] { return gone && !g_TxIsPhysicallyConnectedToUsb; };
            QVERIFY2(runUntil(away, 45s) || runUntil(away, 200s, 1s), qPrintable(progressSeen(run)));
            // The run waits for the written transmitter; nothing says the upgrade failed.
            (void)runUntil([] { return false; }, 10s);
            QCOMPARE(run.failures + run.internetLosses, 0);
            if (fault.endsWith(QLatin1String(", back"))) {
                // The port watch, from a list without the transmitter, sees it come back.
                SerialPortMonitor::shared().start();
                QVERIFY(tx.plugIn());
            }
        }
        if (fault == QLatin1String("cloud down")) {
            // Written, read back in vain, and the page told that the run waits for the cloud.
            QVERIFY2(runUntil([&] { return waits.count() > 0; }, 60s), qPrintable(progressSeen(run)));
            QCOMPARE(run.failures + run.internetLosses, 0);
            QVERIFY(sim.listen(QHostAddress(QHostAddress::LocalHost), port));
        }
        if (fault == QLatin1String("offline in the pause")) {
            QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("end -c port=USB1 -w"); }, 60s));
            QVERIFY(runUntil([&] { return waits.count() > 0; }, 30s));
            QCOMPARE(run.failures + run.internetLosses, 0);
            g_internet = true;
        }
        QVERIFY2(runUntil([&] { return run.ended(); }, 45s) || runUntil([&] { return run.ended(); }, 300s, 1s),
                 qPrintable(progressSeen(run)));
        QCOMPARE(run.internetLosses, 0);
        QCOMPARE(tx.registers().firmware.dotted(), QStringLiteral("2.4.1"));
        if (!expectedCode.isEmpty()) {
            QCOMPARE(run.failures, 1);
            QCOMPARE(run.failureCode, expectedCode);
            return;
        }
        QCOMPARE(run.failures, 0);
        QVERIFY(run.progress.contains(100.0));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.4.1"));
        // Nothing told the user that the transmitter stopped answering.
        QVERIFY2(!progressSeen(run).contains(QStringLiteral("7000019")), qPrintable(progressSeen(run)));
        QVERIFY(runUntil([&] { return cloudsim::relayedMails(sim).size() == 1; }, 10s));
    }

    // After the write the cloud leaves a read-back call unanswered: the page is told that the
    // run waits for the connection once the call has waited a while, not a minute later when
    // the call ends. The cloud answering again, the run ends in the truth.
    void aHangingReadBackIsSaidSoon()
    {
        QVERIFY2(startBench("hold: -w\n"), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        const QString calls = m_bench->stateFolder() + QStringLiteral("/calls.txt");
        RunRecord run;
        LinkFixture::Counter waits(Notifications::upgradeWaitsForConnection);
        m_bench->startRun();
        QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("start -c port=USB1 -w"); }, 120s));
        sim.setControl("POST", "/api/values", cloudsim::Control{.silent = true, .times = 1});
        qint64 askedAt = 0;
        QObject hook;
        connect(&sim, &cloudsim::CloudSim::requestReceived, &hook, [&](const QByteArray&, const QByteArray& path) {
            if (path == "/api/values" && askedAt == 0)
                askedAt = Clock::monotonicMilliseconds();
        });
        TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        QVERIFY2(runUntil([&] { return askedAt != 0; }, 60s), qPrintable(progressSeen(run)));
        QCOMPARE(waits.count(), 0);
        QVERIFY(runUntil([&] { return waits.count() > 0; }, 20s));
        const qint64 waited = Clock::monotonicMilliseconds() - askedAt;
        QVERIFY2(waited >= 14000 && waited <= 17000, qPrintable(QString::number(waited)));
        QCOMPARE(run.failures + run.internetLosses, 0);
        QVERIFY2(runUntil([&] { return run.ended(); }, 150s, 500ms), qPrintable(progressSeen(run)));
        QCOMPARE(run.failures, 0);
        QVERIFY(run.progress.contains(100.0));
    }

    // After the write the cloud answers every call of the read-back, each after ten seconds of
    // the app's time (under the long-wait limit), and the transmitter answers every frame: a slow
    // cloud is no silent transmitter. The read-back goes through and the run ends in the new
    // firmware, with no failure told on the way.
    void aSlowCloudAfterTheWriteStillConfirmsIt()
    {
        QVERIFY2(startBench("hold: -w\n"), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        const QString calls = m_bench->stateFolder() + QStringLiteral("/calls.txt");
        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("start -c port=USB1 -w"); }, 120s));
        const QList<std::pair<QByteArray, QByteArray>> readBack{
            {"POST", "/api/values"}, {"GET", "/api/GetCmdBytesByAddress"}, {"POST", "/api/GetVersionNumber"},
            {"POST", "/api/GetVersionExtNumber"}, {"POST", "/api/ReadSingleByteSerialFlashRegisterResponse"}};
        for (const auto& [method, path] : readBack)
            sim.setControl(method, path, cloudsim::Control{.held = true});
        // When the oldest answer held back on each route was asked for, on the app's clock.
        QHash<QByteArray, qint64> askedAt;
        QObject hook;
        connect(&sim, &cloudsim::CloudSim::requestReceived, &hook, [&](const QByteArray& method, const QByteArray& path) {
            if (readBack.contains(std::pair{method, path}) && !askedAt.contains(method + ' ' + path))
                askedAt.insert(method + ' ' + path, Clock::monotonicMilliseconds());
        });
        const auto answerAfterTenSeconds = [&] {
            for (const auto& [method, path] : readBack) {
                const QByteArray route = method + ' ' + path;
                if (askedAt.contains(route) && Clock::monotonicMilliseconds() - askedAt.value(route) >= 10000
                    && sim.heldCount(method, path) > 0) {
                    askedAt.remove(route);
                    sim.releaseHeld(method, path);
                }
            }
        };
        TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        QVERIFY2(runUntil([&] {
            answerAfterTenSeconds();
            return run.ended();
        }, 400s, 500ms), qPrintable(progressSeen(run)));
        QCOMPARE(run.failureCode, QString());
        QCOMPARE(run.failures, 0);
        QVERIFY(run.progress.contains(100.0));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.4.1"));
    }

    // After the write the cloud leaves the upgrade result unanswered: the page is told that the
    // run waits for the connection. The transmitter lifted and put back, the wait is told again
    // as soon as it is back, not once the hanging call has timed out a minute later.
    void aLongWaitIsToldAgainOnceTheTransmitterIsBack()
    {
        QVERIFY2(startBench("hold: -w\n"), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        auto& tx = m_bench->tx->sim();
        const QString calls = m_bench->stateFolder() + QStringLiteral("/calls.txt");
        RunRecord run;
        LinkFixture::Counter waits(Notifications::upgradeWaitsForConnection);
        m_bench->startRun();
        QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("start -c port=USB1 -w"); }, 120s));
        sim.setControl("POST", "/api/ReadSingleByteSerialFlashRegisterResponse", cloudsim::Control{.silent = true});
        TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        QVERIFY2(runUntil([&] { return waits.count() > 0 || run.ended(); }, 120s, 500ms), qPrintable(progressSeen(run)));
        QVERIFY(!run.ended());
        QVERIFY(sim.requestCount("/api/ReadSingleByteSerialFlashRegisterResponse") > 0);
        tx.unplug();
        QVERIFY(runUntil([&] { return !g_TxIsPhysicallyConnectedToUsb; }, 5s));
        // Each telling is counted as it comes, with where the transmitter is then: the port
        // watch's look that finds it back and the telling after it can fall in one step of the
        // clock, before a count taken once it shows as back.
        int toldWhileBack = 0;
        QObject hook;
        NotificationCenter::defaultCenter().addObserver(&hook, Notifications::upgradeWaitsForConnection,
                                                        [&](const Notification&) {
                                                            if (g_TxIsPhysicallyConnectedToUsb)
                                                                ++toldWhileBack;
                                                        });
        QString error;
        QVERIFY2(tx.plugIn(&error), qPrintable(error));
        QVERIFY(runUntil([&] { return g_TxIsPhysicallyConnectedToUsb; }, 5s));
        QVERIFY2(runUntil([&] { return toldWhileBack > 0; }, 10s, 500ms), qPrintable(progressSeen(run)));
        QVERIFY(!run.ended());
    }

    // Unplugged as the DFU entry frame goes out: the frame cannot be written, and the run ends
    // at once with the message that the transmitter is not connected, instead of waiting at 50
    // for its watchdog.
    void aFrameThatCannotBeWrittenEndsTheRunAtOnce()
    {
        QVERIFY2(startBench(), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        sim.setControl("POST", "/api/Pel/GetFromPelAppConfig", cloudsim::Control{.delayMs = 1500});
        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return sim.requestCount("/api/Pel/GetFromPelAppConfig") == 1; }, 60s));
        // The port learns of the unplug at once; the port watch would only on its next look,
        // and the app's clock stands still from here.
        m_bench->tx->sim().unplug();
        QVERIFY(QTest::qWaitFor([&] { return run.ended(); }, 10000));
        QCOMPARE(run.failures, 1);
        QCOMPARE(run.failureCode, QStringLiteral("5000028"));
        QVERIFY(run.progress.contains(50.0));
        static const QRegularExpression kWriteFailed(QStringLiteral("Transmitter port: write failed: usbmodem\\w+ is not open"));
        QVERIFY(QString::fromUtf8(CloudClientFixture::logText()).contains(kWriteFailed));
        QVERIFY(!g_dfuInProgress);
        QVERIFY(!m_bench->screen->upgradeRunIsActive());
        QVERIFY(!TestEnvironment::readAll(m_bench->stateFolder() + QStringLiteral("/calls.txt")).contains("-l usb"));
    }
};

QTEST_MAIN(TestUpgradeRun)
#include "tst_upgrade_run.moc"

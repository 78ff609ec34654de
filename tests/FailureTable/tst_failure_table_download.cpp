// The failure table's firmware download rows (docs/failure-table.md): the progress screen
// shown over a signed-in bench with the transmitter identified, the offered file's download
// failed each way (the disk full made by a file-size limit below the file's size), and what
// the window says. The download carries neither the sign-in's token nor the transmitter's
// bytes: the page says why those rows cannot happen.

#include "../TUControllers/Upgrade/UpgradeRunFixture.h"
#include "FailureTable.h"
#include "FileSizeLimit.h"

#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "platform/Storyboard.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace FailureTable;
using UpgradeRunFixture::Bench;

class TestFailureTableDownload : public QObject
{
    Q_OBJECT
    Page m_page;
    TestEnvironment m_env;

    static QString programmerCalls(const Bench& bench)
    {
        return QString::fromUtf8(TestEnvironment::readAll(bench.stateFolder() + QStringLiteral("/calls.txt")));
    }

private slots:
    void initTestCase() { m_page = readPage(); }
    void cleanup() { restoreNetwork(); }

    void cells_data() { addCellRows(m_page, QStringLiteral("download")); }

    void cells()
    {
        QFETCH(Cell, cell);
        // This family drives one stage: another one on the page needs a test of its own.
        QVERIFY2(cell.stage == QLatin1String("firmware download"),
                 qPrintable(QStringLiteral("no test drives %1").arg(cell.stage)));
        Bench bench(m_env);
        const auto stopped = qScopeGuard([&] { bench.stop(); });
        QVERIFY2(bench.start(), qPrintable(bench.error));
        cloudsim::CloudSim& sim = bench.cloud->sim();
        markCatalogue(sim);
        const QByteArray earlier = "an earlier firmware file";
        TestEnvironment::writeAll(bench.firmwarePath(), earlier);
        // What stands in the file's place goes with the test: the next bench writes the file there.
        const QString file = bench.firmwarePath();
        const auto cleared = qScopeGuard([file] {
            if (QFileInfo(file).isDir())
                QDir(file).removeRecursively();
        });

        Watch watch(m_page);
        watch.failureOn(sim, {{"GET", cloudsim::kFirmwarePath}});
        std::unique_ptr<SlowCloud> slow;
        std::optional<FileSizeLimit> diskFull;
        const QString& failure = cell.failure;
        if (failure == QLatin1String("2xx unreadable")) {
            // A file does not read as JSON: its 200 is unreadable when its body is cut off in the
            // middle, the line closed short of the length the head announced.
            sim.setControl("GET", cloudsim::kFirmwarePath,
                           cloudsim::Control{.stallAfter = cloudsim::offeredFirmwareFile().size() / 2, .closeAtStall = true});
        } else if (const std::optional<cloudsim::Control> control = controlFor(cell)) {
            sim.setControl("GET", cloudsim::kFirmwarePath, *control);
        } else if (failure == QLatin1String("no network")) {
            goOffline(sim);
        } else if (failure == QLatin1String("refused")) {
            refuseConnections(sim);
        } else if (failure == QLatin1String("never sent: no address")) {
            // The download's host is the one the cloud's offer names: an offer that names none.
            OtwFirmwareInfo->result.first().newFirmwareURLHEX.clear();
        } else if (failure == QLatin1String("never sent: cloud's data unusable")) {
            // An offer whose address is no address the file can be fetched from.
            OtwFirmwareInfo->result.first().newFirmwareURLHEX = QStringLiteral("ftp://files example/firmware.hex");
        } else if (failure == QLatin1String("slow cloud")) {
            slow = std::make_unique<SlowCloud>(sim);
        } else if (failure == QLatin1String("local disk")) {
            // Root writes through permission bits: a folder where the file must go refuses it.
            QFile::remove(file);
            QVERIFY(QDir().mkpath(file + QStringLiteral("/kept")));
        } else if (failure == QLatin1String("disk full")) {
            // The disk takes half the file, from when the screen starts the download.
            diskFull.emplace(cloudsim::offeredFirmwareFile().size() / 2);
        } else {
            QFAIL(qPrintable(QStringLiteral("the firmware download cannot make \"%1\"").arg(failure)));
        }

        QSignalSpy frames(&bench.tx->sim(), &txsim::TxSim::frameReceived);
        bool started = false;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, Notifications::StartFirmwareUpdate,
                                                        [&](const Notification&) { started = true; });
        QWidget window;
        window.resize(760, 520);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Storyboard::instantiate(QStringLiteral("TessalineCheckForUpgradesViewController"), &window));
        window.show();

        // The download ends with the run's start or a sheet; one that never answers ends at its
        // stall rule.
        const auto ended = [&] { return started || !watch.seen().isEmpty(); };
        FailureTable::runUntil(ended, std::chrono::seconds(150), &sim, &watch, slow.get());
        diskFull.reset();
        // Whatever comes after the first word is part of what the user is told.
        FailureTable::runUntil([] { return false; }, std::chrono::seconds(2), &sim, &watch, slow.get());
        const QString why = watch.verdict(cell, started);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));
        if (started)
            return;
        // Nothing reached the transmitter (no frame, no write), and the file of that name is
        // the one from before, with no copy left beside it.
        QCOMPARE(frames.count(), 0);
        QVERIFY(!programmerCalls(bench).contains(QStringLiteral("-w")));
        if (failure == QLatin1String("local disk"))
            QVERIFY(QFileInfo(file + QStringLiteral("/kept")).isDir());
        else
            QCOMPARE(TestEnvironment::readAll(file), earlier);
        QCOMPARE(FileSizeLimit::copiesBeside(file), QStringList());
        if (failure == QLatin1String("disk full")) {
            // The sheet names the folder the disk refused.
            const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
            const bool named = std::any_of(watch.seen().cbegin(), watch.seen().cend(), [&](const Watch::Seen& seen) {
                return seen.key == QLatin1String("7000048") && seen.text.contains(folder);
            });
            QVERIFY2(named, qPrintable(folder));
        }
    }
};

QTEST_MAIN(TestFailureTableDownload)
#include "tst_failure_table_download.moc"

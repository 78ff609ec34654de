// Downloads into the application folder against the cloud simulator: what is saved, what
// is reported, and that nothing half-written or wrong is left behind.
#include "CloudSimFixture.h"
#include "FailingSync.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"

#include "TUControllers/Prerequisites/FileDownloader.h"
#include "TUControllers/Prerequisites/SoftwareDownload.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/BackgroundFlush.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace {

const QByteArray kOldContent = "an earlier download";
constexpr int kWaitMs = 20000;  // real time, for loopback traffic only

struct Outcome
{
    bool called = false;
    QString path;
    std::optional<FileDownloader::Error> error;
};

QByteArray sampleBody(int size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((qint64(i) * 131 + 7) % 251);
    return body;
}

// A disk whose flushes take until the test lets them go, however long the test takes to get
// there; at the latest when this goes, failed test or not, so that no flush is left waiting.
class HeldDisk
{
public:
    HeldDisk()
    {
        BackgroundFlush::replaceSyncForTesting([state = m_state, done = m_state->letGo.get_future().share()](int) {
            ++state->flushes;
            done.wait();
            state->flushed = true;
            return 0;
        });
    }
    ~HeldDisk()
    {
        BackgroundFlush::replaceSyncForTesting({});
        letGo();
    }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    // From any thread; once.
    void letGo()
    {
        if (!m_state->gone.exchange(true))
            m_state->letGo.set_value();
    }
    int flushes() const { return m_state->flushes; }
    bool flushed() const { return m_state->flushed; }

    // While it lives, the window's thread is in a step that must not wait for the disk. A
    // thread that waited would wait for ever: long after every wait of the step would have
    // failed the test, the disk lets go on its own, so that the step comes back and the check
    // after it finds the flush done.
    class Step
    {
    public:
        explicit Step(HeldDisk& disk)
            : m_watch(std::async(std::launch::async, [back = m_back.get_future(), &disk] {
                  if (back.wait_for(std::chrono::milliseconds(3 * kWaitMs)) == std::future_status::timeout)
                      disk.letGo();
              }))
        {
        }
        ~Step() { m_back.set_value(); }  // and m_watch's end waits for the watcher
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        std::promise<void> m_back;
        std::future<void> m_watch;
    };

private:
    struct State
    {
        std::promise<void> letGo;
        std::atomic<bool> gone = false;
        std::atomic<int> flushes = 0;
        std::atomic<bool> flushed = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

Q_DECLARE_METATYPE(cloudsim::Control)

class FileDownloadTest : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void slowLineTakesAsLongAsItTakes();
    void stalledLineEnds_data();
    void stalledLineEnds();
    void neverReplacesTheAppsOwnFiles_data();
    void neverReplacesTheAppsOwnFiles();
    void redirectFromHttpsToHttpIsRefused();
    void failureNeverWaitsForTheDisk_data();
    void failureNeverWaitsForTheDisk();
    void softwareDownloadAnnouncesByKind_data();
    void softwareDownloadAnnouncesByKind();
    void softwareDownloadLogsForSupport();
    void cleanup() { Clock::useRealTime(); }
};

void FileDownloadTest::outcomes_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expectedCode");  // -1: saved; 0: transport failure
    QTest::addColumn<QString>("kind");      // of the failure
    QTest::newRow("200") << "200" << sampleBody(300'000) << -1 << "";
    QTest::newRow("200 empty") << "200" << QByteArray() << -1 << "";
    // Long enough that a piece is put on the disk while the rest still comes.
    QTest::newRow("200 past a background flush")
        << "200" << sampleBody(int(BackgroundFlush::kDefaultEveryBytes + 5'000'000)) << -1 << "";
    QTest::newRow("404") << "404" << QByteArray("<html>not here</html>") << 1002 << "httpStatus";
    QTest::newRow("500") << "500" << QByteArray("<html>broken</html>") << 1002 << "httpStatus";
    // Only 200 saves the file; other successes are not the file.
    QTest::newRow("203") << "203" << sampleBody(1000) << 1002 << "httpStatus";
    QTest::newRow("206 partial content") << "206" << sampleBody(1000) << 1002 << "httpStatus";
    // The server's own 200 that ends, its line closed, before the length it announced: no file
    // either, and not a line that failed.
    QTest::newRow("200 cut short") << "cut short" << sampleBody(300'000) << 1002 << "cutShort";
    QTest::newRow("connection dropped") << "drop" << QByteArray() << 0 << "transport";
    QTest::newRow("connection refused") << "refused" << QByteArray() << 0 << "transport";
    // The tests run as root too, where permissions do not stop a write: the disk is made to
    // refuse by what stands where the file or its folder must go.
    QTest::newRow("folder is a file") << "folder is a file" << sampleBody(1000) << 1001 << "write";
    QTest::newRow("a folder where the file goes") << "folder at the file" << sampleBody(1000) << 1001 << "write";
    // A disk that takes a third less than the body: small enough to sit in a write buffer
    // until the end, or large enough to fail on its way.
    QTest::newRow("disk full, small file") << "disk full" << sampleBody(2864) << 1001 << "write";
    QTest::newRow("disk full, large file") << "disk full" << sampleBody(300'000) << 1001 << "write";
    // Every byte taken, then the disk's write-back fails at the last sync.
    QTest::newRow("write-back fails") << "sync fails" << sampleBody(300'000) << 1001 << "write";
}

void FileDownloadTest::outcomes()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedCode);
    QFETCH(QString, kind);

    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    sim->addRoute("GET", "/files/firmware.hex", cloudsim::Response{200, "application/octet-stream", {}, body});
    QUrl url = sim->url("/files/firmware.hex");
    if (const int status = answer.toInt(); status != 0 && status != 200)
        sim->setControl("GET", "/files/firmware.hex", {.status = status, .body = body, .contentType = "text/html"});
    if (answer == QLatin1String("cut short"))
        sim->setControl("GET", "/files/firmware.hex", {.stallAfter = body.size() / 2, .closeAtStall = true});
    if (answer == QLatin1String("drop"))
        sim->setControl("GET", "/files/firmware.hex", {.drop = true});
    if (answer == QLatin1String("refused")) {
        CloudSimFixture closed;
        url.setPort(closed->port());
        closed->close();
    }

    QString folder = env.appFolder();
    if (answer == QLatin1String("folder is a file")) {
        folder += "/blocked";
        TestEnvironment::writeAll(folder, "a file where the folder should be");
    }
    g_directoryURL = QUrl::fromLocalFile(folder);
    const QString destination = QDir(folder).filePath("firmware.hex");
    // What stood at the destination before, and must stand after any failure.
    const bool diskRefuses =
        expectedCode == 1001 && answer != QLatin1String("disk full") && answer != QLatin1String("sync fails");
    if (answer == QLatin1String("folder at the file"))
        QVERIFY(QDir().mkpath(destination + "/inside"));
    else if (!diskRefuses)
        TestEnvironment::writeAll(destination, kOldContent);

    Outcome outcome;
    int calls = 0;
    std::optional<FileSizeLimit> full;
    if (answer == QLatin1String("disk full"))
        full.emplace(body.size() * 2 / 3);
    std::optional<FailingSync> failing;
    if (answer == QLatin1String("sync fails"))
        failing.emplace();
    FileDownloader::loadFileAsync(url, this, [&](const QString& path, const std::optional<FileDownloader::Error>& error) {
        ++calls;
        outcome = {true, path, error};
    });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    full.reset();
    failing.reset();

    QCOMPARE(outcome.path, destination);
    QTest::qWait(50);  // a second completion would come from the event loop
    QCOMPARE(calls, 1);
    if (expectedCode < 0) {
        QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->failure.description) : "");
        QCOMPARE(TestEnvironment::readAll(destination), body);
    } else {
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->code, expectedCode);
        QCOMPARE(DownloadFailure::kindName(outcome.error->failure.kind), kind);
        if (kind == QLatin1String("write"))
            QVERIFY2(outcome.error->failure.description.contains(QDir::toNativeSeparators(folder)),
                     qPrintable(outcome.error->failure.description));
        // The earlier file stands, no error body replaced it, and no partial copy is left.
        if (answer == QLatin1String("folder at the file"))
            QVERIFY(QFileInfo(destination + "/inside").isDir());
        else if (!diskRefuses)
            QCOMPARE(TestEnvironment::readAll(destination), kOldContent);
    }
    const QStringList files = QDir(env.appFolder()).entryList(QDir::Files | QDir::Hidden).filter("firmware");
    QVERIFY2(files.size() == (diskRefuses ? 0 : 1), qPrintable(files.join(", ")));
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("firmware").size() <= 1);
}

void FileDownloadTest::neverReplacesTheAppsOwnFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("settings file") << "AppUserDefault.txt";
    QTest::newRow("a log") << "Pel_DebugLog_4711_12142026.TXT";
    QTest::newRow("hidden file") << ".profile";
}

void FileDownloadTest::neverReplacesTheAppsOwnFiles()
{
    QFETCH(QString, name);
    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QByteArray path = "/files/" + name.toUtf8();
    sim->addRoute("GET", path, cloudsim::Response{200, "text/plain", {}, "replaced"});
    const QString own = QDir(env.appFolder()).filePath(name);
    TestEnvironment::writeAll(own, kOldContent);
    Outcome outcome;
    FileDownloader::loadFileAsync(sim->url(QString::fromUtf8(path)), this,
                                  [&](const QString& p, const std::optional<FileDownloader::Error>& error) {
                                      outcome = {true, p, error};
                                  });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, 1001);
    QCOMPARE(TestEnvironment::readAll(own), kOldContent);
    QCOMPARE(sim->requestCount(path), 0);
}

// A large download has no total deadline: a slow line that keeps bringing bytes takes as long
// as it takes (the programmer tool is a few hundred megabytes), and the progress only grows.
// The line brings 30 KiB in every ten seconds of the app's clock: slow, yet above the stall
// rule's floor, and over half an hour for the whole file. The test lets each piece go, and
// moves the clock once the piece is written, so that what arrives when is the same on any
// machine.
void FileDownloadTest::slowLineTakesAsLongAsItTakes()
{
    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QByteArray path = "/tools/setupstm32.zip";
    const QByteArray body = sampleBody(6 * 1024 * 1024);
    sim->addRoute("GET", path, cloudsim::Response{200, "application/zip", {}, body});
    sim->setControl("GET", path, {.stallAfter = 0});  // the head at once, the body as the test lets it
    Clock::useManualTime();
    const qint64 startMs = Clock::monotonicMilliseconds();

    const QString destination = QDir(env.appFolder()).filePath("setupstm32.zip");
    auto* transfer = new FileTransfer(sim->url(QString::fromUtf8(path)), destination);
    QSignalSpy finished(transfer, &FileTransfer::finished);
    QSignalSpy failed(transfer, &FileTransfer::failed);
    QList<qint64> percents;
    qint64 written = 0;
    connect(transfer, &FileTransfer::pieceWritten, this, [&](qint64, qint64 total, qint64 expected) {
        written = total;
        percents.append(total * 100 / expected);
    });
    transfer->start();
    QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount(path), 1, kWaitMs);
    constexpr qint64 kPieceBytes = 30 * 1024;
    for (qint64 sent = 0; sent < body.size() && failed.isEmpty();) {
        sim->resumeStalled("GET", path, kPieceBytes);
        sent = std::min(sent + kPieceBytes, qint64(body.size()));
        QVERIFY2(QTest::qWaitFor([&] { return written == sent || !failed.isEmpty(); }, kWaitMs),
                 qPrintable(QStringLiteral("%1 of %2 bytes written").arg(written).arg(sent)));
        Clock::advance(std::chrono::seconds(10));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kWaitMs);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().value<DownloadFailure>().description));
    QCOMPARE(finished.size(), 1);
    QVERIFY(Clock::monotonicMilliseconds() - startMs > 30 * 60 * 1000);
    QCOMPARE(TestEnvironment::readAll(destination), body);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QCOMPARE(percents.last(), 100);
}

// What does end a large download: no bytes, or too few, over a minute. What had arrived is
// not kept, and the failure says the transfer timed out.
void FileDownloadTest::stalledLineEnds_data()
{
    QTest::addColumn<cloudsim::Control>("control");
    QTest::addColumn<qint64>("arrives");   // bytes that come before the line goes quiet
    QTest::addColumn<int>("stillOnMs");    // then this much more time is no stall yet
    QTest::addColumn<int>("endedByMs");    // and this much is
    QTest::newRow("line goes dead mid-body") << cloudsim::Control{.stallAfter = 200'000} << qint64(200'000) << 60'000
                                             << 70'000;
    QTest::newRow("one byte at a time") << cloudsim::Control{.trickleMs = 5, .trickleAfter = 1000} << qint64(1000)
                                        << 59'999 << 60'000;
    QTest::newRow("server never answers") << cloudsim::Control{.silent = true} << qint64(0) << 59'999 << 60'000;
}

void FileDownloadTest::stalledLineEnds()
{
    QFETCH(cloudsim::Control, control);
    QFETCH(qint64, arrives);
    QFETCH(int, stillOnMs);
    QFETCH(int, endedByMs);
    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    sim->addRoute("GET", "/tools/setupstm32.zip", cloudsim::Response{200, "application/zip", {}, sampleBody(1'000'000)});
    sim->setControl("GET", "/tools/setupstm32.zip", control);
    Clock::useManualTime();

    auto* download = new SoftwareDownload;
    QSignalSpy failed(download, &SoftwareDownload::failed);
    QSignalSpy finished(download, &SoftwareDownload::finished);
    QVariant failure;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "stmDownloadFailed",
                                                    [&](const Notification& n) { failure = n.object; });
    download->download(sim->url("/tools/setupstm32.zip"));
    auto* transfer = download->findChild<FileTransfer*>();
    QVERIFY(transfer);
    qint64 written = 0;
    connect(transfer, &FileTransfer::pieceWritten, this, [&](qint64, qint64 total, qint64) { written = total; });
    QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount("/tools/setupstm32.zip"), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(written >= arrives, kWaitMs);

    Clock::advance(std::chrono::milliseconds(stillOnMs));
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 0);
    Clock::advance(std::chrono::milliseconds(endedByMs - stillOnMs));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(failed.first().first().value<DownloadFailure>().transport, HttpErrorKind::TimedOut);
    QCOMPARE(failure.toMap().value("kind").toString(), QString("transport"));
    QVERIFY(QDir(env.appFolder()).entryList(QDir::Files | QDir::Hidden).filter("setupstm32").isEmpty());
}

// The transfer fails, or its owner deletes it, while a flush waits for a slow disk: the
// window's thread goes on at once, and the half-written copy goes once the disk is done.
void FileDownloadTest::failureNeverWaitsForTheDisk_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("the line goes dead") << false;
    QTest::newRow("its owner deletes it") << true;
}

void FileDownloadTest::failureNeverWaitsForTheDisk()
{
    QFETCH(bool, deleted);
    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const qint64 arrives = BackgroundFlush::kDefaultEveryBytes + 500'000;
    sim->addRoute("GET", "/tools/setupstm32.zip",
                  cloudsim::Response{200, "application/zip", {}, sampleBody(int(arrives + 500'000))});
    sim->setControl("GET", "/tools/setupstm32.zip", cloudsim::Control{.stallAfter = arrives});
    Clock::useManualTime();

    HeldDisk disk;

    auto* transfer = new FileTransfer(sim->url("/tools/setupstm32.zip"),
                                      QDir(env.appFolder()).filePath(QStringLiteral("setupstm32.zip")));
    QSignalSpy failed(transfer, &FileTransfer::failed);
    qint64 written = 0;
    connect(transfer, &FileTransfer::pieceWritten, this, [&](qint64, qint64 total, qint64) { written = total; });
    transfer->start();
    QTRY_VERIFY_WITH_TIMEOUT(written == arrives && disk.flushes() == 1, kWaitMs);

    const auto partialCopies = [&] {
        return QDir(env.appFolder()).entryList(QDir::Files | QDir::Hidden).filter("setupstm32");
    };
    {
        const HeldDisk::Step step(disk);
        if (deleted) {
            delete transfer;
        } else {
            Clock::advance(std::chrono::seconds(70));
            QTRY_VERIFY_WITH_TIMEOUT(
                TestEnvironment::readAll(Logger::logFile()->toLocalFile()).contains("failed (transport)"), kWaitMs);
        }
    }
    QVERIFY2(!disk.flushed(), "the window's thread waited for the disk");
    disk.letGo();
    if (deleted) {
        QTRY_VERIFY_WITH_TIMEOUT(partialCopies().isEmpty(), kWaitMs);
    } else {
        // Told once the partial copy has gone.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
        QCOMPARE(partialCopies(), QStringList());
    }
    QCOMPARE(disk.flushes(), 1);
}

void FileDownloadTest::redirectFromHttpsToHttpIsRefused()
{
    TestCertificates certs;
    QVERIFY2(certs.ok(), qPrintable(certs.error()));
    TestEnvironment env;
    CloudSimFixture plain;
    CloudSimFixture secure(certs.server, certs.serverKey);
    QVERIFY2(plain.ok() && secure.ok(), qPrintable(plain.error() + secure.error()));
    HttpSession::shared().addCaCertificates({certs.ca});
    plain->addRoute("GET", "/app/update.pkg", cloudsim::Response{200, "application/octet-stream", {}, "not this"});
    secure->addRoute("GET", "/app/update.pkg", cloudsim::Response{200, "application/octet-stream", {}, "x"});
    secure->setControl("GET", "/app/update.pkg", cloudsim::redirectTo(302, plain->baseUrl().toUtf8() + "/app/update.pkg"));

    Outcome outcome;
    FileDownloader::loadFileAsync(secure->url("/app/update.pkg"), this,
                                  [&](const QString& path, const std::optional<FileDownloader::Error>& error) {
                                      outcome = {true, path, error};
                                  });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->failure.kind, DownloadFailure::Kind::Transport);
    QCOMPARE(plain->requestCount("/app/update.pkg"), 0);
    QVERIFY(!QFile::exists(outcome.path));
}

void FileDownloadTest::softwareDownloadAnnouncesByKind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("completed");
    QTest::newRow("programmer tool, any case") << "/t/SetupSTM32-lin.zip" << "stmDownloadCompleted";
    QTest::newRow("tool before java") << "/t/setupstm32-jre.zip" << "stmDownloadCompleted";
    QTest::newRow("java before package") << "/j/jre-8.pkg" << "javaDownloadCompleted";
    QTest::newRow("package") << "/a/tessaline.pkg" << "newVersionDownloadCompleted";
    QTest::newRow("no kind") << "/a/other.bin" << "";
}

void FileDownloadTest::softwareDownloadAnnouncesByKind()
{
    QFETCH(QString, path);
    QFETCH(QString, completed);
    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QByteArray body = sampleBody(70'000);
    sim->addRoute("GET", path.toUtf8(), cloudsim::Response{200, "application/octet-stream", {}, body});

    QObject observer;
    QStringList posted;
    QVariantMap completion;
    for (const QString name : {"stmDownloadCompleted", "javaDownloadCompleted", "newVersionDownloadCompleted"})
        NotificationCenter::defaultCenter().addObserver(&observer, name, [&, name](const Notification& n) {
            posted.append(name);
            completion = n.object.toMap();
        });
    auto* download = new SoftwareDownload;
    QSignalSpy finished(download, &SoftwareDownload::finished);
    download->download(sim->url(path));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCoreApplication::processEvents();

    const QString saved = QDir(env.appFolder()).filePath(QUrl(path).fileName());
    QCOMPARE(TestEnvironment::readAll(saved), body);
    if (completed.isEmpty()) {
        QVERIFY(posted.isEmpty());
        return;
    }
    QCOMPARE(posted, QStringList{completed});
    QCOMPARE(completion.value("path").toString(), saved);
    QCOMPARE(completion.value("url").toUrl(), sim->url(path));
}

// The log says every piece written, then the saved file and the address it came from, in
// lower case and without its query.
void FileDownloadTest::softwareDownloadLogsForSupport()
{
    TestEnvironment env;
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QByteArray body = sampleBody(200'000);
    sim->addRoute("GET", "/Tools/SetupSTM32-Lin.zip", cloudsim::Response{200, "application/zip", {}, body});
    sim->setControl("GET", "/Tools/SetupSTM32-Lin.zip", {.bytesPerSecond = 2'000'000});
    QUrl url = sim->url("/Tools/SetupSTM32-Lin.zip");
    url.setQuery(QStringLiteral("Signature=Secret"));

    auto* download = new SoftwareDownload;
    QSignalSpy finished(download, &SoftwareDownload::finished);
    int pieces = 0;
    download->download(url);
    auto* transfer = download->findChild<FileTransfer*>();
    QVERIFY(transfer);
    connect(transfer, &FileTransfer::pieceWritten, this, [&] { ++pieces; });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QVERIFY(pieces > 1);

    const QStringList lines = QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())).split(u'\n');
    QCOMPARE(lines.filter(QStringLiteral("didWriteData:totalBytesWritten:totalBytesExpectedToWrite:")).size(), pieces);
    const QString saved = QUrl::fromLocalFile(QDir(env.appFolder()).filePath(QStringLiteral("SetupSTM32-Lin.zip"))).toString();
    QStringList tail;
    for (const QString& line : lines)
        for (const QString& text : {QStringLiteral("didFinishDownloadingTo:"), QStringLiteral("download completed"),
                                    QStringLiteral("software downloaded to : "), QStringLiteral("url is "),
                                    QStringLiteral("/tools/setupstm32-lin.zip")})
            if (line.contains(text))
                tail << text;
    QCOMPARE(tail, (QStringList{"didFinishDownloadingTo:", "download completed", "software downloaded to : ", "url is ",
                                "/tools/setupstm32-lin.zip"}));
    QVERIFY(lines.filter(QStringLiteral("software downloaded to : ") + saved).size() == 1);
    QVERIFY(lines.filter(sim->baseUrl() + QStringLiteral("/tools/setupstm32-lin.zip")).size() == 1);
    QVERIFY(lines.filter(QStringLiteral("secret"), Qt::CaseInsensitive).isEmpty());
}

QTEST_MAIN(FileDownloadTest)
#include "tst_file_download.moc"

// The application's self-update against the cloud simulator, through a recording opener and
// through the desktop's own (xdg-open), and the progress view the download screens show.
#include "PrerequisitesFixture.h"

#include "TUControllers/Prerequisites/DownloadProgressView.h"
#include "TUControllers/Prerequisites/PublicConfigurationValue.h"
#include "TUControllers/Prerequisites/SelfUpdate.h"
#include "TUControllers/Prerequisites/VerifiedFileOpener.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "DrawnText.h"
#include "ProcessGone.h"
#include "WindowCheck.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <memory>

class SelfUpdateTest : public QObject
{
    Q_OBJECT
    static QString logText() { return QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())); }

private slots:
    void opensTheVerifiedPackageAndQuits();
    void handsThePackageToTheDesktop();
    void nothingOpensThePackage_data();
    void nothingOpensThePackage();
    void installerLeftAlone_data();
    void installerLeftAlone();
    void fileNameShownAsWritten();
    void commandLineWords_data();
    void commandLineWords();
    void refusals_data();
    void refusals();
    void progressView();
    void configurationValues_data();
    void configurationValues();
};

void SelfUpdateTest::opensTheVerifiedPackageAndQuits()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    // The configured digest in capitals is the same digest.
    fx.serve({{"MacNewVersionDownloadMd5", fx.installers.configuration.value("MacNewVersionDownloadMd5").toUpper()}});
    QList<QUrl> opened;
    SelfUpdate update(fx.dialogs(), [&](const QUrl& file, QObject*, const VerifiedFileOpener::Answer& answer) {
        opened.append(file);
        answer(VerifiedFileOpener::Handed::Opened, QStringLiteral("opened"));
    });
    update.runsAsRoot = [] { return false; };
    update.start();
    QTRY_COMPARE_WITH_TIMEOUT(fx.quits, 1, 20000);
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().isLocalFile());
    QCOMPARE(TestEnvironment::readAll(opened.first().toLocalFile()), fx.installers.files.value(cloudsim::kUpdatePackagePath));
    QCOMPARE(opened.first().toLocalFile(), QDir(fx.env.appFolder()).filePath("tessaline-upgrade_1.0.0_amd64.deb"));
    QVERIFY(fx.failures.isEmpty());
    QVERIFY(logText().contains("new version software downloaded to : " + opened.first().toLocalFile()));
}

// The desktop's opener played by a shell script on the PATH.
static void installXdgOpenScript(PrerequisitesFixture& fx, const QByteArray& script)
{
    const QString bin = fx.env.root() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    TestEnvironment::writeAll(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\n" + script);
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
}

// An opener that records its arguments in `record` and ends with `exitStatus`.
static void installXdgOpen(PrerequisitesFixture& fx, const QString& record, int exitStatus)
{
    installXdgOpenScript(fx, "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\nexit " + QByteArray::number(exitStatus)
                                 + "\n");
}

// Points the app's folder, where the package is saved, at a folder whose path is longer than
// 120 characters wherever the temporary folder is, as a user's home folder can make it.
static QString useLongAppFolder(PrerequisitesFixture& fx)
{
    const QString folder = fx.env.root()
        + QStringLiteral("/Shared with the diabetes clinic of the county hospital/Transmitter upgrades downloaded "
                         "by Tessaline Upgrade/")
        + QLatin1String(Bundle::kIdentifier);
    [&] { QVERIFY(QDir().mkpath(folder)); }();
    g_directoryURL = QUrl::fromLocalFile(folder);
    return folder;
}

// What keeps the window from showing all of the detail's text, as the user sees it: a part
// scrolled out of sight or below the box, the box outside the window or covered; empty when
// nothing does.
static QString wholeTextFault(QWidget* window, QTextEdit* detail)
{
    QWidget* viewport = detail->viewport();
    if (detail->verticalScrollBar()->maximum() != 0)
        return QStringLiteral("the text scrolls by %1").arg(detail->verticalScrollBar()->maximum());
    QTextCursor end(detail->document());
    end.movePosition(QTextCursor::End);
    if (detail->cursorRect(QTextCursor(detail->document())).top() < 0 || detail->cursorRect(end).bottom() >= viewport->height())
        return QStringLiteral("the text runs past the box");
    const QRect box(viewport->mapTo(window, QPoint()), viewport->size());
    if (!window->rect().contains(box))
        return QStringLiteral("the box lies outside the window");
    if (viewport->visibleRegion() != QRegion(viewport->rect()))
        return QStringLiteral("a part of the box is hidden");
    return {};
}

// What keeps the window at its smallest size from showing the whole text, as wholeTextFault;
// the window gets its size back.
static QString wholeTextFaultAtSmallest(QWidget* window, QTextEdit* detail)
{
    const QSize size = window->size();
    window->resize(window->minimumSize());
    QString fault;
    // The box takes its height for the new width as the page is laid out again.
    QTest::qWaitFor([&] { return (fault = wholeTextFault(window, detail)).isEmpty(); }, 5000);
    window->resize(size);
    return fault;
}

// The hand-over as the app makes it: the desktop's opener (xdg-open, here a script that
// records what it was given) gets the path of the verified package.
void SelfUpdateTest::handsThePackageToTheDesktop()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QString record = fx.env.root() + QStringLiteral("/xdg-open.args");
    installXdgOpen(fx, record, 0);

    SelfUpdate update(fx.dialogs(), VerifiedFileOpener::standard());
    update.runsAsRoot = [] { return false; };
    update.start();
    QTRY_COMPARE_WITH_TIMEOUT(fx.quits, 1, 20000);
    QVERIFY(fx.failures.isEmpty());
    const QString package = QDir(fx.env.appFolder()).filePath("tessaline-upgrade_1.0.0_amd64.deb");
    QTRY_COMPARE(QString::fromUtf8(TestEnvironment::readAll(record)), package + QLatin1Char('\n'));
    QCOMPARE(TestEnvironment::readAll(package), fx.installers.files.value(cloudsim::kUpdatePackagePath));
}

// Where nothing on the desktop opens a Debian package, xdg-open says so by its exit status:
// the application stays, and its window says where the package is and the command that
// installs it, whole and as plain text, however long its folder's path.
void SelfUpdateTest::nothingOpensThePackage_data()
{
    QTest::addColumn<bool>("longFolder");
    QTest::newRow("the app's folder") << false;
    QTest::newRow("a folder of over 120 characters") << true;
}

void SelfUpdateTest::nothingOpensThePackage()
{
    QFETCH(bool, longFolder);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QString folder = longFolder ? useLongAppFolder(fx) : fx.env.appFolder();
    const QString record = fx.env.root() + QStringLiteral("/xdg-open.args");
    installXdgOpen(fx, record, 3);  // xdg-open: "no method available for opening"
    KeyCaptureWindow window;
    auto* login = new TessalineLoginViewController;
    window.setContentViewController(login);
    login->prerequisiteDialogs = fx.dialogs();
    login->selfUpdateRunsAsRoot = [] { return false; };
    window.resize(1000, 720);
    window.show();
    login->newVersionSoftwareInstallation(true);
    auto* detail = login->viewNewVersionDownload->findChild<QTextEdit*>(QStringLiteral("txtNewVersionDownloadDetail"));
    QVERIFY(detail);
    QTRY_VERIFY_WITH_TIMEOUT(detail->isVisible() || !fx.failures.isEmpty(), 20000);
    QCOMPARE(fx.failures, QStringList());
    QCOMPARE(fx.quits, 0);
    const QString package = QDir(folder).filePath("tessaline-upgrade_1.0.0_amd64.deb");
    QVERIFY(!longFolder || folder.size() >= 120);
    QCOMPARE(QString::fromUtf8(TestEnvironment::readAll(record)), package + QLatin1Char('\n'));
    QCOMPARE(login->viewMain->currentWidget(), login->viewNewVersionDownload.data());
    auto* heading = login->viewNewVersionDownload->findChild<QLabel*>(QStringLiteral("lblNewVersionDownloadTitle"));
    QCOMPARE(heading->text(), QStringLiteral("The new version could not be opened"));
    QVERIFY(!login->newVersionProgressIndicator->isVisible());
    QCOMPARE(detail->toPlainText(),
             QStringLiteral("Nothing on this computer opened the new version. It is saved at:\n%1\n\n"
                            "To install it, run this command in a terminal, then start Tessaline Upgrade again:\n"
                            "sudo apt-get install %2")
                 .arg(package, SelfUpdate::shellQuoted(package)));
    // The whole text is in sight: nothing scrolled away, cut off or outside the window.
    QTRY_COMPARE(wholeTextFault(&window, detail), QString());
    QCOMPARE(wholeTextFaultAtSmallest(&window, detail), QString());
    WINDOW_CHECK(&window, "the package could not be opened");
    QVERIFY(logText().contains("xdg-open: exit 3"));
    if (const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(window.grab().save(QDir(dir).filePath(longFolder ? "self-update-install-by-hand-long-folder.png"
                                                                 : "self-update-install-by-hand.png")));
}

// A desktop without a handler of its own: xdg-open runs the installer and waits for it. The
// installer (a script on the PATH) writes its process id to `installer.pid`, stays open until
// the file `go` exists, then leaves `installer.done`; xdg-open then leaves `xdg-open.done`.
// xdg-open first writes its own process id, that of the process group that the app starts it
// in, to `xdg-open.pid`.
static void installWaitingXdgOpen(PrerequisitesFixture& fx)
{
    const QByteArray root = fx.env.root().toUtf8();
    installXdgOpenScript(fx, "echo $$ > '" + root + "/xdg-open.pid.part'\n"
                             "mv '" + root + "/xdg-open.pid.part' '" + root + "/xdg-open.pid'\n"
                             "( while [ ! -e '" + root + "/go' ]; do sleep 0.05; done; touch '" + root
                                 + "/installer.done' ) &\n"
                                   "echo $! > '" + root + "/installer.pid.part'\n"
                                   "mv '" + root + "/installer.pid.part' '" + root + "/installer.pid'\n"
                                   "wait\ntouch '" + root + "/xdg-open.done'\n");
}

// Ends the stand-in xdg-open and its installer whatever became of the row: a row that fails
// never writes the `go` the installer waits for, and the folder it would be in goes with the row.
static void endWaitingXdgOpen(const PrerequisitesFixture& fx)
{
    const qint64 xdgOpen = TestEnvironment::readAll(fx.env.root() + "/xdg-open.pid").trimmed().toLongLong();
    QVERIFY2(endProcessGroup(xdgOpen), "the stand-in xdg-open or its installer still runs");
}

// The package handed to an installer that the user keeps open: at the app's limit for
// xdg-open, or when the window goes, the installer is left running, and the page says what is
// known: handed over, no answer, where the package is and how to install it.
void SelfUpdateTest::installerLeftAlone_data()
{
    QTest::addColumn<bool>("windowCloses");
    QTest::addColumn<bool>("longFolder");
    QTest::newRow("at the limit") << false << false;
    QTest::newRow("at the limit, a folder of over 120 characters") << false << true;
    QTest::newRow("the window closes") << true << false;
}

void SelfUpdateTest::installerLeftAlone()
{
    QFETCH(bool, windowCloses);
    QFETCH(bool, longFolder);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QString folder = longFolder ? useLongAppFolder(fx) : fx.env.appFolder();
    installWaitingXdgOpen(fx);
    auto endInstaller = qScopeGuard([&fx] { endWaitingXdgOpen(fx); });
    Clock::useManualTime();
    auto realTime = qScopeGuard([] { Clock::useRealTime(); });
    // Goes before the installer is ended: nothing is handed over after that.
    auto windowOwner = std::make_unique<KeyCaptureWindow>();
    KeyCaptureWindow* window = windowOwner.get();
    auto* login = new TessalineLoginViewController;
    window->setContentViewController(login);
    login->prerequisiteDialogs = fx.dialogs();
    login->selfUpdateRunsAsRoot = [] { return false; };
    window->resize(1000, 720);
    window->show();
    login->newVersionSoftwareInstallation(true);
    const QString root = fx.env.root();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root + "/installer.pid") || !fx.failures.isEmpty(), 20000);
    QCOMPARE(fx.failures, QStringList());
    const qint64 installer = TestEnvironment::readAll(root + "/installer.pid").trimmed().toLongLong();
    QVERIFY(installer > 0);

    if (windowCloses) {
        windowOwner.reset();
    } else {
        Clock::advance(std::chrono::hours(2));
        auto* heading = login->viewNewVersionDownload->findChild<QLabel*>(QStringLiteral("lblNewVersionDownloadTitle"));
        QTRY_COMPARE(heading->text(), QStringLiteral("No answer came from the software installer"));
        const QString package = QDir(folder).filePath("tessaline-upgrade_1.0.0_amd64.deb");
        auto* detail = login->viewNewVersionDownload->findChild<QTextEdit*>(QStringLiteral("txtNewVersionDownloadDetail"));
        QVERIFY(detail->isVisible());
        QCOMPARE(detail->toPlainText(),
                 QStringLiteral("The new version was handed to the desktop to install, and no answer came; Tessaline "
                                "Upgrade stopped waiting. A window that installs it may still be open: if so, finish "
                                "there. It is saved at:\n%1\n\n"
                                "If it is not installed, run this command in a terminal, then start Tessaline Upgrade "
                                "again:\nsudo apt-get install %2")
                     .arg(package, SelfUpdate::shellQuoted(package)));
        QTRY_COMPARE(wholeTextFault(window, detail), QString());
        QCOMPARE(wholeTextFaultAtSmallest(window, detail), QString());
        QVERIFY(!login->newVersionProgressIndicator->isVisible());
        WINDOW_CHECK(window, "no answer from the installer");
        if (const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(window->grab().save(QDir(dir).filePath(longFolder ? "self-update-no-answer-long-folder.png"
                                                                      : "self-update-no-answer.png")));
        QVERIFY(logText().contains("xdg-open: no answer, left running"));
    }
    QVERIFY(!processIsGone(installer));
    QVERIFY(!QFileInfo::exists(root + "/installer.done"));

    // The user finishes in the installer: it and xdg-open end by themselves.
    TestEnvironment::writeAll(root + "/go", "");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root + "/installer.done") && QFileInfo::exists(root + "/xdg-open.done"),
                             20000);
    QTRY_VERIFY(processIsGone(installer));
    QCOMPARE(fx.quits, 0);
    QCOMPARE(fx.failures, QStringList());
}

// A file name from the cloud's address that looks like markup is shown as written in the
// message that names it.
void SelfUpdateTest::fileNameShownAsWritten()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QString name = QStringLiteral("<b>x<b>&amp;.deb");
    QUrl address(fx.sim->baseUrl());
    address.setPath(QStringLiteral("/files/pkg/") + name);
    const QByteArray notDebian = "<html>not a package</html>";
    fx.serve({{"MacNewVersionDownloadUrl", address.toString(QUrl::FullyEncoded)},
              {"MacNewVersionDownloadMd5",
               QString::fromLatin1(QCryptographicHash::hash(notDebian, QCryptographicHash::Md5).toHex())}},
             {{address.path(QUrl::FullyEncoded).toUtf8(), notDebian}});
    KeyCaptureWindow window;
    window.setContentViewController(new QWidget);
    window.resize(800, 600);
    window.show();
    SelfUpdate update(PrerequisiteDialogs::standard(&window), [](const QUrl&, QObject*, const VerifiedFileOpener::Answer&) {
        QFAIL("nothing is opened");
    });
    update.runsAsRoot = [] { return false; };
    update.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QMessageBox*>() && window.findChild<QMessageBox*>()->isVisible(), 20000);
    QMessageBox* box = window.findChild<QMessageBox*>();
    const QString package = QDir(fx.env.appFolder()).filePath(name);
    QVERIFY(QFileInfo::exists(package));
    QCOMPARE(drawnMessageText(box), QStringLiteral("Tessaline Upgrade"));
    QCOMPARE(drawnInformativeText(box),
             QStringLiteral("The new version is not a Debian package and cannot be installed: ") + package);
    if (const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(box->grab().save(QDir(dir).filePath("self-update-file-name-as-written.png")));
    WINDOW_CHECK(&window, "a file name like markup");
}

void SelfUpdateTest::commandLineWords_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("word");
    QTest::newRow("plain") << "/home/u/.local/share/x/p_1.0+1-2.deb" << "/home/u/.local/share/x/p_1.0+1-2.deb";
    QTest::newRow("a blank") << "/home/a b/p.deb" << "'/home/a b/p.deb'";
    QTest::newRow("a quote") << "/home/o'neil/p.deb" << "'/home/o'\\''neil/p.deb'";
    QTest::newRow("shell characters") << "/tmp/$(x);`y`.deb" << "'/tmp/$(x);`y`.deb'";
}

// The command given to copy names the package as one word, whatever its folder is called.
void SelfUpdateTest::commandLineWords()
{
    QFETCH(QString, path);
    QFETCH(QString, word);
    QCOMPARE(SelfUpdate::shellQuoted(path), word);
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + word});
    QTRY_COMPARE_WITH_TIMEOUT(shell.state(), QProcess::NotRunning, 20000);
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), path + u'|');
}

void SelfUpdateTest::refusals_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("retry");
    QTest::newRow("root") << "root" << "Tessaline Upgrade cannot update itself while it runs as root." << false;
    QTest::newRow("digest mismatch") << "digest" << "MD5 Checksum doesn't match for New Version Download." << false;
    QTest::newRow("package 404") << "404" << "The new version could not be downloaded" << true;
    QTest::newRow("not a Debian package") << "not deb" << "The new version is not a Debian package" << false;
}

void SelfUpdateTest::refusals()
{
    QFETCH(QString, fault);
    QFETCH(QString, alert);
    QFETCH(bool, retry);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    if (fault == QLatin1String("digest"))
        fx.serve({{"MacNewVersionDownloadMd5", "d41d8cd98f00b204e9800998ecf8427e"}});
    if (fault == QLatin1String("404"))
        fx.sim->setControl("GET", cloudsim::kUpdatePackagePath, {.status = 404, .body = "<html>gone</html>"});
    if (fault == QLatin1String("not deb")) {
        // The macOS installer a shared configuration could name: its digest matches.
        const QByteArray macPackage = "xar!\0\x1c\0\x01 a flat installer package";
        fx.serve({{"MacNewVersionDownloadMd5", QString::fromLatin1(QCryptographicHash::hash(macPackage, QCryptographicHash::Md5).toHex())}},
                 {{cloudsim::kUpdatePackagePath, macPackage}});
    }
    int opens = 0;
    SelfUpdate update(fx.dialogs(), [&](const QUrl&, QObject*, const VerifiedFileOpener::Answer& answer) {
        ++opens;
        answer(VerifiedFileOpener::Handed::Opened, QStringLiteral("opened"));
    });
    update.runsAsRoot = [fault] { return fault == QLatin1String("root"); };
    update.start();
    QTRY_COMPARE_WITH_TIMEOUT(fx.failures.size(), 1, 20000);
    QVERIFY2(fx.failures.first().startsWith(alert), qPrintable(fx.failures.first()));
    QCOMPARE(fx.retryOffered.first(), retry);
    QCOMPARE(fx.quits, 0);
    QCOMPARE(opens, 0);
    if (fault == QLatin1String("root"))
        QCOMPARE(fx.sim->requestCount(), 0);
    // Said when the package has arrived, before its digest is looked at.
    QCOMPARE(logText().contains("new version software downloaded to : "
                                + QDir(fx.env.appFolder()).filePath("tessaline-upgrade_1.0.0_amd64.deb")),
             fault != QLatin1String("root") && fault != QLatin1String("404"));
    // A verified download stays where the user can find it.
    const bool verified = fault == QLatin1String("not deb");
    QCOMPARE(fx.appFolderEntries().isEmpty(), !verified);
    fx.pendingFailureAnswer(false);
    QCOMPARE(fx.quits, 1);
}

void SelfUpdateTest::progressView()
{
    DownloadProgressView view;
    view.showReport({"12.0 Mbps", "37", "1 Minutes"});
    QCOMPARE(view.percent(), 37);
    QCOMPARE(view.rateText(), QString("12.0 Mbps"));
    QCOMPARE(view.etaText(), QString("1 Minutes"));
    view.showReport({"<b>1</b>", "-500", ""});
    QCOMPARE(view.percent(), -1);  // busy: no length announced
    QCOMPARE(view.etaText(), QString());
    QCOMPARE(view.findChild<QLabel*>()->textFormat(), Qt::PlainText);
    view.showCompleted();
    QCOMPARE(view.percent(), 100);
    QCOMPARE(view.etaText(), QString("0 Second"));
}

// The simulator's installer routes keep the fixtures' other values; only a JSON string is a value.
void SelfUpdateTest::configurationValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");  // empty: no value
    QTest::newRow("installer value") << "MacStmVersion" << "2.14.0";
    QTest::newRow("fixture value kept") << "IntelJavaDownloadMd5" << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("unknown name (404)") << "NoSuchValue" << "";
}

void SelfUpdateTest::configurationValues()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    std::optional<PublicConfigurationValue::Result> result;
    PublicConfigurationValue::fetch(name, this, [&](const PublicConfigurationValue::Result& r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result, 20000);
    QCOMPARE(result->value.value_or(QString()), value);
    QCOMPARE(result->error.isEmpty(), !value.isEmpty());
}

QTEST_MAIN(SelfUpdateTest)
#include "tst_self_update.moc"

// The application's self-update against the cloud simulator, through a recording opener and
// through the desktop's own (xdg-open), and the progress view the download screens show.
#include "PrerequisitesFixture.h"

#include "TUControllers/Prerequisites/DownloadProgressView.h"
#include "TUControllers/Prerequisites/PublicConfigurationValue.h"
#include "TUControllers/Prerequisites/SelfUpdate.h"
#include "TUControllers/Prerequisites/VerifiedFileOpener.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "WindowCheck.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>

class SelfUpdateTest : public QObject
{
    Q_OBJECT
    static QString logText() { return QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())); }

private slots:
    void opensTheVerifiedPackageAndQuits();
    void handsThePackageToTheDesktop();
    void nothingOpensThePackage();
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
        answer(true, QStringLiteral("opened"));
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

// The desktop's opener played by a script on the PATH: it records its arguments in
// `record` and ends with `exitStatus`.
static void installXdgOpen(PrerequisitesFixture& fx, const QString& record, int exitStatus)
{
    const QString bin = fx.env.root() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    TestEnvironment::writeAll(bin + QStringLiteral("/xdg-open"),
                              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\nexit "
                                  + QByteArray::number(exitStatus) + "\n");
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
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
// installs it, whole and as plain text.
void SelfUpdateTest::nothingOpensThePackage()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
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
    auto* detail = login->viewNewVersionDownload->findChild<QPlainTextEdit*>(QStringLiteral("txtNewVersionDownloadDetail"));
    QVERIFY(detail);
    QTRY_VERIFY_WITH_TIMEOUT(detail->isVisible() || !fx.failures.isEmpty(), 20000);
    QCOMPARE(fx.failures, QStringList());
    QCOMPARE(fx.quits, 0);
    const QString package = QDir(fx.env.appFolder()).filePath("tessaline-upgrade_1.0.0_amd64.deb");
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
    // The whole text fits: nothing is scrolled out of sight.
    QTRY_COMPARE(detail->verticalScrollBar()->maximum(), 0);
    WINDOW_CHECK(&window, "the package could not be opened");
    QVERIFY(logText().contains("xdg-open: exit 3"));
    if (const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(window.grab().save(QDir(dir).filePath("self-update-install-by-hand.png")));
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
        answer(true, QStringLiteral("opened"));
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

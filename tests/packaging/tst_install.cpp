// `cmake --install` of this build into a prefix of the test's own: every file where the
// desktop and the system look for it, each one valid, and the installed app starting there.
#include "TestEnvironment.h"

#include "platform/Bundle.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

namespace {

// Outcome of one external program: exitCode is -1 when the program is missing, still running after
// two minutes, or not ended normally, and output then holds a message saying which.
struct Run
{
    int exitCode = -1;
    QByteArray output;
};

// Looks the program up on PATH first, so a missing tool fails with a readable message in QVERIFY2
// instead of a silent start failure.
Run run(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {-1, program.toUtf8() + " is not installed (scripts/install-deps installs it)"};
    QProcess process;
    // Merged channels put the tool's diagnostics into the failure message whichever stream it
    // writes them to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(120000))
        return {-1, program.toUtf8() + " did not finish"};
    // A crashed process maps to -1, so a check for exit code 0 passes only on a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    // Set in initTestCase, which runs before every other slot; each installed() path depends on
    // it.
    QString m_prefix;

    // Joins the prefix and a relative path, e.g. "bin/tessaline-upgrade" gives
    // "<root>/prefix/bin/tessaline-upgrade".
    QString installed(const QString& path) const { return m_prefix + QLatin1Char('/') + path; }

private slots:
    void initTestCase()
    {
        // The prefix lies under the test environment's root, so the install writes only there.
        m_prefix = m_env.root() + QStringLiteral("/prefix");
        // cmake --install takes the directory to install from as its argument, here the parent of
        // TU_BUNDLE_DIR.
        const Run install = run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(TU_BUNDLE_DIR "/.."),
                                                          QStringLiteral("--prefix"), m_prefix});
        QVERIFY2(install.exitCode == 0, install.output.constData());
    }

    void filesWhereTheSystemLooks_data()
    {
        QTest::addColumn<QString>("path");
        // An empty list means the file is only checked to exist as a regular file.
        QTest::addColumn<QStringList>("validator");  // program and arguments; the path comes last
        QTest::newRow("executable") << "bin/tessaline-upgrade" << QStringList{};
        QTest::newRow("bundle") << "share/tessaline-upgrade/Info.plist" << QStringList{};
        QTest::newRow("desktop entry") << "share/applications/com.tessaline.upgrade.desktop"
                                       << QStringList{"desktop-file-validate"};
        QTest::newRow("software centre listing") << "share/metainfo/com.tessaline.upgrade.metainfo.xml"
                                                 << QStringList{"appstreamcli", "validate", "--no-net"};
        QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/com.tessaline.upgrade.svg" << QStringList{};
        QTest::newRow("udev rules") << "lib/udev/rules.d/70-tessaline-transmitter.rules" << QStringList{};
        QTest::newRow("licence") << "share/doc/tessaline-upgrade/copyright" << QStringList{};
        QTest::newRow("changelog") << "share/doc/tessaline-upgrade/changelog.gz" << QStringList{"gzip", "--test"};
        QTest::newRow("manual page") << "share/man/man1/tessaline-upgrade.1.gz" << QStringList{"gzip", "--test"};
    }
    void filesWhereTheSystemLooks()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, validator);
        // isFile fails for a missing path and for a directory; the message names the relative
        // path.
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
        if (validator.isEmpty())
            return;
        // The list's first entry is the program and the rest its arguments, e.g. "appstreamcli
        // validate --no-net <prefix>/share/metainfo/com.tessaline.upgrade.metainfo.xml".
        const Run check = run(validator.first(), validator.mid(1) << installed(path));
        QVERIFY2(check.exitCode == 0, check.output.constData());
    }

    // The menu entry starts the installed executable and shows the installed icon; the listing
    // and the changelog name the version the installed app has.
    void entriesAgreeWithTheInstallation()
    {
        QSettings desktop(installed(QStringLiteral("share/applications/com.tessaline.upgrade.desktop")), QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        // Exec is joined to bin/ as it stands, so this passes only when Exec is a bare file name
        // of an executable installed there.
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + desktop.value(QStringLiteral("Exec")).toString())).isExecutable());
        const QString icon = desktop.value(QStringLiteral("Icon")).toString();
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));

        const QVariantMap info = Bundle::parsePropertyList(
            TestEnvironment::readAll(installed(QStringLiteral("share/tessaline-upgrade/Info.plist"))), nullptr);
        const QString version = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
        // A non-empty version keeps the comparisons below from matching an absent release or
        // changelog entry.
        QVERIFY(!version.isEmpty());
        const QString listing =
            QString::fromUtf8(TestEnvironment::readAll(installed(QStringLiteral("share/metainfo/com.tessaline.upgrade.metainfo.xml"))));
        // Only the first release element is compared; no match captures an empty string, which
        // differs from the non-empty version.
        QCOMPARE(QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\"")).match(listing).captured(1), version);
        QVERIFY(listing.contains(QStringLiteral("<icon type=\"stock\">%1</icon>").arg(icon)));
        const Run changelog = run(QStringLiteral("gzip"), {QStringLiteral("-dc"),
                                                          installed(QStringLiteral("share/doc/tessaline-upgrade/changelog.gz"))});
        // gzip -dc writes the decompressed changelog to output; its first line must begin with the
        // package name and the parenthesised version followed by a space.
        QVERIFY(changelog.output.startsWith("tessaline-upgrade (" + version.toUtf8() + ") "));
    }

    // Found beside nothing but its installation: the bundle in ../share/tessaline-upgrade.
    void installedAppStarts()
    {
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TESSALINE_BUNDLE"));
        // The offscreen platform lets the app start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(installed(QStringLiteral("bin/tessaline-upgrade")), {});
        const QDir logs(m_env.appFolder());
        // True once any debug log holds the start line, or once the process has exited, so a crash
        // ends the wait early instead of after 60 s.
        const auto started = [&] {
            for (const QString& name : logs.entryList({QStringLiteral("Pel_DebugLog_*.txt")}))
                if (TestEnvironment::readAll(logs.filePath(name)).contains("Tessaline Upgrade App Started"))
                    return true;
            return app.state() == QProcess::NotRunning;
        };
        QVERIFY(QTest::qWaitFor(started, 60000));
        // Only a still-running app counts as started; otherwise its merged output becomes the
        // failure message.
        QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }
};

QTEST_MAIN(InstallTest)
#include "tst_install.moc"

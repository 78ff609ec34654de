// The Java runtime check: what `java -version` prints, classified, and the real run on PATH.
#include "PrerequisitesFixture.h"

#include "TUControllers/Prerequisites/JavaRuntimeCheck.h"
#include "TUControllers/Prerequisites/JavaRuntimeInstaller.h"

#include <QCryptographicHash>
#include <QSignalSpy>

#include <QDir>
#include <QFile>
#include <QTest>

class JavaRuntimeCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void runsJavaFoundOnPath_data();
    void runsJavaFoundOnPath();
    void installerOpensTheVerifiedPackage();
};

void JavaRuntimeCheckTest::classify_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("verdict");
    using V = JavaRuntimeCheck::Verdict;
    QTest::newRow("java 8") << "java version \"1.8.0_301\"\nJava(TM) SE Runtime" << int(V::Java8);
    QTest::newRow("openjdk 8") << "openjdk version \"1.8.0_292\"\nOpenJDK Runtime" << int(V::Java8);
    QTest::newRow("java 7") << "java version \"1.7.0_80\"" << int(V::Lower);
    QTest::newRow("java 11") << "openjdk version \"11.0.2\" 2019-01-15" << int(V::Unknown);
    QTest::newRow("java 11 with error text") << "openjdk version \"11.0.2\"\nError: something" << int(V::Damaged);
    QTest::newRow("no runtime") << "Unable to Locate a Java Runtime." << int(V::Damaged);
    QTest::newRow("nothing") << "" << int(V::Unknown);
}

void JavaRuntimeCheckTest::classify()
{
    QFETCH(QString, output);
    QFETCH(int, verdict);
    QCOMPARE(int(JavaRuntimeCheck::classify(output).verdict), verdict);
}

void JavaRuntimeCheckTest::runsJavaFoundOnPath_data()
{
    QTest::addColumn<QByteArray>("script");  // empty: no java on PATH
    QTest::addColumn<bool>("installed");
    QTest::newRow("java 8 prints on standard error")
        << QByteArray("echo 'openjdk version \"1.8.0_292\"' >&2\necho 'ignored on standard output'\n") << true;
    QTest::newRow("java 17") << QByteArray("echo 'openjdk version \"17.0.2\"' >&2\n") << false;
    QTest::newRow("no java") << QByteArray() << false;
}

void JavaRuntimeCheckTest::runsJavaFoundOnPath()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, installed);
    TestEnvironment env;
    const QString bin = env.root() + "/bin";
    QDir().mkpath(bin);
    if (!script.isEmpty()) {
        TestEnvironment::writeAll(bin + "/java", "#!/bin/sh\n" + script);
        QFile::setPermissions(bin + "/java", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + (script.isEmpty() ? QByteArray() : ":" + oldPath));
    std::optional<JavaRuntimeCheck::Result> result;
    JavaRuntimeCheck::isJavaAlreadyInstalled(this, [&](const JavaRuntimeCheck::Result& r) { result = r; });
    const bool answered = QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    qputenv("PATH", oldPath);
    QVERIFY(answered);
    QCOMPARE(result->installed(), installed);
    if (script.isEmpty())
        QCOMPARE(int(result->verdict), int(JavaRuntimeCheck::Verdict::Missing));
}

// No java on PATH: the user is asked, the runtime package named by the cloud for this
// machine is downloaded, verified and handed to the desktop, and the programmer check follows.
void JavaRuntimeCheckTest::installerOpensTheVerifiedPackage()
{
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    const QByteArray package = QByteArray("java runtime package\n").repeated(1000);
    fx.serve({{"IntelJavaDownloadMd5", QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex())},
              {"IntelJavaDownloadUrl", fx.sim->baseUrl() + "/files/jre-8-x64.deb"}},
             {{"/files/jre-8-x64.deb", package}});
    g_cpuType = "intel";
    const QString bin = fx.env.root() + "/empty-bin";
    QDir().mkpath(bin);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());

    QList<QUrl> opened;
    JavaRuntimeInstaller installer(fx.dialogs(), [&](const QUrl& file) {
        opened.append(file);
        return true;
    });
    QSignalSpy finished(&installer, &JavaRuntimeInstaller::finished);
    installer.installJavaIfNotInstalled();
    const bool asked = QTest::qWaitFor([&] { return bool(fx.pendingAnswer); }, 20000);
    qputenv("PATH", oldPath);
    QVERIFY(asked);
    QVERIFY(fx.questions.first().contains("needs Java and STM32CubeProgram pre-installed"));
    fx.pendingAnswer(false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(TestEnvironment::readAll(opened.first().toLocalFile()), package);
    QVERIFY(fx.failures.isEmpty());
}

QTEST_MAIN(JavaRuntimeCheckTest)
#include "tst_java_runtime_check.moc"

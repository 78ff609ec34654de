// The Java runtime check: what `java -version` prints, classified, and the real runs of
// `java` and the programmer tool; the installer tells the user the package to install.
#include "PrerequisitesFixture.h"

#include "TUControllers/Prerequisites/JavaRuntimeCheck.h"
#include "TUControllers/Prerequisites/JavaRuntimeInstaller.h"

#include <QSignalSpy>

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A `java` in `folder` that prints `script`'s lines; its path.
QString writeJava(const QString& folder, const QByteArray& script)
{
    QDir().mkpath(folder);
    const QString path = folder + "/java";
    TestEnvironment::writeAll(path, "#!/bin/sh\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class JavaRuntimeCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void runsTheFirstJavaFound_data();
    void runsTheFirstJavaFound();
    void installer_data();
    void installer();
};

void JavaRuntimeCheckTest::classify_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("verdict");
    using V = JavaRuntimeCheck::Verdict;
    QTest::newRow("java 8") << "java version \"1.8.0_301\"\nJava(TM) SE Runtime" << int(V::Java8);
    QTest::newRow("openjdk 8") << "openjdk version \"1.8.0_292\"\nOpenJDK Runtime" << int(V::Java8);
    QTest::newRow("java 7") << "java version \"1.7.0_80\"" << int(V::Lower);
    QTest::newRow("java 11") << "openjdk version \"11.0.2\" 2019-01-15" << int(V::Newer);
    QTest::newRow("java 17 as Debian ships it") << "openjdk version \"17.0.9\" 2023-10-17\nOpenJDK Runtime" << int(V::Newer);
    QTest::newRow("no version number") << "java version \"experimental\"" << int(V::Unknown);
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

void JavaRuntimeCheckTest::runsTheFirstJavaFound_data()
{
    QTest::addColumn<QByteArray>("script");  // empty: no java at all
    QTest::addColumn<bool>("installed");
    QTest::newRow("java 8 prints on standard error")
        << QByteArray("echo 'openjdk version \"1.8.0_292\"' >&2\necho 'ignored on standard output'\n") << true;
    QTest::newRow("java 17") << QByteArray("echo 'openjdk version \"17.0.2\"' >&2\n") << true;
    QTest::newRow("java 7") << QByteArray("echo 'java version \"1.7.0_80\"' >&2\n") << false;
    QTest::newRow("no java") << QByteArray() << false;
}

// The first candidate that exists is run (the one on PATH before the Debian package's).
void JavaRuntimeCheckTest::runsTheFirstJavaFound()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, installed);
    TestEnvironment env;
    const QString missing = env.root() + "/nowhere/java";
    QStringList candidates{missing};
    if (!script.isEmpty())
        candidates << writeJava(env.root() + "/bin", script) << writeJava(env.root() + "/other", "exit 1\n");
    std::optional<JavaRuntimeCheck::Result> result;
    JavaRuntimeCheck::isJavaAlreadyInstalled(this, [&](const JavaRuntimeCheck::Result& r) { result = r; }, candidates);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QCOMPARE(result->installed(), installed);
    if (script.isEmpty())
        QCOMPARE(int(result->verdict), int(JavaRuntimeCheck::Verdict::Missing));
}

void JavaRuntimeCheckTest::installer_data()
{
    QTest::addColumn<bool>("javaFirst");      // a runtime before anything is asked
    QTest::addColumn<QString>("tool");        // the programmer tool's version, or "" for none
    QTest::addColumn<QList<bool>>("answers"); // "Ok" true, "Cancel" false, in turn
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("finished");
    QTest::newRow("java installed") << true << QString() << QList<bool>{} << 0 << true;
    QTest::newRow("the programmer tool answers") << false << QStringLiteral("2.14.0") << QList<bool>{} << 0 << true;
    QTest::newRow("installed after the first prompt") << false << QString() << QList<bool>{true} << 1 << true;
    QTest::newRow("asked again while none is there") << false << QString() << QList<bool>{true, true} << 2 << true;
    QTest::newRow("Cancel") << false << QString() << QList<bool>{false} << 1 << false;
}

// No runtime and no programmer tool: the user is told which package to install, and "Ok"
// looks again; nothing is downloaded.
void JavaRuntimeCheckTest::installer()
{
    QFETCH(bool, javaFirst);
    QFETCH(QString, tool);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(bool, finished);
    PrerequisitesFixture fx;
    QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
    if (!tool.isEmpty())
        fx.installTool(tool);
    const QString bin = fx.env.root() + "/java-bin";
    const QByteArray java17("echo 'openjdk version \"17.0.9\"' >&2\n");
    if (javaFirst)
        writeJava(bin, java17);

    JavaRuntimeInstaller installer(fx.dialogs(), nullptr, {bin + "/java"});
    QSignalSpy done(&installer, &JavaRuntimeInstaller::finished);
    installer.installJavaIfNotInstalled();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(fx.questions.size(), int(i + 1), 20000);
        QVERIFY(fx.questions.last().contains("needs Java and STM32CubeProgram pre-installed"));
        QVERIFY(fx.questions.last().contains("sudo apt install default-jre"));
        const bool ok = answers.at(i);
        // The user installs the runtime before the last "Ok".
        if (ok && i == answers.size() - 1)
            writeJava(bin, java17);
        fx.pendingAnswer(!ok);  // the prompt's answer is true for "Cancel"
    }
    if (finished)
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
    else
        QTRY_COMPARE(fx.quits, 1);
    QCOMPARE(fx.questions.size(), questions);
    QCOMPARE(done.size(), finished ? 1 : 0);
    QCOMPARE(fx.appFolderEntries().filter("jre").size(), 0);
    QCOMPARE(fx.sim->requests().size(), 0);
}

QTEST_MAIN(JavaRuntimeCheckTest)
#include "tst_java_runtime_check.moc"

// The Java runtime check: what `java -version` prints, classified, and the real run on PATH.
#include "TestEnvironment.h"

#include "TUControllers/Prerequisites/JavaRuntimeCheck.h"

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
    QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    qputenv("PATH", oldPath);
    QVERIFY(result);
    QCOMPARE(result->installed(), installed);
    if (script.isEmpty())
        QCOMPARE(int(result->verdict), int(JavaRuntimeCheck::Verdict::Missing));
}

QTEST_GUILESS_MAIN(JavaRuntimeCheckTest)
#include "tst_java_runtime_check.moc"

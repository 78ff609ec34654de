// The programmer tool's version rule, the accepted versions, and the digest check of downloads.
#include "TestEnvironment.h"

#include "TUControllers/Prerequisites/Md5Verification.h"
#include "TUControllers/Prerequisites/VersionRule.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

// Each _data slot fills the table of rows that its same-named test runs once per row.
class VersionRuleTest : public QObject
{
    Q_OBJECT
private slots:
    void isLower_data();
    void isLower();
    void isAccepted_data();
    void isAccepted();
    void digest_data();
    void digest();
};

void VersionRuleTest::isLower_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("required");
    QTest::addColumn<bool>("lower");
    // Parts are compared as numbers, not text: 9 < 10 makes "2.9.0" lower, and 100 > 99 makes
    // "2.100.0" newer.
    QTest::newRow("older minor") << "2.14.0" << "2.16.0" << true;
    QTest::newRow("single digit against two") << "2.9.0" << "2.10.0" << true;
    QTest::newRow("newer minor") << "2.16.0" << "2.14.0" << false;
    // A missing part counts as zero, so "2.14" equals "2.14.0" and is not lower.
    QTest::newRow("missing part is zero") << "2.14" << "2.14.0" << false;
    QTest::newRow("extra part") << "2.14.0.1" << "2.14.0" << false;
    QTest::newRow("three-digit part is newer") << "2.100.0" << "2.99.0" << false;
    QTest::newRow("major beats minor") << "4.0" << "2.14.0" << false;
    QTest::newRow("older major") << "2.14.0" << "4.0" << true;
    QTest::newRow("long fourth part") << "2.14.0.12345" << "2.14.0" << false;
    QTest::newRow("equal") << "2.14.0" << "2.14.0" << false;
    // An installed version that cannot be read counts as lower. An unreadable required version
    // never makes the installed one lower.
    QTest::newRow("empty installed") << "" << "2.14.0" << true;
    QTest::newRow("unreadable installed") << "2.14.0\nError" << "2.14.0" << true;
    QTest::newRow("letters installed") << "v2.x" << "2.14.0" << true;
    QTest::newRow("unreadable required") << "2.14.0" << "latest" << false;
}

void VersionRuleTest::isLower()
{
    QFETCH(QString, installed);
    QFETCH(QString, required);
    QFETCH(bool, lower);
    QCOMPARE(VersionRule::isLower(installed, required), lower);
}

void VersionRuleTest::isAccepted_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<bool>("result");
    // The list is comma-separated, and blanks after the commas are allowed.
    QTest::newRow("listed") << "2.15.0" << "2.14.0,2.15.0" << true;
    QTest::newRow("listed with blanks") << "2.15.0" << "2.14.0, 2.15.0" << true;
    // Versions are matched whole and with missing parts taken as zero. "2.14" matches "2.14.0",
    // while "2.1" and "2.15" match neither "2.14.0" nor "2.150.0".
    QTest::newRow("short form of a listed one") << "2.14" << "2.14.0,2.15.0" << true;
    QTest::newRow("substring only") << "2.1" << "2.14.0,2.15.0" << false;
    QTest::newRow("prefix of a longer part") << "2.15" << "2.150.0" << false;
    QTest::newRow("newer, not listed") << "3.0.0" << "2.14.0,2.15.0" << false;
    // An empty list accepts nothing, and an empty installed version is never accepted.
    QTest::newRow("empty list") << "2.14.0" << "" << false;
    QTest::newRow("unreadable installed") << "" << "2.14.0" << false;
}

void VersionRuleTest::isAccepted()
{
    QFETCH(QString, installed);
    QFETCH(QString, accepted);
    QFETCH(bool, result);
    QCOMPARE(VersionRule::isAccepted(installed, accepted), result);
}

void VersionRuleTest::digest_data()
{
    QTest::addColumn<QString>("expectedForm");
    QTest::addColumn<bool>("matches");
    // The expected hex digest matches in either letter case. The digest of "x", an empty
    // expectation and a missing file all fail.
    QTest::newRow("lower case") << "lower" << true;
    QTest::newRow("upper case") << "upper" << true;
    QTest::newRow("another file's") << "other" << false;
    QTest::newRow("missing") << "empty" << false;
    QTest::newRow("unreadable file") << "unreadable" << false;
}

void VersionRuleTest::digest()
{
    QFETCH(QString, expectedForm);
    QFETCH(bool, matches);
    TestEnvironment env;
    // The content is 3 * 1024 * 1024 bytes of 'z' plus "end", 3145731 bytes in all.
    const QByteArray content = QByteArray(3 * 1024 * 1024, 'z') + "end";
    const QString path = QDir(env.appFolder()).filePath("setupstm32.zip");
    TestEnvironment::writeAll(path, content);
    // This is the reference digest, as lower-case hex, that the verifier must report.
    const QString lower = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    QString expected = lower;
    if (expectedForm == QLatin1String("upper"))
        expected = lower.toUpper();
    if (expectedForm == QLatin1String("other"))
        expected = QString::fromLatin1(QCryptographicHash::hash("x", QCryptographicHash::Md5).toHex());
    if (expectedForm == QLatin1String("empty"))
        expected.clear();
    // The unreadable case points at a path that was never written.
    const QString checked = expectedForm == QLatin1String("unreadable") ? path + ".missing" : path;

    std::optional<Md5Verification::Result> result;
    Md5Verification::verify(checked, expected, this, [&](const Md5Verification::Result& r) { result = r; });
    // The callback must not run inside verify. QTRY_VERIFY then runs the event loop until the
    // callback has set the result.
    QVERIFY(!result);  // never from inside the call
    QTRY_VERIFY(result);
    QCOMPARE(result->matches, matches);
    // A failed read reports an error text. Otherwise the reported digest is the lower-case one,
    // even when the expected digest was upper case.
    if (expectedForm == QLatin1String("unreadable"))
        QVERIFY(!result->error.isEmpty());
    else
        QCOMPARE(result->digest, lower);
}

// Runs without widgets, which is enough for hashing and the event loop.
QTEST_GUILESS_MAIN(VersionRuleTest)
#include "tst_version_rule.moc"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUHelpers/AppUserDefaultFile.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "FailingSync.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include "RunInThreads.h"
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

// The settings file: read, changed and rewritten whole, by the login window and the quiz
// screen alike.
class TestAppUserDefault : public QObject
{
    Q_OBJECT

    static QJsonObject fileObject(const TestEnvironment& env)
    {
        return QJsonDocument::fromJson(TestEnvironment::readAll(env.appFolder() + QStringLiteral("/AppUserDefault.txt")))
            .object();
    }

    static QString logText(const TestEnvironment& env)
    {
        QString all;
        for (const QString& name : QDir(env.appFolder()).entryList({QStringLiteral("Pel_*")}))
            all += QString::fromUtf8(TestEnvironment::readAll(env.appFolder() + QLatin1Char('/') + name));
        return all;
    }

private slots:
    void init() { AppUserDefault.clear(); }

    void firstStartAndRoundTrip()
    {
        TestEnvironment env;
        TessalineLoginViewController login;
        QCOMPARE(login.getAppUserDefault(QStringLiteral("builddate")), QString());
        login.setAppUserDefault(QStringLiteral("builddate"), QStringLiteral("1700000000.5"));
        const QByteArray raw = TestEnvironment::readAll(env.appFolder() + QStringLiteral("/AppUserDefault.txt"));
        QCOMPARE(raw, QByteArray("{\"builddate\":\"1700000000.5\"}"));

        // Another key, from the quiz screen's side, and an awkward value.
        const QString awkward = QStringLiteral("say \"hi\" \\ ünïcødé ✓");
        AppUserDefaultFile::set(QStringLiteral("TX1-1.2.3-7"), awkward);
        login.setAppUserDefault(QStringLiteral("builddate"), QStringLiteral("2.0"));
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QString());
        QCOMPARE(AppUserDefaultFile::get(QStringLiteral("TX1-1.2.3-7")), awkward);
        QCOMPARE(login.getAppUserDefault(QStringLiteral("builddate")), QStringLiteral("2.0"));
        QCOMPARE(fileObject(env).keys(),
                 (QStringList{QStringLiteral("EulaAcceptedVersion"), QStringLiteral("TX1-1.2.3-7"),
                              QStringLiteral("builddate")}));
        QCOMPARE(login.getAppUserDefault(QStringLiteral("EulaAcceptedVersion")), QString());
    }

    // Each step of the login window's Set and Get goes through its own traced member.
    void traceLinesOfSetAndGet()
    {
        TestEnvironment env;
        TessalineLoginViewController login;
        // What the window's construction wrote (its screens' styling) is not part of the steps.
        const qsizetype constructionLog = logText(env).size();
        login.setAppUserDefault(QStringLiteral("builddate"), QStringLiteral("1.5"));
        login.setAppUserDefault(QStringLiteral("builddate"), QStringLiteral("2.5"));
        QCOMPARE(login.getAppUserDefault(QStringLiteral("builddate")), QStringLiteral("2.5"));

        // Without the stamp of each line and the header block, and with line numbers left out.
        QStringList lines;
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d: "));
        static const QRegularExpression lineNumber(QStringLiteral(" \\| line: \\d+$"));
        for (QString line : logText(env).mid(constructionLog).split(QLatin1Char('\n'))) {
            if (!line.contains(stamp))
                continue;
            line.remove(stamp).remove(lineNumber);
            lines.append(line.replace(QStringLiteral("file_name:TessalineUpgrade/TessalineLoginViewController+AppUserDefault.cpp | function: "),
                                      QStringLiteral("trace ")));
        }
        const QStringList golden{
            // The first Set finds no file yet.
            QStringLiteral("trace setAppUserDefault(key:value:)"),
            QStringLiteral("Set userdefault key: builddate | value: 1.5"),
            QStringLiteral("trace getAppUserDefaultFromFileToDictionary()"),
            QStringLiteral("trace readFromAppUserDefault()"),
            QStringLiteral("trace writeToAppUserDefaultFile(text:)"),
            QStringLiteral("trace setAppUserDefault(key:value:)"),
            QStringLiteral("Set userdefault key: builddate | value: 2.5"),
            QStringLiteral("trace getAppUserDefaultFromFileToDictionary()"),
            QStringLiteral("trace readFromAppUserDefault()"),
            QStringLiteral("trace convertToDictionary(text:)"),
            QStringLiteral("trace writeToAppUserDefaultFile(text:)"),
            QStringLiteral("trace getAppUserDefault(key:)"),
            QStringLiteral("get userdefault key: builddate"),
            QStringLiteral("trace readFromAppUserDefault()"),
            QStringLiteral("appuserdefault is {\"builddate\":\"2.5\"}"),
            QStringLiteral("trace convertToDictionary(text:)"),
            QStringLiteral("get userdefault value: 2.5"),
        };
        QCOMPARE(lines, golden);
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("errorLogged");
        QTest::newRow("single line feed") << QByteArray("\n") << true;
        QTest::newRow("not JSON") << QByteArray("{builddate: oops") << true;
        QTest::newRow("array") << QByteArray("[\"a\"]") << false;
        QTest::newRow("number value") << QByteArray("{\"builddate\":\"1.0\",\"n\":5}") << false;
        QTest::newRow("not UTF-8") << QByteArray("{\"builddate\":\"\xff\xfe\"}") << true;
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, errorLogged);
        TestEnvironment env;
        const QString path = env.appFolder() + QStringLiteral("/AppUserDefault.txt");
        TestEnvironment::writeAll(path, content);
        AppUserDefault = {{QStringLiteral("kept"), QStringLiteral("yes")}};

        QCOMPARE(AppUserDefaultFile::get(QStringLiteral("builddate")), QString());
        QCOMPARE(logText(env).contains(QStringLiteral(" | ERROR: ")), errorLogged);

        // A set keeps the in-memory copy rather than losing its keys to a damaged file.
        AppUserDefaultFile::set(QStringLiteral("builddate"), QStringLiteral("3.0"));
        QCOMPARE(fileObject(env).toVariantMap(),
                 (QVariantMap{{QStringLiteral("kept"), QStringLiteral("yes")},
                              {QStringLiteral("builddate"), QStringLiteral("3.0")}}));
    }

    // A disk that does not take the new text whole (a few bytes more than the old file, or
    // fewer than it) or does not keep it (its write-back fails): the write fails and says so
    // in the log, naming the folder; the file is the old one byte for byte, with no copy
    // beside it. On the full disk the log goes to a file of its own, so the limit leaves it
    // room for the error; the log's lines are not synced, so the failing write-back spares them.
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<qint64>("spare");
        QTest::addColumn<bool>("syncFails");
        QTest::newRow("a few bytes left") << qint64(5) << false;
        QTest::newRow("less than the old file") << qint64(-1000) << false;
        QTest::newRow("write-back fails") << qint64(0) << true;
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(qint64, spare);
        QFETCH(bool, syncFails);
        TestEnvironment env;
        const QString path = env.appFolder() + QStringLiteral("/AppUserDefault.txt");
        AppUserDefaultFile::set(QStringLiteral("kept"), QString(4000, QLatin1Char('k')));
        const QByteArray before = TestEnvironment::readAll(path);
        QVERIFY(before.size() > 4000);
        if (!syncFails)
            g_deviceIDFromTx = QStringLiteral("FRESHLOG");
        const auto restored = qScopeGuard([] { g_deviceIDFromTx = QString(); });
        {
            std::optional<FileSizeLimit> full;
            std::optional<FailingSync> failing;
            if (syncFails)
                failing.emplace();
            else
                full.emplace(before.size() + spare);
            AppUserDefaultFile::set(QStringLiteral("builddate"), QStringLiteral("3.0"));
        }
        QCOMPARE(TestEnvironment::readAll(path), before);
        QCOMPARE(FileSizeLimit::copiesBeside(path), QStringList());
        const QRegularExpression error(
            QStringLiteral("writeToAppUserDefaultFile\\(text:\\) \\| line: \\d+ \\| ERROR: the settings file was not written: .*")
            + QRegularExpression::escape(QDir::toNativeSeparators(env.appFolder())));
        QVERIFY2(logText(env).contains(error), qPrintable(logText(env)));
    }

    void concurrentWritersLoseNothing()
    {
        TestEnvironment env;
        // Lines logged on other threads go to the folder the GUI thread last logged to: this
        // test's, not the folder of the test before, which is gone (and would be made again).
        Logger::log(QStringLiteral("concurrent writers start"));
        constexpr int kThreads = 4;
        constexpr int kRounds = 25;
        QVERIFY(runInThreads(kThreads, [](int t) {
            for (int i = 0; i < kRounds; ++i)
                AppUserDefaultFile::set(QStringLiteral("key%1").arg(t), QString::number(i));
        }));
        const QJsonObject object = fileObject(env);
        QCOMPARE(object.size(), kThreads);
        for (int t = 0; t < kThreads; ++t)
            QCOMPARE(object.value(QStringLiteral("key%1").arg(t)).toString(), QString::number(kRounds - 1));
    }

    void buildDateIsStable()
    {
        TessalineLoginViewController login;
        const QString first = login.getBuildDate();
        QCOMPARE(login.getBuildDate(), first);
        QVERIFY(first.contains(QLatin1Char('.')));

        // The whole fraction the file system keeps, not only its milliseconds.
        struct statx attributes{};
        QCOMPARE(statx(AT_FDCWD, QFile::encodeName(Bundle::main().executablePath()).constData(), 0,
                       STATX_BTIME | STATX_MTIME, &attributes),
                 0);
        const statx_timestamp& stamp = (attributes.stx_mask & STATX_BTIME) ? attributes.stx_btime : attributes.stx_mtime;
        QCOMPARE(first.toDouble(), double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9);
        if (stamp.tv_nsec % 1'000'000 != 0)
            QVERIFY(first.section(QLatin1Char('.'), 1).size() > 3);
    }
};

QTEST_MAIN(TestAppUserDefault)
#include "tst_app_user_default.moc"

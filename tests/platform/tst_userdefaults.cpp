// The defaults suite's file: every kind of value reads back as QSettings itself reads it,
// files QSettings wrote read back here, a failed save (refused, on a full disk, or not kept
// by the disk) is reported and changes nothing, a lock file left by a killed process does not
// stall a save, and a killed save's temporary file is removed when the suite is opened.

#include "FailingSync.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

namespace {
enum class Fault { FolderInPlace, DiskFull, SyncFails };
} // namespace
Q_DECLARE_METATYPE(Fault)

class TestUserDefaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;

    static QString suite() { return QStringLiteral("suite-under-test"); }

    QString configFolder() const { return m_env->root() + QStringLiteral("/config"); }

    static QVariantMap valuesOf(QSettings& settings)
    {
        QVariantMap values;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    }

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }

    void readsBackAsQSettingsDoes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const QString record = QStringLiteral("{\r\n    \"PelAuditHistoryID\":null,\r\n    \"IncorrectChoiceSelectionJSON\":'',\r\n"
                                              " \"OS\":\"2\",\"AppVersion\":\"1.0.3\" }");
        QTest::newRow("audit records as JSON")
            << "pendingAudits" << QVariant(QStringLiteral("[\"") + record + QStringLiteral("\",\"two\"]"));
        QTest::newRow("separators and outer blanks") << "a" << QVariant(QStringLiteral(" x=1; y,2 "));
        QTest::newRow("starts with @") << "b" << QVariant(QStringLiteral("@Variant(not really)"));
        QTest::newRow("control characters before hex digits")
            << "c" << QVariant(QString(QChar(0x1)) + QStringLiteral("ab\tc\\d\"e") + QChar(0) + QStringLiteral("7f"));
        QTest::newRow("beyond Latin-1") << "d" << QVariant(QStringLiteral("Grüße 体温 \U0001F600"));
        QTest::newRow("empty text") << "e" << QVariant(QString());
        QTest::newRow("whole number") << "f" << QVariant(42);
        QTest::newRow("truth value") << "g" << QVariant(true);
        QTest::newRow("bytes") << "h" << QVariant(QByteArray("\x00\x01\xff(),\"", 8));
        QTest::newRow("text list") << "i" << QVariant(QStringList{"one", "two, three", ""});
        QTest::newRow("empty list") << "j" << QVariant(QStringList{});
        QTest::newRow("date and time") << "k" << QVariant(QDateTime(QDate(2024, 2, 11), QTime(16, 32, 5), Qt::UTC));
        QTest::newRow("key with a slash and odd characters") << "path/to key%ü" << QVariant(QStringLiteral("v"));
    }

    void readsBackAsQSettingsDoes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        UserDefaults defaults(suite());
        QVERIFY(defaults.set(value, key));
        QVERIFY(defaults.set(QStringLiteral("kept"), QStringLiteral("other")));

        // What QSettings makes of its own file for the same value is the measure.
        const QString reference = m_env->root() + QStringLiteral("/reference.ini");
        {
            QSettings writer(reference, QSettings::IniFormat);
            writer.setValue(key, value);
            writer.setValue(QStringLiteral("other"), QStringLiteral("kept"));
        }
        // Read from a copy: QSettings would answer for its own file from memory.
        const QString written = m_env->root() + QStringLiteral("/written.ini");
        QVERIFY(QFile::copy(reference, written));
        QSettings expected(written, QSettings::IniFormat);
        QSettings ours(defaults.filePath(), QSettings::IniFormat);
        QCOMPARE(ours.status(), QSettings::NoError);
        QCOMPARE(valuesOf(ours), valuesOf(expected));

        // And a file QSettings wrote reads back here as there.
        QVERIFY(QFile::remove(defaults.filePath()));
        QVERIFY(QFile::copy(written, defaults.filePath()));
        UserDefaults reopened(suite());
        QCOMPARE(reopened.object(key), expected.value(key));
        QCOMPARE(reopened.string(QStringLiteral("other")), QStringLiteral("kept"));
    }

    void removeAndApplyInOneSave()
    {
        UserDefaults defaults(suite());
        QVERIFY(defaults.apply({{"a", "1"}, {"b", "2"}}));
        QVERIFY(defaults.apply({{"a", QVariant()}, {"c", "3"}}));
        defaults.reopen();
        QCOMPARE(defaults.object("a"), QVariant());
        QCOMPARE(defaults.string("b"), QStringLiteral("2"));
        QCOMPARE(defaults.string("c"), QStringLiteral("3"));
        QVERIFY(defaults.removeObject("b"));
        QVERIFY(defaults.removeObject("c"));
        defaults.reopen();
        QVERIFY(!defaults.string("b"));
    }

    // A save refused (the file's place taken by a folder), not taken whole (a disk that
    // takes a few bytes more than the old file holds) or not kept (the disk's write-back
    // fails): the save fails, names the folder, and what is read, in memory and from the file,
    // is what the file held before, byte for byte, with no copy left beside it. Once the disk
    // takes it, the same save works.
    void failedSaveIsReportedAndChangesNothing_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("folder in the file's place") << Fault::FolderInPlace;
        QTest::newRow("disk full") << Fault::DiskFull;
        QTest::newRow("write-back fails") << Fault::SyncFails;
    }

    void failedSaveIsReportedAndChangesNothing()
    {
        QFETCH(Fault, fault);
        UserDefaults defaults(suite());
        QVERIFY(defaults.set(QStringLiteral("before"), QStringLiteral("k")));
        const QByteArray stored = TestEnvironment::readAll(defaults.filePath());
        const QString after = QStringLiteral("after, a value longer than the few bytes the disk has left");
        {
            std::optional<FileSizeLimit> full;
            std::optional<FailingSync> failing;
            if (fault == Fault::DiskFull) {
                full.emplace(stored.size() + 5);
            } else if (fault == Fault::SyncFails) {
                failing.emplace();
            } else {
                QVERIFY(QFile::remove(defaults.filePath()));
                QVERIFY(QDir().mkpath(defaults.filePath()));
            }
            QVERIFY(!defaults.set(after, QStringLiteral("k")));
            if (fault != Fault::DiskFull)  // on the full disk, what memory holds still fits
                QVERIFY(!defaults.synchronize());
        }
        QVERIFY2(defaults.lastError().contains(QDir::toNativeSeparators(configFolder())), qPrintable(defaults.lastError()));
        QCOMPARE(defaults.string(QStringLiteral("k")), QStringLiteral("before"));
        if (fault == Fault::FolderInPlace) {
            QVERIFY(QDir(defaults.filePath()).removeRecursively());
        } else {
            QCOMPARE(TestEnvironment::readAll(defaults.filePath()), stored);
            QCOMPARE(FileSizeLimit::copiesBeside(defaults.filePath()), QStringList());
            defaults.reopen();
            QCOMPARE(defaults.string(QStringLiteral("k")), QStringLiteral("before"));
        }
        QVERIFY(defaults.set(after, QStringLiteral("k")));
        QVERIFY(defaults.lastError().isEmpty());
        defaults.reopen();
        QCOMPARE(defaults.string(QStringLiteral("k")), after);
    }

    // A process killed between making QSettings' lock file and writing into it left it
    // empty; QSettings then waited 30 s before its next write. A save must not wait at all.
    // This is the one place that measures real time: the fault is a real wait inside a save,
    // there is no clock of the app in it to stop, and 5 s leaves a loaded machine its slack.
    void emptyLockFileLeftByAKilledProcessDoesNotStall()
    {
        UserDefaults defaults(suite());
        QVERIFY(QDir().mkpath(configFolder()));
        TestEnvironment::writeAll(defaults.filePath() + QStringLiteral(".lock"), QByteArray());
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(defaults.set(QStringLiteral("v"), QStringLiteral("k")));
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        defaults.reopen();
        QCOMPARE(defaults.string(QStringLiteral("k")), QStringLiteral("v"));
    }

    void temporaryFileOfAKilledSaveIsRemovedAtOpen()
    {
        UserDefaults defaults(suite());
        QVERIFY(defaults.set(QStringLiteral("v"), QStringLiteral("k")));
        const QString leftover = defaults.filePath() + QStringLiteral(".aB3xYz");
        const QString notOurs = defaults.filePath() + QStringLiteral(".before-upgrade");
        TestEnvironment::writeAll(leftover, "[General]\nk=half");
        TestEnvironment::writeAll(notOurs, "kept");
        defaults.reopen();
        QCOMPARE(defaults.string(QStringLiteral("k")), QStringLiteral("v"));
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(QFile::exists(notOurs));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"

// The one writer of the files the application keeps, in what every writer shares: the folder
// is synced once the file stands in its place, a folder that does not sync fails the save,
// and the copies a killed save left beside a file go when the file is next saved, never a
// file of another name nor the copy of a save still on its way.

#include "FailingSync.h"
#include "FileSizeLimit.h"

#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

ino_t inodeOf(const QString& path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

class TestWholeFileWrite : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { WholeFileWrite::replaceSyncForTesting({}); }

    // The copy is synced while the old file still stands, the folder once the new one does:
    // a save reported done is on the disk, the rename too.
    void folderIsSyncedOnceTheFileStandsInItsPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.txt"));
        writeAll(path, "old");
        struct Seen
        {
            bool folder;
            ino_t inode;
            QByteArray fileThen;
        };
        QList<Seen> seen;
        WholeFileWrite::replaceSyncForTesting([&](int descriptor) {
            struct stat info{};
            ::fstat(descriptor, &info);
            seen.append({S_ISDIR(info.st_mode), info.st_ino, readAll(path)});
            return ::fsync(descriptor) == 0 ? 0 : errno;
        });
        QString error;
        QVERIFY2(WholeFileWrite::writeFile(path, "new", &error), qPrintable(error));
        QCOMPARE(seen.size(), 2);
        QVERIFY(!seen[0].folder);
        QCOMPARE(seen[0].fileThen, QByteArray("old"));
        QVERIFY(seen[1].folder);
        QCOMPARE(seen[1].inode, inodeOf(dir.path()));
        QCOMPARE(seen[1].fileThen, QByteArray("new"));
    }

    // A folder whose sync fails: the file stands in its place, whole, but the disk may not
    // keep it, and the save says so, naming the folder; a file system that syncs no folders
    // at all (EINVAL) keeps its renames as they are, and the save is done.
    void folderThatDoesNotSync_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("saved");
        QTest::newRow("input/output error") << EIO << false;
        QTest::newRow("no folder syncs on this file system") << EINVAL << true;
    }

    void folderThatDoesNotSync()
    {
        QFETCH(int, error);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.txt"));
        writeAll(path, "old");
        QString why;
        {
            FailingSync failing(FailingSync::Of::Folder, error);
            QCOMPARE(WholeFileWrite::writeFile(path, "new", &why), saved);
        }
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(FileSizeLimit::copiesBeside(path), QStringList());
        if (!saved) {
            QVERIFY2(why.startsWith(QStringLiteral("settings.txt could not be saved in the folder ")
                                    + QDir::toNativeSeparators(dir.path())),
                     qPrintable(why));
            QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(error))) && why.contains(QStringLiteral("power cut")),
                     qPrintable(why));
        }
    }

    // A save removes what earlier saves of its file left: "<name>.<six letters or digits>",
    // and nothing else beside it. The file's name is compared as it is, never read as a
    // pattern.
    void aSaveRemovesTheCopiesEarlierSavesLeft_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << QStringLiteral("AppUserDefault.txt");
        QTest::newRow("name with pattern characters") << QStringLiteral("firmware[1] *?.hex");
    }

    void aSaveRemovesTheCopiesEarlierSavesLeft()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeAll(path, "old");
        const QStringList leftovers{name + QStringLiteral(".aBcXyZ"), name + QStringLiteral(".Ab12cD")};
        const QStringList others{name + QStringLiteral(".before-upgrade"), name + QStringLiteral(".abcde"),
                                 name + QStringLiteral(".abc-ef"), QStringLiteral("other.txt.aBcXyZ"),
                                 QStringLiteral("x") + name + QStringLiteral(".aBcXyZ")};
        for (const QString& entry : leftovers + others)
            writeAll(dir.filePath(entry), "half");
        QVERIFY(QDir(dir.path()).mkdir(name + QStringLiteral(".fOlDeR")));

        QString error;
        QVERIFY2(WholeFileWrite::writeFile(path, "new", &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("new"));
        QStringList expected = others + QStringList{name, name + QStringLiteral(".fOlDeR")};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);
    }

    // While a save of a file is on its way, a copy beside the file may be its own: neither
    // another save of that file nor anyone asking removes it. Once the save ended, it is a
    // leftover.
    void aCopyOfASaveOnItsWayStays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Pel_DebugLog__03042026.txt"));
        const QString copy = path + QStringLiteral(".qWeRtY");
        std::optional<WholeFileWrite> underWay(std::in_place, path);
        QVERIFY(underWay->open());
        writeAll(copy, "its own copy, where the file system gives it a name");

        QVERIFY(WholeFileWrite::hasCopyName(copy));
        QVERIFY(!WholeFileWrite::isLeftoverCopy(copy));
        QVERIFY(WholeFileWrite::writeFile(path, "another save of the file"));
        WholeFileWrite::removeLeftoverCopies(path);
        QVERIFY(QFile::exists(copy));
        // The same file named another way is the same save.
        QVERIFY(!WholeFileWrite::isLeftoverCopy(dir.path() + QStringLiteral("/./") + QFileInfo(copy).fileName()));

        underWay.reset();
        QVERIFY(WholeFileWrite::isLeftoverCopy(copy));
        QVERIFY(!WholeFileWrite::isLeftoverCopy(path));
        WholeFileWrite::removeLeftoverCopies(path);
        QVERIFY(!QFile::exists(copy));
    }
};

QTEST_GUILESS_MAIN(TestWholeFileWrite)
#include "tst_whole_file_write.moc"

// The one writer of the files the application keeps, in what every writer shares: the folder
// is synced once the file stands in its place, and a folder that does not sync fails the save.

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
};

QTEST_GUILESS_MAIN(TestWholeFileWrite)
#include "tst_whole_file_write.moc"

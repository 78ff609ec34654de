#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::function<int(int)>& syncReplacement()
{
    static std::function<int(int)> sync;
    return sync;
}

// The errno, 0 when the descriptor's file is on the disk.
int syncOf(int descriptor)
{
    if (const auto& sync = syncReplacement())
        return sync(descriptor);
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

// The destinations whose saves are on their way in this process, each with how many: their
// copies are no leftovers. Only one instance of the application runs at a time, so a copy
// no save of this process is writing was left by one that ended before its rename.
struct SavesUnderWay
{
    QMutex mutex;
    QHash<QString, int> count;
};

SavesUnderWay& savesUnderWay()
{
    static SavesUnderWay saves;
    return saves;
}

QString saveKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

constexpr qsizetype kCopySuffixLength = 7;  // a dot and six letters or digits

bool hasCopySuffix(const QString& name)
{
    static const QRegularExpression suffix(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    return name.size() > kCopySuffixLength && suffix.match(name).hasMatch();
}

// With savesUnderWay().mutex held, and no save of `key` under way.
void removeCopiesOf(const QString& key)
{
    const QFileInfo target(key);
    const QString prefix = target.fileName() + QLatin1Char('.');
    QDir folder = target.dir();
    // Listed whole and compared by name: a name filter would read the file's own name as a
    // pattern.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted))
        if (name.size() == prefix.size() + kCopySuffixLength - 1 && name.startsWith(prefix) && hasCopySuffix(name))
            folder.remove(name);
}

} // namespace

WholeFileWrite::WholeFileWrite(QString path) : m_path(std::move(path)), m_saveKey(saveKey(m_path)) {}

WholeFileWrite::~WholeFileWrite()
{
    cancel();
}

void WholeFileWrite::replaceSyncForTesting(std::function<int(int descriptor)> sync)
{
    syncReplacement() = std::move(sync);
}

void WholeFileWrite::removeLeftoverCopies(const QString& path)
{
    const QString key = saveKey(path);
    SavesUnderWay& saves = savesUnderWay();
    QMutexLocker lock(&saves.mutex);
    if (!saves.count.contains(key))
        removeCopiesOf(key);
}

bool WholeFileWrite::hasCopyName(const QString& path)
{
    return hasCopySuffix(QFileInfo(path).fileName());
}

bool WholeFileWrite::isLeftoverCopy(const QString& path)
{
    if (!hasCopyName(path))
        return false;
    SavesUnderWay& saves = savesUnderWay();
    QMutexLocker lock(&saves.mutex);
    return !saves.count.contains(saveKey(path).chopped(kCopySuffixLength));
}

bool WholeFileWrite::fail(const QString& why)
{
    if (m_error.isEmpty()) {
        const QFileInfo target(m_path);
        m_error = QStringLiteral("%1 could not be saved in the folder %2: %3")
                      .arg(target.fileName(), QDir::toNativeSeparators(target.absolutePath()), why);
    }
    // The copy stays open until the writer goes or is cancelled: a flush on a worker may still
    // hold its descriptor.
    return false;
}

void WholeFileWrite::endSave()
{
    SavesUnderWay& saves = savesUnderWay();
    QMutexLocker lock(&saves.mutex);
    if (--saves.count[m_saveKey] == 0)
        saves.count.remove(m_saveKey);
}

void WholeFileWrite::cancel()
{
    if (!m_file)
        return;
    // A QSaveFile that goes uncommitted removes its copy; the destination is never touched.
    m_file->cancelWriting();
    m_file.reset();
    endSave();
}

bool WholeFileWrite::open()
{
    if (!m_error.isEmpty())
        return false;
    if (m_file)
        return true;
    if (m_committed)  // a second file would replace the one just saved
        return fail(QStringLiteral("it was saved already"));
    {
        // The copies of saves that never ended go before this one makes its own.
        SavesUnderWay& saves = savesUnderWay();
        QMutexLocker lock(&saves.mutex);
        if (saves.count[m_saveKey]++ == 0)
            removeCopiesOf(m_saveKey);
    }
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered: a write's count is what the kernel took, never what a buffer holds.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_file->errorString());
    return true;
}

bool WholeFileWrite::write(const QByteArray& bytes)
{
    if (!open())
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        // A disk that fills takes part of a write and gives its reason on the next one.
        const qint64 n = m_file->write(bytes.constData() + done, bytes.size() - done);
        if (n < 0)
            return fail(m_file->errorString());
        if (n == 0)
            return fail(QStringLiteral("the disk took %1 of %2 bytes").arg(done).arg(bytes.size()));
        done += n;
    }
    return true;
}

bool WholeFileWrite::commit()
{
    if (!open())
        return false;
    // QSaveFile's own sync ignores its result; a write-back the disk refused shows only here.
    if (const int error = syncOf(m_file->handle()); error != 0)
        return fail(systemError(error));
    const bool renamed = m_file->commit();
    const QString why = m_file->errorString();
    m_file.reset();
    endSave();
    if (!renamed)
        return fail(why);
    m_committed = true;
    return syncFolder();
}

bool WholeFileWrite::syncFolder()
{
    // The rename is an entry of the folder: until the folder is synced, a power cut may bring
    // back what stood there before.
    const QByteArray folderPath = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = folder < 0 ? errno : syncOf(folder);
    if (folder >= 0)
        ::close(folder);
    // EINVAL: a file system that syncs no folders; its renames last as they are.
    if (error == 0 || error == EINVAL)
        return true;
    // Told now or never: the system reports a failed write-back to one sync only.
    return fail(QStringLiteral("it stands in the file's place, but the folder's change did not reach the disk (%1), "
                               "so a power cut may undo it")
                    .arg(systemError(error)));
}

int WholeFileWrite::handle() const
{
    return m_file ? m_file->handle() : -1;
}

bool WholeFileWrite::writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    WholeFileWrite file(path);
    const bool saved = file.open() && file.write(bytes) && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}

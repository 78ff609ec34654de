/*
 * Keeps one count of holds per normalized path for the whole process. Each FileInUse adds one when
 * it is made or copied and gives it back when it is destroyed, released or assigned over, and a
 * path leaves the table once its count reaches zero. Moves pass the hold on without changing the
 * count. isInUse checks a path against every held entry, so it also finds folders that contain one
 * and dot-suffixed copies beside a held file.
 */
#include "TUHelpers/FileInUse.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace {

// Path → number of holds on it.
QHash<QString, int>& holds()
{
    static QHash<QString, int> table;
    return table;
}

QString normalized(const QString& path)
{
    // Absolute and cleaned so that different spellings of the same file share one counter; empty
    // stays empty and holds nothing.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void take(const QString& path)
{
    if (!path.isEmpty())
        ++holds()[path];
}

void give(const QString& path)
{
    if (path.isEmpty())
        return;
    auto it = holds().find(path);
    if (it != holds().end() && --it.value() <= 0)
        holds().erase(it);
}

} // namespace

FileInUse::FileInUse(const QString& path) : m_path(normalized(path))
{
    take(m_path);
}

FileInUse::FileInUse(const FileInUse& other) : m_path(other.m_path)
{
    take(m_path);
}

FileInUse& FileInUse::operator=(const FileInUse& other)
{
    // Taking before giving keeps a shared path's count above zero throughout, so its entry is
    // never erased in between.
    if (this != &other) {
        take(other.m_path);
        give(m_path);
        m_path = other.m_path;
    }
    return *this;
}

FileInUse::FileInUse(FileInUse&& other) noexcept : m_path(std::exchange(other.m_path, QString())) {}

FileInUse& FileInUse::operator=(FileInUse&& other) noexcept
{
    if (this != &other) {
        give(m_path);
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

FileInUse::~FileInUse()
{
    give(m_path);
}

void FileInUse::release()
{
    give(std::exchange(m_path, QString()));
}

bool FileInUse::isInUse(const QString& path)
{
    const QString entry = normalized(path);
    if (entry.isEmpty())
        return false;
    // The trailing slash keeps a sibling such as /a/bc from counting as inside the folder /a/b.
    const QString folderPrefix = entry + QLatin1Char('/');
    for (auto it = holds().cbegin(); it != holds().cend(); ++it) {
        const QString& held = it.key();
        if (held == entry || held.startsWith(folderPrefix))
            return true;
        // QSaveFile writes its copy as "<name>.XXXXXX" beside the file where the file
        // system gives it no unnamed one.
        if (entry.startsWith(held + QLatin1Char('.')) && !entry.mid(held.size()).contains(QLatin1Char('/')))
            return true;
    }
    return false;
}

#include "FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    // Only the soft limit: a lowered hard limit could not be raised again.
    rlimit limit = m_before;
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_handler);
}

QStringList FileSizeLimit::copiesBeside(const QString& path)
{
    const QFileInfo target(path);
    return target.dir().entryList({target.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

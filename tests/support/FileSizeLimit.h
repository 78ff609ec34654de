#pragma once

#include <QString>
#include <QStringList>

#include <sys/resource.h>

// A full disk without root: while one of these lives, no file of this process (any thread)
// may grow past `bytes`; a write past it fails with EFBIG, as one on a full disk fails with
// ENOSPC. SIGXFSZ is ignored meanwhile, or the first such write would end the test. Both are
// restored when it goes. Files opened before are limited too: keep the scope to the write.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // What a save left beside `path`: the files of its folder whose names begin with its own
    // and a dot (a QSaveFile's copy is "<name>.XXXXXX").
    static QStringList copiesBeside(const QString& path);

private:
    rlimit m_before{};
    void (*m_handler)(int) = nullptr;
};

#pragma once

#include <QString>

// A hold on a file (or folder) of the application folder that some work is using: a
// download writing it, an upgrade run checking and writing its firmware file, an
// installation unpacking its archive and running what came out of it. The log upload, which
// clears every other entry of the folder, leaves a held entry where it is.
//
// A hold lasts from its making until it is released or destroyed, so whatever owns the work
// (an object, or the completion of a process that reads the file) holds the file exactly as
// long as the work lives. Copies hold too; the file is free once the last hold has gone.
// GUI thread only, like every user of the folder.
class FileInUse
{
public:
    FileInUse() = default;
    // An empty path holds nothing.
    explicit FileInUse(const QString& path);
    FileInUse(const FileInUse& other);
    FileInUse& operator=(const FileInUse& other);
    FileInUse(FileInUse&& other) noexcept;
    FileInUse& operator=(FileInUse&& other) noexcept;
    ~FileInUse();

    void release();
    QString path() const { return m_path; }

    // The entry at `path` is held, is a folder with a held entry inside, or is the copy that
    // a save writes beside a held file while it goes (the file's name, a dot, more).
    static bool isInUse(const QString& path);

private:
    QString m_path;  // absolute and clean; empty when nothing is held
};

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSaveFile;

// The one way the application writes a file it keeps: a copy beside the destination that
// replaces it only once every byte is on the disk. A QSaveFile alone does not do that: it
// buffers small writes, so write() takes the whole size, and its commit() renames over the
// old file even when the last flush of that buffer failed on a full disk, leaving the file
// cut short. Here the copy is unbuffered, so every write's result is the kernel's; it is
// synced before the rename, and its folder after it, so a save reported done survives a
// power cut; and after any failure before the rename the copy is removed (when the writer
// goes or is cancelled) and the old file left as it was, with an error that names the
// folder and what the system said.
//
// A copy is named "<file>.<six letters or digits>" (QSaveFile's form) where the file system
// gives no unnamed one, and for a moment before its rename where it does. A process killed mid-save leaves its copy behind: a save removes the
// copies its destination's earlier saves left, and so may anyone else who finds one
// (isLeftoverCopy); a copy of a save still on its way in this process is never touched.
//
// Used from one thread at a time; a writer may be handed to a worker for its commit().
class WholeFileWrite
{
public:
    explicit WholeFileWrite(QString path);
    ~WholeFileWrite();  // a copy not committed is removed
    WholeFileWrite(const WholeFileWrite&) = delete;
    WholeFileWrite& operator=(const WholeFileWrite&) = delete;

    // Each returns false once anything failed; errorString() then says why.
    bool open();
    bool write(const QByteArray& bytes);
    // Syncs the copy, puts it in the destination's place, then syncs the folder. A folder
    // that does not sync fails the save too, with the file already in its place: the disk
    // said it may not keep the change, and says so only once.
    bool commit();
    // Gives up: the copy is removed and the destination left as it was.
    void cancel();

    int handle() const;  // the copy's descriptor, -1 when none is open
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // Open, write, commit: false, with `error` set, when the file is not known to be on the
    // disk as written.
    static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // Removes the copies earlier saves of `path` left beside it, unless a save of `path` is
    // on its way in this process.
    static void removeLeftoverCopies(const QString& path);
    // Whether `path` has the name of a copy: "<file>.<six letters or digits>".
    static bool hasCopyName(const QString& path);
    // Whether `path` has the name of a copy and no save of its file is on its way in this
    // process.
    static bool isLeftoverCopy(const QString& path);

    // Tests only: what a sync of the copy, and then of its folder, runs in place of fsync;
    // it returns the errno, 0 for success. An empty function restores fsync. Set it while no
    // save is on its way.
    static void replaceSyncForTesting(std::function<int(int descriptor)> sync);

private:
    bool fail(const QString& why);
    bool syncFolder();
    void endSave();

    QString m_path;
    QString m_saveKey;  // the destination as the saves on their way are counted
    std::unique_ptr<QSaveFile> m_file;
    QString m_error;
    bool m_committed = false;
};

#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// A named defaults suite: an INI file named after the suite in the user's config location
// (XDG_CONFIG_HOME, else ~/.config), in the format QSettings reads and writes, so files of
// earlier versions read back and this one's files read with QSettings.
//
// Read once, on first use; the values then live in memory. Every write saves the whole suite
// at once through a temporary file that replaces the old one only once every byte is on the
// disk (WholeFileWrite), so a process killed mid-save or a full disk leaves the previous file
// whole. A write reports whether it reached the disk; a
// write that failed leaves the value in memory as it was, so what is read is what is stored.
//
// No write waits for a lock: QSettings guards its writes with a lock file it waits up to
// 30 s for, and a process killed between making that file and filling it left one behind
// that stalled the next start. Here nothing is locked; the save's own atomic rename keeps
// the file whole. A temporary file that a killed save left beside the suite is removed
// when the suite is opened.
class UserDefaults
{
public:
    explicit UserDefaults(QString suiteName);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString suiteName() const { return m_suite; }
    QString filePath() const;

    std::optional<QString> string(const QString& key) const;
    QVariant object(const QString& key) const;

    // Each returns false when the suite could not be saved; lastError() then says why.
    bool set(const QVariant& value, const QString& key);
    bool removeObject(const QString& key);
    // Several keys in one save: an invalid QVariant removes its key.
    bool apply(const QVariantMap& changes);
    // Saves what is in memory (after an earlier failed save, say).
    bool synchronize();
    QString lastError() const { return m_lastError; }

    // Reads the file again on next use, as a new start would.
    void reopen();

    // The file's text for these values, in the INI form QSettings writes and reads.
    static QByteArray iniText(const QVariantMap& values);

    // Runs after the new contents are written and before they replace the old file; lets a
    // test stop a process in the middle of a save.
    static void setBeforeCommitForTesting(std::function<void()> hook);

private:
    void open() const;
    bool save(const QVariantMap& values);

    QString m_suite;
    mutable bool m_open = false;
    mutable QVariantMap m_values;
    QString m_lastError;
};

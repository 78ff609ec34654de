#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// A named defaults suite: an INI file named after the suite in the user's config
// location (XDG_CONFIG_HOME, else ~/.config). Opened on first use.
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
    void set(const QVariant& value, const QString& key);
    void removeObject(const QString& key);
    void synchronize();

private:
    QSettings& settings() const;
    QString m_suite;
    mutable std::unique_ptr<QSettings> m_settings;
};

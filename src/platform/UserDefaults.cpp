#include "platform/UserDefaults.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

UserDefaults::UserDefaults(QString suiteName)
    : m_suite(std::move(suiteName))
{
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QLatin1Char('/') + m_suite + QStringLiteral(".ini");
}

QSettings& UserDefaults::settings() const
{
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    return *m_settings;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = settings().value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QVariant UserDefaults::object(const QString& key) const
{
    return settings().value(key);
}

void UserDefaults::set(const QVariant& value, const QString& key)
{
    settings().setValue(key, value);
    settings().sync();
}

void UserDefaults::removeObject(const QString& key)
{
    settings().remove(key);
    settings().sync();
}

void UserDefaults::synchronize()
{
    settings().sync();
}

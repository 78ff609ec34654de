#include "platform/UserDefaults.h"

#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

std::function<void()>& beforeCommitHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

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

void UserDefaults::open() const
{
    if (m_open)
        return;
    m_open = true;
    const QString path = filePath();
    WholeFileWrite::removeLeftoverCopies(path);
    // QSettings takes its lock only to write; reading is all it does here.
    const QSettings file(path, QSettings::IniFormat);
    m_values.clear();
    for (const QString& key : file.allKeys())
        m_values.insert(key, file.value(key));
}

void UserDefaults::reopen()
{
    m_open = false;
    m_values.clear();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = object(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QVariant UserDefaults::object(const QString& key) const
{
    open();
    return m_values.value(key);
}

bool UserDefaults::set(const QVariant& value, const QString& key)
{
    return apply({{key, value}});
}

bool UserDefaults::removeObject(const QString& key)
{
    return apply({{key, QVariant()}});
}

bool UserDefaults::apply(const QVariantMap& changes)
{
    open();
    QVariantMap values = m_values;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isValid())
            values.insert(it.key(), it.value());
        else
            values.remove(it.key());
    }
    if (!save(values))
        return false;
    m_values = values;
    return true;
}

bool UserDefaults::synchronize()
{
    open();
    return save(m_values);
}

bool UserDefaults::save(const QVariantMap& values)
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    WholeFileWrite file(path);
    if (!file.open() || !file.write(iniText(values))) {
        m_lastError = file.errorString();
        return false;
    }
    if (beforeCommitHook())
        beforeCommitHook()();
    if (!file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    m_lastError.clear();
    return true;
}

void UserDefaults::setBeforeCommitForTesting(std::function<void()> hook)
{
    beforeCommitHook() = std::move(hook);
}

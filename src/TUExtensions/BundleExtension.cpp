#include "TUExtensions/BundleExtension.h"

#include "TUExtensions/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

const QString kDefaultTable = QStringLiteral("Localizable");
const QString kDevelopmentLanguage = QStringLiteral("en");

QString g_resourcesFolder = QStringLiteral(":/translations");
// The bundle that setLanguage attached, installed as the application's translator.
std::unique_ptr<LanguageBundle> g_attached;
// The bundles of the preferred languages, loaded once per code.
QHash<QString, std::shared_ptr<LanguageBundle>> g_preferredCache;

QString folderFor(const QString& resources, const QString& code)
{
    return resources + QLatin1Char('/') + code + QStringLiteral(".lproj");
}

const LanguageBundle* preferredBundle()
{
    QStringList candidates;
    for (const QString& language : QLocale().uiLanguages()) {
        // Each language is tried as given, then by its base: "en-GB" adds "en-GB" and then "en".
        candidates << language << language.section(QLatin1Char('-'), 0, 0);
    }
    candidates << kDevelopmentLanguage;
    for (const QString& code : std::as_const(candidates)) {
        // Only loaded bundles are cached, so a code whose folder is missing is tried again on each
        // call.
        if (const auto it = g_preferredCache.constFind(code); it != g_preferredCache.constEnd())
            return it->get();
        if (auto bundle = LanguageBundle::load(g_resourcesFolder, code)) {
            const LanguageBundle* found = bundle.get();
            // The cache owns the bundle; the returned pointer stays valid until setResourcesFolder
            // clears the cache.
            g_preferredCache.insert(code, std::shared_ptr<LanguageBundle>(std::move(bundle)));
            return found;
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<LanguageBundle> LanguageBundle::load(const QString& resourcesFolder, const QString& code)
{
    Resources::ensureRegistered();
    // A code is a folder name, never a path.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.startsWith(QLatin1Char('.')))
        return nullptr;
    const QDir folder(folderFor(resourcesFolder, code));
    if (!folder.exists())
        return nullptr;
    QHash<QString, QHash<QString, QString>> tables;
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        // chopped(5) removes ".json", so "Errors.json" becomes table "Errors". A file that does
        // not parse still yields an empty table; an unreadable one yields none.
        QHash<QString, QString>& table = tables[name.chopped(5)];
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Values that are not strings are skipped.
            if (it.value().isString())
                table.insert(it.key(), it.value().toString());
        }
    }
    return std::unique_ptr<LanguageBundle>(new LanguageBundle(code, std::move(tables)));
}

LanguageBundle::LanguageBundle(QString code, QHash<QString, QHash<QString, QString>> tables)
    : m_code(std::move(code))
    , m_tables(std::move(tables))
{
}

std::optional<QString> LanguageBundle::lookup(const QString& key, const QString& table) const
{
    // An empty table name means the default "Localizable" table.
    const auto t = m_tables.constFind(table.isEmpty() ? kDefaultTable : table);
    if (t == m_tables.constEnd())
        return std::nullopt;
    const auto text = t->constFind(key);
    if (text == t->constEnd())
        return std::nullopt;
    return *text;
}

QString LanguageBundle::localizedString(const QString& key, const QString& value, const QString& table) const
{
    // Falls back to `value` when the key is missing, and to the key itself when `value` is empty
    // too.
    return lookup(key, table).value_or(value.isEmpty() ? key : value);
}

QString LanguageBundle::translate(const char* context, const char* sourceText, const char*, int) const
{
    // An empty answer lets Qt fall back to the source text.
    return lookup(QString::fromUtf8(sourceText), QString::fromUtf8(context)).value_or(QString());
}

namespace BundleExtension {

void setLanguage(const QString& code)
{
    // The new bundle is loaded before the old translator is removed; if loading fails, no
    // translator is attached and localizedString falls back to the preferred languages.
    std::unique_ptr<LanguageBundle> bundle = LanguageBundle::load(g_resourcesFolder, code);
    if (g_attached)
        QCoreApplication::removeTranslator(g_attached.get());
    g_attached = std::move(bundle);
    if (g_attached)
        QCoreApplication::installTranslator(g_attached.get());
}

QString localizedString(const QString& key, const QString& value, const QString& table)
{
    if (g_attached)
        return g_attached->localizedString(key, value, table);
    if (const LanguageBundle* preferred = preferredBundle())
        return preferred->localizedString(key, value, table);
    return value.isEmpty() ? key : value;
}

QString resourcesFolder()
{
    return g_resourcesFolder;
}

void setResourcesFolder(const QString& folder)
{
    g_resourcesFolder = folder;
    // The cache is cleared so the next lookup loads from the new folder; an attached bundle is not
    // reloaded.
    g_preferredCache.clear();
}

} // namespace BundleExtension

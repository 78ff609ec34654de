/*
 * Keeps the settings file as UTF-8 text holding one JSON object of strings. Every public call
 * takes one recursive mutex. A set reloads the file into `AppUserDefault`, inserts its key and
 * rewrites the whole object. A get parses the file afresh instead of reading the in-memory copy.
 * The `Steps` table lets a caller swap in its own read, parse, reload and write while the guard
 * stays held.
 */
#include "TUHelpers/AppUserDefaultFile.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/WholeFileWrite.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRecursiveMutex>
#include <QStringDecoder>

#include <cstdio>

namespace {

// Recursive because `set` holds it and then calls `steps.reload()`, which by default enters
// `reload` and locks it again on the same thread.
QRecursiveMutex g_settingsMutex;

QString settingsPath()
{
    // With no known folder the path is empty, which `readUtf8` and `write` both treat as failure.
    return g_appUserDefaultUrl ? g_appUserDefaultUrl->toLocalFile() : QString();
}

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless decoding with `hasError` makes a file with invalid UTF-8 count as unreadable
    // rather than decoding with replacement characters.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

namespace AppUserDefaultFile {

bool write(const QString& text)
{
    QMutexLocker lock(&g_settingsMutex);
    const QString path = settingsPath();
    QString why = QStringLiteral("the application folder is not known");
    bool written = false;
    if (!path.isEmpty())
        written = WholeFileWrite::writeFile(path, text.toUtf8(), &why);
    // The file is read back after writing, so a file that cannot be reopened or decoded also makes
    // the write fail.
    if (!written || !readUtf8(path)) {
        std::puts("error writing");
        TU_TRACE_ERROR("writeToAppUserDefaultFile(text:)", QStringLiteral("the settings file was not written: ") + why);
        return false;
    }
    return true;
}

QString read()
{
    QMutexLocker lock(&g_settingsMutex);
    const auto text = readUtf8(settingsPath());
    if (!text) {
        std::puts("error reading");
        // An empty result on failure makes `reload` keep the in-memory copy, as an empty file
        // does.
        return {};
    }
    return *text;
}

std::optional<QMap<QString, QString>> convertToDictionary(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        TU_TRACE_ERROR("convertToDictionary(text:)", error.errorString());
        return std::nullopt;
    }
    if (!doc.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One non-string value rejects the whole object: {"a":"x","b":1} gives none.
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

Steps plainSteps()
{
    return {.read = &read,
            .convertToDictionary = &convertToDictionary,
            .reload = [] { reload(plainSteps()); },
            .write = [](const QString& text) { write(text); }};
}

void reload(const Steps& steps)
{
    QMutexLocker lock(&g_settingsMutex);
    const QString text = steps.read();
    if (text.isEmpty() || text == u"\n")
        return;
    // A file that is not a JSON object of strings keeps the in-memory copy, as an empty
    // file does, so a damaged file does not cost the keys already known.
    if (auto parsed = steps.convertToDictionary(text))
        AppUserDefault = *parsed;
}

void set(const QString& key, const QString& value, const Steps& steps)
{
    QMutexLocker lock(&g_settingsMutex);
    Logger::log(QStringLiteral("Set userdefault key: ") + key + QStringLiteral(" | value: ") + value);
    // Rereading first means the rewrite starts from the file's current keys rather than an older
    // in-memory copy.
    steps.reload();
    AppUserDefault.insert(key, value);
    QJsonObject object;
    for (auto it = AppUserDefault.cbegin(); it != AppUserDefault.cend(); ++it)
        object.insert(it.key(), it.value());
    // The write reports its own failure in the log.
    steps.write(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QString get(const QString& key, const Steps& steps)
{
    QMutexLocker lock(&g_settingsMutex);
    Logger::log(QStringLiteral("get userdefault key: ") + key);
    const QString text = steps.read();
    Logger::log(QStringLiteral("appuserdefault is ") + text);
    const auto parsed = steps.convertToDictionary(text);
    // A missing key, an unreadable file and a stored empty value all return the same empty string.
    if (!parsed || !parsed->contains(key))
        return {};
    const QString value = parsed->value(key);
    Logger::log(QStringLiteral("get userdefault value: ") + value);
    return value;
}

} // namespace AppUserDefaultFile

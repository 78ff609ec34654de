/*
 * Finds the bundle folder, reads its Info.plist with a small XML property-list parser, and keeps
 * the top-level dict, a loaded flag and the error text of the last reload. readDict and readValue
 * recurse into each other over nested dicts and arrays. Any malformed element clears *ok, which
 * makes every level return an empty value. The single Bundle is made on the first call to main()
 * and read again only by reload().
 */
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

QString locateBundleFolder()
{
    // A set environment variable wins even when its folder holds no property list; the path is
    // made absolute against the current folder.
    const QString fromEnv = qEnvironmentVariable("TESSALINE_BUNDLE");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath();
    // Without an application object the folder stays empty, and reload() then looks for
    // /Info.plist at the root.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (appDir.isEmpty())
        return {};
    if (QFileInfo::exists(appDir + QStringLiteral("/Info.plist")))
        return appDir;
    return QDir(appDir + QStringLiteral("/../share/tessaline-upgrade")).absolutePath();
}

QVariant readValue(QXmlStreamReader& xml, bool* ok);

QVariantMap readDict(QXmlStreamReader& xml, bool* ok)
{
    QVariantMap map;
    QString key;
    bool haveKey = false;
    // Keys and values must alternate. Two keys in a row, a value without a key, or a key left
    // without a value at the end all fail.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            if (haveKey) { *ok = false; return {}; }
            key = xml.readElementText();
            haveKey = true;
        } else {
            if (!haveKey) { *ok = false; return {}; }
            // A repeated key replaces the earlier value.
            map.insert(key, readValue(xml, ok));
            if (!*ok)
                return {};
            haveKey = false;
        }
    }
    if (haveKey)
        *ok = false;
    return map;
}

QVariant readValue(QXmlStreamReader& xml, bool* ok)
{
    const auto name = xml.name();
    if (name == u"string")
        return xml.readElementText();
    if (name == u"integer") {
        bool good = false;
        // Example: an integer element holding " 42 " gives 42 as a qint64, while text such as 4.2
        // fails the whole list.
        const qint64 v = xml.readElementText().trimmed().toLongLong(&good);
        if (!good) { *ok = false; return {}; }
        return v;
    }
    if (name == u"real") {
        bool good = false;
        const double v = xml.readElementText().trimmed().toDouble(&good);
        if (!good) { *ok = false; return {}; }
        return v;
    }
    if (name == u"true" || name == u"false") {
        const bool v = name == u"true";
        // true and false carry no text; skipping moves the reader past their end tag.
        xml.skipCurrentElement();
        return v;
    }
    if (name == u"dict")
        return readDict(xml, ok);
    if (name == u"array") {
        QVariantList list;
        while (xml.readNextStartElement()) {
            list.append(readValue(xml, ok));
            if (!*ok)
                return {};
        }
        return list;
    }
    // data and date are kept as their raw text, not decoded.
    if (name == u"data" || name == u"date")
        return xml.readElementText();
    *ok = false;
    return {};
}

} // namespace

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle()
{
    reload();
}

void Bundle::reload()
{
    m_folder = locateBundleFolder();
    m_info.clear();
    m_loaded = false;
    m_error.clear();
    QFile file(m_folder + QStringLiteral("/Info.plist"));
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return;
    }
    m_info = parsePropertyList(file.readAll(), &m_error);
    // m_loaded is true only when the list parsed. On failure m_info stays empty and the error is
    // prefixed with the file name.
    m_loaded = m_error.isEmpty();
    if (!m_loaded)
        m_error = QStringLiteral("%1: %2").arg(file.fileName(), m_error);
}

QString Bundle::executablePath() const
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QVariantMap Bundle::parsePropertyList(const QByteArray& data, QString* error)
{
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != u"plist") {
        if (error) *error = QStringLiteral("not a property list");
        return {};
    }
    if (!xml.readNextStartElement() || xml.name() != u"dict") {
        if (error) *error = QStringLiteral("the property list does not hold a dict");
        return {};
    }
    bool ok = true;
    QVariantMap map = readDict(xml, &ok);
    if (!ok || xml.hasError()) {
        if (error) *error = xml.hasError() ? xml.errorString() : QStringLiteral("malformed dict");
        return {};
    }
    if (error) error->clear();
    return map;
}

std::optional<QString> Bundle::configurationValue(const QString& key) const
{
    const QVariant value = object(key);
    // Only string values count, so a number, bool or dict under the key gives none.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString().replace(QStringLiteral("#()"), QStringLiteral("//"));
}

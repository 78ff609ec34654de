#pragma once

#include <optional>

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The application bundle: the information property list (Info.plist) that carries the
// configuration, and where it lies. Found, in this order: the folder named by the
// environment variable TESSALINE_BUNDLE, beside the executable (build tree), or
// ../share/tessaline-upgrade/ from the executable (installed).
class Bundle
{
public:
    static constexpr const char* kIdentifier = "com.tessaline.upgrade";

    static Bundle& main();

    // Reads the property list again (tests point TESSALINE_BUNDLE elsewhere first).
    void reload();

    bool hasInfoDictionary() const { return m_loaded; }
    QVariantMap infoDictionary() const { return m_info; }
    QVariant object(const QString& key) const { return m_info.value(key); }
    // A configuration value: the key's text with every "#()" read as "//" (a property list
    // cannot hold "//" in this deployment's values); none when the key is absent or no text.
    std::optional<QString> configurationValue(const QString& key) const;
    QString folder() const { return m_folder; }
    QString executablePath() const;
    QString loadError() const { return m_error; }

    // Parses an XML property list whose top level is a dict. Returns an empty map and
    // sets *error when the text is not such a list.
    static QVariantMap parsePropertyList(const QByteArray& xml, QString* error);

private:
    Bundle();
    QString m_folder;
    QVariantMap m_info;
    bool m_loaded = false;
    QString m_error;
};

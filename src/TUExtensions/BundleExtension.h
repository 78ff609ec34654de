#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

#include <memory>

// One language folder of the application's resources, "<code>.lproj", holding string
// tables "<table>.json" (a JSON object of key to text; the default table is
// "Localizable"). As a QTranslator it also answers Qt's tr() and translate() lookups,
// the translation context naming the table.
class LanguageBundle : public QTranslator
{
    Q_OBJECT
public:
    // None when the resources have no folder for the code.
    static std::unique_ptr<LanguageBundle> load(const QString& resourcesFolder, const QString& code);

    QString code() const { return m_code; }

    // The table's text for the key; for a key the table lacks, the value when it is not
    // empty, else the key itself.
    QString localizedString(const QString& key, const QString& value = {}, const QString& table = {}) const;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_tables.isEmpty(); }

private:
    LanguageBundle(QString code, QHash<QString, QHash<QString, QString>> tables);
    std::optional<QString> lookup(const QString& key, const QString& table) const;

    QString m_code;
    QHash<QString, QHash<QString, QString>> m_tables;
};

// The application's language choice for its own texts. Before setLanguage, lookups follow
// the user's preferred languages (QLocale().uiLanguages()) among the folders the
// resources hold, else English. After setLanguage with a code that has a folder, every
// lookup, and Qt's tr() for texts made from then on, is answered from that folder alone;
// with a code that has none, lookups return to the preferred languages.
namespace BundleExtension {

void setLanguage(const QString& code);

QString localizedString(const QString& key, const QString& value = {}, const QString& table = {});

// ":/translations" unless a test points elsewhere.
QString resourcesFolder();
void setResourcesFolder(const QString& folder);

} // namespace BundleExtension

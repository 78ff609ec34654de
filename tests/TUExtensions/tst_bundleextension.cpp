/*
 * Tests BundleExtension's localized strings, which come from per-language JSON tables kept in
 * <code>.lproj folders. initTestCase writes English and German tables under the test environment's
 * root. Before every test, init points the extension at them, clears any chosen language and makes
 * German (Austria) the default locale. With no switch, lookups follow the default locale.
 * setLanguage fixes one language for both localizedString and QCoreApplication::translate, and a
 * code with no folder of its own undoes the switch.
 */
#include "TUExtensions/BundleExtension.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QtTest>

class TestBundleExtension : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    QString resources() const { return m_env.root() + QStringLiteral("/translations"); }

    void writeTable(const QString& code, const QString& table, const QByteArray& json)
    {
        // Tables live at <resources>/<code>.lproj/<table>.json, so a language code names a folder.
        const QString folder = resources() + u'/' + code + QStringLiteral(".lproj");
        QDir().mkpath(folder);
        TestEnvironment::writeAll(folder + u'/' + table + QStringLiteral(".json"), json);
    }

private slots:
    void initTestCase()
    {
        // A key held in only one language shows which table answered, while "Exit" exists in both
        // with different text.
        writeTable("en", "Localizable", "{\"Exit\": \"Exit\", \"only_en\": \"English only\"}");
        writeTable("en", "Alerts", "{\"title\": \"Attention\"}");
        writeTable("de", "Localizable", "{\"Exit\": \"Beenden\", \"only_de\": \"Nur Deutsch\"}");
    }

    void init()
    {
        BundleExtension::setResourcesFolder(resources());
        // An empty language drops any switch left from an earlier test, so lookups follow the
        // default locale again.
        BundleExtension::setLanguage(QString());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    }

    void beforeTheSwitchThePreferredLanguageAnswers()
    {
        QCOMPARE(BundleExtension::localizedString("Exit"), QStringLiteral("Beenden"));
        QCOMPARE(BundleExtension::localizedString("only_de"), QStringLiteral("Nur Deutsch"));
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        // No Japanese table exists, so the lookup falls back and gives "Exit", which is both the
        // key and the English text.
        QCOMPARE(BundleExtension::localizedString("Exit"), QStringLiteral("Exit"));
    }

    void switchFixesTheLanguage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("held") << "Exit" << "" << "" << "Exit";
        QTest::newRow("held only in English") << "only_en" << "" << "" << "English only";
        // With English fixed, a key held only in German is not taken from German: the key itself
        // comes back, or the given value when there is one.
        QTest::newRow("missing gives the key, not German") << "only_de" << "" << "" << "only_de";
        QTest::newRow("missing gives the value") << "only_de" << "fallback" << "" << "fallback";
        QTest::newRow("another table") << "title" << "" << "Alerts" << "Attention";
        QTest::newRow("missing table") << "Exit" << "" << "Nowhere" << "Exit";
    }

    void switchFixesTheLanguage()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, table);
        BundleExtension::setLanguage("en");
        QTEST(BundleExtension::localizedString(key, value, table), "expected");
        // Switching to the same language a second time must give the same answer.
        BundleExtension::setLanguage("en");
        QTEST(BundleExtension::localizedString(key, value, table), "expected");
    }

    void qtLookupsFollowTheSwitch()
    {
        // Before any switch, translate gives back the source text even though the English table
        // holds this key.
        QCOMPARE(QCoreApplication::translate("Localizable", "only_en"), QStringLiteral("only_en"));
        BundleExtension::setLanguage("en");
        QCOMPARE(QCoreApplication::translate("Localizable", "only_en"), QStringLiteral("English only"));
        QCOMPARE(QCoreApplication::translate("Alerts", "title"), QStringLiteral("Attention"));
        BundleExtension::setLanguage("de");
        QCOMPARE(QCoreApplication::translate("Localizable", "only_en"), QStringLiteral("only_en"));
        QCOMPARE(QCoreApplication::translate("Localizable", "Exit"), QStringLiteral("Beenden"));
    }

    void aCodeWithoutAFolderUndoesTheSwitch_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown language") << "fr";
        QTest::newRow("empty") << "";
        // This path would lead to the German folder, yet it is not taken as a code, so the switch
        // is undone as in the other rows.
        QTest::newRow("not a folder name") << "../translations/de";
    }

    void aCodeWithoutAFolderUndoesTheSwitch()
    {
        QFETCH(QString, code);
        BundleExtension::setLanguage("en");
        BundleExtension::setLanguage(code);
        QCOMPARE(BundleExtension::localizedString("Exit"), QStringLiteral("Beenden"));
        QCOMPARE(QCoreApplication::translate("Localizable", "only_en"), QStringLiteral("only_en"));
    }

    void theApplicationShipsEnglish()
    {
        // A Qt resource path, so the tables read here are the ones built into the application
        // rather than the ones initTestCase wrote.
        BundleExtension::setResourcesFolder(QStringLiteral(":/translations"));
        BundleExtension::setLanguage("en");
        QCOMPARE(BundleExtension::localizedString("ok"), QStringLiteral("OK"));
        QCOMPARE(BundleExtension::localizedString("Exit"), QStringLiteral("Exit"));
        QCOMPARE(BundleExtension::localizedString("transmitter_connected"), QStringLiteral("Transmitter connected"));
    }
};

QTEST_GUILESS_MAIN(TestBundleExtension)
#include "tst_bundleextension.moc"

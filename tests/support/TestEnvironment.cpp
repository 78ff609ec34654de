#include "TestEnvironment.h"

#include "TUAppdelegate/AppDelegate.h"
#include "TUAppdelegate/Globals.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

TestEnvironment::TestEnvironment()
    : m_runtime(socketFolderTemplate()), m_previousFolder(g_directoryURL), m_previousSettings(g_appUserDefaultUrl)
{
    QVERIFY2(m_dir.isValid(), "temporary folder");
    QVERIFY2(m_runtime.isValid(), "runtime folder");
    // As the app's start-up does: platform lines in the daily log, every scene registered.
    AppDelegate::prepareProcess();
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    // The app's instance lock and socket: apps a test starts never meet a user's running app,
    // nor those of tests running beside it. The folder is the owner's alone, as a runtime
    // folder must be.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    QDir().mkpath(appFolder());
    g_directoryURL = QUrl::fromLocalFile(appFolder());
    g_appUserDefaultUrl = QUrl::fromLocalFile(appFolder() + QStringLiteral("/AppUserDefault.txt"));
}

TestEnvironment::~TestEnvironment()
{
    // Back to the environment made before this one while that one's folder is still there
    // (environments nest: a test's own inside its test object's); otherwise nowhere, and the
    // log drops its lines.
    const QString inside = m_dir.path() + QLatin1Char('/');
    const auto takeBack = [&inside](std::optional<QUrl>& global, const std::optional<QUrl>& previous, bool isFolder) {
        if (!global || !global->toLocalFile().startsWith(inside))
            return;
        const bool previousThere = previous
            && (isFolder ? QFileInfo(previous->toLocalFile()).isDir() : QFileInfo(previous->toLocalFile()).dir().exists());
        global = previousThere ? previous : std::nullopt;
    };
    takeBack(g_directoryURL, m_previousFolder, true);
    takeBack(g_appUserDefaultUrl, m_previousSettings, false);
}

QString TestEnvironment::socketFolderTemplate()
{
    // Under a long TMPDIR (a home folder's, say) the folder goes to /tmp, so that the longest
    // socket name still fits beside it.
    constexpr qsizetype kMostFolderLength = 50;
    const QString temp = QDir::tempPath();
    const QString name = QStringLiteral("/tu-run-XXXXXX");
    return (temp.size() + name.size() <= kMostFolderLength ? temp : QStringLiteral("/tmp")) + name;
}

QString TestEnvironment::appFolder() const
{
    return m_dir.path() + QStringLiteral("/data/") + QLatin1String(Bundle::kIdentifier);
}

QString TestEnvironment::bundleFolder() const
{
    return m_dir.path() + QStringLiteral("/bundle");
}

void TestEnvironment::writeBundle(const QVariantMap& keys, bool replace, const QStringList& removeKeys)
{
    QVariantMap all;
    if (!replace) {
        QFile base(QStringLiteral(TU_BUNDLE_DIR "/Info.plist"));
        if (base.open(QIODevice::ReadOnly))
            all = Bundle::parsePropertyList(base.readAll(), nullptr);
    }
    for (auto it = keys.begin(); it != keys.end(); ++it)
        all.insert(it.key(), it.value());
    for (const QString& key : removeKeys)
        all.remove(key);

    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n");
    for (auto it = all.begin(); it != all.end(); ++it) {
        xml += QStringLiteral("\t<key>%1</key>\n").arg(it.key().toHtmlEscaped());
        if (it.value().typeId() == QMetaType::Bool)
            xml += it.value().toBool() ? QStringLiteral("\t<true/>\n") : QStringLiteral("\t<false/>\n");
        else if (it.value().typeId() == QMetaType::Int || it.value().typeId() == QMetaType::LongLong)
            xml += QStringLiteral("\t<integer>%1</integer>\n").arg(it.value().toLongLong());
        else
            xml += QStringLiteral("\t<string>%1</string>\n").arg(it.value().toString().toHtmlEscaped());
    }
    xml += QStringLiteral("</dict>\n</plist>\n");
    QDir().mkpath(bundleFolder());
    writeAll(bundleFolder() + QStringLiteral("/Info.plist"), xml.toUtf8());
    qputenv("TESSALINE_BUNDLE", bundleFolder().toUtf8());
    Bundle::main().reload();
}

QByteArray TestEnvironment::readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestEnvironment::writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

void TestEnvironment::writeCloudBundle(const QString& base)
{
    writeBundle({{QStringLiteral("HOSTAPIURL"), base},
                 {QStringLiteral("HOSTAUTHENTICATIONURL"), base},
                 {QStringLiteral("HOSTCGMUPLOADAPIURL"), base},
                 {QStringLiteral("HOSTWEBURL"), base},
                 {QStringLiteral("ERRORLOGURL"), base}});
}

QString TestEnvironment::dailyLogs() const
{
    const QString folder = appFolder();
    QString text;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("Pel_DebugLog_*.txt")}, QDir::Files))
        text += QString::fromUtf8(readAll(folder + QLatin1Char('/') + name));
    return text;
}

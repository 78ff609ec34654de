#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/AppUserDefaultFile.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

void TessalineLoginViewController::writeToAppUserDefaultFile(const QString& text)
{
    TU_TRACE("writeToAppUserDefaultFile(text:)");
    AppUserDefaultFile::write(text);
}

QString TessalineLoginViewController::readFromAppUserDefault()
{
    TU_TRACE("readFromAppUserDefault()");
    return AppUserDefaultFile::read();
}

std::optional<QMap<QString, QString>> TessalineLoginViewController::convertToDictionary(const QString& text)
{
    TU_TRACE("convertToDictionary(text:)");
    return AppUserDefaultFile::convertToDictionary(text);
}

void TessalineLoginViewController::getAppUserDefaultFromFileToDictionary()
{
    TU_TRACE("getAppUserDefaultFromFileToDictionary()");
    AppUserDefaultFile::reload();
}

void TessalineLoginViewController::setAppUserDefault(const QString& key, const QString& value)
{
    TU_TRACE("setAppUserDefault(key:value:)");
    AppUserDefaultFile::set(key, value);
}

QString TessalineLoginViewController::getAppUserDefault(const QString& key)
{
    TU_TRACE("getAppUserDefault(key:)");
    return AppUserDefaultFile::get(key);
}

QString TessalineLoginViewController::formatBuildDate(double secondsSince1970)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString TessalineLoginViewController::getBuildDate()
{
    TU_TRACE("getBuildDate()");
    // The executable's birth time tells a reinstallation from an existing installation;
    // file systems without one give the modification time, which a reinstall changes too.
    const QFileInfo executable(Bundle::main().executablePath());
    QDateTime created;
    if (executable.exists()) {
        created = executable.birthTime();
        if (!created.isValid())
            created = executable.lastModified();
    }
    if (!created.isValid())
        created = Clock::now();
    return formatBuildDate(double(created.toMSecsSinceEpoch()) / 1000.0);
}

void TessalineLoginViewController::removeAllHexFiles()
{
    TU_TRACE("removeAllHexFiles()");
    if (!g_directoryURL)
        return;
    QDir folder(g_directoryURL->toLocalFile());
    const auto hexFiles = folder.entryList({QStringLiteral("*.hex")}, QDir::Files);
    for (const QString& name : hexFiles)
        folder.remove(name);
}

/*
 * Forwards reading, writing, parsing, reloading, setting and getting of the app-user-default file
 * to AppUserDefaultFile, each behind a trace. Set, get and reload receive a Steps value whose
 * callbacks lead back into this controller's traced members. It also turns the executable's file
 * times into a build-date text and deletes the .hex files in the application folder.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/AppUserDefaultFile.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>

namespace {

// Set and Get run through the window's own members, so the log shows each step.
AppUserDefaultFile::Steps tracedSteps(TessalineLoginViewController& window)
{
    // The callbacks hold the window by reference, so a Steps value is good only while that
    // controller lives; each caller here passes it straight into one call.
    return {.read = [&window] { return window.readFromAppUserDefault(); },
            .convertToDictionary = [&window](const QString& text) { return window.convertToDictionary(text); },
            .reload = [&window] { window.getAppUserDefaultFromFileToDictionary(); },
            .write = [&window](const QString& text) { window.writeToAppUserDefaultFile(text); }};
}

} // namespace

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
    AppUserDefaultFile::reload(tracedSteps(*this));
}

void TessalineLoginViewController::setAppUserDefault(const QString& key, const QString& value)
{
    TU_TRACE("setAppUserDefault(key:value:)");
    AppUserDefaultFile::set(key, value, tracedSteps(*this));
}

QString TessalineLoginViewController::getAppUserDefault(const QString& key)
{
    TU_TRACE("getAppUserDefault(key:)");
    return AppUserDefaultFile::get(key, tracedSteps(*this));
}

QString TessalineLoginViewController::formatBuildDate(double secondsSince1970)
{
    char buffer[64];
    // Fixed notation with the shortest digits that read back as the same double: 12.25 gives
    // "12.25" and 12.0 gives "12".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole number gains ".0", so 12.0 ends as "12.0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString TessalineLoginViewController::getBuildDate()
{
    TU_TRACE("getBuildDate()");
    // The executable's birth time tells a reinstallation from an existing installation;
    // file systems without one give the modification time, which a reinstall changes too.
    // Read to the nanosecond the file system keeps, as earlier versions stored the whole fraction.
    const QString executable = Bundle::main().executablePath();
    struct statx attributes{};
    if (!executable.isEmpty()
        && statx(AT_FDCWD, QFile::encodeName(executable).constData(), 0, STATX_BTIME | STATX_MTIME, &attributes) == 0) {
        // The birth time is used only when stx_mask shows the file system filled it in; otherwise
        // the modification time is used.
        const statx_timestamp& stamp = (attributes.stx_mask & STATX_BTIME) ? attributes.stx_btime : attributes.stx_mtime;
        // Seconds and nanoseconds join into one double: 100 s and 500000000 ns give 100.5, which
        // is formatted as "100.5".
        return formatBuildDate(double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9);
    }
    // An empty path or a failed statx falls back to the current clock: 100500 ms becomes 100.5
    // seconds.
    return formatBuildDate(double(Clock::now().toMSecsSinceEpoch()) / 1000.0);
}

void TessalineLoginViewController::removeAllHexFiles()
{
    TU_TRACE("removeAllHexFiles()");
    if (!g_directoryURL)
        return;
    QDir folder(g_directoryURL->toLocalFile());
    // QDir::Files lists only files directly in the folder; a removal that fails is passed over
    // silently.
    const auto hexFiles = folder.entryList({QStringLiteral("*.hex")}, QDir::Files);
    for (const QString& name : hexFiles)
        folder.remove(name);
}

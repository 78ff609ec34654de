/*
 * Reads the bundle's configuration into the controller's members and globals, and works in the
 * application folder whose URL getDirectoryUrl stores in g_directoryURL.
 * createFolderInsideApplicationSupportIfNotExist sets that URL and makes the folder. Until then,
 * writeLocalLog and createPDF do nothing, and once it is set their failed writes only reach the
 * trace.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/ApplicationFolder.h"
#include "platform/Bundle.h"
#include "platform/NetworkReachability.h"
#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextDocument>

#include <cstdio>

OptString TessalineLoginViewController::getValue(const QString& key) const
{
    return Bundle::main().configurationValue(key);
}

void TessalineLoginViewController::getDirectoryUrl()
{
    g_directoryURL = QUrl::fromLocalFile(ApplicationFolder::applicationFolderPath());
}

void TessalineLoginViewController::getCpuType()
{
    // Any architecture other than x86_64 counts as "apple": "arm64" gives "apple" and "x86_64"
    // gives "intel".
    g_cpuType = QSysInfo::currentCpuArchitecture() == u"x86_64" ? QStringLiteral("intel") : QStringLiteral("apple");
}

OptInt TessalineLoginViewController::parseLineCount(const QString& value)
{
    // Anchored, so the whole text must be an optional sign followed by digits: "+12" and "-3"
    // pass, while "12 ", "" and "1.5" give nullopt.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!decimal.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Text that matches the pattern but is outside qint64's range, such as twenty nines, sets ok
    // to false and gives nullopt.
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void TessalineLoginViewController::readConfigurationValues()
{
    auto read = [this](const char* key) { return getValue(QString::fromLatin1(key)); };
    hostWebUrl = read("HOSTWEBURL");
    hostApiUrl = read("HOSTAPIURL");
    hostAuthenticationUrl = read("HOSTAUTHENTICATIONURL");
    hostCgmUploadApiUrl = read("HOSTCGMUPLOADAPIURL");
    ENV = read("ENV");
    g_HELPEMAILADDR = read("HELPEMAILADDR");
    g_firmwareOutputInLogFile = read("FIRMWARE_OUTPUT_IN_LOG_FILE");
    // Lowered only when present, so an absent key stays nullopt and does not become an empty
    // string.
    if (g_firmwareOutputInLogFile)
        g_firmwareOutputInLogFile = g_firmwareOutputInLogFile->toLower();
    const OptString lineCount = read("TX_LOG_OUTPUT_MSG_LINE_COUNT");
    // A missing key, or text that is not a whole decimal number, leaves the count unset.
    g_txLogoutputMsgLineCount = lineCount ? parseLineCount(lineCount->toLower()) : std::nullopt;
    // Whether the cloud is reachable depends on where it is: hosts on this machine (the
    // simulators) need no network.
    QList<QUrl> destinations;
    for (const OptString& host : {hostApiUrl, hostAuthenticationUrl, hostWebUrl, hostCgmUploadApiUrl})
        if (host && !host->isEmpty())
            destinations << QUrl(*host);
    NetworkReachability::shared().setDestinations(destinations);
}

void TessalineLoginViewController::createFolderInsideApplicationSupportIfNotExist()
{
    TU_TRACE("createFolderInsideApplicationSupportIfNotExist()");
    // Must run before writeLocalLog, createPDF and removeAllHexFiles, which return early while
    // g_directoryURL is unset.
    getDirectoryUrl();
    const QString folder = g_directoryURL->toLocalFile();
    g_appUserDefaultUrl = QUrl::fromLocalFile(folder + QStringLiteral("/AppUserDefault.txt"));
    Logger::log(QStringLiteral("g_appUserDefaultUrl is ") + g_appUserDefaultUrl->toString(QUrl::FullyEncoded));
    // mkpath also succeeds when the folder already exists, so the start message is logged on every
    // run that can reach it.
    if (QDir().mkpath(folder))
        Logger::log(QStringLiteral("Tessaline Upgrade App Started"));
    else
        std::puts("An error occured");
}

void TessalineLoginViewController::writeLocalLog(const QString& text)
{
    TU_TRACE("writeLocalLog(text:)");
    if (!g_directoryURL)
        return;
    QString why;
    if (!WholeFileWrite::writeFile(g_directoryURL->toLocalFile() + QStringLiteral("/TessalineUpgradeLog.txt"),
                                   text.toUtf8(), &why))
        TU_TRACE_ERROR("writeLocalLog(text:)", why);
}

void TessalineLoginViewController::createPDF(const QString& markup)
{
    TU_TRACE("createPDF(markup:)");
    // Empty markup makes no PDF at all, so no empty file is saved.
    if (!g_directoryURL || markup.isEmpty())
        return;
    QTextDocument document;
    document.setHtml(markup);
    // Made in memory, then saved whole: a printer writing the file itself would leave a cut
    // PDF on a full disk and say nothing.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        // The page is 570 by 740 points with 20-point margins, which leaves a 530 by 700 point
        // area for the text.
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(570, 740), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Point));
        document.print(&writer);
    }
    QString why;
    if (!WholeFileWrite::writeFile(g_directoryURL->toLocalFile() + QStringLiteral("/TessalineUpgrade.pdf"), pdf.data(), &why))
        TU_TRACE_ERROR("createPDF(markup:)", why);
}

/*
 * Carries out the actions the sidebar pages share: ending the application from an OK button,
 * printing the serial-port flag to standard output, and handing web and mail addresses on to be
 * opened. Both link functions check their address first and then funnel through open(). open()
 * uses the replaceable opener when one is set and the desktop services otherwise, and reports each
 * case as an Opened value.
 */
#include "TUControllers/ReviewHistoryHelp/PageActions.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrlQuery>
#include <QWidget>

namespace PageActions {

namespace {

Opener& opener()
{
    // A function-local static, so a replacement set by setOpenerForTesting lasts for the process.
    // It is empty by default, which selects QDesktopServices.
    static Opener current;
    return current;
}

Opened open(const QUrl& url)
{
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (opened)
        return Opened::yes;
    // Only the scheme goes to the log, never the address itself.
    Logger::log(QStringLiteral("The desktop could not open a %1 address").arg(url.scheme()));
    return Opened::notByTheDesktop;
}

} // namespace

void okClicked(QWidget* page)
{
    // A null page, or one not shown in a window, ends nothing.
    if (!page || !TessalineAlerts::isInWindow(page))
        return;
    // Not a question whose answer would be refused: the reason at once.
    if (TessalineAlerts::upgradeHoldsTheApplication(page)) {
        TessalineAlerts::refuseWhileUpgrading(page, QStringLiteral("Close"));
        return;
    }
    // Leaves through the event loop, after the click has been handled.
    MainQueue::async(QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

void observeSerialPort(QObject* page)
{
    NotificationCenter::defaultCenter().addObserver(page, QStringLiteral("SerialPortConnectedDisconnected"),
                                                    [](const Notification& note) {
                                                        // A payload that is not a bool prints nothing;
                                                        // otherwise the flag is written as true or false on
                                                        // its own line.
                                                        if (note.object.typeId() == QMetaType::Bool)
                                                            StandardOutput::printLine(
                                                                note.object.toBool() ? QStringLiteral("true")
                                                                                     : QStringLiteral("false"));
                                                    });
}

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

Opened openWebLink(const QString& address)
{
    // Surrounding white space is dropped, and StrictMode turns malformed input into an invalid
    // URL, which isWebLink rejects.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isWebLink(url)) {
        Logger::log(QStringLiteral("Refused to open a link that is not an http or https address"));
        return Opened::refused;
    }
    return open(url);
}

Opened openMailLink(const QString& recipient, const QString& subject)
{
    // A recipient of only white space counts as none, and unlike a refused web link nothing is
    // logged.
    if (recipient.trimmed().isEmpty())
        return Opened::refused;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(recipient.trimmed());
    QUrlQuery query;
    // The recipient goes in the mailto path and the subject in a single query item named subject.
    query.addQueryItem(QStringLiteral("subject"), subject);
    url.setQuery(query);
    return open(url);
}

void setOpenerForTesting(Opener replacement)
{
    opener() = std::move(replacement);
}

} // namespace PageActions

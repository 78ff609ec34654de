#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/HttpSession.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

// The licence agreement: the decision whether to show it, its document, and the gate that
// keeps the sign-in closed until the current version is accepted.

namespace {

// The document may come from the cloud's own address only over https, or from loopback.
bool mayFetch(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && (url.host() == u"127.0.0.1" || url.host() == u"localhost" || url.host() == u"::1");
}

constexpr int kEulaTimeoutMs = 60'000;

} // namespace

void TessalineLoginViewController::checkEula()
{
    TU_TRACE("checkEula()");
    const QString recorded = getAppUserDefault(QStringLiteral("builddate"));
    const QString buildDate = getBuildDate();
    Logger::log(QStringLiteral("recorded build date:") + recorded + QStringLiteral(" | current build date: ") + buildDate);
    bool show = true;
    if (recorded == buildDate) {
        const QString accepted = getAppUserDefault(QStringLiteral("EulaAcceptedVersion"));
        QString why;
        if (accepted.isEmpty()) {
            why = QStringLiteral("eula never accepted");
        } else if (eulaVersionFromcloud && *eulaVersionFromcloud == accepted) {
            why = QStringLiteral("same eula version accepted before");
            show = false;
        } else {
            why = QStringLiteral("eula accepted before, but clould has newer version");
        }
        Logger::log(why);
        StandardOutput::printLine(why);
    } else {
        // A reinstalled application asks for the EULA again.
        Logger::log(QStringLiteral("re install"));
        setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QString());
        setAppUserDefault(QStringLiteral("builddate"), buildDate);
    }
    Logger::log(QStringLiteral("showEula is ") + (show ? QStringLiteral("true") : QStringLiteral("false")));
    if (show)
        initEulaWebViewAndDisplay();
    else
        displayMainView(viewSignIn);
}

bool TessalineLoginViewController::eulaAccepted()
{
    // Without the cloud's version nothing proves that the accepted text is the current one.
    return eulaVersionFromcloud && !eulaVersionFromcloud->isEmpty()
        && getAppUserDefault(QStringLiteral("EulaAcceptedVersion")) == *eulaVersionFromcloud;
}

void TessalineLoginViewController::initEulaWebViewAndDisplay()
{
    TU_TRACE("initEulaWebViewAndDisplay()");
    StandardOutput::printLine(QStringLiteral("show eula"));
    btRetry_ViewEula->hide();
    btAccept_ViewEula->setEnabled(true);
    const QUrl url(eulaPathFromCloud.value_or(QString()));
    const QString link = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    // Until the document arrives, and when it cannot be fetched, the screen names its address.
    eulaWebView->setHtml(tr("<p>The license agreement is available at <a href=\"%1\">%1</a>.</p>").arg(link));
    if (mayFetch(url)) {
        HttpRequest request;
        request.url = url;
        request.timeoutMs = kEulaTimeoutMs;
        HttpSession::shared().send(std::move(request), this, [this](const HttpReply& reply) {
            if (!reply.isSuccess()) {
                Logger::log(QStringLiteral("initEulaWebViewAndDisplay(): the document could not be loaded: ")
                            + (reply.arrived() ? QStringLiteral("HTTP status %1").arg(reply.status) : reply.errorText));
                return;
            }
            // Rich text only: a text browser runs no script and follows no link by itself.
            eulaWebView->setHtml(QString::fromUtf8(reply.body));
        });
    }
    displayMainView(viewEula);
}

void TessalineLoginViewController::eulaLookupFailed()
{
    TU_TRACE("eulaLookupFailed()");
    eulaWebView->setPlainText(tr("The license agreement could not be loaded from the Tessaline cloud. "
                                 "Please check your internet connection and press Retry."));
    btAccept_ViewEula->setEnabled(false);
    btRetry_ViewEula->show();
    displayMainView(viewEula);
}

void TessalineLoginViewController::eulaAcceptBtnTapped()
{
    TU_TRACE("eulaAcceptBtnTapped(_:)");
    if (!eulaVersionFromcloud || eulaVersionFromcloud->isEmpty()) {
        eulaLookupFailed();
        return;
    }
    StandardOutput::printLine(QStringLiteral("eula accepted"));
    Logger::log(QStringLiteral("EULA Accepted."));
    setAppUserDefault(QStringLiteral("builddate"), getBuildDate());
    setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), *eulaVersionFromcloud);
    displayMainView(viewSignIn);
}

void TessalineLoginViewController::eulaRejectBtnTapped()
{
    TU_TRACE("eulaRejectBtnTapped(_:)");
    StandardOutput::printLine(QStringLiteral("eula rejected"));
    wantToCloseApp();
}

void TessalineLoginViewController::openEulaLink(const QUrl& url)
{
    if (url.scheme() != u"https" && url.scheme() != u"http") {
        Logger::log(QStringLiteral("openEulaLink(_:): a link with the scheme \"%1\" is not opened").arg(url.scheme()));
        return;
    }
    if (urlOpener)
        urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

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
#include <QStackedWidget>
#include <QTextBrowser>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

// The licence agreement: the decision whether to show it, its document, and the gate that
// keeps the sign-in closed until the current version is accepted.

namespace {

// The document is read only over https, or from this machine (the simulator): anything else
// could have been changed on its way.
bool mayFetch(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && HttpSession::isLoopbackHost(url.host()));
}

constexpr int kEulaTimeoutMs = 60'000;
// A licence is a few pages; a larger answer is not one.
constexpr qint64 kMaxEulaBytes = 2 * 1024 * 1024;

// The charset a reply names in its content type; none when it names none or one Qt lacks.
std::optional<QStringConverter::Encoding> namedCharset(const QByteArray& contentType)
{
    const qsizetype at = contentType.indexOf("charset=");
    if (at < 0)
        return std::nullopt;
    QByteArray name = contentType.mid(at + 8);
    if (const qsizetype end = name.indexOf(';'); end >= 0)
        name.truncate(end);
    name = name.trimmed();
    if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
    return QStringConverter::encodingForName(name.constData());
}

} // namespace

void TessalineLoginViewController::checkEula()
{
    TU_TRACE("checkEula()");
    const QString recorded = getAppUserDefault(QStringLiteral("builddate"));
    const QString buildDate = getBuildDate();
    Logger::log(QStringLiteral("recorded build date:") + recorded + QStringLiteral(" | current build date: ") + buildDate);
    bool show = true;
    if (recorded == buildDate) {
        Logger::log(QStringLiteral("existing install or very first time install"));
        const QString accepted = getAppUserDefault(QStringLiteral("EulaAcceptedVersion"));
        Logger::log(QStringLiteral("currently accepted version ") + accepted);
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
    if (show) {
        initEulaWebViewAndDisplay();
        return;
    }
    openSignIn();
    // The form may have been left for the help screens while the start-up asked; the user stays there.
    const QWidget* shown = viewMain->currentWidget();
    if (shown != viewForgotPassword && shown != viewForgotUsername)
        displayMainView(viewSignIn);
}

void TessalineLoginViewController::initEulaWebViewAndDisplay()
{
    TU_TRACE("initEulaWebViewAndDisplay()");
    StandardOutput::printLine(QStringLiteral("show eula"));
    const QUrl url(eulaPathFromCloud.value_or(QString()));
    // Without an address there is no text to accept: the lookup is as good as failed.
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        Logger::log(QStringLiteral("initEulaWebViewAndDisplay(): the cloud named no usable address of the license"));
        eulaLookupFailed();
        return;
    }
    btRetry_ViewEula->hide();
    btAccept_ViewEula->show();
    btAccept_ViewEula->setEnabled(true);
    const int load = ++m_eulaLoad;
    if (!mayFetch(url)) {
        showEulaLink(url, tr("The license agreement is not offered over a secure connection, so it is not shown here."));
    } else {
        eulaWebView->setPlainText(tr("Loading the license agreement…"));
        HttpRequest request;
        request.url = url;
        request.timeoutMs = kEulaTimeoutMs;
        auto body = std::make_shared<QByteArray>();
        HttpSession::shared().sendStreaming(
            std::move(request), this,
            [body](const QByteArray& piece, qint64 expectedTotal) {
                if (expectedTotal > kMaxEulaBytes || body->size() + piece.size() > kMaxEulaBytes)
                    return false;
                body->append(piece);
                return true;
            },
            [this, url, body, load](const HttpReply& reply) {
                // Only the latest showing of the screen takes its document.
                if (load == m_eulaLoad)
                    eulaDocumentArrived(url, reply, *body);
            });
    }
    displayMainView(viewEula);
}

void TessalineLoginViewController::eulaDocumentArrived(const QUrl& url, const HttpReply& reply, const QByteArray& body)
{
    const QString cannotLoad = tr("The license agreement could not be loaded.");
    if (!reply.isSuccess()) {
        Logger::log(QStringLiteral("initEulaWebViewAndDisplay(): the document could not be loaded: ")
                    + (reply.arrived() ? QStringLiteral("HTTP status %1").arg(reply.status) : reply.errorText));
        showEulaLink(url, cannotLoad);
        return;
    }
    // A redirect may not take the document off the secure path.
    if (!mayFetch(reply.url)) {
        Logger::log(QStringLiteral("initEulaWebViewAndDisplay(): the document was redirected off https"));
        showEulaLink(url, cannotLoad);
        return;
    }
    const QByteArray contentType = reply.header("Content-Type").toLower();
    const bool html = contentType.startsWith("text/html") || contentType.startsWith("application/xhtml");
    if (!html && !contentType.startsWith("text/plain")) {
        Logger::log(QStringLiteral("initEulaWebViewAndDisplay(): the document is no text: ") + QString::fromLatin1(contentType));
        showEulaLink(url, tr("The license agreement cannot be shown here."));
        return;
    }
    std::optional<QStringConverter::Encoding> encoding = namedCharset(contentType);
    if (!encoding && html)
        encoding = QStringConverter::encodingForHtml(body);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    const QString text = decoder(body);
    // The viewer runs no script and loads nothing the document points at.
    if (html)
        eulaWebView->setHtml(text);
    else
        eulaWebView->setPlainText(text);
}

void TessalineLoginViewController::showEulaLink(const QUrl& url, const QString& reason)
{
    const QString link = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    eulaWebView->setHtml(QStringLiteral("<p>%1</p><p>%2</p>")
                             .arg(reason.toHtmlEscaped(),
                                  tr("You can read it in your web browser at <a href=\"%1\">%1</a>.").arg(link)));
}

void TessalineLoginViewController::eulaLookupFailed()
{
    TU_TRACE("eulaLookupFailed()");
    ++m_eulaLoad;
    eulaWebView->setPlainText(tr("The license agreement could not be loaded from the Tessaline cloud. "
                                 "Please check your internet connection and press Retry."));
    // There is no text to accept.
    btAccept_ViewEula->setEnabled(false);
    btAccept_ViewEula->hide();
    btRetry_ViewEula->show();
    displayMainView(viewEula);
}

void TessalineLoginViewController::eulaAcceptBtnTapped()
{
    TU_TRACE("eulaAcceptBtnTapped(_:)");
    if (!btAccept_ViewEula->isEnabled())
        return;
    StandardOutput::printLine(QStringLiteral("eula accepted"));
    Logger::log(QStringLiteral("EULA Accepted."));
    setAppUserDefault(QStringLiteral("builddate"), getBuildDate());
    // A cloud that names no version gets "nil": accepted now, and asked for again next time.
    setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), eulaVersionFromcloud.value_or(QStringLiteral("nil")));
    openSignIn();
    displayMainView(viewSignIn);
    addtransition(viewSignIn, PushDirection::fromRight);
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

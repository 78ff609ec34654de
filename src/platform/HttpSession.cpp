#include "platform/HttpSession.h"

#include "platform/AppTimer.h"
#include "platform/Clock.h"
#include "platform/HttpContentDecoding.h"
#include "platform/LogSink.h"
#include "platform/HttpEncoding.h"
#include "platform/HttpReadBound.h"
#include "platform/NetworkReachability.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>

#include <algorithm>

// A coded answer is bounded twice, as it came and once decoded, by the same figure.
static_assert(HttpContentDecoding::kMaxDecodedBytes == HttpSession::kMaxCollectedBodyBytes);

namespace {

// Qt derives these from the URL and the body; see HttpRequest::headers.
bool isTransportHeader(const QByteArray& name)
{
    for (const char* owned : {"Host", "Content-Length", "Connection"})
        if (name.compare(owned, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString describeRequest(const HttpRequest& request)
{
    return QStringLiteral("HTTP ") + QString::fromLatin1(request.method) + QLatin1Char(' ')
        + HttpEncoding::loggableUrl(request.url);
}

// A reply whose status line arrived and whose body was not cut off. Qt reports an HTTP
// error status as an error too (404 as ContentNotFoundError, 400 as a protocol error);
// those are answers. Errors below 100 are the network layer's: connection lost, time-out, TLS.
bool replyArrived(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        && (error == QNetworkReply::NoError || error >= QNetworkReply::ProxyConnectionRefusedError)
        && error != QNetworkReply::ProtocolFailure && error != QNetworkReply::ProtocolUnknownError;
}

HttpErrorKind transportErrorKind(QNetworkReply::NetworkError error)
{
    if (!NetworkReachability::shared().isReachable())
        return HttpErrorKind::Offline;
    switch (error) {
    // Qt's own time-outs; the session's deadline ends a request before Qt sees a cancel.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::TimedOut;
    // The name service is the first thing to fail when the network is gone.
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return HttpErrorKind::Offline;
    default:
        return HttpErrorKind::Other;
    }
}

QString describeError(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors)
{
    // Not errorString(): Qt puts the whole address, query included, into it.
    QString text = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
    QStringList details;
    for (const QSslError& sslError : sslErrors)
        details.append(sslError.errorString());
    if (!details.isEmpty())
        text += QStringLiteral(": ") + details.join(QStringLiteral("; "));
    return text;
}

int totalTimeoutMs(const HttpRequest& request)
{
    return request.timeoutMs > 0 ? request.timeoutMs : HttpRequest::kDefaultTimeoutMs;
}

} // namespace

HttpSession::HttpSession(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
}

HttpSession::~HttpSession() = default;

HttpSession& HttpSession::shared()
{
    static HttpSession* session = [] {
        auto* s = new HttpSession;
        if (auto* app = QCoreApplication::instance())
            s->moveToThread(app->thread());
        return s;
    }();
    return *session;
}

bool HttpSession::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool HttpSession::maySendSecretTo(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

void HttpSession::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    m_extraCaCertificates += certificates;
}

void HttpSession::send(HttpRequest request, QObject* context, Completion completion)
{
    sendStreaming(std::move(request), context, nullptr, std::move(completion));
}

void HttpSession::sendStreaming(HttpRequest request, QObject* context, Sink sink, Completion completion)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->sink = std::move(sink);
    transfer->request = std::move(request);
    transfer->hasContext = context != nullptr;
    transfer->context = context;
    transfer->completion = std::move(completion);
    transfer->sentAtMs = Clock::monotonicMilliseconds();
    // Always from the event loop, so that no completion runs inside send(), and a send
    // from a worker thread starts on the session's thread.
    ++m_inFlight;
    QMetaObject::invokeMethod(this, [this, transfer] {
        // A streamed body is its receiver's alone (the sink writes into it): once the receiver
        // has gone there is nowhere for the body to go, so the transfer ends with it.
        if (transfer->sink && transfer->hasContext) {
            if (!transfer->context) {
                receiverGone(transfer);
                return;
            }
            transfer->receiverWatch = connect(transfer->context, &QObject::destroyed, this,
                                              [this, weak = std::weak_ptr<Transfer>(transfer)] {
                                                  if (const std::shared_ptr<Transfer> gone = weak.lock())
                                                      receiverGone(gone);
                                              });
        }
        armWatchdog(transfer);
        start(transfer);
    }, Qt::QueuedConnection);
}

void HttpSession::receiverGone(const std::shared_ptr<Transfer>& transfer)
{
    if (!markDone(transfer))
        return;
    // Closes the line: the server stops sending, and no piece reaches a sink that has gone.
    if (QNetworkReply* reply = transfer->reply)
        abandonReply(transfer, reply);
    LogSink::write(describeRequest(transfer->request) + QStringLiteral(": stopped before its end, its receiver has gone"));
}

// One deadline for the whole request. Qt's transfer time-out starts over with every byte
// that arrives, so a server that sends one byte a second would hold the request for ever.
// A streamed one is watched for stalls instead, by the same reasoning: a byte now and then
// is no progress.
void HttpSession::armWatchdog(const std::shared_ptr<Transfer>& transfer)
{
    auto* timer = new AppTimer(this);
    transfer->watchdog = timer;
    if (transfer->sink) {
        transfer->receivedAtChecks = {0};
        connect(timer, &AppTimer::timeout, this, [this, transfer] { checkForStall(transfer); });
        timer->start(kStallWindow / kStallChecksPerWindow);
        return;
    }
    const qint64 dueMs = transfer->sentAtMs + totalTimeoutMs(transfer->request);
    timer->setSingleShot(true);
    connect(timer, &AppTimer::timeout, this, [this, transfer] { deadlinePassed(transfer); });
    timer->start(std::chrono::milliseconds(std::max<qint64>(0, dueMs - Clock::monotonicMilliseconds())));
}

void HttpSession::checkForStall(const std::shared_ptr<Transfer>& transfer)
{
    QList<qint64>& checks = transfer->receivedAtChecks;
    checks.append(transfer->receivedBytes);
    if (checks.size() > kStallChecksPerWindow + 1)
        checks.removeFirst();
    // The first and the last check are a whole window apart once there are enough.
    if (checks.size() <= kStallChecksPerWindow || checks.last() - checks.first() >= kStallMinimumBytes)
        return;
    if (QNetworkReply* reply = transfer->reply)
        abandonReply(transfer, reply);
    fail(transfer, HttpErrorKind::TimedOut,
         QStringLiteral("stalled: fewer than %1 bytes in %2 s").arg(kStallMinimumBytes).arg(kStallWindow.count() / 1000));
}

void HttpSession::abandonReply(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    transfer->reply = nullptr;
    // Its finished() must not complete the transfer a second time. Only the session's own
    // connections go: Qt's, which carry the abort to the connection, must stay.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void HttpSession::deadlinePassed(const std::shared_ptr<Transfer>& transfer)
{
    if (QNetworkReply* reply = transfer->reply)
        abandonReply(transfer, reply);
    fail(transfer, HttpErrorKind::TimedOut,
         QStringLiteral("no complete answer within %1 ms").arg(totalTimeoutMs(transfer->request)));
}

void HttpSession::start(const std::shared_ptr<Transfer>& transfer)
{
    const HttpRequest& http = transfer->request;
    const QString scheme = http.url.scheme().toLower();
    if (!http.url.isValid() || http.url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(transfer, HttpErrorKind::Other, QStringLiteral("not an http or https address"));
        return;
    }
    if (http.hasSecret() && !maySendSecretTo(http.url)) {
        fail(transfer, HttpErrorKind::Other,
             QStringLiteral("refused before sending: it carries a credential and the address is neither https nor a loopback host"));
        return;
    }

    QNetworkRequest request(http.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 only, though Qt would offer HTTP/2 to every https server: Qt's HTTP/2 grants the
    // server more data as each frame arrives, whatever the reply's read buffer, so that neither
    // the bound of a collected body nor a download's flat memory would hold (a gigabyte held
    // against an endless answer, either way).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : http.headers)
        if (!isTransportHeader(name))
            request.setRawHeader(name, value);
    // Qt decodes only the answer to a request that names no coding, and its decoding holds
    // neither bound: to count what the coded bytes inflate to, it keeps a copy of them for as long
    // as its reader keeps up, and it frees its read buffer at once for bytes that inflate to
    // nothing. A collected request that names no coding asks for the two the session decodes
    // itself, as it reads; a streamed one asks for the body as it is.
    if (!http.hasHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", transfer->sink ? "identity" : "gzip, deflate");
    if (!m_extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(m_extraCaCertificates);
        request.setSslConfiguration(tls);
    }

    QNetworkReply* reply = HttpReadBound::start(*m_manager, request, http.method, http.body, kReadBufferBytes);
    transfer->reply = reply;
    connect(reply, &QNetworkReply::sslErrors, this, [transfer](const QList<QSslError>& errors) {
        transfer->sslErrors = errors;
    });
    if (transfer->sink) {
        connect(reply, &QNetworkReply::readyRead, this, [this, transfer, reply] { pump(transfer, reply); });
    } else {
        // A server that sends without end must not fill the memory before the deadline. The
        // bound is judged on the bytes as this thread takes them, never on a progress signal:
        // that one reaches a busy GUI thread late, and Qt's network thread, left unbounded,
        // reads gigabytes meanwhile. Bounded, it waits for this thread to take what it holds.
        transfer->body.clear();
        transfer->decoder.reset();
        transfer->codedBytes = 0;
        transfer->codedBodyEnded = false;
        connect(reply, &QNetworkReply::metaDataChanged, this,
                [this, transfer, reply] { headersArrived(transfer, reply); });
        connect(reply, &QNetworkReply::readyRead, this, [this, transfer, reply] {
            if (transfer->decoder)
                queueDecodeStep(transfer);
            else
                collect(transfer, reply);
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, transfer, reply] { finished(transfer, reply); });
}

// An answer that announces a body past the bound ends here. A coded one is decoded as its
// bytes arrive: Qt leaves the body of a request that names its coding as it came.
void HttpSession::headersArrived(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxCollectedBodyBytes) {
        refuseLongAnswer(transfer, reply);
        return;
    }
    HttpReply head;
    head.headers = reply->rawHeaderPairs();
    const QByteArray coding = head.header("Content-Encoding");
    if (!transfer->decoder && !HttpContentDecoding::isIdentity(coding))
        transfer->decoder = std::make_unique<HttpContentDecoding::Decoder>(coding);
}

// Takes what has arrived of a collected body; false when it passes the bound and the transfer
// has been ended. The bytes go straight into the body, so that nothing but Qt's read buffer
// holds any of it besides.
bool HttpSession::collect(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    QByteArray& body = transfer->body;
    for (qint64 available; (available = reply->bytesAvailable()) > 0;) {
        if (available > kMaxCollectedBodyBytes - body.size()) {
            refuseLongAnswer(transfer, reply);
            return false;
        }
        const qsizetype before = body.size();
        body.resize(before + available);
        const qint64 n = reply->read(body.data() + before, available);
        body.truncate(before + std::max<qint64>(n, 0));
        if (n <= 0)
            break;
    }
    return true;
}

void HttpSession::refuseLongAnswer(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    transfer->body = QByteArray();
    abandonReply(transfer, reply);
    fail(transfer, HttpErrorKind::Other,
         QStringLiteral("the answer is longer than %1 bytes").arg(kMaxCollectedBodyBytes));
}

// Hands what has arrived of a streamed 2xx body to the sink; false when the sink refused it
// and the transfer has been ended. The pieces go through one buffer of the transfer's own, so
// a download of any size allocates nothing on the way.
bool HttpSession::pump(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    // An error page or a redirect's body is no part of the file: read and dropped.
    const bool partOfTheFile = status.toInt() >= 200 && status.toInt() < 300;
    const QByteArray coding = reply->rawHeader("Content-Encoding");
    const bool asIs = !transfer->request.hasHeader("Accept-Encoding");  // what the session asked for
    if (partOfTheFile && asIs && !HttpContentDecoding::isIdentity(coding)) {
        abandonReply(transfer, reply);
        fail(transfer, HttpErrorKind::Other, HttpContentDecoding::notAskedFor(coding));
        return false;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 expected = length.isValid() ? length.toLongLong() : -1;
    QByteArray& buffer = transfer->pieceBuffer;
    if (buffer.isEmpty())
        buffer.resize(kStreamPieceBytes);
    for (qint64 n; (n = reply->read(buffer.data(), buffer.size())) > 0;) {
        transfer->receivedBytes += n;
        if (!partOfTheFile)
            continue;
        if (!transfer->sink(QByteArray::fromRawData(buffer.constData(), n), expected)) {
            abandonReply(transfer, reply);
            fail(transfer, HttpErrorKind::Other, QStringLiteral("the receiver could not store the body"));
            return false;
        }
    }
    return true;
}

void HttpSession::finished(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    if (transfer->sink ? !pump(transfer, reply) : !transfer->decoder && !collect(transfer, reply))
        return;
    if (!replyArrived(*reply)) {
        reply->deleteLater();
        transfer->reply = nullptr;
        transfer->body = QByteArray();
        transfer->decoder.reset();
        fail(transfer, transportErrorKind(reply->error()), describeError(reply->error(), transfer->sslErrors));
        return;
    }
    HttpReply answer;
    answer.error = HttpErrorKind::None;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.headers = reply->rawHeaderPairs();
    answer.url = reply->url();
    if (transfer->decoder && transfer->codedBytes == 0 && reply->bytesAvailable() == 0)
        transfer->decoder.reset();  // nothing to decode: the answer to a HEAD, a 204, a 304
    if (transfer->decoder) {
        // The reply stays until the decoder has read the rest of the body out of it.
        transfer->decoded = std::move(answer);
        transfer->codedBodyEnded = true;
        queueDecodeStep(transfer);
        return;
    }
    reply->deleteLater();
    transfer->reply = nullptr;
    answer.body = std::exchange(transfer->body, {});
    answered(transfer, std::move(answer));
}

void HttpSession::queueDecodeStep(const std::shared_ptr<Transfer>& transfer)
{
    if (std::exchange(transfer->decodeStepQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this, transfer] { decodeStep(transfer); }, Qt::QueuedConnection);
}

// A coded body inflates a step per turn of the event loop, as a few kilobytes may inflate to
// tens of megabytes. The decoder takes the next part of the body from Qt only once it has read
// the last: meanwhile Qt's bounded buffer holds what came, and its network thread waits.
void HttpSession::decodeStep(const std::shared_ptr<Transfer>& transfer)
{
    transfer->decodeStepQueued = false;
    // The deadline may have come first; or the answer's end found no body to decode and let the
    // decoder go, after a readyRead had queued this step.
    if (transfer->done || !transfer->decoder) {
        transfer->decoder.reset();
        return;
    }
    HttpContentDecoding::Decoder& decoder = *transfer->decoder;
    if (decoder.wantsInput()) {
        QNetworkReply* reply = transfer->reply;
        // A part no larger than a step's output: the parts that come and go then fit the
        // holes each other leave in the heap, which grows no further.
        const qint64 available =
            reply ? std::min<qint64>(reply->bytesAvailable(), HttpContentDecoding::kStepBytes) : 0;
        if (available > kMaxCollectedBodyBytes - transfer->codedBytes) {
            transfer->decoder.reset();
            refuseLongAnswer(transfer, reply);
            return;
        }
        if (available > 0) {
            transfer->codedBytes += available;
            decoder.feed(reply->read(available));
        } else if (transfer->codedBodyEnded) {
            decoder.endOfInput();
        } else {
            return;  // its readyRead or its end brings the next step
        }
    }
    switch (decoder.step()) {
    case HttpContentDecoding::Decoder::Step::More:
        queueDecodeStep(transfer);
        return;
    case HttpContentDecoding::Decoder::Step::Failed: {
        const QString why = decoder.why();
        transfer->decoder.reset();
        if (QNetworkReply* reply = transfer->reply)
            abandonReply(transfer, reply);
        fail(transfer, HttpErrorKind::Other, why);
        return;
    }
    case HttpContentDecoding::Decoder::Step::Done: {
        HttpReply answer = std::exchange(transfer->decoded, {});
        answer.body = decoder.takeResult();
        transfer->decoder.reset();
        if (QNetworkReply* reply = transfer->reply) {  // it has finished
            transfer->reply = nullptr;
            reply->deleteLater();
        }
        answered(transfer, std::move(answer));
        return;
    }
    }
}

void HttpSession::answered(const std::shared_ptr<Transfer>& transfer, HttpReply reply)
{
    if (followRedirect(transfer, reply))
        return;
    complete(transfer, std::move(reply));
}

void HttpSession::fail(const std::shared_ptr<Transfer>& transfer, HttpErrorKind kind, const QString& why)
{
    if (transfer->done)
        return;
    LogSink::write(describeRequest(transfer->request) + QStringLiteral(" failed: ") + httpErrorKindName(kind)
                + QStringLiteral(" (") + why + QLatin1Char(')'));
    HttpReply reply;
    reply.error = kind;
    reply.errorText = why;
    reply.url = transfer->request.url;
    complete(transfer, std::move(reply));
}

bool HttpSession::markDone(const std::shared_ptr<Transfer>& transfer)
{
    if (transfer->done)
        return false;
    transfer->done = true;
    if (AppTimer* watchdog = transfer->watchdog) {
        watchdog->stop();
        watchdog->deleteLater();  // it may be the timer whose timeout() brought us here
    }
    disconnect(transfer->receiverWatch);
    --m_inFlight;
    return true;
}

void HttpSession::complete(const std::shared_ptr<Transfer>& transfer, HttpReply reply)
{
    if (!markDone(transfer))
        return;
    if (transfer->hasContext && !transfer->context) {
        LogSink::write(describeRequest(transfer->request) + QStringLiteral(": reply dropped, its receiver has gone"));
        return;
    }
    reply.authorizationSent = reply.arrived() && transfer->request.hasHeader("Authorization");
    if (transfer->completion)
        transfer->completion(reply);
}

#pragma once

#include "platform/HttpRequest.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace HttpContentDecoding {
class Decoder;
}

class AppTimer;
class QNetworkAccessManager;
class QNetworkReply;

// The one HTTP session of the application: a QNetworkAccessManager on the GUI thread.
// send() returns at once; the completion runs later on the GUI thread, exactly once,
// unless the context object has gone by then, in which case the reply is dropped with
// a log line. A request is never cancelled: it runs to its end even when its screen has gone
// (a streamed download excepted, see sendStreaming()).
// Its end comes by its time-out (HttpRequest::timeoutMs) at the latest, counted on the app
// clock from send() and across redirects, however slowly the answer trickles in: at that
// deadline the reply is aborted and the request completes as HttpErrorKind::TimedOut. A
// streamed download ends on a stall instead (see sendStreaming()).
//
// A body send() collects is read as it arrives, within kMaxCollectedBodyBytes. A coded one (gzip
// or deflate) is decoded here as its bytes come, a step per turn of the event loop: a request
// that names no Accept-Encoding asks for "gzip, deflate", one that names its own sends it as
// given, and an answer in any other coding fails the request.
//
// Safety rules every request follows:
// - A request that carries a secret (an "Authorization" header, or carriesSecret) goes
//   only to https or to a loopback host; to any other http host it is refused before
//   anything is sent (HttpErrorKind::Other).
// - TLS certificates are always checked; nothing here switches that off.
// - Redirects are followed here, not by Qt: at most 10; never from https to http; never to
//   another origin (scheme, host, port) for a request with a secret or a body (see
//   HttpRequest::mayLeaveOrigin): it fails instead (HttpErrorKind::Other), so a password
//   cannot follow a 307 elsewhere. 301/302 after POST and 303 become a GET without body,
//   307/308 resend the request as it was.
// - Nothing is logged that could hold a secret: addresses without their query, no headers,
//   no bodies.
class HttpSession : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const HttpReply&)>;
    static constexpr int kMaxRedirects = 10;
    // The largest body send() collects in memory, whatever it is (the answer, an error page, a
    // redirect's body; a coded answer as it came, and again once decoded): a longer one ends the
    // request with HttpErrorKind::Other the moment its bytes pass the bound, or at once when its
    // announced length does. Files come through sendStreaming(), which has no such bound.
    static constexpr qint64 kMaxCollectedBodyBytes = 64 * 1024 * 1024;
    // A streamed download stalls when fewer than kStallMinimumBytes (about 1 KiB a second)
    // arrived over the last kStallWindow, watched in steps of a sixth of the window.
    static constexpr std::chrono::milliseconds kStallWindow{60'000};
    static constexpr qint64 kStallMinimumBytes = 64 * 1024;
    static constexpr int kStallChecksPerWindow = 6;
    // What Qt may hold of a body that the session has not read yet, streamed or collected.
    // Without a bound Qt's network thread reads a fast line into memory faster than a disk, or a
    // GUI thread busy elsewhere, takes it. That thread has it before the answer's first byte
    // (HttpReadBound).
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    static constexpr qint64 kStreamPieceBytes = 256 * 1024;  // the most the sink gets at once

    explicit HttpSession(QObject* parent = nullptr);
    ~HttpSession() override;

    static HttpSession& shared();

    // May be called from any thread; the request starts on the session's thread. A null
    // context means the completion is bound only to the session.
    void send(HttpRequest request, QObject* context, Completion completion);

    // For large files: a 2xx body is handed to `sink` piece by piece as it arrives (the
    // expected total is the announced length, or -1) and never collected here, so the
    // reply given to the completion has an empty body. Any other body is read and dropped.
    // A piece is lent to the sink for the call only: a sink that keeps it copies its bytes.
    // A request that names no Accept-Encoding asks for the body as it is ("identity"), and a 2xx
    // answer in any other coding fails it before the sink gets a byte.
    // The redirect rules are those of send(). There is no total deadline, since a large file
    // on a slow line takes as long as it takes: the transfer ends as HttpErrorKind::TimedOut
    // when it stalls (kStallWindow). A sink that returns false (it could not store the
    // piece) ends the transfer at once: the completion gets HttpErrorKind::Other. The body
    // is the context's: when the context goes, the transfer ends there, its connection
    // closed, with a log line and no call of the sink or the completion.
    using Sink = std::function<bool(const QByteArray& piece, qint64 expectedTotal)>;
    void sendStreaming(HttpRequest request, QObject* context, Sink sink, Completion completion);

    static bool isLoopbackHost(const QString& host);
    static bool maySendSecretTo(const QUrl& url);

    // Certificate authorities to trust on top of the system's. The application adds none;
    // tests add the authority of the simulator's test certificate.
    void addCaCertificates(const QList<QSslCertificate>& certificates);

    QNetworkAccessManager& manager() { return *m_manager; }
    int inFlight() const { return m_inFlight; }  // sent and not yet completed

private:
    struct Transfer
    {
        HttpRequest request;  // as it goes out next: a redirect changes it
        bool hasContext = false;
        QPointer<QObject> context;
        Completion completion;
        Sink sink;  // set for sendStreaming()
        int redirects = 0;
        QList<QSslError> sslErrors;
        qint64 sentAtMs = 0;            // on the app's monotonic clock
        QPointer<AppTimer> watchdog;    // the deadline, or the stall check of a streamed one
        qint64 receivedBytes = 0;       // a streamed one's body bytes so far, any hop
        QList<qint64> receivedAtChecks; // receivedBytes at the stall checks of the last window
        QByteArray pieceBuffer;         // where a streamed one's pieces are read into
        QByteArray body;                // a collected one's body so far, this hop
        std::unique_ptr<HttpContentDecoding::Decoder> decoder;  // a coded answer being decoded
        qint64 codedBytes = 0;          // its body bytes as they came so far
        bool codedBodyEnded = false;    // its reply has finished: what Qt holds is all there is
        bool decodeStepQueued = false;
        HttpReply decoded;              // that answer, its body to come from the decoder
        QPointer<QNetworkReply> reply;  // the hop under way
        QMetaObject::Connection receiverWatch;  // a streamed one's: its context going ends it
        bool done = false;
    };
    void armWatchdog(const std::shared_ptr<Transfer>& transfer);
    void deadlinePassed(const std::shared_ptr<Transfer>& transfer);
    void checkForStall(const std::shared_ptr<Transfer>& transfer);
    void headersArrived(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    void queueDecodeStep(const std::shared_ptr<Transfer>& transfer);
    void decodeStep(const std::shared_ptr<Transfer>& transfer);
    void answered(const std::shared_ptr<Transfer>& transfer, HttpReply reply);
    // Ends the transfer's reply without letting it complete the transfer itself.
    void abandonReply(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    void start(const std::shared_ptr<Transfer>& transfer);
    void finished(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    bool pump(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    bool collect(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    void refuseLongAnswer(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    bool followRedirect(const std::shared_ptr<Transfer>& transfer, const HttpReply& reply);
    void complete(const std::shared_ptr<Transfer>& transfer, HttpReply reply);
    // Marks the transfer done and lets go of its watchdog and count; false when it was already.
    bool markDone(const std::shared_ptr<Transfer>& transfer);
    // A streamed transfer whose context has gone: ended, its line closed, nothing delivered.
    void receiverGone(const std::shared_ptr<Transfer>& transfer);
    void fail(const std::shared_ptr<Transfer>& transfer, HttpErrorKind kind, const QString& why);

    QNetworkAccessManager* m_manager;
    QList<QSslCertificate> m_extraCaCertificates;
    std::atomic<int> m_inFlight = 0;
};

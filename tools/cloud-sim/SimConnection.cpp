/*
 * Serves one accepted socket, which it takes as a child. Incoming bytes go into a RequestParser,
 * and each complete request goes to the dispatcher. The connection then stays busy, reading no
 * further request, until finishResponse() parses what is already buffered. An answer goes out in
 * one write from memory, is streamed from a file as the socket drains, or is paced by a timer,
 * where it may stall mid-body until resumeStalled() or be cut short. Once m_closing is set nothing
 * more is read, and the object deletes itself on disconnect, on an error that leaves the socket
 * unconnected, or on drop().
 */
#include "SimConnection.h"

#include "SimPages.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace cloudsim {

namespace {

// A file body is read in pieces of this size while fewer than kFileBacklog bytes wait in
// the socket: enough to keep loopback busy, little enough to cost no memory.
constexpr qint64 kFilePiece = 256 * 1024;
constexpr qint64 kFileBacklog = 1024 * 1024;

// Content-Length is always the full body size, even when a paced or stalled answer sends less of
// it.
QByteArray head(const Response& response, bool close, qint64 bodySize)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

} // namespace

SimConnection::~SimConnection() = default;

SimConnection::SimConnection(QTcpSocket* socket, bool tls, Dispatcher dispatcher, QObject* parent)
    : QObject(parent), m_socket(socket), m_tls(tls), m_dispatcher(std::move(dispatcher))
{
    // Deleting the connection deletes its socket too, which CloudSim::close() relies on.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &SimConnection::readIncoming);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_bodyFile)
            sendFromFile();
    });
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A client that gave up (time-out, refused certificate) may leave with an error instead.
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    });
    // Bytes may have arrived before readyRead was connected, so they are read once now.
    readIncoming();
}

void SimConnection::readIncoming()
{
    if (!m_socket || m_closing)
        return;
    m_parser.feed(m_socket->readAll());
    process();
}

void SimConnection::process()
{
    while (!m_busy && !m_closing) {
        switch (m_parser.step()) {
        case RequestParser::Step::NeedMore:
            return;
        case RequestParser::Step::Continue:
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            break;
        case RequestParser::Step::Failed: {
            const Response page = errorPage(m_parser.failureStatus());
            write(head(page, true, page.body.size()) + page.body);
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        case RequestParser::Step::Complete: {
            Request request = m_parser.take();
            request.tls = m_tls;
            // Lower-cased so "Close" matches. HTTP/1.1 closes only on "close"; HTTP/1.0 closes
            // unless "keep-alive" is asked for.
            const QByteArray connection = request.header("Connection").toLower();
            m_closeAfter = connection.contains("close")
                || (request.httpVersion == "HTTP/1.0" && !connection.contains("keep-alive"));
            m_busy = true;
            // The dispatcher may answer before it returns; finishResponse() then calls process()
            // itself, and this loop goes on with whatever is left.
            m_dispatcher(std::move(request), this);
            break;
        }
        }
    }
}

void SimConnection::respond(const Response& response)
{
    // With no request waiting for an answer, the response is ignored, so a second answer to the
    // same request sends nothing.
    if (!m_busy || !m_socket)
        return;
    if (response.bodyPath.isEmpty()) {
        write(head(response, m_closeAfter, response.body.size()) + response.body);
        finishResponse();
        return;
    }
    auto file = std::make_unique<QFile>(response.bodyPath);
    // A file that cannot be opened becomes a 500 page, still on the same connection unless it
    // closes after this answer.
    if (!file->open(QIODevice::ReadOnly)) {
        const Response page = errorPage(500);
        write(head(page, m_closeAfter, page.body.size()) + page.body);
        finishResponse();
        return;
    }
    write(head(response, m_closeAfter, file->size()));
    m_bodyFile = std::move(file);
    sendFromFile();
}

void SimConnection::sendFromFile()
{
    // Refilled on each bytesWritten: a 3 MiB file goes out four pieces of 256 KiB at a time until
    // 1 MiB waits in the socket, then more as it drains.
    while (m_socket && m_bodyFile && m_socket->bytesToWrite() < kFileBacklog) {
        const QByteArray piece = m_bodyFile->read(kFilePiece);
        if (piece.isEmpty()) {
            // A file that ends early (or cannot be read on) cuts the answer short, as the
            // announced length says more: the client sees a connection closed mid-body.
            if (!m_bodyFile->atEnd())
                m_closeAfter = true;
            m_bodyFile.reset();
            finishResponse();
            return;
        }
        write(piece);
    }
}

void SimConnection::respondPaced(const Response& response, const Pace& pace)
{
    if (!m_busy || !m_socket)
        return;
    // Body 1000, stopAt 300, upfront 100, pieces of 50: the head announces 1000, 100 bytes go now,
    // then 50 per tick up to 300, and stallOrFinish() either stalls or closes there.
    const qsizetype end = pace.stopAt >= 0 ? std::min(pace.stopAt, response.body.size()) : response.body.size();
    const qsizetype upfront = std::min(pace.upfront, end);
    m_closeAtStop = pace.closeAtStop;
    write(head(response, m_closeAfter, response.body.size()) + response.body.left(upfront));
    if (upfront == end) {
        stallOrFinish(response.body, upfront);
        return;
    }
    // A child of the connection: it stops when the client leaves and the connection goes.
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    // Only bytes sent on ticks are reported, not those sent upfront.
    connect(timer, &QTimer::timeout, this, [this, timer, body = response.body, end, piece = pace.pieceBytes,
                                            sent = upfront]() mutable {
        const qsizetype n = std::min(piece, end - sent);
        if (n > 0) {
            write(body.mid(sent, n));
            sent += n;
            emit bodyBytesPaced(n);
        }
        if (sent < end)
            return;
        timer->stop();
        timer->deleteLater();
        stallOrFinish(body, sent);
    });
    // An interval of at least 1 ms keeps a zero pace from firing on every pass of the event loop.
    timer->start(std::max(1, pace.intervalMs));
}

void SimConnection::stallOrFinish(QByteArray body, qsizetype sent)
{
    if (sent == body.size()) {
        finishResponse();
        return;
    }
    if (m_closeAtStop && m_socket) {
        // Cut short: the client gets less than the head announced, then the end of the line.
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    // The answer stalls here: the connection stays busy and open.
    m_stalled = Stalled{std::move(body), sent};
}

bool SimConnection::resumeStalled(qsizetype bytes)
{
    if (!m_stalled || !m_socket)
        return false;
    // The stall is cleared before writing so stallOrFinish() can record a new one. With 1000 bytes
    // stalled at 300, resuming 500 stalls again at 800; resuming 500 more is clamped to 200 and
    // finishes.
    Stalled stalled = *std::exchange(m_stalled, std::nullopt);
    const qsizetype n = std::clamp<qsizetype>(bytes, 0, stalled.body.size() - stalled.sent);
    write(stalled.body.mid(stalled.sent, n));
    stallOrFinish(std::move(stalled.body), stalled.sent + n);
    return true;
}

void SimConnection::drop()
{
    m_closing = true;
    // abort() discards unsent bytes and closes at once, so the client sees no answer.
    if (m_socket)
        m_socket->abort();
    deleteLater();
}

void SimConnection::write(const QByteArray& bytes)
{
    if (m_socket)
        m_socket->write(bytes);
}

void SimConnection::finishResponse()
{
    // Once closing, the process() that follows reads nothing more, so any pipelined request is
    // dropped.
    if (m_closeAfter && m_socket) {
        m_closing = true;
        m_socket->disconnectFromHost();
    }
    m_busy = false;
    process();
}

} // namespace cloudsim

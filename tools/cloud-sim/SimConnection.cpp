#include "SimConnection.h"

#include "SimPages.h"

#include <QTcpSocket>
#include <QTimer>

namespace cloudsim {

namespace {

QByteArray head(const Response& response, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

} // namespace

SimConnection::SimConnection(QTcpSocket* socket, bool tls, Dispatcher dispatcher, QObject* parent)
    : QObject(parent), m_socket(socket), m_tls(tls), m_dispatcher(std::move(dispatcher))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &SimConnection::readIncoming);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A client that gave up (time-out, refused certificate) may leave with an error instead.
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    });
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
            write(head(page, true) + page.body);
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        case RequestParser::Step::Complete: {
            Request request = m_parser.take();
            request.tls = m_tls;
            const QByteArray connection = request.header("Connection").toLower();
            m_closeAfter = connection.contains("close")
                || (request.httpVersion == "HTTP/1.0" && !connection.contains("keep-alive"));
            m_busy = true;
            m_dispatcher(std::move(request), this);
            break;
        }
        }
    }
}

void SimConnection::respond(const Response& response)
{
    if (!m_busy || !m_socket)
        return;
    write(head(response, m_closeAfter) + response.body);
    finishResponse();
}

void SimConnection::respondTrickling(const Response& response, int upfront, int intervalMs)
{
    if (!m_busy || !m_socket)
        return;
    write(head(response, m_closeAfter) + response.body.left(upfront));
    const QByteArray rest = response.body.mid(upfront);
    // A child of the connection: it stops when the client leaves and the connection goes.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, rest, sent = qsizetype(0)]() mutable {
        if (sent < rest.size()) {
            write(rest.mid(sent++, 1));
            emit byteTrickled();
        }
        if (sent == rest.size()) {
            timer->stop();
            timer->deleteLater();
            finishResponse();
        }
    });
    timer->start(intervalMs);
}

void SimConnection::drop()
{
    m_closing = true;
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
    if (m_closeAfter && m_socket) {
        m_closing = true;
        m_socket->disconnectFromHost();
    }
    m_busy = false;
    process();
}

} // namespace cloudsim

#pragma once

#include "SimRequestParser.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTcpSocket;

namespace cloudsim {

// One client connection: reads requests one after another (keep-alive), hands each to
// the dispatcher and writes its answer before it reads the next. Goes away with its socket.
class SimConnection : public QObject
{
    Q_OBJECT
public:
    using Dispatcher = std::function<void(Request, SimConnection*)>;

    SimConnection(QTcpSocket* socket, bool tls, Dispatcher dispatcher, QObject* parent);

    void respond(const Response& response);
    // Sends the head and the first `upfront` bytes of the body, then one byte per interval,
    // as a server behind a choked link does.
    void respondTrickling(const Response& response, int upfront, int intervalMs);
    // Closes the connection without an answer, as a crashed or overloaded server does.
    void drop();

signals:
    void byteTrickled();

private:
    void readIncoming();
    void process();
    void write(const QByteArray& bytes);
    void finishResponse();

    QPointer<QTcpSocket> m_socket;
    bool m_tls;
    Dispatcher m_dispatcher;
    RequestParser m_parser;
    bool m_busy = false;       // a request is being answered
    bool m_closeAfter = false; // the current request asked to close
    bool m_closing = false;
};

} // namespace cloudsim

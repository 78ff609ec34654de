#pragma once

#include "SimRequestParser.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QFile;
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
    ~SimConnection() override;

    // How a body goes out slowly: `upfront` bytes with the head, then `pieceBytes` every
    // `intervalMs`, as a server behind a choked or slow link does. At `stopAt` bytes (-1: the
    // end) the answer stalls: nothing more is sent and the connection stays open.
    struct Pace
    {
        qsizetype upfront = 0;
        qsizetype pieceBytes = 1;
        int intervalMs = 0;
        qsizetype stopAt = -1;
        // At `stopAt` the connection closes instead: the body is cut short.
        bool closeAtStop = false;
    };

    void respond(const Response& response);
    void respondPaced(const Response& response, const Pace& pace);
    // An answer stalled mid-body goes on: its next `bytes` body bytes go out at once, and it
    // stalls again there, or ends with its body. False when no answer stalls here.
    bool resumeStalled(qsizetype bytes);
    // An answer stalls here, its client still connected.
    bool isStalled() const { return m_stalled.has_value() && m_socket; }
    // Closes the connection without an answer, as a crashed or overloaded server does.
    void drop();

signals:
    void bodyBytesPaced(qsizetype bytes);

private:
    void readIncoming();
    void process();
    void write(const QByteArray& bytes);
    void sendFromFile();
    // A paced body that has stopped: ends the answer at the body's end, or keeps it stalled.
    void stallOrFinish(QByteArray body, qsizetype sent);
    void finishResponse();

    QPointer<QTcpSocket> m_socket;
    bool m_tls;
    Dispatcher m_dispatcher;
    RequestParser m_parser;
    bool m_busy = false;       // a request is being answered
    bool m_closeAfter = false; // the current request asked to close
    bool m_closing = false;
    std::unique_ptr<QFile> m_bodyFile;  // the rest of a body read from disk
    struct Stalled
    {
        QByteArray body;
        qsizetype sent = 0;
    };
    std::optional<Stalled> m_stalled;  // the answer stalled mid-body, and how far it came
    bool m_closeAtStop = false;        // the answer being paced ends its connection where it stops
};

} // namespace cloudsim

// Bodies the session collects in memory, against a server of the test's own that sends without
// end, as fast as the line takes them: each ends at its bound, whatever its framing (no length,
// chunked, a length past the bound), its status (an error page, a redirect) or its coding (as it
// came and once decoded); a streamed download's memory stays flat until its sink stops it. The
// collecting process is this executable again, its GUI thread busy 200 ms at a time as on a
// loaded machine; it reports how far its peak resident memory grew. Over TLS the server offers
// HTTP/2 too: the bounds hold on HTTP/1.1, which every request must speak. The bounds hold from
// the answer's first byte, whatever holds the GUI thread as the request starts.

#include "ChildModeMain.h"
#include "CloudSimFixture.h"

#include "platform/HttpSession.h"

#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr const char* kChildVariable = "TU_BODY_BOUND_CHILD";
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kBound = HttpSession::kMaxCollectedBodyBytes;
// Where a streamed download's sink refuses the rest of an endless body.
constexpr qint64 kStreamStop = 4 * kBound;
// The server gives up here: far enough past the bound and the sink's stop that a client that
// reads on shows it, near enough that such a fault costs seconds and not the machine.
constexpr qint64 kServerCap = 5 * kBound;
constexpr qint64 kServerQueueBytes = kMiB;  // what the server keeps queued on its socket
// How long the collecting process holds its GUI thread, when told, as Qt starts the request: long
// enough for Qt's network thread, were it unbounded meanwhile, to read past every allowance.
constexpr unsigned long kStartHoldMs = 1000;
// What the collecting process may hold besides the body and the buffers below: a part being
// decoded, what glibc keeps of the buffers that came and went (up to 10 MiB measured).
constexpr qint64 kAllocatorBytes = 12 * kMiB;

// The most a loopback connection's kernel buffer grows to, one way (`name`: "tcp_rmem" or
// "tcp_wmem"). Qt takes in at one read all that the kernel holds for a body without a length:
// one receive buffer's worth may sit in the collecting process beside the body.
qint64 kernelBufferMost(const char* name)
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return 6 * kMiB;  // Linux's default most
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() == 3 ? fields.last().toLongLong() : 6 * kMiB;
}

// What AddressSanitizer adds to a body of `held` bytes: it shadows every eight bytes with one of
// its own, and its realloc copies where glibc's remaps, so that the body's last doubling holds
// it twice for a moment. (Its quarantine, which would hold every buffer freed, is switched off
// in the collecting process.) The figure is glibc's; under the sanitizer the test still sees
// an answer that is not ended at its bound.
qint64 sanitizerBytes(qint64 held)
{
#if defined(__SANITIZE_ADDRESS__)
    return held + held / 8;
#else
    Q_UNUSED(held);
    return 0;
#endif
}

// How the server answers any path but "/warm-up": the head, then the body: `first`, then
// `unit` again and again, until `total` bytes (-1: without end), then the line closed when no
// length was announced. Chunked framing wraps each write in a chunk of its own.
struct Answer
{
    QByteArray head;
    QByteArray first;
    QByteArray unit;
    bool chunked = false;
    qint64 total = -1;
};

// How the collecting process asks: its method and body, and whether it holds its GUI thread as
// Qt starts the request.
struct Ask
{
    QByteArray method = "GET";
    QByteArray body;
    bool held = false;
};

// A gzip stream without end: its header and a first block, then one block that may follow
// itself any number of times. Each block is flushed whole, so none refers back to another and
// the same text gives the same block again. The text, letters of a sixteen-letter alphabet in
// a pseudo-random order, packs to about half: what it decodes to reaches the bound first.
struct EndlessGzip
{
    QByteArray text;   // what each block holds
    QByteArray first;
    QByteArray unit;
};

EndlessGzip endlessGzip()
{
    EndlessGzip gzip;
    gzip.text.resize(256 * 1024);
    quint32 seed = 1;
    for (char& c : gzip.text) {
        seed = seed * 1103515245u + 12345u;
        c = char('a' + (seed >> 16) % 16);
    }
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const auto block = [&] {
        QByteArray out(qsizetype(deflateBound(&stream, uLong(gzip.text.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(gzip.text.data());
        stream.avail_in = uInt(gzip.text.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.truncate(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    gzip.first = block();
    gzip.unit = block();
    deflateEnd(&stream);
    return gzip;
}

// What a gzip stream without its end inflates to, or nothing when it is damaged.
std::optional<QByteArray> inflated(const QByteArray& gzip)
{
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    QByteArray out(16 * kMiB, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_SYNC_FLUSH);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    inflateEnd(&stream);
    return status == Z_OK ? std::optional(out) : std::nullopt;
}

// A gzip stream that holds nothing, without end: a gzip header, then empty stored blocks (the
// marker a flush writes) only, so that its bytes grow and what it decodes to does not.
const QByteArray kGzipHeader("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
const QByteArray kEmptyBlocks = QByteArray("\0\0\0\xff\xff", 5).repeated(50'000);

qint64 statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The server, on the test's own thread: answers "/warm-up" with two bytes, anything else with
// the answer, over plain TCP or TLS. Over TLS it offers HTTP/2 before HTTP/1.1, as a server in
// front of the cloud may; it speaks HTTP/1.1 only, and keeps what the client chose.
class BodyServer : public QTcpServer
{
public:
    BodyServer(Answer answer, const TestCertificates* tls) : m_answer(std::move(answer)), m_tls(tls) {}
    qint64 sent() const { return m_sent; }  // body bytes handed to the line, all connections
    // What each TLS connection negotiated by ALPN, empty where the client offered nothing, and
    // each request line read, all connections: an HTTP/2 client's first is "PRI * HTTP/2.0".
    const QList<QByteArray>& negotiated() const { return m_negotiated; }
    const QList<QByteArray>& requestLines() const { return m_requestLines; }
    QByteArray lastHead() const { return m_lastHead; }  // of the last request answered with the answer
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/body").arg(m_tls ? "https" : "http").arg(serverPort());
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto connection = std::make_shared<Connection>();
        const auto feedMore = [this, socket, connection] { feed(socket, *connection); };
        if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
            QSslConfiguration offer = ssl->sslConfiguration();
            offer.setAllowedNextProtocols(
                {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
            ssl->setSslConfiguration(offer);
            ssl->setLocalCertificate(m_tls->server);
            ssl->setPrivateKey(m_tls->serverKey);
            connect(ssl, &QSslSocket::encrypted, this,
                    [this, ssl] { m_negotiated.append(ssl->sslConfiguration().nextNegotiatedProtocol()); });
            ssl->startServerEncryption();
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, feedMore);  // what bytesWritten leaves out
        }
        connect(socket, &QTcpSocket::bytesWritten, this, feedMore);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, connection] { readRequests(socket, *connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    struct Connection
    {
        QByteArray request;
        bool answering = false;
        qint64 bodySent = 0;
    };

    void readRequests(QTcpSocket* socket, Connection& connection)
    {
        connection.request += socket->readAll();
        for (qsizetype end; !connection.answering && (end = connection.request.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray line = connection.request.left(connection.request.indexOf("\r\n"));
            m_requestLines.append(line);
            const QByteArray path = line.split(' ').value(1);
            const QByteArray head = connection.request.left(end + 4);
            connection.request.remove(0, end + 4);
            if (path == "/warm-up") {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                continue;
            }
            m_lastHead = head;
            socket->write(m_answer.head);
            connection.answering = true;
            connection.bodySent = 0;
            feed(socket, connection);
        }
    }

    static qint64 queued(QTcpSocket* socket)
    {
        const auto* ssl = qobject_cast<QSslSocket*>(socket);
        return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    }

    // Keeps a megabyte queued, so that the line carries as much as the client takes.
    void feed(QTcpSocket* socket, Connection& connection)
    {
        while (connection.answering && queued(socket) < kServerQueueBytes) {
            QByteArray piece = connection.bodySent == 0 && !m_answer.first.isEmpty() ? m_answer.first : m_answer.unit;
            if (m_answer.total >= 0)
                piece.truncate(m_answer.total - connection.bodySent);
            if (m_sent >= kServerCap || piece.isEmpty()) {
                connection.answering = false;
                if (m_answer.chunked && piece.isEmpty())
                    socket->write("0\r\n\r\n");
                if (m_sent >= kServerCap || !m_answer.head.contains("Content-Length"))
                    socket->disconnectFromHost();
                return;
            }
            if (m_answer.chunked)
                socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            else
                socket->write(piece);
            connection.bodySent += piece.size();
            m_sent += piece.size();
        }
    }

    const Answer m_answer;
    const TestCertificates* m_tls;
    qint64 m_sent = 0;
    QList<QByteArray> m_negotiated;
    QList<QByteArray> m_requestLines;
    QByteArray m_lastHead;
};

// Whether every connection to `server` spoke HTTP/1.1, over TLS one at least: none chose h2
// by ALPN (h2 over TLS needs it; a client that offers nothing speaks HTTP/1.1), and every
// request line read was an HTTP/1.1 one.
bool spokeHttp11Only(const BodyServer& server, QByteArray* seen)
{
    *seen = "negotiated: " + server.negotiated().join(", ")
        + "; request lines: " + server.requestLines().join(", ");
    const auto http11 = [](const QByteArray& protocol) {
        return protocol.isEmpty() || protocol == QSslConfiguration::NextProtocolHttp1_1;
    };
    const auto http11Line = [](const QByteArray& line) { return line.endsWith(" HTTP/1.1"); };
    return !server.negotiated().isEmpty() && !server.requestLines().isEmpty()
        && std::all_of(server.negotiated().begin(), server.negotiated().end(), http11)
        && std::all_of(server.requestLines().begin(), server.requestLines().end(), http11Line);
}

// Holds the GUI thread once, the moment Qt has posted a request's start to its network thread and
// before the session goes on: as a loaded machine may hold it there. Qt then gives the reply its
// first child since it began the request (the timer of QNetworkReplyHttpImpl's transfer time-out;
// ConnectionEncryptedAttribute is set as Qt begins).
class GuiThreadHold : public QObject
{
public:
    bool held = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* reply = qobject_cast<QNetworkReply*>(watched);
        if (!held && reply && event->type() == QEvent::ChildAdded
            && reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute).isValid()) {
            held = true;
            QThread::msleep(kStartHoldMs);
        }
        return false;
    }
};

// The collecting process: warms the session up with a small request, so that what Qt sets up
// once is not counted; sets its peak back to what is resident; then collects the body at the
// address given (or streams it to a sink that refuses what comes past kStreamStop, when told
// "streamed") with the method and body given, its thread busy 200 ms in every 250 (and held as
// the request starts, when told "held"), and prints what became of it, how far its peak grew
// (-1 when /proc does not say) and whether the hold came:
//   GROWN_KIB <peak growth>
//   KIND <error kind>
//   TEXT <error text>
//   HELD <1 or 0>
int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QUrl url(arguments.value(1));
    const QByteArray acceptEncoding = arguments.value(2).toLatin1();
    HttpSession session;
    if (!arguments.value(3).isEmpty())
        session.addCaCertificates(QSslCertificate::fromPath(arguments.value(3)));

    QTimer busy;  // 200 ms busy, then 50 ms for whatever else waits
    busy.setSingleShot(true);
    busy.setInterval(50);
    QObject::connect(&busy, &QTimer::timeout, [&busy] {
        QThread::msleep(200);
        busy.start();
    });
    GuiThreadHold startHold;
    qint64 baselineKiB = 0;
    const auto report = [&](const HttpReply& reply) {
        busy.stop();
        const qint64 peakKiB = statusKiB("VmHWM");
        std::printf("GROWN_KIB %lld\nKIND %s\nTEXT %s\nHELD %d\n",
                    static_cast<long long>(peakKiB < 0 || baselineKiB < 0 ? -1 : peakKiB - baselineKiB),
                    qPrintable(httpErrorKindName(reply.error)), qPrintable(reply.errorText), int(startHold.held));
        std::fflush(stdout);
        app.quit();
    };
    HttpRequest warmUp;
    warmUp.url = url.resolved(QUrl(QStringLiteral("/warm-up")));
    session.send(warmUp, nullptr, [&](const HttpReply& reply) {
        if (reply.status != 200) {
            report(reply);
            return;
        }
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");  // the peak, back to what is resident now
        clearRefs.close();
        baselineKiB = statusKiB("VmRSS");
        HttpRequest request;
        request.url = url;
        request.method = arguments.value(5).toLatin1();
        request.body = arguments.value(6).toLatin1();
        if (!request.body.isEmpty())
            request.addHeader("Content-Type", "application/x-www-form-urlencoded");
        if (!acceptEncoding.isEmpty())
            request.addHeader("Accept-Encoding", acceptEncoding);
        if (arguments.value(7) == QLatin1String("held"))
            app.installEventFilter(&startHold);
        busy.start();
        if (arguments.value(4) == QLatin1String("streamed"))
            session.sendStreaming(
                request, nullptr,
                [received = qint64(0)](const QByteArray& piece, qint64) mutable {
                    received += piece.size();
                    return received <= kStreamStop;
                },
                report);
        else
            session.send(request, nullptr, report);
    });
    return app.exec();
}

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Ask)

class TestHttpBodyBound : public QObject
{
    Q_OBJECT

private slots:
    // The endless gzip is what it says: its blocks follow one another and inflate to the text.
    void initTestCase()
    {
        const EndlessGzip gzip = endlessGzip();
        const std::optional<QByteArray> blocks = inflated(gzip.first + gzip.unit + gzip.unit);
        QVERIFY(blocks && *blocks == gzip.text.repeated(3));
        const std::optional<QByteArray> empty = inflated(kGzipHeader + kEmptyBlocks + kEmptyBlocks);
        QVERIFY(empty && empty->isEmpty());
    }

    void endlessBodies_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("acceptEncoding");  // empty: none of the request's own
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<qint64>("mostRead");  // of the body, before the line is closed
        QTest::addColumn<qint64>("mostHeld");  // of the body or what it decodes to
        QTest::addColumn<Ask>("ask");

        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        const QByteArray untilClosed = "Connection: close\r\n\r\n";
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray gzipped = "Content-Encoding: gzip\r\n";
        const QByteArray x(256 * 1024, 'x');
        const EndlessGzip gzip = endlessGzip();
        const QString tooLong = QStringLiteral("the answer is longer than 67108864 bytes");
        const QString inflatesTooFar = QStringLiteral("the answer's gzip body grows past 67108864 bytes");

        QTest::newRow("200, no length") << Answer{ok + untilClosed, {}, x} << QByteArray() << false << false << tooLong
                                        << kBound << kBound << Ask{};
        QTest::newRow("200, chunked") << Answer{ok + chunked, {}, x, true} << QByteArray() << false << false << tooLong
                                      << kBound << kBound << Ask{};
        QTest::newRow("200, a length past the bound")
            << Answer{ok + "Content-Length: 1099511627776\r\n\r\n", {}, x} << QByteArray() << false << false << tooLong
            << qint64(0) << qint64(0) << Ask{};
        QTest::newRow("500 error page, chunked")
            << Answer{"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n" + chunked, {}, x, true}
            << QByteArray() << false << false << tooLong << kBound << kBound << Ask{};
        QTest::newRow("302 redirect's body, chunked")
            << Answer{"HTTP/1.1 302 Found\r\nLocation: /warm-up\r\n" + chunked, {}, x, true} << QByteArray() << false
            << false << tooLong << kBound << kBound << Ask{};
        QTest::newRow("200, no length, over TLS")
            << Answer{ok + untilClosed, {}, x} << QByteArray() << true << false << tooLong << kBound << kBound << Ask{};
        QTest::newRow("200, no length, over TLS, streamed to a sink that stops at 256 MiB")
            << Answer{ok + untilClosed, {}, x} << QByteArray() << true << true
            << QStringLiteral("the receiver could not store the body") << kStreamStop << qint64(0) << Ask{};
        QTest::newRow("gzip inflating without end, the request naming its coding")
            << Answer{ok + gzipped + untilClosed, gzip.first, gzip.unit} << QByteArray("gzip, deflate") << false
            << false << inflatesTooFar << kBound << kBound << Ask{};
        QTest::newRow("gzip inflating without end, the request naming none")
            << Answer{ok + gzipped + untilClosed, gzip.first, gzip.unit} << QByteArray() << false << false
            << inflatesTooFar << kBound << kBound << Ask{};
        QTest::newRow("gzip of empty blocks without end")
            << Answer{ok + gzipped + untilClosed, kGzipHeader, kEmptyBlocks} << QByteArray("gzip, deflate") << false
            << false << tooLong << kBound << qint64(0) << Ask{};
        QTest::newRow("gzip of empty blocks without end, the GUI thread held as the request starts")
            << Answer{ok + gzipped + untilClosed, kGzipHeader, kEmptyBlocks} << QByteArray("gzip, deflate") << false
            << false << tooLong << kBound << qint64(0) << Ask{.method = "GET", .body = {}, .held = true};
        QTest::newRow(
            "gzip of empty blocks without end, a POST with a body, the GUI thread held as the request starts")
            << Answer{ok + gzipped + untilClosed, kGzipHeader, kEmptyBlocks} << QByteArray("gzip, deflate") << false
            << false << tooLong << kBound << qint64(0) << Ask{.method = "POST", .body = "probe=1", .held = true};
        QTest::newRow(
            "gzip of empty blocks without end, a POST without a body, the GUI thread held as the request starts")
            << Answer{ok + gzipped + untilClosed, kGzipHeader, kEmptyBlocks} << QByteArray("gzip, deflate") << false
            << false << tooLong << kBound << qint64(0) << Ask{.method = "POST", .body = {}, .held = true};
        QTest::newRow("gzip of empty blocks without end, streamed")
            << Answer{ok + gzipped + untilClosed, kGzipHeader, kEmptyBlocks} << QByteArray() << false << true
            << QStringLiteral("the answer came with the content coding \"gzip\", which was not asked for") << qint64(0)
            << qint64(0) << Ask{};
    }

    void endlessBodies()
    {
        QFETCH(Answer, answer);
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, tls);
        QFETCH(bool, streamed);
        QFETCH(QString, refusal);
        QFETCH(qint64, mostRead);
        QFETCH(qint64, mostHeld);
        QFETCH(Ask, ask);
        std::unique_ptr<TestCertificates> certificates;
        if (tls) {
            certificates = std::make_unique<TestCertificates>();
            QVERIFY2(certificates->ok(), qPrintable(certificates->error()));
        }
        BodyServer server(answer, certificates.get());
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
        // Under AddressSanitizer every buffer freed would wait in its quarantine and count as
        // resident: the collecting process goes without.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {server.url(), QString::fromLatin1(acceptEncoding), tls ? certificates->caPath() : QString(),
                     streamed ? QStringLiteral("streamed") : QString(), QString::fromLatin1(ask.method),
                     QString::fromLatin1(ask.body), ask.held ? QStringLiteral("held") : QString()});
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        const QByteArray output = child.readAllStandardOutput();
        const QList<QByteArray> lines = output.split('\n');
        QVERIFY2(lines.size() == 5 && lines.value(0).startsWith("GROWN_KIB "), output.constData());
        const qint64 grownBytes = lines.value(0).mid(10).toLongLong() * 1024;
        QVERIFY2(grownBytes >= 0, "the collecting process could not read its memory figures");
        // Beyond the body, the collecting process may hold Qt's read buffer (and a streamed one's
        // piece on its way to the sink), and for a body
        // without a length over plain TCP what the kernel had received when Qt last read; beyond
        // what the session took, the server may have sent what the buffers between the two hold.
        // No more: the transfer ended as the bound was passed, not when the server gave up.
        const qint64 receive = kernelBufferMost("tcp_rmem");
        const bool takesAllReceived = !tls && !answer.chunked && !answer.head.contains("Content-Length");
        const qint64 mostGrown = mostHeld + HttpSession::kReadBufferBytes
            + (streamed ? HttpSession::kStreamPieceBytes : 0) + (takesAllReceived ? receive : 0) + kAllocatorBytes
            + sanitizerBytes(mostHeld);
        const qint64 mostSent = mostRead + kServerQueueBytes + kernelBufferMost("tcp_wmem") + 2 * receive
            + HttpSession::kReadBufferBytes;
        qInfo("%s: the collecting process grew by %.1f MiB (the bound: %lld MiB; allowed: %lld MiB), "
              "the server sent %.1f MiB (allowed: %lld MiB)",
              QTest::currentDataTag(), double(grownBytes) / kMiB, kBound / kMiB, mostGrown / kMiB,
              double(server.sent()) / kMiB, mostSent / kMiB);
        if (tls) {
            QByteArray seen;
            QVERIFY2(spokeHttp11Only(server, &seen), seen.constData());
        }
        QCOMPARE(lines.value(1), QByteArray("KIND other"));
        QCOMPARE(lines.value(2), "TEXT " + refusal.toUtf8());
        QCOMPARE(lines.value(3), ask.held ? QByteArray("HELD 1") : QByteArray("HELD 0"));
        // The request went as asked: a body, or none, with its length.
        const QByteArray head = server.lastHead();
        QVERIFY2(head.startsWith(ask.method + " /body HTTP/1.1\r\n"), head.constData());
        if (ask.method != "GET")
            QVERIFY2(head.contains("\r\nContent-Length: " + QByteArray::number(ask.body.size()) + "\r\n"),
                     head.constData());
        QVERIFY2(server.sent() <= mostSent, qPrintable(QString::number(server.sent())));
        QVERIFY2(grownBytes <= mostGrown, qPrintable(QString::number(grownBytes)));
    }

    // The bound counts exactly: a body of the bound's size is collected whole, one byte more is not.
    void collectsUpToTheBound_data()
    {
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("no length, the bound") << QByteArray("Connection: close\r\n") << kBound;
        QTest::newRow("no length, a byte more") << QByteArray("Connection: close\r\n") << kBound + 1;
        QTest::newRow("announced, the bound") << "Content-Length: " + QByteArray::number(kBound) + "\r\n" << kBound;
    }

    void collectsUpToTheBound()
    {
        QFETCH(QByteArray, framing);
        QFETCH(qint64, bytes);
        BodyServer server(Answer{"HTTP/1.1 200 OK\r\n" + framing + "\r\n", {}, QByteArray(kMiB, 'x'), false, bytes},
                          nullptr);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        HttpSession session;
        ReplyProbe probe;
        HttpRequest request;
        request.url = QUrl(server.url());
        session.send(request, nullptr, probe.completion());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls(), 1, 60000);

        if (bytes <= kBound) {
            QCOMPARE(probe.reply().error, HttpErrorKind::None);
            QCOMPARE(probe.reply().body.size(), bytes);
            QCOMPARE(probe.reply().body.count('x'), bytes);
        } else {
            QCOMPARE(probe.reply().error, HttpErrorKind::Other);
            QCOMPARE(probe.reply().errorText, QStringLiteral("the answer is longer than 67108864 bytes"));
        }
    }

    // The bounds above hold on HTTP/1.1 only: Qt's HTTP/2 grants the server more data as each
    // frame arrives, whatever the reply's read buffer. Offered h2 and http/1.1, a collected
    // request, a streamed one and a redirect's next hop (another server, so a connection that
    // negotiates afresh) speak HTTP/1.1 on every connection, and are answered.
    void speaksHttp11WhereHttp2IsOffered_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("redirected");
        QTest::newRow("collected") << false << false;
        QTest::newRow("streamed") << true << false;
        QTest::newRow("collected, redirected to another server") << false << true;
        QTest::newRow("streamed, redirected to another server") << true << true;
    }

    void speaksHttp11WhereHttp2IsOffered()
    {
        QFETCH(bool, streamed);
        QFETCH(bool, redirected);
        TestCertificates certificates;
        QVERIFY2(certificates.ok(), qPrintable(certificates.error()));
        const QByteArray body = QByteArray("0123456789abcdef").repeated(16 * 1024);
        BodyServer target(Answer{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n",
                                 {}, body, false, body.size()},
                          &certificates);
        QVERIFY(target.listen(QHostAddress::LocalHost, 0));
        BodyServer redirecting(Answer{"HTTP/1.1 302 Found\r\nLocation: " + target.url().toLatin1()
                                          + "\r\nContent-Length: 0\r\n\r\n",
                                      {}, {}, false, 0},
                               &certificates);
        QVERIFY(redirecting.listen(QHostAddress::LocalHost, 0));

        HttpSession session;
        session.addCaCertificates({certificates.ca});
        ReplyProbe probe;
        HttpRequest request;
        request.url = QUrl(redirected ? redirecting.url() : target.url());
        QByteArray streamedBody;
        if (streamed)
            session.sendStreaming(request, nullptr, [&streamedBody](const QByteArray& piece, qint64) {
                streamedBody += piece;
                return true;
            }, probe.completion());
        else
            session.send(request, nullptr, probe.completion());
        // Each hop is asked as soon as it has read a request, before the answer is awaited: a
        // client that chose h2 is answered in a protocol it does not read, and waits for its
        // deadline.
        QList<const BodyServer*> hops{&target};
        if (redirected)
            hops.prepend(&redirecting);
        for (const BodyServer* hop : hops) {
            QTRY_VERIFY_WITH_TIMEOUT(!hop->requestLines().isEmpty(), 20000);
            QByteArray seen;
            QVERIFY2(spokeHttp11Only(*hop, &seen), seen.constData());
        }
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls(), 1, 20000);
        QCOMPARE(probe.reply().errorText, QString());
        QCOMPARE(probe.reply().status, 200);
        QCOMPARE(probe.reply().url, QUrl(target.url()));
        QCOMPARE(streamed ? streamedBody : probe.reply().body, body);
    }
};

TU_CHILD_MODE_TEST_MAIN(TestHttpBodyBound, kChildVariable, childMain)

#include "tst_http_body_bound.moc"

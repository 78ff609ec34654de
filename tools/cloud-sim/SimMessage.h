#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace cloudsim {

// Header fields in the order they were sent, names as spelled on the wire.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct FormPart
{
    QByteArray name;                     // the "name" parameter; empty when empty or absent
    std::optional<QByteArray> fileName;  // the "filename" parameter, when the part is a file
    QByteArray contentType;              // the part's Content-Type, empty when absent
    HeaderList headers;
    QByteArray data;                     // the part's bytes, exactly as uploaded
};

// A request as the simulator received it.
struct Request
{
    QByteArray method;
    QByteArray target;       // the request target as sent (origin form, or absolute form via a proxy)
    QByteArray path;         // without the query, still percent-encoded
    QByteArray query;        // after "?", still percent-encoded; empty when none
    QByteArray httpVersion;  // "HTTP/1.1"
    HeaderList headers;
    QByteArray body;
    QByteArray head;         // the request line and header block, byte for byte
    bool tls = false;

    // Filled for multipart/form-data bodies.
    QList<FormPart> parts;
    QString multipartError;  // why the body could not be split, empty when it could

    QByteArray header(const QByteArray& name) const;  // first with this name (any case), empty if none
    int headerCount(const QByteArray& name) const;
    QList<QByteArray> headerNames() const;

    // Values of the query or an x-www-form-urlencoded body, decoded ("+" is a blank, %XX a
    // byte, then UTF-8). std::nullopt when the name is absent.
    std::optional<QString> queryValue(const QString& name) const;
    std::optional<QString> formValue(const QString& name) const;
    static QList<QPair<QString, QString>> decodeForm(const QByteArray& encoded);
};

struct Response
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    HeaderList headers;  // sent after Content-Type, Content-Length and Connection
    QByteArray body;
    // A file sent as the body instead, read from disk as the client takes it, so that a
    // large download costs the simulator no memory. Empty: `body` is sent.
    QString bodyPath{};
};

// Tells the simulator to answer one route differently from its fixture: another status,
// body or content type, after a delay, slowly, or not at all (the connection is dropped
// once the request has been read, or left open and silent). `times` limits how many
// requests it applies to (-1: all).
struct Control
{
    std::optional<int> status{};
    std::optional<QByteArray> body{};
    std::optional<QByteArray> contentType{};
    HeaderList headers{};
    int delayMs = 0;
    bool drop = false;
    // A body that trickles: the head and the first `trickleAfter` bytes of the body go out
    // at once, then one byte every `trickleMs` (0: all at once).
    int trickleMs = 0;
    int trickleAfter = 0;
    // A slow line: the head at once, the body at about this many bytes a second, in a piece
    // every 10 ms or more (0: as fast as the client takes it).
    int bytesPerSecond = 0;
    // The body stops after this many bytes and the connection stays open, as on a line that
    // went dead mid-transfer (-1: the whole body goes out).
    qint64 stallAfter = -1;
    // With stallAfter: the connection closes there instead, the body cut short of the length its
    // head announced, as from a server that died in the middle of its answer.
    bool closeAtStall = false;
    // Reads the request and never answers; the connection stays open until the client leaves.
    bool silent = false;
    // Makes the answer at once but keeps it back until CloudSim::releaseHeld().
    bool held = false;
    int times = -1;

    Response applyTo(Response response) const;
};

// A redirect with this status (301, 302, 303, 307, 308) to `location`, e.g. another
// simulator's address, with an empty body.
Control redirectTo(int status, const QByteArray& location);

QByteArray reasonPhrase(int status);

} // namespace cloudsim

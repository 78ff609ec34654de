#pragma once

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

// Starts a request so that Qt's network thread reads no more of the answer ahead of the reply's
// reader than the reply's read buffer, from the answer's first byte on.
//
// Qt 6.4 keeps that bound only once the size has reached its network thread, by a queued signal
// (QNetworkReply::setReadBufferSize). Whatever that thread reads before it counts against nothing,
// is handed on in full, and is later credited to the bound as the reader frees it; and that
// thread reads on in one loop, without looking at its queue, for as long as the server keeps the
// socket full. A request that is started inside QNetworkAccessManager's call (one without a body)
// posts its start to that thread before the size can follow, so a server that answers at once
// wins whenever this thread is held between the two, as a loaded machine holds it. A request with
// a body is started later, from a call Qt queues, and a size set before that is lost altogether.
namespace HttpReadBound {

// Sends `request` with `method` and `body` (none when empty: then no body device is made, and a
// method other than GET, HEAD or DELETE says "Content-Length: 0" as Qt writes it for an empty
// body), its read buffer `readBufferBytes`. Call it from the thread the manager lives on, which
// must be the application's.
QNetworkReply* start(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
                     const QByteArray& body, qint64 readBufferBytes);

} // namespace HttpReadBound

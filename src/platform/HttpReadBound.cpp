#include "platform/HttpReadBound.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace HttpReadBound {

namespace {

// Goes to Qt's network thread as a child of the request's delegate there, its event queued ahead
// of the delegate's start. It holds that thread until the size has been posted behind the start,
// then has the two delivered back to back, so that no socket is read in between.
class StartHold : public QObject
{
public:
    explicit StartHold(std::shared_ptr<QSemaphore> sizePosted) : m_sizePosted(std::move(sizePosted)) {}

    void holdThenStart()
    {
        m_sizePosted->acquire();
        QCoreApplication::sendPostedEvents(parent());
        deleteLater();
    }

private:
    std::shared_ptr<QSemaphore> m_sizePosted;
};

// Watches what this thread sends while QNetworkAccessManager starts a request: Qt moves the
// request's delegate to its network thread, and only then posts it the start.
class DelegateWatch : public QObject
{
public:
    explicit DelegateWatch(std::shared_ptr<QSemaphore> sizePosted) : m_sizePosted(std::move(sizePosted)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ThreadChange || m_held || !watched->inherits("QHttpThreadDelegate"))
            return false;
        m_held = true;
        auto* hold = new StartHold(m_sizePosted);
        hold->setParent(watched);  // it moves with the delegate, and its queued call with it
        QMetaObject::invokeMethod(hold, [hold] { hold->holdThenStart(); }, Qt::QueuedConnection);
        return false;
    }

private:
    std::shared_ptr<QSemaphore> m_sizePosted;
    bool m_held = false;
};

QNetworkReply* sendWithoutBody(QNetworkAccessManager& manager, QNetworkRequest& request, const QByteArray& method)
{
    if (method == "GET")
        return manager.get(request);
    if (method == "HEAD")
        return manager.head(request);
    if (method == "DELETE")
        return manager.deleteResource(request);
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    return manager.sendCustomRequest(request, method);
}

QNetworkReply* sendWithBody(QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& method,
                            const QByteArray& body)
{
    if (method == "POST")
        return manager.post(request, body);
    if (method == "PUT")
        return manager.put(request, body);
    return manager.sendCustomRequest(request, method, body);
}

} // namespace

QNetworkReply* start(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
                     const QByteArray& body, qint64 readBufferBytes)
{
    if (!body.isEmpty()) {
        // Qt starts this request from a call queued on the reply; this one comes after it. Qt's
        // network thread reads no answer before the body is written, and it asks this thread for
        // the body's bytes only once started: they go to it behind the size.
        QNetworkReply* reply = sendWithBody(manager, request, method, body);
        QMetaObject::invokeMethod(
            reply, [reply, readBufferBytes] { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
        return reply;
    }
    QCoreApplication* application = QCoreApplication::instance();
    // An application's event filter sees only what its own thread sends.
    Q_ASSERT(application && QThread::currentThread() == application->thread());
    auto sizePosted = std::make_shared<QSemaphore>();
    DelegateWatch watch(sizePosted);
    application->installEventFilter(&watch);
    QNetworkReply* reply = sendWithoutBody(manager, request, method);
    application->removeEventFilter(&watch);
    reply->setReadBufferSize(readBufferBytes);
    sizePosted->release();
    return reply;
}

} // namespace HttpReadBound
